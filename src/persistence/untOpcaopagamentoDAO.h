#pragma once
// The table access object of TOpcaopagamento that the flows create: the generic operations of its base, and
// the flow's own queries.
#include "persistence/untOpcaopagamentoBaseDAO.h"

namespace orbelo {

class TOpcaopagamentoDAO : public TOpcaopagamentoBaseDAO {};

}  // namespace orbelo
