#pragma once
// Table access of MARCA: the shared loads, deletar, and salvar with the table's UPDATE OR INSERT.
#include "db/FDRavikQuery.h"
#include "persistence/TableAccess.h"
#include "persistence/untMarca.h"

namespace orbelo {

class TMarcaBaseDAO : public TTableAccess<TMarca> {
public:
    // The statement that salvar executes, for a record whose key is already set.
    static void montaSalvar(const TMarca& obj, db::SqlLines& sql);

protected:
    void escreve(TMarca& obj) override { montaSalvar(obj, qr().SQL); }
};

}  // namespace orbelo
