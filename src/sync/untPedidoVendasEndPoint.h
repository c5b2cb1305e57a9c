#pragma once
// The orders' endpoint: reads the orders modified in the store from a given time on, each in full with
// its items and delivery address, and sends back to the store the ERP's status of a store order.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "api/untEndPointBase.h"
#include "persistence/EntityBase.h"
#include "persistence/untPedidovendas.h"
#include "sync/untClientesEndPoint.h"

namespace orbelo {

// How a store order that the ERP cannot hold is recorded in ERROVALIDACAO: table, and the text before
// its store id.
inline constexpr const char* kTabelaPedidosDaLoja = "PEDIDOVENDAS";
inline constexpr const char* kRotuloPedidoDaLoja = "Pedido da loja: ";

class TPedidovendasEndPoint : public TEndPointBase {
public:
    explicit TPedidovendasEndPoint(TransportOptions opcoes = {});

    // The orders modified in the store at or after the filter time `AlteradoApos`
    // ("yyyy-mm-dd hh:mm:ss"), one page in ascending order of modification, each read in full from
    // "/web_api/orders/<id>/complete" and mapped onto a new TPedidovendas: status "PC", the store's
    // customer id in Id_cliente ("0" gives 1), amounts read with a point, one item per product sold,
    // the delivery address from a "Customer" object of at least two members. An order whose list
    // element carries a "status_custom_id" other than null is listed on the console and left out.
    // `pagina`: the page of that filter (ParametrosDaLista). An order whose list element does not read
    // (its "modified" among them), whose detail answers 404 or does not read (items that are not a list
    // among them) is set aside (IgnoraRegistroDaLoja) and the list goes on. After the page, FechaPaginaDaLista with the
    // last order's "modified". Every failure is raised as "TPedidoVendasEndPoint.doGetPedidoVenda: " +
    // message. An order for which `jaImportado` holds (given its store id and the list's "modified") is
    // left out before its detail is asked for; the others carry that time in AlteracaoLoja.
    TObjectList<TPedidovendas> doGetPedidosVendas(const std::string& AlteradoApos, int pagina = 1,
                                                  const TJaImportado& jaImportado = {});

    // One order read in full, as the list reads each of its orders (the order an earlier run set aside,
    // tried again). Raises ERegistroAusenteNaLoja when the store answers 404, ERespostaMalformada or
    // EConvertError when the answer does not read, and the store's failures.
    std::unique_ptr<TPedidovendas> doGetPedidoVenda(int32_t idLoja, const std::string& AlteradoApos);

    // PUT of the order's status body (status_id, shipment, shipment_value, store_note) to
    // "/web_api/orders/<store id>"; the answer goes to the console and is the result. A refused token is
    // renewed and the request repeated once; other failures reach the caller unchanged.
    std::string doAtualizaStatusPedidoVendas(const TPedidovendas& pedidoVenda);
    // The same for a cancelled order, to "/web_api/orders//<store id>" (two slashes), after writing the
    // body on the console. Failures are raised as "TPedidoVendasEndPoint.doAtualizaStatusPedidoVendas
    // Cancelado(pedidoVenda: TPedidoVendas): " + message.
    std::string doAtualizaStatusPedidoVendasCancelado(const TPedidovendas& pedidoVenda);

private:
    // Reads the order from "/web_api/orders/<id>/complete" into `pedido`; failures as doGetPedidoVenda's.
    void leCompleto(int32_t idLoja, const std::string& alteradoApos, const std::string& token,
                    TPedidovendas& pedido);
};

// Fills an order and its items from the store's "Order" object (the mapping of the orders' import).
// Raises ERespostaMalformada for a member of the wrong shape, an item that is not an object with a
// product, a quantity that is not positive or a negative price; EConvertError for a date that does
// not read.
void PreenchePedidoDaLoja(const nlohmann::json& ordem, TPedidovendas& pedido);

}  // namespace orbelo
