#pragma once
// The table access object of TStatuspedido that the flows create: the generic operations of its base, and
// the flow's own queries.
#include "persistence/untStatuspedidoBaseDAO.h"

namespace orbelo {

class TStatuspedidoDAO : public TStatuspedidoBaseDAO {};

}  // namespace orbelo
