/*
 * Runs the manufacturers' sends through ExecutaLoopEnvio, each with its own loop row and query.
 * Each call builds one endpoint that takes every batch. doAtualizar instead sends each listed
 * manufacturer on its own.
 */
#include "sync/untFabricantesService.h"

#include "sync/TFluxoEnvio.h"
#include "sync/untFabricantesEndPoint.h"

namespace orbelo {

TFabricantesService::TFabricantesService(TransportOptions opcoes)
    : FFabricantesDao(std::make_unique<TFabricantesDAO>()), FOpcoes(opcoes) {}

TFabricantesService::~TFabricantesService() = default;

bool TFabricantesService::doEnviar() {
    TFabricantesEndPoint endpoint(FOpcoes);
    // Only the loop row and the query, here changed manufacturers, differ from doEnvia.
    return ExecutaLoopEnvio<TFabricantes>(
        *this, kLoopFabricantes, [&] { return FFabricantesDao->abreAlterados(); },
        [&](const TObjectList<TFabricantes>& lote) { endpoint.doEnviaFabricantes(lote); });
}

bool TFabricantesService::doEnvia() {
    TFabricantesEndPoint endpoint(FOpcoes);
    return ExecutaLoopEnvio<TFabricantes>(
        *this, kLoopFabricantesAtivos, [&] { return FFabricantesDao->abreFabricantesAtivos(); },
        [&](const TObjectList<TFabricantes>& lote) { endpoint.doEnviaFabricantes(lote); });
}

bool TFabricantesService::doAtualizar() {
    TFabricantesEndPoint endpoint(FOpcoes);
    auto fabricantes = FFabricantesDao->getFabricantes();
    // With no list from the query there is nothing to update, so the result is still true.
    if (!fabricantes) return true;
    for (auto& fabricante : *fabricantes) {
        TObjectList<TFabricantes> lote;
        // Each batch holds one manufacturer, since the endpoint only looks at the front of the
        // list.
        lote.push_back(std::move(fabricante));
        endpoint.doAtualizaFabricantes(lote);
    }
    return true;
}

}  // namespace orbelo
