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
    // together. Null when there is none (no first-run message). Failures:
    // "TNotafiscalDAO.carregaListaObj(). " + message.
    std::unique_ptr<List> carregaListaObj() override;
    // "update notafiscal set <campo> = <valor> where <where>", outside the context's transaction.
    // Failures: "TNotafiscalDAO.updateNotaFiscal(). " + message.
    bool updateNotaFiscal(const std::string& campo, int32_t valor, const std::string& where);
};

}  // namespace orbelo
