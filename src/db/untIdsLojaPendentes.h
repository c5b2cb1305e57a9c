#pragma once
// The journal of store ids not yet written into the ERP: a store id, once received for a record that
// the agent created in the store, is appended here before the ERP row is updated, and stays until the
// row holds it. A run killed between the two, a write-back refused by a locked row or a crash of the
// database therefore never lead to the record being created twice: the next run writes the id first
// thing, and until then the record send takes the id from here.
//
// An entry with id 0 stands for a create whose outcome is unknown (the request went out, no complete
// answer came back): the store may or may not hold the record. An entry with id -1 stands for such a
// create set aside for the operator (the store offers no way to find the record, or the look-up found
// several or could not be done): the record is not sent until the operator settles it, by writing the
// store's id into its ERP row, or by releasing it ("IntegracaoOrbelo --liberar <TABLE> <key>", libera)
// so that it is created.
//
// The entries live in the program's own state (db/untEstadoPrograma.h), table criacoes, one per record:
// the company database (as written in the settings), the table, its key column and key, the target (the
// store order of an invoice, whose store id lives on the sale that joins the two; 0 for every other kind),
// the store id (or kCriacaoIncerta, kCriacaoSeparada), the time and the body the create was sent with.
// Only the entries of the company database of the run are looked at.
//
// A write-ahead entry: before a create request leaves, the record is entered as of unknown outcome
// (preparaCriacao). The store's id replaces it when the answer comes; the entry goes when the ERP row
// holds the id, or when the store refused the create or the request surely did not reach it. A process
// killed at any instant therefore leaves either nothing (no request went out) or an entry: a create of
// unknown outcome that the next run never simply repeats.
//
// The store id of every record created is also kept as a binding (vinculos) for as long as the record
// exists, with the body it was created with: after a company database is restored from a backup the
// bindings are marked to be checked (marcaVinculosParaConferir), and the send of a record without a store
// id takes it from there when the record is still the one created (vinculoAConferir).
//
// Each entry and each store id is committed at once (in the operating system's hands when it returns);
// the entries whose rows hold their ids leave with the next write, and the disk flush is batched at the
// end of each pass (descartaResolvidos).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/TDateTime.h"

namespace orbelo {

struct TIdLojaPendente {
    std::string base;
    std::string tabela;
    std::string colunaChave;
    int32_t chave = 0;
    int32_t alvo = 0;    // the store order of an invoice; 0 for every other kind
    int32_t idLoja = 0;  // kCriacaoIncerta, kCriacaoSeparada or the store's id
    TDateTime quando = 0;
    std::string corpo;   // the body of the create (empty when not known)
};

// The binding of a record created in the store.
struct TVinculoLoja {
    int32_t idLoja = 0;
    std::string corpo;
    TDateTime quando = 0;
};

// The store id of an entry whose create's outcome is unknown, and of one set aside for the operator.
inline constexpr int32_t kCriacaoIncerta = 0;
inline constexpr int32_t kCriacaoSeparada = -1;

class TIdsLojaPendentes {
public:
    // Sets the entry of the record for the company database of the context (a known store id becomes
    // its binding too, with the body of the entry). Throws EInOutError when it cannot be written (then
    // nothing may be written back either).
    static void registra(const std::string& tabela, const std::string& colunaChave, int32_t chave,
                         int32_t idLoja, int32_t alvo = 0);
    // The write-ahead entry of a create about to be sent: of unknown outcome, with its body. Throws
    // EInOutError when it cannot be written: then the request must not go.
    static void preparaCriacao(const std::string& tabela, const std::string& colunaChave, int32_t chave,
                               int32_t alvo, const std::string& corpo);
    // The entry for the record, if any.
    static std::optional<TIdLojaPendente> pendente(const std::string& tabela, int32_t chave, int32_t alvo = 0);
    // Forgets the entry of the record: its row holds its id, or the entry turned out void.
    static void remove(const std::string& tabela, int32_t chave, int32_t alvo = 0);
    // The record's row holds its id now: the entry is forgotten at once and leaves the state with the
    // others of the pass, in one transaction (descartaResolvidos). One left behind by a killed run is
    // dropped by the next, which sees the row hold the id.
    static void resolvido(const std::string& tabela, int32_t chave, int32_t alvo = 0);
    // The binding of the record when it is marked to be checked (a restore since it was made).
    static std::optional<TVinculoLoja> vinculoAConferir(const std::string& tabela, int32_t chave, int32_t alvo);
    // The binding was checked: kept (`valido`) or dropped (the key belongs to another record now).
    static void vinculoConferido(const std::string& tabela, int32_t chave, int32_t alvo, bool valido);
    // The company database of the context went back to an earlier state: every binding of it is to be
    // checked before it is used, and known store ids still waiting in the journal become such bindings
    // (the restored generator may have handed their keys out again to other records).
    static void marcaVinculosParaConferir();
    // Every entry of the company database of the context, oldest first.
    static std::vector<TIdLojaPendente> todos();
    // Every live entry of the company database `base` (as written in the settings), oldest first; no
    // context needed (the status report).
    static std::vector<TIdLojaPendente> daBase(const std::string& base);
    // Drops the entries settled since (resolvido), writes the own-write counters noted since, and
    // flushes what was committed to disk. Never throws.
    static void descartaResolvidos() noexcept;

    // Writes every known pending id into its ERP row (on the context's connection, each in a
    // transaction of its own) and drops the entries that the ERP now holds: written now, already there,
    // or the row gone. An entry whose row stays locked is kept for the next run, with a console line.
    // An entry of unknown outcome or set aside is dropped once its row holds a store id (the operator
    // wrote it) or the row is gone.
    static void aplicaPendentes();
    // The operator's release of a create set aside (or of unknown outcome) of the record `chave` of
    // `tabela` (every target of it): its entries are dropped at once and the ERP row is touched (its
    // counter moves) so that the next run creates the record. False when the journal holds no such entry.
    static bool libera(const std::string& tabela, int32_t chave);
    // The one write-back: "UPDATE <tabela> SET ID_INTEGRACAOTERCEIROS = <id> WHERE <coluna> = <chave>"
    // (an invoice's: on the sales that join it to its store order), committed before it returns. Throws
    // the database's error (a locked row, ...).
    static void gravaNoErp(const TIdLojaPendente& registro, int32_t idLoja);
    // Where the operator writes the store id of the record by hand.
    static std::string ondeGravar(const std::string& tabela, int32_t alvo);
};

}  // namespace orbelo
