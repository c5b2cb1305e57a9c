#pragma once
// The products' endpoint: publishes one product in the store.
#include "api/untEndPointBase.h"
#include "persistence/untProdutos.h"

namespace orbelo {

class TProdutoEndPoint : public TEndPointBase {
public:
    explicit TProdutoEndPoint(TransportOptions opcoes = {});

    // Sends the first product of the list: a POST to "/web_api/products" when it has no store id (the
    // store's id is then written into PRODUTOS.ID_INTEGRACAOTERCEIROS), otherwise a PUT to
    // "/web_api/products/<store id>" whose answer goes to the console. A refused token is renewed and
    // the same request repeated once. A refusal with 400, 412 or 422 becomes an ERROVALIDACAO row
    // ("PRODUTOS", the store's id of the refused product or the one known, "Produto: " + that id, the
    // store's msg) and is raised as an EHttpProtocolError "TProdutoEndPoint.doEnviaProdutos: " + msg.
    void doEnviaProdutos(const TObjectList<TProdutos>& produtos);
};

}  // namespace orbelo
