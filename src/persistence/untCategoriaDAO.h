#pragma once
// The table access object of TCategoria that the flows create: the generic operations of its base, and
// the flow's own queries.
#include "persistence/untCategoriaBaseDAO.h"

namespace orbelo {

class TCategoriaDAO : public TCategoriaBaseDAO {};

}  // namespace orbelo
