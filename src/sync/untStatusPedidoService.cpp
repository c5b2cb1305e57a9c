/*
 * Runs the order statuses' send loop: changed statuses come from the DAO's query, and each batch
 * goes to one status endpoint built per call with the service's transport options.
 */
#include "sync/untStatusPedidoService.h"

#include "sync/TFluxoEnvio.h"
#include "sync/untStatusPedidoEndPoint.h"

namespace orbelo {

TStatusPedidoService::TStatusPedidoService(TransportOptions opcoes)
    : FStatuspedidoDao(std::make_unique<TStatuspedidoDAO>()), FOpcoes(opcoes) {}

TStatusPedidoService::~TStatusPedidoService() = default;

bool TStatusPedidoService::doEnviar() {
    TStatusPedidoEndPoint endpoint(FOpcoes);
    return ExecutaLoopEnvio<TStatuspedido>(
        *this, kLoopStatusPedido, [&] { return FStatuspedidoDao->abreAlterados(); },
        [&](const TObjectList<TStatuspedido>& lote) { endpoint.doEnviaStatusPedido(lote); });
}

}  // namespace orbelo
