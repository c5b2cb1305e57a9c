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

    // The store orders (store id not null) whose counter is above the watermark
    // UltimaAtualizacaoPedidoVenda, in counter order, each with its status's store id, its sale's
    // date, total and invoice number, its delivery address and its items; null when there is none.
    // Failures are written to the console and raised as
    // "TPedidovendasBaseDAO.carregaListaObjComStatusId(). " + message.
    std::unique_ptr<List> carregaListaObjComStatusId();
    // True when an order of PEDIDOVENDAS carries this store id. Needs the context's transaction.
    bool existePedidoDaLoja(int32_t idLoja);

protected:
    std::unique_ptr<TListapedidovendaDAO> FListapedidovendaDAO;
};

}  // namespace orbelo
