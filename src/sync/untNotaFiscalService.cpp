#include "sync/untNotaFiscalService.h"

#include "sync/TFluxoEnvio.h"
#include "sync/untNotaFiscalEndPoint.h"

namespace orbelo {

TNotaFiscalService::TNotaFiscalService(TransportOptions opcoes)
    : FNotaFiscalDao(std::make_unique<TNotafiscalDAO>()), FOpcoes(opcoes) {}

TNotaFiscalService::~TNotaFiscalService() = default;

bool TNotaFiscalService::doEnviar() {
    TNotaFiscalEndPoint endpoint(FOpcoes);
    // The query gives one record per invoiced item: the items of one invoice go out in one request.
    return ExecutaLoopEnvio<TNotafiscal>(
        *this, kLoopNotaFiscal, [&] { return FNotaFiscalDao->carregaListaObj(); },
        [&](const TObjectList<TNotafiscal>& nota) { endpoint.doEnviaNotaFiscal(nota); },
        [](const TNotafiscal& item) -> int64_t { return item.Id_notafiscal; });
}

}  // namespace orbelo
