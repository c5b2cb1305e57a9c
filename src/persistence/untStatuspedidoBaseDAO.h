#pragma once
// Table access of STATUSPEDIDO: the shared loads, deletar, and salvar, which has no statement for this
// table and so fails with the database's error.
#include <cstdint>
#include <memory>

#include "persistence/TableAccess.h"
#include "persistence/untStatuspedido.h"

namespace orbelo {

class TStatuspedidoBaseDAO : public TTableAccess<TStatuspedido> {};

}  // namespace orbelo
