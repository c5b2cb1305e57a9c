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
    // the instalments) in a transaction of its own; a payment the ERP already holds (by its store id)
    // updates its own receivable instead of adding another. The company is Id_empresapalm unless
    // UsarEmpresaCliente is 1. Keys: after a pass that listed payments "UltimaAlteracaoIntegracao" := the
    // pass's change-time text (empty), then "UltimaAlteracaoInformacaoPag" := the pass's watermark. True;
    // failures are raised as "TContasReceberService.doGetPagamentos: " + message.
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
