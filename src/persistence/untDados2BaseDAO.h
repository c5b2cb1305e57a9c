#pragma once
// Table access of DADOS2: the shared loads, deletar, and salvar, which has no statement for this
// table and so fails with the database's error.
#include <cstdint>
#include <memory>

#include "persistence/TableAccess.h"
#include "persistence/untDados2.h"

namespace orbelo {

class TDados2BaseDAO : public TTableAccess<TDados2> {};

}  // namespace orbelo
