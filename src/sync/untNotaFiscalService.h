#pragma once
// The invoices flow: attaches the ERP's invoices of store orders to those orders in the store.
#include <memory>

#include "api/untComunicacao.h"
#include "api/untServiceBase.h"
#include "persistence/untNotafiscalDAO.h"

namespace orbelo {

class TNotaFiscalService : public TServiceBase {
public:
    explicit TNotaFiscalService(TransportOptions opcoes = {});
    ~TNotaFiscalService() override;

    // Sends every changed invoice of a store order as one request carrying all its items, in counter
    // order, and advances "UltimaAtualizacaoNotaFiscal" to the last one. True when everything went or
    // nothing had changed; false when the store refused one (recorded, key left alone). Any other
    // failure writes the key with the counter of the last invoice sent and is raised as
    // "(UltimaAtualizacaoNotaFiscal: <counter>: " + message.
    bool doEnviar();

protected:
    std::unique_ptr<TNotafiscalDAO> FNotaFiscalDao;

private:
    TransportOptions FOpcoes;
};

}  // namespace orbelo
