#pragma once
// Table access of LISTAPEDIDOVENDA: the shared loads and deletar, the writer of order items that come
// from the store, and the writer of an order's whole item list.
#include <cstdint>
#include <memory>

#include "db/FDRavikQuery.h"
#include "persistence/TableAccess.h"
#include "persistence/untListapedidovenda.h"

namespace orbelo {

class TListapedidovendaBaseDAO : public TTableAccess<TListapedidovenda> {
public:
    // Each item in order: deleted by its key when marked Excluir, saved otherwise. The result is that
    // of the last item: false for an empty list.
    virtual bool salvarColecaoListapedidovenda(TObjectList<TListapedidovenda>& objList);

    virtual std::unique_ptr<List> carregaListaPorPedidovenda(int32_t id) {
        return carregaListaPor("carregaListaPorPedidovenda", id);
    }
    virtual std::unique_ptr<List> carregaListaPorItem(int32_t id) {
        return carregaListaPor("carregaListaPorItem", id);
    }

    // The statement that salvar executes, for an item whose key is already set. An item without a
    // product key names its product by the product's store id.
    static void montaSalvar(const TListapedidovenda& obj, db::SqlLines& sql);

protected:
    void escreve(TListapedidovenda& obj) override { montaSalvar(obj, qr().SQL); }
};

}  // namespace orbelo
