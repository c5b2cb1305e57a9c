#pragma once
// The table access object of ERROVALIDACAO that the endpoints use to record validation errors.
#include "persistence/untErrovalidacaoBaseDAO.h"

namespace orbelo {

class TErrovalidacaoDAO : public TErrovalidacaoBaseDAO {
public:
    // Empties the table; needs the context's transaction.
    bool deleteAll();
};

}  // namespace orbelo
