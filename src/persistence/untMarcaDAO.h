#pragma once
// The table access object of TMarca that the flows create: the generic operations of its base, and
// the flow's own queries.
#include "persistence/untMarcaBaseDAO.h"

namespace orbelo {

class TMarcaDAO : public TMarcaBaseDAO {};

}  // namespace orbelo
