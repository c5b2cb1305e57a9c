#pragma once
// The table access object of TClientes that the flows create: the generic operations of its base, and
// the flow's own queries.
#include "persistence/untClientesBaseDAO.h"

namespace orbelo {

class TClientesDAO : public TClientesBaseDAO {};

}  // namespace orbelo
