#pragma once
// The table access object of TListapedidovenda that the flows create: the generic operations of its base, and
// the flow's own queries.
#include "persistence/untListapedidovendaBaseDAO.h"

namespace orbelo {

class TListapedidovendaDAO : public TListapedidovendaBaseDAO {};

}  // namespace orbelo
