// The built program against a store that offers only its published requests (the simulator's default),
// through faults that once stalled a step for good: a create whose answer is cut, a store that ignores
// page numbers while one second holds more orders than its list gives, and an invoice covering two store
// orders whose second request fails. Each run ends its cycle, nothing is created twice, and what was
// set aside is said once and settled by the operator.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <map>
#include <thread>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/untConfigFile.h"
#include "store-simulator/StoreSimulator.h"
#include "support/EstadoDaPasta.h"
#include "support/Fixtures.h"
#include "support/ProgramRun.h"
#include "support/ProgramaNaPasta.h"
#include "support/SqlCheck.h"
#include "support/TempDir.h"
#include "sync/untClientesEndPoint.h"

namespace orbelo {
namespace {

using test::LogMessages;
using test::Outcome;
using test::SqlCheck;

class RecoveryRunTest : public test::ProgramaNaPastaTest {
protected:
    Outcome comando(const std::vector<std::string>& argumentos) {
        return test::RunProgramIn(program, argumentos, root.path(), {}, std::chrono::seconds(120));
    }
    std::string cicloConcluido() const {
        return IniFile(settings().string()).ReadString("Config", "DataUltimaAtualizacao", "");
    }
    size_t recebidos(const std::string& metodo, const std::string& caminho) const {
        size_t n = 0;
        for (const auto& r : sim.requests())
            if (r.method == metodo && r.path == caminho) ++n;
        return n;
    }
    std::vector<std::string> log() const { return LogMessages(folder / "log.txt"); }
    static size_t comTrecho(const std::vector<std::string>& linhas, const std::string& trecho) {
        size_t n = 0;
        for (const auto& l : linhas)
            if (l.find(trecho) != std::string::npos) ++n;
        return n;
    }
};

// The answer to the first product create is cut after the store made the product. The run goes on with
// every other record and ends its cycle; the product is set aside with one ERROVALIDACAO row and one
// log entry, is not created again when the ERP changes it, is listed by --status, and the store's id
// written by the operator settles it.
TEST_F(RecoveryRunTest, ACutCreateAnswerSetsTheProductAsideAndEveryRunCompletesItsCycle) {
    sim.cutAnswerOnce("POST", "/web_api/products", 10);
    const Outcome primeira = run();
    EXPECT_EQ(primeira.exitCode, 0);
    EXPECT_FALSE(cicloConcluido().empty()) << primeira.out;
    const auto linhas = log();
    EXPECT_EQ(comTrecho(linhas, "pode existir na loja e fica separado"), 1u) << primeira.out;
    EXPECT_EQ(comTrecho(linhas, "ficaram separados nesta execução (PRODUTOS: 1)"), 1u);

    std::optional<SqlCheck> banco(std::in_place, erp);
    const auto separado = banco->rows("select ID_TABELA from ERROVALIDACAO where TABELA = 'PRODUTOS'");
    ASSERT_EQ(separado.size(), 1u);
    const std::string produto = separado[0][0];
    EXPECT_EQ(banco->scalar("select ID_INTEGRACAOTERCEIROS from PRODUTOS where ID_PRODUTO = " + produto), "<null>");
    const size_t criadosNoErp = std::stoul(
        banco->scalar("select count(*) from PRODUTOS where ID_INTEGRACAOTERCEIROS > 0"));
    // The store holds every product the ERP knows, and the one whose answer was cut.
    EXPECT_EQ(sim.records("products").size(), criadosNoErp + 1);
    banco.reset();

    const Outcome situacao = comando({"--status"});
    EXPECT_NE(situacao.out.find("Criações na loja não resolvidas (a loja pode ter o registro): 1"), std::string::npos)
        << situacao.out;
    EXPECT_NE(situacao.out.find("PRODUTOS " + produto + " (desde "), std::string::npos) << situacao.out;
    EXPECT_NE(situacao.out.find("IntegracaoOrbelo --liberar PRODUTOS " + produto), std::string::npos);

    // The ERP changes the product: nothing is created, nothing more is recorded.
    SqlCheck(erp).exec({"update PRODUTOS set PRECOVENDA = PRECOVENDA + 1 where ID_PRODUTO = " + produto});
    const size_t criacoes = recebidos("POST", "/web_api/products");
    const Outcome segunda = run();
    EXPECT_EQ(segunda.exitCode, 0);
    EXPECT_EQ(recebidos("POST", "/web_api/products"), criacoes);
    EXPECT_EQ(log().size(), linhas.size()) << segunda.out;
    EXPECT_NE(segunda.out.find("PRODUTOS " + produto + " continua separado"), std::string::npos);

    // The operator finds it in the store and writes its id: its changes go there from then on.
    std::set<std::string> conhecidos;
    for (const auto& l : SqlCheck(erp).rows("select ID_INTEGRACAOTERCEIROS from PRODUTOS where ID_INTEGRACAOTERCEIROS > 0"))
        conhecidos.insert(l[0]);
    std::string idNaLoja;
    for (const auto& p : sim.records("products"))
        if (!conhecidos.count(std::to_string(p["id"].get<long long>()))) idNaLoja = std::to_string(p["id"].get<long long>());
    ASSERT_FALSE(idNaLoja.empty());
    SqlCheck(erp).exec({"update PRODUTOS set ID_INTEGRACAOTERCEIROS = " + idNaLoja + " where ID_PRODUTO = " + produto});
    sim.clearRequests();
    const Outcome terceira = run();
    EXPECT_EQ(terceira.exitCode, 0);
    EXPECT_EQ(recebidos("POST", "/web_api/products"), 0u);
    EXPECT_EQ(recebidos("PUT", "/web_api/products/" + idNaLoja), 1u);
    EXPECT_EQ(sim.records("products").size(), criadosNoErp + 1);
    EXPECT_EQ(test::EstadoValor(folder, "select count(*) from criacoes"), "0");
    const Outcome fim = comando({"--status"});
    EXPECT_NE(fim.out.find("Criações na loja não resolvidas (a loja pode ter o registro): 0"), std::string::npos)
        << fim.out;
}

// A create that never reached the store, set aside, is released by the operator: the next run creates it
// once.
TEST_F(RecoveryRunTest, TheOperatorReleasesARecordSetAsideAndTheNextRunCreatesIt) {
    sim::Fault semId;  // the first product create is refused by a scripted answer without an id
    semId.method = "POST";
    semId.pathPattern = "/web_api/products/?";
    semId.status = 201;
    semId.body = R"({"message": "Created", "code": 201})";
    sim.addFault(semId);
    ASSERT_EQ(run().exitCode, 0);
    std::optional<SqlCheck> banco(std::in_place, erp);
    const auto separado = banco->rows("select ID_TABELA from ERROVALIDACAO where TABELA = 'PRODUTOS'");
    ASSERT_EQ(separado.size(), 1u);
    const std::string produto = separado[0][0];
    banco.reset();
    const size_t produtos = sim.records("products").size();

    const Outcome errado = comando({"--liberar", "PRODUTOS"});
    EXPECT_NE(errado.out.find("Uso: IntegracaoOrbelo --liberar TABELA CHAVE"), std::string::npos) << errado.out;
    const Outcome nada = comando({"--liberar", "PRODUTOS", "999999"});
    EXPECT_NE(nada.out.find("Não há criação separada nem de resultado incerto de PRODUTOS 999999"), std::string::npos)
        << nada.out;
    const Outcome liberado = comando({"--liberar", "produtos", produto});
    EXPECT_NE(liberado.out.find("O registro PRODUTOS " + produto + " foi liberado pelo operador"), std::string::npos)
        << liberado.out << liberado.err;
    EXPECT_EQ(comTrecho(log(), "foi liberado pelo operador"), 1u);

    sim.clearRequests();
    ASSERT_EQ(run().exitCode, 0);
    EXPECT_EQ(recebidos("POST", "/web_api/products"), 1u);
    EXPECT_EQ(sim.records("products").size(), produtos + 1);
    EXPECT_NE(SqlCheck(erp).scalar("select ID_INTEGRACAOTERCEIROS from PRODUTOS where ID_PRODUTO = " + produto),
              "<null>");
}

// An invoice's create answer is cut: the invoice of that store order is set aside, listed by --status with
// where its store id goes (the sales of the invoice and the order), and released by the operator; the
// next run creates it once, its id lands on the sale, and nothing is left pending.
TEST_F(RecoveryRunTest, AnInvoiceSetAsideIsListedAndReleasedLikeAnyRecord) {
    sim.cutAnswerOnce("POST", "/web_api/orders/\\d+/invoices", 10);
    const Outcome primeira = run();
    EXPECT_EQ(primeira.exitCode, 0);
    EXPECT_FALSE(cicloConcluido().empty()) << primeira.out;
    const auto separada = SqlCheck(erp).rows("select ID_TABELA from ERROVALIDACAO where TABELA = 'NOTAFISCAL'");
    ASSERT_EQ(separada.size(), 1u) << primeira.out;
    const std::string nota = separada[0][0];
    EXPECT_EQ(comTrecho(log(), "O registro NOTAFISCAL " + nota + " (pedido 4711 da loja) (Nota Fiscal nº: "), 1u)
        << primeira.out;
    EXPECT_EQ(comTrecho(log(), "grave o id dela em VENDAS.ID_INTEGRACAOTERCEIROS (nas vendas da nota do pedido 4711 "
                               "da loja); se não tem, execute IntegracaoOrbelo --liberar NOTAFISCAL " + nota),
              1u);
    const size_t notas = sim.records("invoices").size();

    const Outcome situacao = comando({"--status"});
    EXPECT_NE(situacao.out.find("NOTAFISCAL " + nota + " (pedido 4711 da loja) (desde "), std::string::npos)
        << situacao.out;
    EXPECT_NE(situacao.out.find("grave o id da loja em VENDAS.ID_INTEGRACAOTERCEIROS"), std::string::npos);

    // Run again unchanged: still set aside, nothing posted.
    sim.clearRequests();
    ASSERT_EQ(run().exitCode, 0);
    EXPECT_EQ(sim.records("invoices").size(), notas);

    const Outcome liberado = comando({"--liberar", "NOTAFISCAL", nota});
    EXPECT_NE(liberado.out.find("O registro NOTAFISCAL " + nota + " foi liberado pelo operador"), std::string::npos)
        << liberado.out << liberado.err;
    sim.clearRequests();
    ASSERT_EQ(run().exitCode, 0);
    EXPECT_EQ(recebidos("POST", "/web_api/orders/4711/invoices"), 1u);
    EXPECT_EQ(sim.records("invoices").size(), notas + 1);
    EXPECT_NE(SqlCheck(erp).scalar("select max(ID_INTEGRACAOTERCEIROS) from VENDAS where NOTAFISCAL = (select "
                                   "NUMERONOTA from NOTAFISCAL where ID_NOTAFISCAL = " + nota + ")"),
              "<null>");
    EXPECT_EQ(test::EstadoValor(folder, "select count(*) from criacoes"), "0");
}

// The store lists two orders per answer and ignores page numbers, while one second holds more orders:
// what it gave is imported, one log entry names the second, and every run ends its cycle.
TEST_F(RecoveryRunTest, AStoreThatIgnoresPageNumbersNeverStopsTheOrders) {
    sim.setPageSize(2);
    ASSERT_EQ(run().exitCode, 0);
    const std::string segundo = DataHoraLoja(LeDataHoraLoja(sim.nowText()) + 60.0 / 86400.0);
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        const auto pedido = sim.addRecord(
            "orders", {{"status", "Aguardando pagamento"},
                       {"date", "2026-12-14"},
                       {"customer_id", "1"},
                       {"total", "10.50"},
                       {"payment_method_id", ""},
                       {"created", segundo},
                       {"modified", segundo},
                       {"ProductsSold", {{{"product_id", "57"}, {"quantity", "1"}, {"price", "10.50"}}}}});
        ids.push_back(std::to_string(pedido["id"].get<long long>()));
    }
    const size_t antes = log().size();
    for (int execucao = 0; execucao < 2; ++execucao) {
        const Outcome o = run();
        EXPECT_EQ(o.exitCode, 0);
        EXPECT_NE(o.out.find("Pedidos baixados Ok!"), std::string::npos) << o.out;
        for (const auto& r : sim.requests()) EXPECT_NE(r.status, 400) << r.target;
    }
    const auto linhas = log();
    EXPECT_EQ(comTrecho(linhas, "A loja não pagina a lista Orders (não devolveu a página 2 pedida): os registros do "
                                "horário " + segundo),
              1u)
        << (linhas.size() > antes ? linhas.back() : "");
    EXPECT_EQ(comTrecho(linhas, "TPedidoVendasService.doGetPedidosVendas"), 0u);
    // The two orders the store gave are in the ERP, once each.
    const std::string importados = SqlCheck(erp).scalar(
        "select count(*) from PEDIDOVENDAS where ID_INTEGRACAOTERCEIROS in (" + ids[0] + ", " + ids[1] + ", " + ids[2] + ")");
    EXPECT_EQ(importados, "2");
}

// Invoice 1001 covers the sales of store orders 4711 and 4713; the store fails the second request with
// 500. The run ends there; the next run sends only the missing invoice.
TEST_F(RecoveryRunTest, AnInvoiceOfTwoStoreOrdersWhoseSecondRequestFailsIsCompletedByTheNextRun) {
    SqlCheck(erp).exec({"update VENDAS set NOTAFISCAL = 1001 where ID_VENDA = 204"});
    sim.failNth("POST", "/web_api/orders/\\d+/invoices", 2, 500);
    const Outcome primeira = run();
    EXPECT_EQ(primeira.exitCode, 0);
    EXPECT_EQ(comTrecho(log(), "UltimaAtualizacaoNotaFiscal"), 1u) << primeira.out;
    EXPECT_EQ(sim.records("invoices").size(), 1u);

    sim.clearRequests();
    const Outcome segunda = run();
    EXPECT_EQ(segunda.exitCode, 0);
    EXPECT_FALSE(cicloConcluido().empty());
    EXPECT_EQ(comTrecho(log(), "UltimaAtualizacaoNotaFiscal"), 1u) << segunda.out;
    std::vector<std::string> enviadas;
    for (const auto& r : sim.requests())
        if (r.path.find("/invoices") != std::string::npos) enviadas.push_back(r.method + " " + r.path);
    EXPECT_EQ(enviadas, std::vector<std::string>{"POST /web_api/orders/4713/invoices"});
    const auto notas = sim.records("invoices");
    ASSERT_EQ(notas.size(), 2u);
    std::set<std::string> pedidos;
    for (const auto& n : notas) pedidos.insert(n["order_id"].get<std::string>());
    EXPECT_EQ(pedidos, (std::set<std::string>{"4711", "4713"}));
}

// The company database is restored from a copy taken before a product was created in the store: the
// restored database lacks the product's store id, and the product's counter is above the restored
// watermark. The run after the restore takes the id back from the program's own notes and sends the
// product as an update: nothing is created twice. A product created in the lost time, whose key the
// restored database then gave to another product, is not taken for it: that one is set aside.
TEST_F(RecoveryRunTest, AfterARestoreTheStoreIdsOfRecordsCreatedSinceTheCopyComeBackFromTheNotes) {
    ASSERT_EQ(run().exitCode, 0);
    const auto produto = [&](int id, const std::string& nome) {
        SqlCheck(erp).exec({"insert into PRODUTOS (ID_PRODUTO, CODIGO, NOME, EAN, CNM, UNIDADE, ID_LINHA, "
                            "ID_FABRICANTE, ID_CATEGORIA, MARCA, PRECOVENDA, USARPALM, USARFORCAVENDAWEB, INATIVO) "
                            "select " + std::to_string(id) + ", '" + std::to_string(id + 1000) + "', '" + nome +
                            "', EAN, CNM, UNIDADE, ID_LINHA, ID_FABRICANTE, ID_CATEGORIA, MARCA, PRECOVENDA, 1, 1, 0 "
                            "from PRODUTOS where ID_PRODUTO = 101"});
    };
    const auto idLoja = [&](int id) {
        return SqlCheck(erp).scalar("select ID_INTEGRACAOTERCEIROS from PRODUTOS where ID_PRODUTO = " +
                                    std::to_string(id));
    };
    produto(199, "Doce de Leite 400g");
    const std::filesystem::path copia = root.path() / "copia.fdb";
    std::filesystem::copy_file(erp, copia);
    produto(200, "Goiabada 300g");
    ASSERT_EQ(run().exitCode, 0);
    const std::string id199 = idLoja(199), id200 = idLoja(200);
    ASSERT_NE(id199, "<null>");
    ASSERT_NE(id200, "<null>");
    const size_t naLoja = sim.records("products").size();

    std::filesystem::copy_file(copia, erp, std::filesystem::copy_options::overwrite_existing);
    produto(200, "Pé de Moleque 100g");  // the key the lost time had used, now another product
    sim.clearRequests();
    const Outcome depois = run();
    EXPECT_EQ(depois.exitCode, 0);
    EXPECT_FALSE(cicloConcluido().empty()) << depois.out;
    EXPECT_EQ(recebidos("POST", "/web_api/products"), 0u) << depois.out;
    EXPECT_EQ(sim.records("products").size(), naLoja);
    EXPECT_EQ(idLoja(199), id199);
    EXPECT_EQ(recebidos("PUT", "/web_api/products/" + id199), 1u);
    EXPECT_NE(depois.out.find("O id " + id199 + " da loja para PRODUTOS 199 volta para a base restaurada"),
              std::string::npos)
        << depois.out;
    // The binding taken back keeps the body it was created with, for a later restore.
    EXPECT_EQ(test::EstadoLinhas(folder, "select id_loja, conferir, corpo like '%Doce de Leite 400g%' from vinculos "
                                         "where tabela = 'PRODUTOS' and chave = 199"),
              (std::vector<std::vector<std::string>>{{id199, "0", "1"}}));
    EXPECT_EQ(idLoja(200), "<null>");
    EXPECT_EQ(recebidos("PUT", "/web_api/products/" + id200), 0u);
    const auto linhas = log();
    EXPECT_EQ(comTrecho(linhas, "A base de dados da empresa voltou a um estado anterior"), 1u);
    EXPECT_EQ(comTrecho(linhas, "O registro PRODUTOS 200 (Produto: 200) pode existir na loja e fica separado"), 1u);
    EXPECT_EQ(SqlCheck(erp).scalar("select count(*) from ERROVALIDACAO where TABELA = 'PRODUTOS' and ID_TABELA = 200"),
              "1");

    sim.clearRequests();
    const Outcome seguinte = run();
    EXPECT_EQ(seguinte.exitCode, 0);
    EXPECT_EQ(recebidos("POST", "/web_api/products"), 0u);
    EXPECT_EQ(sim.records("products").size(), naLoja);
    EXPECT_EQ(log().size(), linhas.size()) << seguinte.out;
}

// Killed again and again at moments spread over passes of creates (while it connects, while requests
// and write-backs go, between records). After the kills two plain runs end their cycles, and the store
// holds every product, customer and invoice at most once; a product the store does not hold is in
// ERROVALIDACAO, where the operator looks.
TEST_F(RecoveryRunTest, KilledAtManyMomentsOfPassesOfCreatesNothingIsCreatedTwice) {
    constexpr int kNovos = 40;
    // The first run upgrades the schema (the web flag) and creates what the sample holds.
    ASSERT_EQ(run().exitCode, 0);
    for (int i = 0; i < kNovos; ++i)
        SqlCheck(erp).exec({"insert into PRODUTOS (ID_PRODUTO, CODIGO, NOME, EAN, CNM, UNIDADE, ID_LINHA, "
                            "ID_FABRICANTE, ID_CATEGORIA, MARCA, PRECOVENDA, USARPALM, USARFORCAVENDAWEB, INATIVO) "
                            "select " + std::to_string(1000 + i) + ", '" + std::to_string(9000 + i) + "', 'Novo " +
                            std::to_string(i) + "', EAN, CNM, UNIDADE, ID_LINHA, ID_FABRICANTE, ID_CATEGORIA, MARCA, "
                            "PRECOVENDA, 1, 1, 0 from PRODUTOS where ID_PRODUTO = 101"});
    const std::vector<std::string> ambiente = {"ORBELO_STORE_URL=" + sim.baseUrl(),
                                               std::string("ORBELO_CONSUMER_KEY=") + kConsumerKey,
                                               std::string("ORBELO_CONSUMER_SECRET=") + kConsumerSecret};
    for (int atraso : {300, 600, 900, 1200, 1500, 1800, 2200, 2700}) {
        test::RunningProgram programa(program, {}, root.path(), ambiente);
        std::this_thread::sleep_for(std::chrono::milliseconds(atraso));
        programa.kill9();
    }
    for (int execucao = 0; execucao < 2; ++execucao) {
        const Outcome o = run();
        EXPECT_EQ(o.exitCode, 0);
        EXPECT_FALSE(cicloConcluido().empty()) << o.out;
    }
    const auto umaVez = [&](const char* tipo, const std::vector<const char*>& membros) {
        std::map<std::string, int> vistos;
        for (const auto& r : sim.records(tipo)) {
            std::string chave;
            for (const char* m : membros) chave += (r.contains(m) ? r[m].dump() : "") + "|";
            ++vistos[chave];
        }
        for (const auto& [chave, vezes] : vistos) EXPECT_EQ(vezes, 1) << tipo << " " << chave;
    };
    umaVez("products", {"name"});
    umaVez("customers", {"name", "cpf", "email"});
    umaVez("invoices", {"order_id", "number"});
    SqlCheck banco(erp);
    EXPECT_EQ(banco.scalar("select count(*) from PRODUTOS p where USARFORCAVENDAWEB = 1 and INATIVO = 0 and "
                           "(ID_INTEGRACAOTERCEIROS is null or ID_INTEGRACAOTERCEIROS < 1) and exists (select 1 "
                           "from FABRICANTES f where f.ID_FABRICANTE = p.ID_FABRICANTE) and not exists (select 1 from "
                           "ERROVALIDACAO e where e.TABELA = 'PRODUTOS' and e.ID_TABELA = p.ID_PRODUTO)"),
              "0");
    EXPECT_GE(std::stoi(banco.scalar("select count(*) from PRODUTOS where ID_PRODUTO >= 1000 and "
                                     "ID_INTEGRACAOTERCEIROS > 0")),
              kNovos - 8);
}

// The program is killed at the instant the store sends its answer to a create: the store made the record,
// the program never learnt its id. The next run never creates it again: a customer is found through the
// store's published list and gets its id; a product or an invoice, which the store offers no way to find,
// is set aside for the operator. Every other record is synchronised and every later run ends its cycle.
struct MortoNaResposta {
    const char* nome;
    const char* caminho;  // of the create, a regular expression
    const char* tipo;     // the simulator's kind
    const char* idsNoErp; // the distinct store ids the ERP holds for the kind
    bool separado;        // set aside (else found in the store)
};

void PrintTo(const MortoNaResposta& caso, std::ostream* os) {
    *os << caso.nome;
}

class MortoNaRespostaTest : public RecoveryRunTest, public ::testing::WithParamInterface<MortoNaResposta> {};

TEST_P(MortoNaRespostaTest, TheNextRunNeverCreatesTheRecordAgain) {
    const MortoNaResposta& caso = GetParam();
    std::atomic<int> pid{0};
    sim::Fault morte;
    morte.method = "POST";
    morte.pathPattern = caso.caminho;
    morte.serve = true;
    morte.editBody = [&pid](const std::string& corpo) {
        while (pid.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(pid.load(), SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return corpo;
    };
    sim.addFault(morte);
    {
        test::RunningProgram programa(program, {}, root.path(),
                                      {"ORBELO_STORE_URL=" + sim.baseUrl(), std::string("ORBELO_CONSUMER_KEY=") + kConsumerKey,
                                       std::string("ORBELO_CONSUMER_SECRET=") + kConsumerSecret});
        pid = programa.pid();
        EXPECT_EQ(programa.wait(std::chrono::seconds(120)).killedBy, SIGKILL);
    }
    const size_t naLoja = sim.records(caso.tipo).size();
    ASSERT_GT(naLoja, 0u);
    const auto semDuplicata = [&] {
        const size_t comId = std::stoul(SqlCheck(erp).scalar(caso.idsNoErp));
        EXPECT_EQ(sim.records(caso.tipo).size(), comId + (caso.separado ? 1 : 0)) << caso.nome;
    };

    for (int execucao = 0; execucao < 2; ++execucao) {
        const Outcome o = run();
        EXPECT_EQ(o.exitCode, 0);
        EXPECT_FALSE(cicloConcluido().empty()) << o.out;
        semDuplicata();
    }
    EXPECT_EQ(comTrecho(log(), "pode existir na loja e fica separado"), caso.separado ? 1u : 0u);
    EXPECT_EQ(test::EstadoValor(folder, "select count(*) from criacoes where id_loja = -1"), caso.separado ? "1" : "0");
    // Every other product reached the store: each one without a store id is in ERROVALIDACAO.
    SqlCheck banco(erp);
    EXPECT_EQ(banco.scalar("select count(*) from PRODUTOS p where USARFORCAVENDAWEB = 1 and INATIVO = 0 and "
                           "(ID_INTEGRACAOTERCEIROS is null or ID_INTEGRACAOTERCEIROS < 1) and exists (select 1 "
                           "from FABRICANTES f where f.ID_FABRICANTE = p.ID_FABRICANTE)"),
              banco.scalar("select count(distinct ID_TABELA) from ERROVALIDACAO where TABELA = 'PRODUTOS'"));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, MortoNaRespostaTest,
    ::testing::Values(
        MortoNaResposta{"Product", "/web_api/products", "products",
                        "select count(distinct ID_INTEGRACAOTERCEIROS) from PRODUTOS where ID_INTEGRACAOTERCEIROS > 0",
                        true},
        MortoNaResposta{"Invoice", "/web_api/orders/\\d+/invoices", "invoices",
                        "select count(distinct ID_INTEGRACAOTERCEIROS) from VENDAS where ID_INTEGRACAOTERCEIROS > 0",
                        true},
        MortoNaResposta{"Customer", "/web_api/customers", "customers",
                        "select count(distinct ID_INTEGRACAOTERCEIROS) from CLIENTES where ID_INTEGRACAOTERCEIROS > 0",
                        false}),
    [](const ::testing::TestParamInfo<MortoNaResposta>& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace orbelo
