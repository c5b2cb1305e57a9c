#pragma once
// The table access object of PEDIDOVENDAS that the order flows create: the generic operations of its
// base, the store-id write-back, and the flows' own queries.
#include <memory>

#include "persistence/untListapedidovendaDAO.h"
#include "persistence/untPedidovendasBaseDAO.h"

namespace orbelo {

class TPedidovendasDAO : public TPedidovendasBaseDAO {
public:
    TPedidovendasDAO();
    ~TPedidovendasDAO() override;

    // Writes the order's store id into its row; needs the context's transaction.
    bool atualizaIdFaturamento(const TPedidovendas& obj);

protected:
    std::unique_ptr<TListapedidovendaDAO> FListapedidovendaDAO;
};

}  // namespace orbelo
