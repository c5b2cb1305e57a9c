#pragma once
// Table access of FV_INTEGRACAOEXCLUIDO: the shared loads, deletar, and salvar with the table's UPDATE OR
// INSERT.
#include "db/FDRavikQuery.h"
#include "persistence/TableAccess.h"
#include "persistence/untFv_integracaoexcluido.h"

namespace orbelo {

class TFv_integracaoexcluidoBaseDAO : public TTableAccess<TFv_integracaoexcluido> {
public:
    // The statement that salvar executes, for a record whose key is already set.
    static void montaSalvar(const TFv_integracaoexcluido& obj, db::SqlLines& sql);

protected:
    void escreve(TFv_integracaoexcluido& obj) override { montaSalvar(obj, qr().SQL); }
};

}  // namespace orbelo
