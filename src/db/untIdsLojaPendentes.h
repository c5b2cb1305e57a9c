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
// One file in the program folder, "IntegracaoOrbelo.idsloja", one entry per line:
// "<company database>\t<TABLE>\t<KEY COLUMN>\t<key>\t<store id>\t<dd/mm/yyyy hh:mm:ss>". Only the
// entries of the company database of the run are looked at.
//
// The file is read once and kept in memory while nobody else changes it (its identity, size and
// modification time are checked before each use). Each entry is appended with one write through a
// descriptor kept open, so a process killed right after it still leaves the entry in the file (the
// system's page cache outlives the process). Entries whose rows hold their ids are forgotten at once
// and dropped from the file in one atomic rewrite by descartaResolvidos: at the end of a pass, and after
// the pending ids were applied at the start of a run. Whatever a killed run leaves behind is dropped by
// the next run.
//
// What is flushed to disk and when: an entry of unknown outcome at once; a known store id at the next
// descartaResolvidos, not per record. A power cut in the moment between the store's answer and the ERP's
// commit can cost that one id (the record would be created again); the same cut while the request is on
// its way, a moment many times longer, costs the same whatever the journal does. A disk flush per create
// would cost more than the create's own request and write-back for that small gain.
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
    int32_t idLoja = 0;  // kCriacaoIncerta, kCriacaoSeparada or the store's id
    TDateTime quando = 0;
};

// The store id of an entry whose create's outcome is unknown, and of one set aside for the operator.
inline constexpr int32_t kCriacaoIncerta = 0;
inline constexpr int32_t kCriacaoSeparada = -1;

class TIdsLojaPendentes {
public:
    static constexpr const char* kArquivo = "IntegracaoOrbelo.idsloja";

    // Appends an entry for the company database of the context (one write, an entry of unknown outcome
    // flushed to disk as well). Throws EInOutError when it cannot be written (then nothing may be written
    // back either).
    static void registra(const std::string& tabela, const std::string& colunaChave, int32_t chave,
                         int32_t idLoja);
    // The latest entry for the record, if any.
    static std::optional<TIdLojaPendente> pendente(const std::string& tabela, int32_t chave);
    // Forgets the entries of the record: its row holds its id, or the entry turned out void. The file
    // keeps them until descartaResolvidos (harmless: each is dropped when its row is seen to hold an id).
    static void remove(const std::string& tabela, int32_t chave);
    // Every entry of the company database of the context, oldest first.
    static std::vector<TIdLojaPendente> todos();
    // Every live entry of the company database `base` (as written in the settings), oldest first; no
    // context needed (the status report).
    static std::vector<TIdLojaPendente> daBase(const std::string& base);
    // Rewrites the file without the entries forgotten since it was last written whole (removes it when
    // nothing is left), in one atomic replacement; with nothing forgotten, flushes the entries appended
    // since to disk. Never throws: a file left as it is costs only a look at those rows by the next run.
    static void descartaResolvidos() noexcept;

    // Writes every known pending id into its ERP row (on the context's connection, each in a
    // transaction of its own) and drops the entries that the ERP now holds: written now, already there,
    // or the row gone. An entry whose row stays locked is kept for the next run, with a console line.
    // An entry of unknown outcome or set aside is dropped once its row holds a store id (the operator
    // wrote it) or the row is gone.
    static void aplicaPendentes();
    // The operator's release of a create set aside (or of unknown outcome) of the record `chave` of
    // `tabela`: its entries are dropped from the file at once and the ERP row is touched (its counter
    // moves) so that the next run creates the record. False when the journal holds no such entry.
    static bool libera(const std::string& tabela, int32_t chave);
    // The one write-back: "UPDATE <tabela> SET ID_INTEGRACAOTERCEIROS = <id> WHERE <coluna> = <chave>",
    // committed before it returns. Throws the database's error (a locked row, ...).
    static void gravaNoErp(const std::string& tabela, const std::string& colunaChave, int32_t chave,
                           int32_t idLoja);
};

}  // namespace orbelo
