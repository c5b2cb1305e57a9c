#pragma once
// Table access of OPCAOPAGAMENTO: the shared loads, deletar, and salvar, which has no statement for this
// table and so fails with the database's error.
#include <cstdint>
#include <memory>

#include "persistence/TableAccess.h"
#include "persistence/untOpcaopagamento.h"

namespace orbelo {

class TOpcaopagamentoBaseDAO : public TTableAccess<TOpcaopagamento> {};

}  // namespace orbelo
