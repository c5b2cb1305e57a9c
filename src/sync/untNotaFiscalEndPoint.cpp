#include "sync/untNotaFiscalEndPoint.h"

#include "api/untJsonBodies.h"
#include "core/Format.h"
#include "persistence/untNotafiscalDAO.h"
#include "sync/TFluxoEnvio.h"

namespace orbelo {

namespace {

const TParametrosEnvio<TNotafiscal> kEnvioNotaFiscal{
    "TNotaFiscalEndPoint.doEnviaNotaFiscal",
    [](const TNotafiscal& n) { return "/web_api/orders/" + n.Id_pvterceiros + "/invoices"; },
    &montaJsonNotaFiscal,
    true,
    [](TEndPointBase& endpoint, const TNotafiscal& n, int32_t idLoja) {
        return endpoint.daoDoEnvio<TNotafiscalDAO>().updateVendasIntegracao(n, idLoja);
    },
    "NOTAFISCAL",
    {"causes"},
    [](const TNotafiscal& n, const nlohmann::ordered_json&) { return n.Id_notafiscal; },
    [](const TNotafiscal& n, int32_t) { return "Nota Fiscal nº: " + n.Numeronota; },
    false,
    nullptr,
    // One create per invoice and store order: the journal keeps each pair (the store id goes to the sales
    // that join the two).
    "ID_NOTAFISCAL",
    [](const TNotafiscal& n) { return n.Id_notafiscal; },
    false,
    false,
    [](const TNotafiscal& n) {
        int32_t pedido = 0;
        TryStrToInt(n.Id_pvterceiros, pedido);
        return pedido;
    },
};

}  // namespace

TNotaFiscalEndPoint::TNotaFiscalEndPoint(TransportOptions opcoes) : TEndPointBase(opcoes) {}

void TNotaFiscalEndPoint::doEnviaNotaFiscal(const TObjectList<TNotafiscal>& nota) {
    EnviaRegistro(*this, kEnvioNotaFiscal, nota);
}

}  // namespace orbelo
