#pragma once
// The payments made in the store come into the ERP as receivables of their orders. No step of the
// cycle calls this service.
#include <memory>

#include "api/untComunicacao.h"
#include "api/untServiceBase.h"
#include "persistence/untClientesDAO.h"
#include "persistence/untContasreceberDAO.h"

namespace orbelo {

class TContasReceberService : public TServiceBase {
public:
    explicit TContasReceberService(TransportOptions opcoes = {});
    ~TContasReceberService() override;

    // Imports the payments created in the store since the last import, page by page ("PagamentosOrbeloCorpList: <count>",
    // "Service Contas Receber: <id>", progress "Contas Receber"): each one is saved as a receivable of
    // its order (the receivable writer: the order's sale, customer and total, the amount shared among
    // the instalments) in a transaction of its own; a payment the ERP already holds (by its store id) is
    // left alone. The company is Id_empresapalm unless UsarEmpresaCliente is 1. The list filters on the
    // payments' own time, key "UltimaAlteracaoPagamentos" (a first import: from the configured start
    // date), written after every pass. A payment set aside (most often its order has no sale yet) holds
    // that key below its creation time, so that the following runs list it again and import it once
    // they can, for 30 days from its creation; after that (or without a creation time) it is given up
    // with one log entry and one ERROVALIDACAO row. True; failures are raised as
    // "TContasReceberService.doGetPagamentos: " + message.
    bool doGetPagamentos();
    // Nothing to send: true.
    bool doAtualizar() { return true; }
    // Payments have no deletions in the store: does nothing.
    void doEnviarPagamentoExcluidos() {}

protected:
    std::unique_ptr<TContasreceberDAO> FContasreceberDao;
    std::unique_ptr<TClientesDAO> FClientesDao;

private:
    TransportOptions FOpcoes;
};

}  // namespace orbelo
