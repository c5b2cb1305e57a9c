#pragma once
// Table access of OPCAOPAGAMENTO: the shared loads, deletar, and salvar, which writes the columns that
// a payment method of the store fills, its id into ID_FORMAPAGAMENTOLOJA (a new option takes its key
// from the table's generator; the store id of a payment sent, ID_INTEGRACAOTERCEIROS, is not written).
#include "db/FDRavikQuery.h"
#include "persistence/TableAccess.h"
#include "persistence/untOpcaopagamento.h"

namespace orbelo {

class TOpcaopagamentoBaseDAO : public TTableAccess<TOpcaopagamento> {
public:
    // The statement that salvar executes, for a record whose key is already set.
    static void montaSalvar(const TOpcaopagamento& obj, db::SqlLines& sql);

protected:
    void escreve(TOpcaopagamento& obj) override { montaSalvar(obj, qr().SQL); }
};

}  // namespace orbelo
