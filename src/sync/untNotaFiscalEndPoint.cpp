#include "sync/untNotaFiscalEndPoint.h"

#include "api/untJsonBodies.h"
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
    // An invoice's store id is kept on the sale that joins it to its store order (one request per
    // invoice and order), not on a row of its own: it stays out of the journal of pending ids.
    nullptr,
    nullptr,
};

}  // namespace

TNotaFiscalEndPoint::TNotaFiscalEndPoint(TransportOptions opcoes) : TEndPointBase(opcoes) {}

void TNotaFiscalEndPoint::doEnviaNotaFiscal(const TObjectList<TNotafiscal>& nota) {
    EnviaRegistro(*this, kEnvioNotaFiscal, nota);
}

}  // namespace orbelo
