#pragma once
// Table access of DADOS: the shared loads, deletar, and salvar, which has no statement for this
// table and so fails with the database's error.
#include <cstdint>
#include <memory>

#include "persistence/TableAccess.h"
#include "persistence/untDados.h"

namespace orbelo {

class TDadosBaseDAO : public TTableAccess<TDados> {};

}  // namespace orbelo
