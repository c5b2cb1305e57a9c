#pragma once
// The table access object of TDados that the flows create: the generic operations of its base, and
// the flow's own queries.
#include "persistence/untDadosBaseDAO.h"

namespace orbelo {

class TDadosDAO : public TDadosBaseDAO {};

}  // namespace orbelo
