#pragma once
// The table access object of TLinhasproducao that the flows create: the generic operations of its base, and
// the flow's own queries.
#include "persistence/untLinhasproducaoBaseDAO.h"

namespace orbelo {

class TLinhasproducaoDAO : public TLinhasproducaoBaseDAO {};

}  // namespace orbelo
