#pragma once
// The table access object of TDados2 that the flows create: the generic operations of its base, and
// the flow's own queries.
#include "persistence/untDados2BaseDAO.h"

namespace orbelo {

class TDados2DAO : public TDados2BaseDAO {};

}  // namespace orbelo
