#pragma once
// The orders flows: the orders placed in the store come into the ERP as sales orders with their items,
// and the ERP's status of every changed store order goes back to the store.
#include <memory>
#include <string>

#include "api/untComunicacao.h"
#include "api/untServiceBase.h"
#include "persistence/untClientesDAO.h"
#include "persistence/untDados3DAO.h"
#include "persistence/untPedidovendasDAO.h"

namespace orbelo {

class TPedidoVendasService : public TServiceBase {
public:
    // Needs the run-time context. `opcoes` are the limits of the endpoints' HTTP clients.
    explicit TPedidoVendasService(TransportOptions opcoes = {});
    ~TPedidoVendasService() override;

    // Imports the orders modified in the store since the last import, page by page. Each order gets
    // the ERP's defaults (seller, and route and carrier when it has none, from the first DADOS3 row; the
    // company of its customer when UsarEmpresaCliente is 1, else Id_empresapalm) and is saved with its
    // items in a transaction of its own, unless an order with its store id is already in PEDIDOVENDAS
    // (console line, skipped). Keys: after a pass that listed orders "UltimaAlteracaoPedidoVendas" and
    // "UltimaAlteracaoIntegracao" := the pass's change-time text (empty), then after every pass
    // "UltimaAlteracaoPedidoVendas" := the pass's watermark. True; failures (a company database
    // without a DADOS3 row among them) are raised as "TPedidoVendasService.doGetPedidosVendas: " +
    // message.
    bool doGetPedidosVendas();

    // Sends the ERP's status of the changed store orders, in counter order, at most LimiteDeRequisicoes
    // of them when that limit is set (the rest wait for a later run): a PUT on the order, or on the
    // cancellation address for status "C". An order whose status the store does not know yet is
    // skipped (console line, counted for the run's log entry) and the others go; the watermark stays
    // below it, so that it goes once its status is in the store. An order the store refuses (400, 404,
    // 412, 422) is recorded in ERROVALIDACAO and the others go. Before every order but the first, a
    // pause of TempoAtePermitirNovamente milliseconds when set (then cleared). Then
    // "UltimaAtualizacaoPedidoVenda" := the counter of the last order handled (below the first order
    // left waiting). True, also when nothing changed (nothing written). Any other failure, among them
    // "Não é permitido o envio de novos pedidos de venda para a API de integração Orbelo." for an order
    // without store id, is raised as its message + " (UltimaAtualizacaoPedidoVenda: <counter> | <index>
    // (PedidoVendas enviado em <seconds> segundos)", no key written.
    bool doAtualizaStatusPedidosVendas();

    // Not part of the cycle: the pending deletions recorded under the table name `tabela`, posted to
    // the store address + `url` (a path such as "/web_api/ordersexcluir") by the per-kind deletion push:
    // removed once the store took them, set aside (ERROVALIDACAO) when it refuses one of them, left
    // pending on any other failure, which is raised as
    // "TPedidoVendasEndPoint.doEnviarExcluidos(url,tabela: String): " + message.
    void doEnviarExcluidos(const std::string& url, const std::string& tabela);

protected:
    std::unique_ptr<TPedidovendasDAO> FPedidoVendasDao;
    std::unique_ptr<TClientesDAO> FClientesDao;
    std::unique_ptr<TDados3DAO> FDados3Dao;

private:
    TransportOptions FOpcoes;
};

}  // namespace orbelo
