#pragma once
// The table access object of TDados2 that the flows create: the generic operations of its base, and
// the flow's own queries.
#include <cstdint>

#include "persistence/untDados2BaseDAO.h"

namespace orbelo {

class TDados2DAO : public TDados2BaseDAO {
public:
    // The ERP's number of decimal places (DADOS2.PRECISAO of the first row); 0 when there is none or
    // it cannot be read.
    int32_t carregaCasasDecimais();
};

}  // namespace orbelo
