#pragma once
// Table access of PRODUTOS: the shared loads, deletar, and salvar, which has no statement for this
// table and so fails with the database's error.
#include <cstdint>
#include <memory>

#include "persistence/TableAccess.h"
#include "persistence/untProdutos.h"

namespace orbelo {

class TProdutosBaseDAO : public TTableAccess<TProdutos> {
public:
    virtual std::unique_ptr<List> carregaListaPorFabricante(int32_t id) {
        return carregaListaPor("carregaListaPorFabricante", id);
    }
};

}  // namespace orbelo
