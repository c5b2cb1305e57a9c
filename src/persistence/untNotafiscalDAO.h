#pragma once
// The table access object of TNotafiscal that the flows create: the generic operations of its base, and
// the flow's own queries.
#include <cstdint>
#include <memory>
#include <string>

#include "persistence/untNotafiscalBaseDAO.h"

namespace orbelo {

class TNotafiscalDAO : public TNotafiscalBaseDAO {
public:
    // One record per invoiced item of the invoices whose counter is above the watermark
    // UltimaAtualizacaoNotaFiscal (at or above it while it is 0), that belong to a sale of a store order
    // and carry an order number; in the invoices' counter order, so the items of one invoice stand
    // together. Each record's Id_integracaoterceiros is the store's invoice of its own order (kept on
    // the sales, VENDAS.ID_INTEGRACAOTERCEIROS). Null when there is none (no first-run message).
    // Failures: "TNotafiscalDAO.carregaListaObj(). " + message.
    std::unique_ptr<List> carregaListaObj() override;
    // The same records as a cursor.
    std::unique_ptr<TCursorRegistros<TNotafiscal>> abreAlterados();
    // Keeps the store's invoice id of the invoice's request for one store order on the sales that join
    // them (the invoice number and the order), outside the context's transaction.
    bool updateVendasIntegracao(const TNotafiscal& nota, int32_t valor);
    // "update notafiscal set <campo> = <valor> where <where>", outside the context's transaction.
    // Failures: "TNotafiscalDAO.updateNotaFiscal(). " + message.
    bool updateNotaFiscal(const std::string& campo, int32_t valor, const std::string& where);
};

}  // namespace orbelo
