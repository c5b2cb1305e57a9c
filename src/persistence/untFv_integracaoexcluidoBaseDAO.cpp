/*
 * Builds the single statement that salvar runs for a queued deletion.
 */
#include "persistence/untFv_integracaoexcluidoBaseDAO.h"

#include "core/Format.h"

namespace orbelo {

void TFv_integracaoexcluidoBaseDAO::montaSalvar(const TFv_integracaoexcluido& obj, db::SqlLines& sql) {
    // The values follow the column text's order. The key is the match column, so re-saving an
    // entry replaces it rather than adding a second.
    MontaUpdateOrInsert(
        sql, "FV_INTEGRACAOEXCLUIDO", {TFv_integracaoexcluido::getFields()},
        {InteiroSQL(obj.Id_fv_integracaoexcluido), InteiroSQL(obj.Id_operacao), TextoSQL(obj.Nometabela)},
        "ID_FV_INTEGRACAOEXCLUIDO");
}

}  // namespace orbelo
