#pragma once
// The table access object of TFabricantes that the flows create: the generic operations of its base, and
// the flow's own queries.
#include "persistence/untFabricantesBaseDAO.h"

namespace orbelo {

class TFabricantesDAO : public TFabricantesBaseDAO {};

}  // namespace orbelo
