#pragma once
// The table access object of TProdutos that the flows create: the generic operations of its base, and
// the flow's own queries.
#include "persistence/untProdutosBaseDAO.h"

namespace orbelo {

class TProdutosDAO : public TProdutosBaseDAO {};

}  // namespace orbelo
