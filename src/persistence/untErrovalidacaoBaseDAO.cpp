/*
 * Builds the single statement that salvar runs for a validation error.
 */
#include "persistence/untErrovalidacaoBaseDAO.h"

#include "core/Format.h"

namespace orbelo {

void TErrovalidacaoBaseDAO::montaSalvar(const TErrovalidacao& obj, db::SqlLines& sql) {
    // The six values must stay in the order of the getFields column text. ID_ERROVALIDACAO is the
    // match column, so saving an existing key overwrites that row.
    MontaUpdateOrInsert(sql, "ERROVALIDACAO", {TErrovalidacao::getFields()},
                        {InteiroSQL(obj.Id_errovalidacao), TextoSQL(obj.Tabela), InteiroSQL(obj.Id_tabela),
                         TextoSQL(obj.Identificacao), TextoSQL(obj.Mensagem), DataSQL(obj.data, true)},
                        "ID_ERROVALIDACAO");
}

}  // namespace orbelo
