#pragma once
// Table access of PEDIDOVENDAS: the shared loads, the writer of orders that come from the store (the
// order, then its items through the owned item table access object), the deletion of an order with
// its items, and the statement that writes an order's store id.
#include <cstdint>
#include <memory>

#include "db/FDRavikQuery.h"
#include "persistence/TableAccess.h"
#include "persistence/untListapedidovendaBaseDAO.h"
#include "persistence/untPedidovendas.h"

namespace orbelo {

class TPedidovendasBaseDAO : public TTableAccess<TPedidovendas> {
public:
    TPedidovendasBaseDAO();
    ~TPedidovendasBaseDAO() override;

    // Deletes the order's items, then the order.
    bool deletar(int32_t idObj) override;

    virtual std::unique_ptr<List> carregaListaPorEmpresa(int32_t id) {
        return carregaListaPor("carregaListaPorEmpresa", id);
    }
    virtual std::unique_ptr<List> carregaListaPorLocalizacao(int32_t id) {
        return carregaListaPor("carregaListaPorLocalizacao", id);
    }

    // The order statement that salvar executes, for an order whose key is already set. Id_cliente holds
    // the store's customer id: the customer is found by it, and an unknown one leaves ID_CLIENTE null.
    static void montaSalvar(const TPedidovendas& obj, db::SqlLines& sql);
    // The statement that writes the order's store id.
    static void montaAtualizaIdFaturamento(const TPedidovendas& obj, db::SqlLines& sql);

protected:
    void escreve(TPedidovendas& obj) override { montaSalvar(obj, qr().SQL); }
    // Gives the new items the order's key and writes the item list; its result is salvar's.
    bool aposEscrever(TPedidovendas& obj) override;

    std::unique_ptr<TListapedidovendaBaseDAO> FListapedidovendaBaseDAO;
};

}  // namespace orbelo
