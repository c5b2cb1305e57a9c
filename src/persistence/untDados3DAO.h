#pragma once
// The table access object of TDados3 that the flows create: the generic operations of its base, and
// the flow's own queries.
#include "persistence/untDados3BaseDAO.h"

namespace orbelo {

class TDados3DAO : public TDados3BaseDAO {};

}  // namespace orbelo
