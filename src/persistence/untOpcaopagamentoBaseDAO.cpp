/*
 * Builds the UPDATE OR INSERT that salvar runs for a payment option, keyed on ID_OPCAO.
 */
#include "persistence/untOpcaopagamentoBaseDAO.h"

#include "core/Format.h"

namespace orbelo {

void TOpcaopagamentoBaseDAO::montaSalvar(const TOpcaopagamento& obj, db::SqlLines& sql) {
    // The single column string names six columns, matched in order by the six values that follow.
    MontaUpdateOrInsert(sql, "OPCAOPAGAMENTO",
                        {"ID_OPCAO, NOME, DESCRICAO, NUM_PARCELAS, ID_EMPRESAPDV, ID_FORMAPAGAMENTOLOJA"},
                        {InteiroSQL(obj.Id_opcao), TextoSQL(obj.Nome), TextoSQL(obj.Descricao),
                         InteiroSQL(obj.Num_parcelas, true), InteiroSQL(obj.Id_Empresapdv),
                         InteiroSQL(obj.Id_formapagamentoloja)},
                        "ID_OPCAO");
}

}  // namespace orbelo
