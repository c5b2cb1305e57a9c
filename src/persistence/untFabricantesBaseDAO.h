#pragma once
// Table access of FABRICANTES: the shared loads, deletar, and salvar, which has no statement for this
// table and so fails with the database's error.
#include <cstdint>
#include <memory>

#include "persistence/TableAccess.h"
#include "persistence/untFabricantes.h"

namespace orbelo {

class TFabricantesBaseDAO : public TTableAccess<TFabricantes> {};

}  // namespace orbelo
