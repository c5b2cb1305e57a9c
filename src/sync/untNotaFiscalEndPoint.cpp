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
    [](const TNotafiscal& n, int32_t idLoja) { return TNotafiscalDAO().updateVendasIntegracao(n, idLoja); },
    {400, 412, 422},
    "NOTAFISCAL",
    {"causes"},
    [](const TNotafiscal& n, const nlohmann::ordered_json&) { return n.Id_notafiscal; },
    [](const TNotafiscal& n, int32_t) { return "Nota Fiscal nº: " + n.Numeronota; },
    FormaRecusa::MensagemEMensagem,
    false,
};

}  // namespace

TNotaFiscalEndPoint::TNotaFiscalEndPoint(TransportOptions opcoes) : TEndPointBase(opcoes) {}

void TNotaFiscalEndPoint::doEnviaNotaFiscal(const TObjectList<TNotafiscal>& nota) {
    EnviaRegistro(*this, kEnvioNotaFiscal, nota);
}

}  // namespace orbelo
