#pragma once
// The journal of store ids not yet written into the ERP: a store id, once received for a record that
// the agent created in the store, is appended (and flushed to disk) here before the ERP row is
// updated, and stays until the row holds it. A run killed between the two, a write-back refused by a
// locked row or a crash of the database therefore never lead to the record being created twice: the
// next run writes the id first thing, and until then the record send takes the id from here.
//
// An entry with id 0 stands for a create whose outcome is unknown (the request went out, no complete
// answer came back): the store may or may not hold the record.
//
// One file in the program folder, "IntegracaoOrbelo.idsloja", one entry per line:
// "<company database>\t<TABLE>\t<KEY COLUMN>\t<key>\t<store id>\t<dd/mm/yyyy hh:mm:ss>". Only the
// entries of the company database of the run are looked at.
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
    int32_t idLoja = 0;  // 0: outcome of the create unknown
    TDateTime quando = 0;
};

class TIdsLojaPendentes {
public:
    static constexpr const char* kArquivo = "IntegracaoOrbelo.idsloja";

    // Appends an entry for the company database of the context and flushes it to disk. Throws
    // EInOutError when it cannot be written (then nothing may be written back either).
    static void registra(const std::string& tabela, const std::string& colunaChave, int32_t chave,
                         int32_t idLoja);
    // The latest entry for the record, if any.
    static std::optional<TIdLojaPendente> pendente(const std::string& tabela, int32_t chave);
    // Drops the entries of the record.
    static void remove(const std::string& tabela, int32_t chave);
    // Every entry of the company database of the context, oldest first.
    static std::vector<TIdLojaPendente> todos();

    // Writes every known pending id into its ERP row (on the context's connection, each in a
    // transaction of its own) and drops the entries that the ERP now holds: written now, already there,
    // or the row gone. An entry whose row stays locked is kept for the next run, with a console line.
    // An entry of unknown outcome is dropped once its row holds a store id.
    static void aplicaPendentes();
    // The one write-back: "UPDATE <tabela> SET ID_INTEGRACAOTERCEIROS = <id> WHERE <coluna> = <chave>",
    // committed before it returns. Throws the database's error (a locked row, ...).
    static void gravaNoErp(const std::string& tabela, const std::string& colunaChave, int32_t chave,
                           int32_t idLoja);
};

}  // namespace orbelo
