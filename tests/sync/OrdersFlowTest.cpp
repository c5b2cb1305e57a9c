// The orders import against copies of the fixture databases and the store simulator: the mapping of
// the store's order and items, the ERP's defaults and the company rule, orders the store lists again,
// paging, an order placed in the store while a pass runs, the keys in their order, and failures.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/Format.h"
#include "db/FbDatabase.h"
#include "support/SyncRun.h"
#include "support/TempDir.h"
#include "sync/untClientesEndPoint.h"
#include "sync/untPedidoVendasService.h"

namespace orbelo {
namespace {

using nlohmann::json;
using test::SqlCheck;
using test::SyncRun;
using Linhas = std::vector<std::vector<std::string>>;

using test::RelogioQueAnda;

const json kEntrega = {{"name", "José Antônio D'Ávila"},
                       {"address", "Avenida Paulista"},
                       {"number", "1000"},
                       {"complement", "conj. 42"},
                       {"neighborhood", "Bela Vista"},
                       {"zip_code", "01310-100"},
                       {"city", "São Paulo"},
                       {"state", "SP"}};

class OrdersFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // What the store held before (the ERP's store orders 4711 to 4713 and two customers) changed
        // long ago.
        json estado = run.sim.state();
        for (const char* tipo : {"customers", "orders"})
            for (auto& r : estado[tipo]) r["created"] = r["modified"] = "2019-01-01 08:00:00";
        run.sim.loadState(estado);
        run.prepara();
        // The last import read every order changed up to 13/12/2026 10:00:00.
        config().UltimaAlteracaoPedidoVendas = EncodeDateTime(2026, 12, 13, 10, 0, 0);
        // Every key the central database receives, in order.
        SqlCheck central(run.centralPath);
        central.exec(
            {"create table CHAVES_GRAVADAS (SEQ integer, CHAVE varchar(100), VALOR varchar(255))",
             "create generator G_CHAVES_GRAVADAS",
             "create trigger T_CHAVES_GRAVADAS for INTEGRACAOORBELO after update as begin "
             "insert into CHAVES_GRAVADAS values (gen_id(G_CHAVES_GRAVADAS, 1), new.CHAVE, new.VALOR); end"});
    }
    TConfiguracoes& config() { return DataModule1().Config(); }

    json pedido(long long id, const std::string& modificado, json membros = json::object()) {
        membros["id"] = id;
        membros["modified"] = modificado;
        if (!membros.contains("created")) membros["created"] = modificado;
        if (!membros.contains("customer_id")) membros["customer_id"] = "1";
        if (!membros.contains("ProductsSold"))
            membros["ProductsSold"] =
                json::array({{{"product_id", "57"}, {"quantity", "1"}, {"price", "5.00"}}});
        return run.sim.addRecord("orders", membros);
    }
    // The store changes an order (a status update, for instance): it is listed again from then on.
    void lojaAltera(long long id, const std::string& quando, const std::string& status = "") {
        json estado = run.sim.state();
        for (auto& r : estado["orders"]) {
            if (r["id"] != id) continue;
            r["modified"] = quando;
            if (!status.empty()) r["status"] = status;
        }
        run.sim.loadState(estado);
    }
    bool importa() {
        TPedidoVendasService servico;
        return servico.doGetPedidosVendas();
    }
    void proximaExecucao() {
        DataModule1().carregaConfigBaseCel();
        run.sim.clearRequests();
        run.limpaConsole();
    }
    Linhas erp(const std::string& sql) {
        SqlCheck banco(run.erpPath);
        return banco.rows(sql);
    }
    Linhas importados() {
        return erp(
            "select ID_INTEGRACAOTERCEIROS, ID_CLIENTE from PEDIDOVENDAS where ID_PEDIDOVENDA > 204 "
            "order by ID_PEDIDOVENDA");
    }
    std::vector<std::string> filtros() const {
        std::vector<std::string> r;
        for (const auto& req : run.sim.requests())
            if (req.path == "/web_api/orders/") r.push_back(req.param("modified"));
        return r;
    }
    // The keys written, in order, without the stamp that accompanies each of them (the company's own
    // copies, written alongside, left out).
    Linhas chavesGravadas() {
        SqlCheck central(run.centralPath);
        return central.rows(
            "select CHAVE, coalesce(VALOR, '') from CHAVES_GRAVADAS where CHAVE <> 'DataUltimaSincronizacao' "
            "and CHAVE not like '%#%' order by SEQ");
    }

    SyncRun run;
};

TEST_F(OrdersFlowTest, StoreOrdersAreImportedWithTheirItemsAndTheErpDefaults) {
    pedido(9001, "2026-12-13 11:00:00",
           {{"status", "Aguardando pagamento"},
            {"payment_method_id", ""},
            {"date", "0000-00-00"},
            {"customer_id", "0"},
            {"total", "33.00"},
            {"partial_total", "31.50"},
            {"Customer", kEntrega},
            {"ProductsSold",
             {{{"product_id", "57"},
               {"quantity", "3"},
               {"price", "10.50"},
               {"discount", "1.25"},
               {"additional_information", "sem lactose, embalar à parte"}},
              {{"product_id", "5512"}, {"quantity", "1"}, {"price", "1.5"}}}}});
    pedido(9002, "2026-12-13 11:00:10",
           {{"status", "Pago"},
            {"date", "2026-12-12"},
            {"customer_id", "77"},
            {"payment_method_id", "12"},
            {"total", "5"},
            {"Customer", {{"name", "Luíza"}}},
            {"status_custom_id", nullptr}});
    pedido(9003, "2026-12-13 11:00:20", {{"status_custom_id", 5}});
    EXPECT_TRUE(importa());

    EXPECT_EQ(
        erp("select ID_PEDIDOVENDA, ID_CLIENTE, DATA, TIPOPEDIDOVENDA, TOTAL, NUMPEDIDOCLIENTE, CANCELADA, "
            "TIPOCLIENTE, ID_VENDEDOR, ID_OPCAOPAGAMENTO, ORIGEM, ID_EMPRESA, ID_ROTA, ID_TRANSPORTADOR, "
            "STATUS, LOGRADOURO, NUMERO, COMPLEMENTO, BAIRRO, CEP, CIDADE, ESTADO, TIPOPEDIDO, "
            "ID_INTEGRACAOTERCEIROS from PEDIDOVENDAS where ID_PEDIDOVENDA > 204 order by 1"),
        (Linhas{{"205",       "2",        "<null>",      "PRODUTOS",
                 "33",        "9001",     "0",           "CLIENTE",
                 "3",         "<null>",   "ANDROID",     "1",
                 "2",         "4",        "PC",          "Avenida Paulista",
                 "1000",      "conj. 42", "Bela Vista",  "01310-100",
                 "São Paulo", "SP",       "PEDIDOVENDA", "9001"},
                {"206",    "5",      "12/12/2026", "PRODUTOS", "5",      "9002",   "0",           "CLIENTE",
                 "3",      "2",      "ANDROID",    "1",        "2",      "4",      "PC",          "<null>",
                 "<null>", "<null>", "<null>",     "<null>",   "<null>", "<null>", "PEDIDOVENDA", "9002"}}));
    EXPECT_EQ(
        erp("select ID_PEDIDOVENDA, TIPOPEDIDOVENDA, ID_ITEM, QUANTIDADE, PRECO, DESCONTO, NUM_CAIXAS, "
            "VALORTOTALITEM, SUBTOTAL, INFORMACAOADICIONAL, ID_INTEGRACAOTERCEIROS from LISTAPEDIDOVENDA "
            "where ID_PEDIDOVENDA > 204 order by ID_LISTAPEDIDOVENDA"),
        (Linhas{{"205", "PRODUTOS", "102", "3", "10.5", "1.25", "3", "31.5", "0",
                 "sem lactose, embalar à parte", "57"},
                {"205", "PRODUTOS", "107", "1", "1.5", "0", "1", "1.5", "0", "<null>", "5512"},
                {"206", "PRODUTOS", "102", "1", "5", "0", "1", "5", "0", "<null>", "57"}}));

    // The list, then each order in full with the same filter.
    const std::string token = DataModule1().Login->Authentication();
    const auto r = run.sim.requests();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].target, "/web_api/orders/?access_token=" + token + "&modified=2026-12-13%2010:00:01");
    EXPECT_EQ(r[1].target,
              "/web_api/orders/9001/complete?access_token=" + token + "&modified=2026-12-13%2010:00:01");
    EXPECT_EQ(r[3].path, "/web_api/orders/9003/complete");

    const std::string console = run.console();
    for (const char* linha :
         {"jsArr.Size: 3\n", "Pedido: 0\n", "status_custom_id: null\n", "End point Pedido: 9001\n",
          "status_custom_id: 5\nUltimaAlteracaoIntegracao: 1899-12-30 00:00:00\n",
          "pedidoOrbeloCorpList: 2\n", "Service Pedido: 9001\nTPedidovendas",
          "\rEnviando 2 Pedido de 2 (100%)..."})
        EXPECT_NE(console.find(linha), std::string::npos) << linha;

    // The change-time text stays empty; the watermark is the second before the last order's own time.
    EXPECT_EQ(chavesGravadas(), (Linhas{{"UltimaAlteracaoIntegracao", ""},
                                        {"UltimaAlteracaoPedidoVendas", "13/12/2026 11:00:19"}}));
    EXPECT_FALSE(DataModule1().transacaoAtiva());
}

TEST_F(OrdersFlowTest, AnEmptyPassWritesOnlyTheOrdersWatermark) {
    EXPECT_TRUE(importa());
    // Nothing listed: the watermark stays where it was (this machine's clock plays no part).
    EXPECT_EQ(chavesGravadas(), (Linhas{{"UltimaAlteracaoPedidoVendas", "13/12/2026 10:00:00"}}));
    EXPECT_NE(run.console().find("pedidoOrbeloCorpList: 0\n"), std::string::npos);
}

TEST_F(OrdersFlowTest, AnOrderTheStoreListsAgainIsImportedOnce) {
    pedido(9001, "2026-12-13 11:00:00");
    EXPECT_TRUE(importa());
    // The store moves the order's modification time (a status update), and lists the ERP's own store
    // order 4711 again too.
    lojaAltera(9001, "2026-12-13 14:30:00");
    lojaAltera(4711, "2026-12-13 14:31:00");
    proximaExecucao();
    EXPECT_TRUE(importa());
    // From the last order's own second, which is read again.
    EXPECT_EQ(filtros(), (std::vector<std::string>{"2026-12-13 11:00:00"}));
    EXPECT_EQ(importados(), (Linhas{{"9001", "2"}}));
    EXPECT_EQ(erp("select count(*) from PEDIDOVENDAS where ID_INTEGRACAOTERCEIROS = 4711"), (Linhas{{"1"}}));
    EXPECT_EQ(erp("select count(*) from LISTAPEDIDOVENDA"), (Linhas{{"7"}})) << "six of the sample and one";
    EXPECT_NE(run.console().find("TPedidovendas: pedido 9001 da loja já importado, ignorado.\n"),
              std::string::npos);
    EXPECT_NE(run.console().find("TPedidovendas: pedido 4711 da loja já importado, ignorado.\n"),
              std::string::npos);
}

// Each run lists the last second read again: an order imported since then whose store time did not move
// is recognised before its detail is asked for; one the store changed is read in full once more.
TEST_F(OrdersFlowTest, AnOrderListedAgainUnchangedIsNotReadAgain) {
    const auto detalhesLidos = [&] {
        int n = 0;
        for (const auto& req : run.sim.requests()) n += req.path == "/web_api/orders/9001/complete";
        return n;
    };
    pedido(9001, "2026-12-13 11:00:00");
    EXPECT_TRUE(importa());
    EXPECT_EQ(detalhesLidos(), 1);
    EXPECT_EQ(erp("select ID_INTEGRACAOTERCEIROS, ALTERACAOLOJA from INTEGRACAOPEDIDOLOJA"),
              (Linhas{{"9001", "2026-12-13 11:00:00"}}));
    proximaExecucao();
    EXPECT_TRUE(importa());
    EXPECT_EQ(filtros(), (std::vector<std::string>{"2026-12-13 11:00:00"}));
    EXPECT_EQ(detalhesLidos(), 0);
    EXPECT_NE(run.console().find("Pedido 9001 da loja já importado e sem alteração desde então: ignorado.\n"),
              std::string::npos);

    // The store changes it: read in full once, its new time kept, and not read at the next listing.
    lojaAltera(9001, "2026-12-13 14:30:00");
    for (int vezes : {1, 0}) {
        proximaExecucao();
        EXPECT_TRUE(importa());
        EXPECT_EQ(detalhesLidos(), vezes);
    }
    EXPECT_EQ(erp("select ID_INTEGRACAOTERCEIROS, ALTERACAOLOJA from INTEGRACAOPEDIDOLOJA"),
              (Linhas{{"9001", "2026-12-13 14:30:00"}}));
    EXPECT_EQ(importados(), (Linhas{{"9001", "2"}}));

    // An order the ERP no longer holds is read and imported again, even unchanged.
    SqlCheck(run.erpPath).exec({"delete from LISTAPEDIDOVENDA where ID_PEDIDOVENDA > 204",
                                "delete from PEDIDOVENDAS where ID_PEDIDOVENDA > 204"});
    proximaExecucao();
    EXPECT_TRUE(importa());
    EXPECT_EQ(detalhesLidos(), 1);
    EXPECT_EQ(importados().size(), 1u);
}

// The orders' generator is behind the table (a restored backup): the imported order gets a key that no
// order holds, and the ERP's order 203 and its items stay as they were.
TEST_F(OrdersFlowTest, AGeneratorBehindItsTableNeverLetsAnImportedOrderReplaceAnExistingOne) {
    const Linhas antes = erp("select ID_PEDIDOVENDA, ID_INTEGRACAOTERCEIROS, TOTAL from PEDIDOVENDAS order by 1");
    const Linhas itensAntes = erp("select ID_LISTAPEDIDOVENDA, ID_PEDIDOVENDA, ID_ITEM from LISTAPEDIDOVENDA order by 1");
    SqlCheck(run.erpPath).exec({"set generator G_PEDIDOVENDAS to 202"});  // order 203 exists
    pedido(9001, "2026-12-13 11:00:00");
    EXPECT_TRUE(importa());
    Linhas depois = erp("select ID_PEDIDOVENDA, ID_INTEGRACAOTERCEIROS, TOTAL from PEDIDOVENDAS order by 1");
    ASSERT_EQ(depois.size(), antes.size() + 1);
    EXPECT_EQ(depois.back()[1], "9001");
    EXPECT_GT(std::stoi(depois.back()[0]), 204);
    depois.pop_back();
    EXPECT_EQ(depois, antes);
    Linhas itens = erp("select ID_LISTAPEDIDOVENDA, ID_PEDIDOVENDA, ID_ITEM from LISTAPEDIDOVENDA order by 1");
    ASSERT_EQ(itens.size(), itensAntes.size() + 1);
    itens.pop_back();
    EXPECT_EQ(itens, itensAntes);
}

TEST_F(OrdersFlowTest, ASecondPageStartsAtTheLastListedOrdersOwnSecond) {
    run.sim.setPageSize(2);
    pedido(9001, "2026-12-13 11:00:00");
    pedido(9002, "2026-12-13 11:00:30");
    pedido(9003, "2026-12-13 11:00:30");
    EXPECT_TRUE(importa());
    EXPECT_EQ(filtros(), (std::vector<std::string>{"2026-12-13 10:00:01", "2026-12-13 11:00:30"}));
    EXPECT_EQ(importados(), (Linhas{{"9001", "2"}, {"9002", "2"}, {"9003", "2"}}));
    // After the first page the watermark stood where the second began; after the last, the second before
    // the last order's own time.
    EXPECT_EQ(chavesGravadas(), (Linhas{{"UltimaAlteracaoIntegracao", ""},
                                        {"UltimaAlteracaoPedidoVendas", "13/12/2026 11:00:29"},
                                        {"UltimaAlteracaoIntegracao", ""},
                                        {"UltimaAlteracaoPedidoVendas", "13/12/2026 11:00:29"}}));
}

// The watermark is a time the store listed, never this machine's clock: with the machine 120 s ahead of
// the store, an order placed in the store after a run, at a store time before the machine's reading at
// that run, is imported by the next run.
TEST_F(OrdersFlowTest, AMachineClockAheadOfTheStoresSkipsNoOrderPlacedBetweenRuns) {
    RelogioQueAnda relogio(EncodeDateTime(2026, 12, 13, 11, 2, 0));
    ScopedClock guarda(relogio);
    pedido(9001, "2026-12-13 10:59:50");
    EXPECT_TRUE(importa());
    pedido(9002, "2026-12-13 11:00:30");
    proximaExecucao();
    EXPECT_TRUE(importa());
    EXPECT_EQ(importados(), (Linhas{{"9001", "2"}, {"9002", "2"}}));
}

TEST_F(OrdersFlowTest, AnOrderPlacedInTheStoreDuringAPassIsImportedByTheNextRun) {
    pedido(9001, "2026-12-13 11:00:00");
    RelogioQueAnda relogio(SyncRun::Agora());
    ScopedClock guarda(relogio);
    bool feito = false;
    relogio.aoLer = [&](TDateTime agora) {
        if (feito || filtros().empty()) return;
        pedido(9002, DataHoraLoja(agora));
        feito = true;
    };
    EXPECT_TRUE(importa());
    ASSERT_TRUE(feito);
    EXPECT_EQ(importados(), (Linhas{{"9001", "2"}}));
    proximaExecucao();
    EXPECT_TRUE(importa());
    EXPECT_EQ(importados(), (Linhas{{"9001", "2"}, {"9002", "2"}}));
}

// The store changes the status of an imported order (the shopper cancels it): the operator is told once
// per change, in the log and in ERROVALIDACAO, and the ERP's order stays as it is. The ERP's own status,
// which the status updates send, is no change made in the store.
TEST_F(OrdersFlowTest, AStatusTheStoreChangesOnAnImportedOrderIsReportedOncePerChange) {
    pedido(9001, "2026-12-13 11:00:00", {{"status", "Aguardando pagamento"}});
    EXPECT_TRUE(importa());
    const auto registros = [&] {
        return erp(
            "select TABELA, ID_TABELA, IDENTIFICACAO, MENSAGEM from ERROVALIDACAO order by ID_ERROVALIDACAO");
    };
    const auto mudou = [](const char* status, const char* era) {
        return Linhas::value_type{"PEDIDOVENDAS", "9001", "Pedido da loja: 9001",
                                  std::string("O pedido 9001 da loja está agora com o status ") + status +
                                      " na loja (era " + era + "); o pedido do ERP não foi alterado."};
    };
    const auto passa = [&](const char* quando, const char* status) {
        lojaAltera(9001, quando, status);
        proximaExecucao();
        EXPECT_TRUE(importa());
    };
    passa("2026-12-13 14:30:00", "Cancelado");
    EXPECT_EQ(registros(), (Linhas{mudou("Cancelado", "Aguardando pagamento")}));
    EXPECT_NE(
        test::ReadFile(run.pasta / "log.txt").find("O pedido 9001 da loja está agora com o status Cancelado"),
        std::string::npos);
    EXPECT_EQ(erp("select STATUS, CANCELADA from PEDIDOVENDAS where ID_INTEGRACAOTERCEIROS = 9001"),
              (Linhas{{"PC", "0"}}));

    passa("2026-12-13 14:40:00", "Cancelado");          // changed in the store again, same status
    passa("2026-12-13 14:50:00", "Pedido Confirmado");  // the ERP's own status, sent by the agent
    EXPECT_EQ(registros(), (Linhas{mudou("Cancelado", "Aguardando pagamento")}));
    passa("2026-12-13 15:00:00", "Pago");
    EXPECT_EQ(registros(),
              (Linhas{mudou("Cancelado", "Aguardando pagamento"), mudou("Pago", "Pedido Confirmado")}));
    EXPECT_EQ(importados(), (Linhas{{"9001", "2"}}));
}

TEST_F(OrdersFlowTest, TheRunsFirstListStartsFromTheOrdersOwnTime) {
    // The customers' import of this run left a later time in memory, and its key holds one too.
    config().UltimaAlteracaoIntegracao = EncodeDateTime(2026, 12, 13, 13, 0, 0);
    pedido(9001, "2026-12-13 11:00:00");
    EXPECT_TRUE(importa());
    EXPECT_EQ(filtros(), (std::vector<std::string>{"2026-12-13 10:00:01"}));
    EXPECT_EQ(importados(), (Linhas{{"9001", "2"}}));
}

// A flow that has never read the store starts from the start date chosen in the configuration window,
// else from the store's own clock (the Date header of its answers), never from this machine's.
TEST_F(OrdersFlowTest, AFlowThatNeverReadStartsFromTheStartDateElseFromTheStoresClock) {
    config().UltimaAlteracaoPedidoVendas = 0;
    config().DataInicioSincronizacao = EncodeDate(2026, 12, 1);
    pedido(9001, "2026-11-30 23:59:59");
    pedido(9002, "2026-12-01 00:00:00");
    EXPECT_TRUE(importa());
    EXPECT_EQ(filtros(), (std::vector<std::string>{"2026-12-01 00:00:00"}));
    EXPECT_EQ(importados(), (Linhas{{"9002", "2"}}));

    // No start date, and no answer of the store in this run yet: a list that asks for nothing tells the
    // store's time.
    config().UltimaAlteracaoPedidoVendas = 0;
    config().DataInicioSincronizacao = 0;
    config().HoraDaLoja = 0;
    run.sim.clearRequests();
    const std::string antes = run.sim.nowText();
    EXPECT_TRUE(importa());
    const std::string depois = run.sim.nowText();
    const auto f = filtros();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0], "9999-12-31 23:59:59");
    EXPECT_LE(antes, f[1]);
    EXPECT_LE(f[1], depois);

    // A store that tells no time, with no start date: the step says what to do and reads nothing.
    config().UltimaAlteracaoPedidoVendas = 0;
    config().HoraDaLoja = 0;
    sim::Fault semData;
    semData.method = "GET";
    semData.serve = true;
    semData.times = 10;
    semData.headers = {{"Date", std::nullopt}};
    run.sim.addFault(semData);
    run.sim.clearRequests();
    DataModule1().Resumo.limpa();
    EXPECT_FALSE(importa());
    EXPECT_EQ(filtros(), (std::vector<std::string>{"9999-12-31 23:59:59"}));
    EXPECT_EQ(DataModule1().Resumo.entradasDoLog(),
              std::vector<std::string>{
                  "TPedidoVendasService.doGetPedidosVendas: a loja não informou a sua hora (cabeçalho Date) e não "
                  "foi escolhida a data de início da sincronização; escolha-a na janela de configuração "
                  "(IntegracaoOrbelo -c) para que os registros da loja sejam lidos."});
}

TEST_F(OrdersFlowTest, WithUsarEmpresaClienteAnOrderTakesItsCustomersCompany) {
    config().UsarEmpresaCliente = 1;
    {
        SqlCheck banco(run.erpPath);
        banco.exec({"update CLIENTES set ID_EMPRESA = 7 where ID_CLIENTE = 2",
                    "update CLIENTES set ID_EMPRESA = null where ID_CLIENTE = 5"});
    }
    pedido(9001, "2026-12-13 11:00:00", {{"customer_id", "1"}});
    pedido(9002, "2026-12-13 11:00:01", {{"customer_id", "77"}});
    pedido(9003, "2026-12-13 11:00:02", {{"customer_id", "999"}});
    EXPECT_TRUE(importa());
    EXPECT_EQ(
        erp("select ID_INTEGRACAOTERCEIROS, ID_CLIENTE, ID_EMPRESA from PEDIDOVENDAS where ID_PEDIDOVENDA > "
            "204 order by 1"),
        (Linhas{{"9001", "2", "7"}, {"9002", "5", "1"}}));
    // A customer the ERP does not know is asked of the store; one the store does not have either is set
    // aside, and so is its order: never an order without its customer.
    EXPECT_EQ(erp("select IDENTIFICACAO, MENSAGEM from ERROVALIDACAO order by ID_ERROVALIDACAO"),
              (Linhas{{"Cliente da loja: 999", "a loja respondeu 404 ao pedir o cliente 999"},
                      {"Pedido da loja: 9003",
                       "o cliente 999 da loja não está no ERP e não pôde ser importado (a loja respondeu 404 ao "
                       "pedir o cliente 999); o pedido será tentado de novo nas próximas execuções."}}));
}

// An item whose product the ERP does not know (store id 0 included, though an ERP product carries 0) is
// never linked to another product: the order is set aside, recorded once however often it is tried,
// read again by each later run, and imported once when the product is there.
TEST_F(OrdersFlowTest, AnOrderWithAProductTheErpDoesNotKnowWaitsForItAndIsImportedOnce) {
    SqlCheck(run.erpPath).exec({"update PRODUTOS set ID_INTEGRACAOTERCEIROS = 0 where ID_PRODUTO = 101"});
    const auto item = [](const char* produto) {
        return json::array({{{"product_id", produto}, {"quantity", "1"}, {"price", "2.00"}}});
    };
    pedido(9001, "2026-12-13 11:00:00", {{"ProductsSold", item("0")}});
    pedido(9002, "2026-12-13 11:00:01", {{"ProductsSold", item("7777")}});
    pedido(9003, "2026-12-13 11:00:02");
    const Linhas erros{{"9001",
                        "o produto 0 da loja não está no ERP; o pedido será tentado de novo nas próximas "
                        "execuções."},
                       {"9002",
                        "o produto 7777 da loja não está no ERP; o pedido será tentado de novo nas "
                        "próximas execuções."}};
    const auto registrados = [&] { return erp("select ID_TABELA, MENSAGEM from ERROVALIDACAO order by 1"); };
    EXPECT_TRUE(importa());
    EXPECT_EQ(importados(), (Linhas{{"9003", "2"}}));
    EXPECT_EQ(erp("select count(*) from LISTAPEDIDOVENDA where ID_PEDIDOVENDA > 204"), (Linhas{{"1"}}));
    EXPECT_EQ(registrados(), erros);

    // The next run reads both again; nothing changed, nothing recorded again.
    proximaExecucao();
    EXPECT_TRUE(importa());
    size_t lidos = 0;
    for (const auto& r : run.sim.requests())
        if (r.path == "/web_api/orders/9001/complete" || r.path == "/web_api/orders/9002/complete") ++lidos;
    EXPECT_EQ(lidos, 2u);
    EXPECT_EQ(importados(), (Linhas{{"9003", "2"}}));
    EXPECT_EQ(registrados(), erros);

    // The product comes into the ERP: the order comes in, once.
    SqlCheck(run.erpPath).exec({"update PRODUTOS set ID_INTEGRACAOTERCEIROS = 7777 where ID_PRODUTO = 103"});
    for (int execucao = 0; execucao < 2; ++execucao) {
        proximaExecucao();
        EXPECT_TRUE(importa());
    }
    EXPECT_EQ(importados(), (Linhas{{"9003", "2"}, {"9002", "2"}}));
    EXPECT_EQ(erp("select l.ID_ITEM from LISTAPEDIDOVENDA l join PEDIDOVENDAS p on p.ID_PEDIDOVENDA = "
                  "l.ID_PEDIDOVENDA where p.ID_INTEGRACAOTERCEIROS = 9002"),
              (Linhas{{"103"}}));
}

TEST_F(OrdersFlowTest, AnOrderTheErpCannotHoldIsRolledBackAloneAndTheOthersComeIn) {
    pedido(9001, "2026-12-13 11:00:00");
    // A delivery state that does not fit its column: the order's write fails and is cancelled.
    json entrega = kEntrega;
    entrega["state"] = "São Paulo";
    pedido(9002, "2026-12-13 11:00:01", {{"Customer", entrega}});
    // An amount that does not read.
    pedido(9003, "2026-12-13 11:00:02", {{"total", "12,50"}});
    pedido(9004, "2026-12-13 11:00:03");
    // Free texts longer than their columns are cut, not refused.
    std::string longo;
    for (int i = 0; i < 120; ++i) longo += "Conceição ";
    json longa = kEntrega;
    for (const char* membro : {"address", "complement", "neighborhood", "city"}) longa[membro] = longo;
    pedido(9005, "2026-12-13 11:00:04",
           {{"Customer", longa},
            {"ProductsSold",
             json::array({{{"product_id", "57"}, {"quantity", "1"}, {"price", "5.00"},
                           {"additional_information", longo}}})}});

    EXPECT_TRUE(importa());

    EXPECT_EQ(importados(), (Linhas{{"9001", "2"}, {"9004", "2"}, {"9005", "2"}}));
    const Linhas cortados = erp(
        "select p.LOGRADOURO, p.COMPLEMENTO, p.BAIRRO, p.CIDADE, i.INFORMACAOADICIONAL from PEDIDOVENDAS p "
        "join LISTAPEDIDOVENDA i on i.ID_PEDIDOVENDA = p.ID_PEDIDOVENDA where p.ID_INTEGRACAOTERCEIROS = 9005");
    ASSERT_EQ(cortados.size(), 1u);
    for (const std::string& texto : cortados[0]) {
        EXPECT_FALSE(texto.empty());
        EXPECT_LT(texto.size(), longo.size());
        EXPECT_EQ(longo.rfind(texto, 0), 0u) << texto;
    }
    EXPECT_EQ(erp("select count(*) from LISTAPEDIDOVENDA"), (Linhas{{"9"}}));
    EXPECT_EQ(erp("select TABELA, ID_TABELA, IDENTIFICACAO from ERROVALIDACAO order by ID_TABELA"),
              (Linhas{{"PEDIDOVENDAS", "9002", "Pedido da loja: 9002"},
                      {"PEDIDOVENDAS", "9003", "Pedido da loja: 9003"}}));
    EXPECT_NE(erp("select MENSAGEM from ERROVALIDACAO where ID_TABELA = 9003")[0][0].find("12,50"),
              std::string::npos);
    EXPECT_FALSE(DataModule1().transacaoAtiva());
    EXPECT_FALSE(chavesGravadas().empty()) << "the pass ends normally, with its keys";

    // The next run does not list them again.
    proximaExecucao();
    EXPECT_TRUE(importa());
    EXPECT_EQ(erp("select count(*) from ERROVALIDACAO"), (Linhas{{"2"}}));
}

TEST_F(OrdersFlowTest, FailuresOfTheStoreOrTheErpAsAWholeFailTheImportAndWriteNothing) {
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        const char* mensagem;
    };
    const std::vector<Caso> casos = {
        {"a refused list",
         [&] { run.sim.failNth("GET", "/web_api/orders/?", 1, 429, R"({"message": "Too Many Requests"})"); },
         "TPedidoVendasService.doGetPedidosVendas: TPedidoVendasEndPoint.doGetPedidoVenda: TComunicacao.get: "
         "Error 429: "
         "{\"message\":\"Too Many Requests\"}"},
        // Last: it leaves the table empty.
        {"no DADOS3 row",
         [&] {
             SqlCheck banco(run.erpPath);
             banco.exec({"delete from DADOS3"});
         },
         "TPedidoVendasService.doGetPedidosVendas: a tabela DADOS3 não tem registro: faltam o vendedor, a "
         "rota e a "
         "transportadora dos pedidos da loja."},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        caso.prepara();
        EXPECT_EQ(SyncRun::mensagemDe([&] { importa(); }), caso.mensagem);
        EXPECT_TRUE(importados().empty());
        EXPECT_TRUE(chavesGravadas().empty());
        run.sim.clearFaults();
        json estado = run.sim.state();
        estado["orders"] = json::array();
        run.sim.loadState(estado);
    }
}

}  // namespace
}  // namespace orbelo
