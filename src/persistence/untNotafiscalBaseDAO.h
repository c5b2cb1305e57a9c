#pragma once
// Table access of NOTAFISCAL: the shared loads, deletar, and salvar, which has no statement for this
// table and so fails with the database's error.
#include <cstdint>
#include <memory>

#include "persistence/TableAccess.h"
#include "persistence/untNotafiscal.h"

namespace orbelo {

class TNotafiscalBaseDAO : public TTableAccess<TNotafiscal> {
public:
    virtual std::unique_ptr<List> carregaListaPorEmpresa(int32_t id) {
        return carregaListaPor("carregaListaPorEmpresa", id);
    }
};

}  // namespace orbelo
