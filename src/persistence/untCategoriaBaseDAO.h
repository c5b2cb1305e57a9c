#pragma once
// Table access of CATEGORIA: the shared loads, deletar, and salvar with the table's UPDATE OR INSERT.
#include "db/FDRavikQuery.h"
#include "persistence/TableAccess.h"
#include "persistence/untCategoria.h"

namespace orbelo {

class TCategoriaBaseDAO : public TTableAccess<TCategoria> {
public:
    // The statement that salvar executes, for a record whose key is already set.
    static void montaSalvar(const TCategoria& obj, db::SqlLines& sql);

protected:
    void escreve(TCategoria& obj) override { montaSalvar(obj, qr().SQL); }
};

}  // namespace orbelo
