/*
 * Sends changed brands through ExecutaLoopEnvio with the kLoopMarcas row, using one endpoint per
 * call. Deletions go through the base's enviarExcluidosDoTipo.
 */
#include "sync/untMarcaService.h"

#include "sync/TFluxoEnvio.h"
#include "sync/untMarcaEndPoint.h"

namespace orbelo {

TMarcaService::TMarcaService(TransportOptions opcoes) : FMarcaDao(std::make_unique<TMarcaDAO>()), FOpcoes(opcoes) {}

TMarcaService::~TMarcaService() = default;

bool TMarcaService::doEnviar() {
    TMarcaEndPoint endpoint(FOpcoes);
    return ExecutaLoopEnvio<TMarca>(
        *this, kLoopMarcas, [&] { return FMarcaDao->abreAlterados(); },
        [&](const TObjectList<TMarca>& lote) { endpoint.doEnviaMarcas(lote); });
}

bool TMarcaService::doAtualizar() {
    // The query's result is discarded, and the method returns true whatever it held.
    FMarcaDao->getMarcas();  // never any
    return true;
}

void TMarcaService::doEnviarMarcasExcluidas() {
    enviarExcluidosDoTipo(kExcluidosMarcas);
}

}  // namespace orbelo
