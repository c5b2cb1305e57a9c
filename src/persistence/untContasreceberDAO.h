#pragma once
// The table access object of TContasreceber that the flows create: the generic operations of its base, and
// the flow's own queries.
#include "persistence/untContasreceberBaseDAO.h"

namespace orbelo {

class TContasreceberDAO : public TContasreceberBaseDAO {};

}  // namespace orbelo
