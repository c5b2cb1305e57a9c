// The order status updates against copies of the fixture databases and the store simulator: the ERP's
// status of each changed store order sent back in counter order, the cancellation address, the count
// limit, the pause, an order without store id, a refused token, failures and nothing to send.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "db/FbDatabase.h"
#include "db/untHorizonteContadores.h"
#include "support/SyncRun.h"
#include "sync/untPedidoVendasService.h"

namespace orbelo {
namespace {

using nlohmann::json;
using test::SqlCheck;
using test::SyncRun;

// The sample's store orders: 202 = 4711 (status F), 203 = 4712 (C, cancelled), 204 = 4713 (PC); 201 is
// the ERP's own. The statuses PC, F and C are in the store as 11, 12 and 13 (S was already, as 8).
class OrderStatusFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int id : {11, 12, 13})
            run.sim.addRecord("statuses", {{"id", id}, {"status", "status " + std::to_string(id)}});
        run.prepara([](SqlCheck& erp) {
            erp.exec({"update STATUSPEDIDO set ID_INTEGRACAOTERCEIROS = 11 where CODIGO = 'PC'",
                      "update STATUSPEDIDO set ID_INTEGRACAOTERCEIROS = 12 where CODIGO = 'F'",
                      "update STATUSPEDIDO set ID_INTEGRACAOTERCEIROS = 13 where CODIGO = 'C'"});
        });
    }
    TConfiguracoes& config() { return DataModule1().Config(); }
    std::string contador(int idPedido) {
        SqlCheck erp(run.erpPath);
        return erp.scalar("select ULTIMAATUALIZACAO from PEDIDOVENDAS where ID_PEDIDOVENDA = " +
                          std::to_string(idPedido));
    }
    std::vector<sim::ReceivedRequest> enviados() const {
        std::vector<sim::ReceivedRequest> r;
        for (const auto& req : run.sim.requests())
            if (req.method == "PUT") r.push_back(req);
        return r;
    }
    bool atualiza() {
        TPedidoVendasService servico;
        return servico.doAtualizaStatusPedidosVendas();
    }
    std::string token() const { return "?access_token=" + DataModule1().Login->Authentication(); }

    SyncRun run;
};

TEST_F(OrderStatusFlowTest, TheErpStatusOfEachChangedStoreOrderGoesBackInCounterOrder) {
    EXPECT_TRUE(atualiza());
    const auto r = enviados();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].target, "/web_api/orders/4711" + token());
    EXPECT_EQ(r[1].target, "/web_api/orders//4712" + token());
    EXPECT_EQ(r[2].target, "/web_api/orders/4713" + token());
    for (const auto& req : r)
        EXPECT_EQ(req.header("Authorization"), "Bearer " + DataModule1().Login->Authentication());
    const json corpo = json::parse(r[1].body);
    EXPECT_EQ(corpo,
              (json{{"status_id", "13"}, {"shipment", ""}, {"shipment_value", "0.00"}, {"store_note", ""}}));
    EXPECT_EQ(json::parse(r[0].body)["status_id"], "12");
    EXPECT_EQ(json::parse(r[2].body)["status_id"], "11");
    EXPECT_EQ(run.sim.record("orders", 4712).value()["canceled"], "1");
    EXPECT_EQ(run.sim.record("orders", 4711).value()["status_id"], "12");

    const std::string console = run.console();
    EXPECT_NE(console.find("id status: 12\n"), std::string::npos);
    EXPECT_NE(console.find("id status: 11\n"), std::string::npos);
    EXPECT_EQ(console.find("id status: 13"), std::string::npos) << "a cancelled order shows its body instead";
    EXPECT_NE(console.find(r[1].body + "\n"), std::string::npos) << "the body before the send";
    EXPECT_LT(console.find(r[1].body + "\n"),
              console.find("\"message\":\"Updated\"", console.find(r[1].body)));
    EXPECT_NE(console.find("\rEnviando 3 Status de Pedido de Venda atualizado com sucesso de 3 (100%)..."),
              std::string::npos);
    EXPECT_EQ(run.chave("UltimaAtualizacaoPedidoVenda"), contador(204));
}

// A status change whose counter a transaction still open while the pass reads drew (an ERP screen left
// open) is sent by the pass after it commits, although a later change with a higher counter went first.
TEST_F(OrderStatusFlowTest, AChangeCommittedAfterThePassReadIsSentByTheNextPass) {
    const int32_t anotado = HorizonteDosContadores();  // an earlier pass's note, nothing open then
    SqlCheck tela(run.erpPath);
    tela.connection().startTransaction();
    tela.exec({"update PEDIDOVENDAS set STATUS = 'PC' where ID_PEDIDOVENDA = 202"});
    {
        SqlCheck erp(run.erpPath);
        erp.exec({"update PEDIDOVENDAS set STATUS = 'F' where ID_PEDIDOVENDA = 204"});
    }
    EXPECT_TRUE(atualiza());
    EXPECT_EQ(enviados().size(), 3u);
    // Held at the note taken before the screen's transaction began (lower still when the engine's own
    // background work had a transaction open then): below the counter the screen drew.
    EXPECT_LE(std::stoi(run.chave("UltimaAtualizacaoPedidoVenda")), anotado);

    tela.connection().commit();
    config().UltimaAtualizacaoPedidoVenda = std::stoi(run.chave("UltimaAtualizacaoPedidoVenda"));
    run.sim.clearRequests();
    EXPECT_TRUE(atualiza());
    std::string ultimoStatus4711, ultimoStatus4713;
    for (const auto& req : enviados()) {
        if (req.path == "/web_api/orders/4711") ultimoStatus4711 = json::parse(req.body)["status_id"];
        if (req.path == "/web_api/orders/4713") ultimoStatus4713 = json::parse(req.body)["status_id"];
    }
    EXPECT_EQ(ultimoStatus4711, "11");
    EXPECT_EQ(ultimoStatus4713, "12");
}

TEST_F(OrderStatusFlowTest, TheCountLimitLeavesTheRestForALaterRun) {
    {
        SqlCheck erp(run.erpPath);
        for (int i = 1; i <= 9; ++i) {
            const std::string id = std::to_string(4800 + i);
            run.sim.addRecord("orders", {{"id", 4800 + i}});
            erp.exec(
                {"insert into PEDIDOVENDAS (ID_PEDIDOVENDA, ID_CLIENTE, STATUS, ID_INTEGRACAOTERCEIROS) "
                 "values (" +
                 std::to_string(300 + i) + ", 2, 'PC', " + id + ")"});
        }
    }
    config().LimiteDeRequisicoes = 5;
    EXPECT_TRUE(atualiza());
    const auto r = enviados();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[4].path, "/web_api/orders/4802");
    EXPECT_EQ(run.chave("UltimaAtualizacaoPedidoVenda"), contador(302));
    EXPECT_NE(
        run.console().find("\rEnviando 5 Status de Pedido de Venda atualizado com sucesso de 12 (41%)..."),
        std::string::npos);
    EXPECT_EQ(run.console().find("Enviando 6 "), std::string::npos);
}

TEST_F(OrderStatusFlowTest, AWaitLeftByARefusalPausesOnceInMilliseconds) {
    config().TempoAtePermitirNovamente = 30;
    EXPECT_TRUE(atualiza());
    EXPECT_EQ(enviados().size(), 3u);
    EXPECT_EQ(run.relogio.sleepCount(), 1);
    EXPECT_EQ(run.relogio.totalSleptMs(), 30);
    EXPECT_EQ(config().TempoAtePermitirNovamente, 0);
}

TEST_F(OrderStatusFlowTest, AnOrderWithoutStoreIdIsRecordedOnceAndTheOthersGo) {
    {
        // Its counter moves past the others: it comes last.
        SqlCheck erp(run.erpPath);
        erp.exec({"update PEDIDOVENDAS set ID_INTEGRACAOTERCEIROS = 0 where ID_PEDIDOVENDA = 203",
                  "update PEDIDOVENDAS set STATUS = 'F' where ID_PEDIDOVENDA = 204"});
    }
    EXPECT_TRUE(atualiza());
    const auto r = enviados();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].path, "/web_api/orders/4711");
    EXPECT_EQ(r[1].path, "/web_api/orders/4713");
    // The watermark passes it: it is read again only once the ERP changes it.
    EXPECT_EQ(run.chave("UltimaAtualizacaoPedidoVenda"), contador(204));
    const std::string motivo =
        "Não é permitido o envio de novos pedidos de venda para a API de integração Orbelo.";
    const auto registrados = [&] {
        return SqlCheck(run.erpPath).rows("select TABELA, ID_TABELA, IDENTIFICACAO, MENSAGEM from ERROVALIDACAO");
    };
    EXPECT_EQ(registrados(), (std::vector<std::vector<std::string>>{{"PEDIDOVENDAS", "203", "Pedido: 4712", motivo}}));
    EXPECT_NE(run.console().find("Pedido 4712: " + motivo), std::string::npos);

    // Changed again without a store id: still one row.
    SqlCheck(run.erpPath).exec({"update PEDIDOVENDAS set STATUS = 'S' where ID_PEDIDOVENDA = 203"});
    DataModule1().carregaConfigBaseCel();
    EXPECT_TRUE(atualiza());
    EXPECT_EQ(registrados().size(), 1u);
    EXPECT_EQ(enviados().size(), 2u);
}

TEST_F(OrderStatusFlowTest, AFailedSendStopsTheFlowWithTheElapsedTime) {
    // A clock that moves one second each time it is read: the flow reads it when it starts and fails.
    test::RelogioQueAnda relogio(SyncRun::Agora());
    ScopedClock guarda(relogio);
    run.sim.serverErrorOnce("PUT", "/web_api/orders//4712");
    const std::string mensagem = SyncRun::mensagemDe([&] { atualiza(); });
    EXPECT_EQ(mensagem.rfind("TPedidoVendasEndPoint.doAtualizaStatusPedidoVendasCancelado(pedidoVenda: "
                             "TPedidoVendas): TComunicacao.put: Error 500: ",
                             0),
              0u)
        << mensagem;
    const std::string fim =
        " (UltimaAtualizacaoPedidoVenda: " + contador(202) + " | 1 (PedidoVendas enviado em 1 segundos)";
    EXPECT_EQ(mensagem.substr(mensagem.size() - std::min(mensagem.size(), fim.size())), fim);
    EXPECT_EQ(run.chave("UltimaAtualizacaoPedidoVenda"), "0");
}

// An order whose status the store lacks waits on a list of its own while the watermark moves on: over
// several runs, each change of the other orders goes once, a refusal is recorded once, and the waiting
// order goes once its status is in the store.
TEST_F(OrderStatusFlowTest, AnOrderWhoseStatusTheStoreLacksWaitsOnItsOwnWhileTheOthersGoOnce) {
    const auto execucao = [&] {
        DataModule1().carregaConfigBaseCel();
        DataModule1().Resumo.limpa();
        EXPECT_TRUE(atualiza());
    };
    const auto puts = [&](const std::string& caminho) {
        size_t n = 0;
        for (const auto& req : enviados())
            if (req.path == caminho) ++n;
        return n;
    };
    const auto erros = [&] {
        SqlCheck erp(run.erpPath);
        return erp.rows("select TABELA, ID_TABELA, IDENTIFICACAO from ERROVALIDACAO order by ID_ERROVALIDACAO");
    };
    {
        SqlCheck erp(run.erpPath);
        erp.exec({"update STATUSPEDIDO set ID_INTEGRACAOTERCEIROS = null where CODIGO = 'F'"});
    }

    // First run: the cancellation and the order behind the waiting one go; the watermark passes all three.
    execucao();
    auto r = enviados();
    ASSERT_EQ(r.size(), 2u) << "the cancellation and the order behind the waiting one";
    EXPECT_EQ(r[0].target, "/web_api/orders//4712" + token());
    EXPECT_EQ(r[1].target, "/web_api/orders/4713" + token());
    EXPECT_NE(run.console().find("Pedido 4711: o status F ainda não está na loja; este pedido fica para a "
                                 "próxima execução.\n"),
              std::string::npos)
        << run.console();
    EXPECT_EQ(run.chave("UltimaAtualizacaoPedidoVenda"), contador(204));
    EXPECT_EQ(DataModule1().Resumo.entradasDoLog(),
              std::vector<std::string>{
                  "Aguardando uma próxima execução: pedidos cujo status ainda não está na loja: 1."});

    // Second run: order 204 changed and the store refuses it; 4711 still waits and 4712 is not sent again.
    {
        SqlCheck erp(run.erpPath);
        erp.exec({"update PEDIDOVENDAS set STATUS = 'S' where ID_PEDIDOVENDA = 204"});
    }
    run.sim.failNth("PUT", "/web_api/orders/4713", 1, 422, R"({"message": "Invalid", "code": 422})");
    execucao();
    // Third run: nothing changed; the order still waits.
    execucao();
    EXPECT_EQ(puts("/web_api/orders/4711"), 0u);
    EXPECT_EQ(puts("/web_api/orders//4712"), 1u);
    EXPECT_EQ(puts("/web_api/orders/4713"), 2u) << "one per change";
    EXPECT_EQ(erros(), (std::vector<std::vector<std::string>>{{"PEDIDOVENDAS", "204", "Pedido: 4713"}}));
    EXPECT_EQ(run.chave("UltimaAtualizacaoPedidoVenda"), contador(204));
    EXPECT_EQ(DataModule1().Resumo.entradasDoLog(),
              std::vector<std::string>{
                  "Aguardando uma próxima execução: pedidos cujo status ainda não está na loja: 1."});

    // Once the status is in the store, the next run sends the waiting order, once.
    {
        SqlCheck erp(run.erpPath);
        erp.exec({"update STATUSPEDIDO set ID_INTEGRACAOTERCEIROS = 12 where CODIGO = 'F'"});
    }
    run.sim.clearRequests();
    execucao();
    r = enviados();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].target, "/web_api/orders/4711" + token());
    EXPECT_EQ(json::parse(r[0].body)["status_id"], "12");
    EXPECT_TRUE(DataModule1().Resumo.entradasDoLog().empty());
    execucao();
    EXPECT_EQ(enviados().size(), 1u);
    EXPECT_EQ(erros().size(), 1u);
}

// Where the list of waiting orders cannot be kept (a company database without its table), the
// watermark stays below the waiting order instead, and it goes once its status is in the store.
TEST_F(OrderStatusFlowTest, WithoutTheListTheWatermarkStaysBelowTheWaitingOrder) {
    DataModule1().FDConnection.close();
    {
        SqlCheck erp(run.erpPath);
        erp.exec({"drop table INTEGRACAOSTATUSAGUARDANDO",
                  "update STATUSPEDIDO set ID_INTEGRACAOTERCEIROS = null where CODIGO = 'F'"});
    }
    DataModule1().conectaBD();
    EXPECT_TRUE(atualiza());
    EXPECT_EQ(enviados().size(), 2u);
    EXPECT_EQ(run.chave("UltimaAtualizacaoPedidoVenda"), std::to_string(std::stoi(contador(202)) - 1));
    {
        SqlCheck erp(run.erpPath);
        erp.exec({"update STATUSPEDIDO set ID_INTEGRACAOTERCEIROS = 12 where CODIGO = 'F'"});
    }
    DataModule1().carregaConfigBaseCel();
    run.sim.clearRequests();
    EXPECT_TRUE(atualiza());
    const auto r = enviados();
    ASSERT_EQ(r.size(), 3u) << "the orders above it go again with it";
    EXPECT_EQ(r[0].target, "/web_api/orders/4711" + token());
    EXPECT_EQ(run.chave("UltimaAtualizacaoPedidoVenda"), contador(204));
}

TEST_F(OrderStatusFlowTest, AnOrderTheStoreRefusesIsRecordedAndTheOthersGo) {
    run.sim.failNth("PUT", "/web_api/orders/4711", 1, 404, R"({"message": "Order not found", "code": 404})");
    run.sim.failNth("PUT", "/web_api/orders//4712", 1, 422, R"({"message": "Invalid", "code": 422})");
    EXPECT_TRUE(atualiza());
    const auto r = enviados();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[2].status, 200);
    SqlCheck erp(run.erpPath);
    EXPECT_EQ(erp.rows("select TABELA, ID_TABELA, IDENTIFICACAO from ERROVALIDACAO order by ID_TABELA"),
              (std::vector<std::vector<std::string>>{{"PEDIDOVENDAS", "202", "Pedido: 4711"},
                                                     {"PEDIDOVENDAS", "203", "Pedido: 4712"}}));
    EXPECT_EQ(run.chave("UltimaAtualizacaoPedidoVenda"), contador(204));
}

TEST_F(OrderStatusFlowTest, ARefusedTokenIsRenewedAndTheCancellationRepeated) {
    const std::string tokenAntigo = DataModule1().Login->Authentication();
    run.sim.unauthorizedOnce("PUT", "/web_api/orders//4712");
    EXPECT_TRUE(atualiza());
    const auto r = enviados();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[1].target, "/web_api/orders//4712?access_token=" + tokenAntigo);
    EXPECT_EQ(r[1].status, 401);
    ASSERT_NE(DataModule1().Login->Authentication(), tokenAntigo);
    EXPECT_EQ(r[2].target, "/web_api/orders//4712" + token());
    EXPECT_EQ(r[2].body, r[1].body);
    EXPECT_EQ(r[2].status, 200);
    EXPECT_EQ(run.sim.record("orders", 4712).value()["canceled"], "1");
}

TEST_F(OrderStatusFlowTest, NothingChangedSendsAndWritesNothing) {
    config().UltimaAtualizacaoPedidoVenda = std::stoi(contador(204));
    const std::string antes = run.chave("DataUltimaSincronizacao");
    EXPECT_TRUE(atualiza());
    EXPECT_TRUE(run.sim.requests().empty());
    EXPECT_EQ(run.chave("UltimaAtualizacaoPedidoVenda"), "0");
    EXPECT_EQ(run.chave("DataUltimaSincronizacao"), antes);
}

}  // namespace
}  // namespace orbelo
