#pragma once
// Base of every service of the flows: the write of one sync-state key together with the stamp of the
// last synchronisation, and the deletion protocol (read the pending deletions of one ERP table, send
// them to the store, remove the ones sent).
#include <memory>
#include <string>
#include <vector>

#include "api/EHttpProtocolError.h"
#include "api/untEndPointBase.h"
#include "db/untBaseDao.h"
#include "persistence/untFv_integracaoexcluidoDAO.h"

namespace orbelo {

// The parameters of one per-kind deletion push: the operation's qualified name (the prefix of its
// errors), the table name under which the deletions are recorded, and the store path they are posted
// to (after the store address, no query string).
struct TEnvioExcluidos {
    std::string operacao;
    std::string tabela;
    std::string caminho;
};

inline const TEnvioExcluidos kExcluidosProdutos{"TProdutoService.doEnviarProdutosExcluidos", "PRODUTOS",
                                                "/web_api/productsexcluir"};
inline const TEnvioExcluidos kExcluidosClientes{"TClientesService.doEnviarClientesExcluidos", "CLIENTES",
                                                "/web_api/customersexcluir"};
inline const TEnvioExcluidos kExcluidosOpcaoPagamento{"TOpcaoPagamentoService.doEnviarOpcaoPagamentoExcluidos",
                                                      "OPCAOPAGAMENTO", "/web_api/payments/excluir"};
inline const TEnvioExcluidos kExcluidosMarcas{"TMarcaService.doEnviarMarcasExcluidas", "MARCA",
                                              "/web_api/products/brands/excluir"};

class TServiceBase {
public:
    // Needs the run-time context (the pending deletions are read on its company database connection).
    TServiceBase();
    virtual ~TServiceBase();
    TServiceBase(const TServiceBase&) = delete;
    TServiceBase& operator=(const TServiceBase&) = delete;

    // Writes one existing sync-state key of the central database (a key the table lacks is left
    // alone) and, unless the key is "DataUltimaSincronizacao" itself, stamps "DataUltimaSincronizacao"
    // with the current date and time ("dd/mm/yyyy hh:mm:ss"), both in one transaction. Uses the run's
    // central connection (TDataModule1::BaseCentral); a failure closes it, so that the next write
    // connects again, and is raised unchanged.
    void AtualizaBaseCelRavikForcaVenda(const std::string& chave, const std::string& valor);

    // The deletion protocol for one table name and one store URL: at most 500 pending deletions are
    // sent in one body (TEndPointBase::doEnviaExcluidos) and, once the store accepted them, removed
    // inside a transaction of their own. Nothing pending: no request, no transaction. Failures are
    // raised as "TServiceBase.doEnviarExcluidos(" + tabela + "): " + message; rows that were not
    // removed stay pending for the next push.
    void doEnviarExcluidos(const std::string& tabela, const std::string& url);

    // The pending deletions of a table (at most 500); null when there is none.
    std::unique_ptr<TObjectList<TFv_integracaoexcluido>> carregaExcluidos(const std::string& tabela);
    // Removes sent deletions by id (batches of 500); needs the context's transaction.
    bool removeExcluidos(const std::vector<std::string>& ids);

    // The per-kind deletion push of a flow service (one row of the table above): the pending deletions
    // of envio.tabela, the first one carrying the contract code, are posted to the store address +
    // envio.caminho through TEndPointBase::enviaExcluidosDoTipo (a refused token is renewed and the
    // POST repeated); then "DataUltimaSincronizacao" is stamped and the rows are removed inside a
    // transaction of their own. When the store refuses the body as invalid (400, 412, 422) naming the
    // id of one of the deletions, that deletion is recorded in ERROVALIDACAO (the table, the deleted
    // row's key, "Exclusão de <tabela>: <key>", the store's msg), set aside (removed) and the rest is
    // sent again, so one refused deletion never holds back the others. On any other failure the
    // transaction begun here is cancelled and the error raised as envio.operacao + ": " + message;
    // rows that were not removed stay pending.
    void enviarExcluidosDoTipo(const TEnvioExcluidos& envio);

protected:
    std::unique_ptr<TFv_integracaoexcluidoDAO> FSincronizacaoDao;

private:
    // A refusal of a per-kind push that names one of the deletions: records it, removes it from the
    // pending rows and from the list, and answers true; false for any other refusal.
    bool poeDeLadoRecusado(TEndPointBase& endpoint, const std::string& tabela,
                           TObjectList<TFv_integracaoexcluido>& excluidos, const EHttpProtocolError& recusa);
    // Removes the sent rows inside a transaction begun here; cancels it when removing fails.
    void removeEnviados(const TObjectList<TFv_integracaoexcluido>& enviados);
};

}  // namespace orbelo
