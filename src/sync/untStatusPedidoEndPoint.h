#pragma once
// The order statuses' endpoint: publishes an ERP order status as a store order status.
#include "api/untEndPointBase.h"
#include "persistence/untStatuspedido.h"

namespace orbelo {

class TStatusPedidoEndPoint : public TEndPointBase {
public:
    explicit TStatusPedidoEndPoint(TransportOptions opcoes = {});

    // Sends the first status of the list: a POST to "/web_api/orders/statuses" when it has no store id
    // (0 or less; the body then carries the name, and the store's id is written into
    // STATUSPEDIDO.ID_INTEGRACAOTERCEIROS), otherwise a PUT to "/web_api/orders/statuses/<store id>"
    // without the name; the answer goes to the console. A refused token is renewed and the same request
    // repeated once. A refusal with 400, 412 or 422 becomes an ERROVALIDACAO row ("STATUSPEDIDO",
    // Id_statuspedido, "StatusPedido: " + Nome, the JSON of causes.OrderStatus) and is raised as an
    // EHttpProtocolError "TStatusPedidoEndPoint.doEnviaStatusPedido: " carrying the store's answer.
    void doEnviaStatusPedido(const TObjectList<TStatuspedido>& statuspedido);
    // Deleted statuses are not sent to the store: does nothing.
    void doEnviaStatusPedidoExcluidos();
};

}  // namespace orbelo
