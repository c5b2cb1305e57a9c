#pragma once
// Table access of DADOS3: the shared loads, deletar, and salvar, which has no statement for this
// table and so fails with the database's error.
#include <cstdint>
#include <memory>

#include "persistence/TableAccess.h"
#include "persistence/untDados3.h"

namespace orbelo {

class TDados3BaseDAO : public TTableAccess<TDados3> {};

}  // namespace orbelo
