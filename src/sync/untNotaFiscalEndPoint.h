#pragma once
// The invoices' endpoint: attaches an ERP invoice to its store order.
#include "api/untEndPointBase.h"
#include "persistence/untNotafiscal.h"

namespace orbelo {

class TNotaFiscalEndPoint : public TEndPointBase {
public:
    explicit TNotaFiscalEndPoint(TransportOptions opcoes = {});

    // Sends one invoice: the list holds the records of its invoiced items (one ProductCfop entry each).
    // A POST to "/web_api/orders/<store order>/invoices" when the invoice has no store id (the store's
    // id is then written into NOTAFISCAL.ID_INTEGRACAOTERCEIROS), otherwise a PUT to
    // ".../invoices/<store id>"; the answer goes to the console. A refused token is renewed and the same
    // request repeated once. A refusal with 400, 412 or 422 becomes an ERROVALIDACAO row ("NOTAFISCAL",
    // Id_notafiscal, "Nota Fiscal nº: " + Numeronota, the JSON of causes) and is raised as an
    // EHttpProtocolError "TNotaFiscalEndPoint.doEnviaNotaFiscal: " + that message.
    void doEnviaNotaFiscal(const TObjectList<TNotafiscal>& nota);
};

}  // namespace orbelo
