#pragma once
// Table access of ERROVALIDACAO: the shared loads, deletar, and salvar with the table's UPDATE OR INSERT.
#include "db/FDRavikQuery.h"
#include "persistence/TableAccess.h"
#include "persistence/untErrovalidacao.h"

namespace orbelo {

class TErrovalidacaoBaseDAO : public TTableAccess<TErrovalidacao> {
public:
    // The statement that salvar executes, for a record whose key is already set.
    static void montaSalvar(const TErrovalidacao& obj, db::SqlLines& sql);

protected:
    void escreve(TErrovalidacao& obj) override { montaSalvar(obj, qr().SQL); }
};

}  // namespace orbelo
