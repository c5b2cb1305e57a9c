#pragma once
// The table access object of TNotafiscal that the flows create: the generic operations of its base, and
// the flow's own queries.
#include "persistence/untNotafiscalBaseDAO.h"

namespace orbelo {

class TNotafiscalDAO : public TNotafiscalBaseDAO {};

}  // namespace orbelo
