#pragma once
// Table access of LINHASPRODUCAO: the shared loads, deletar, and salvar, which has no statement for this
// table and so fails with the database's error.
#include <cstdint>
#include <memory>

#include "persistence/TableAccess.h"
#include "persistence/untLinhasproducao.h"

namespace orbelo {

class TLinhasproducaoBaseDAO : public TTableAccess<TLinhasproducao> {};

}  // namespace orbelo
