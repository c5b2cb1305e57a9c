#include "sync/untNotaFiscalService.h"

#include "core/Format.h"
#include "sync/TFluxoEnvio.h"
#include "sync/untNotaFiscalEndPoint.h"

namespace orbelo {

TNotaFiscalService::TNotaFiscalService(TransportOptions opcoes)
    : FNotaFiscalDao(std::make_unique<TNotafiscalDAO>()), FOpcoes(opcoes) {}

TNotaFiscalService::~TNotaFiscalService() = default;

bool TNotaFiscalService::doEnviar() {
    TNotaFiscalEndPoint endpoint(FOpcoes);
    // The query gives one record per invoiced item: the items of one invoice for one store order go out
    // in one request to that order (an invoice can cover the sales of several orders).
    return ExecutaLoopEnvio<TNotafiscal>(
        *this, kLoopNotaFiscal, [&] { return FNotaFiscalDao->abreAlterados(); },
        [&](const TObjectList<TNotafiscal>& nota) { endpoint.doEnviaNotaFiscal(nota); },
        [](const TNotafiscal& item) -> int64_t {
            int32_t pedido = 0;
            TryStrToInt(item.Id_pvterceiros, pedido);
            return (static_cast<int64_t>(item.Id_notafiscal) << 32) | static_cast<uint32_t>(pedido);
        });
}

}  // namespace orbelo
