// Runs that overlap, die or share the ERP with its users, against databases on a Firebird server (where
// nothing but the program itself keeps two runs apart, and where a second connection can hold an ERP
// row or a transaction): two scheduled starts on one program folder at the same time, a run killed after
// the store answered a create, a store id that cannot be written because another connection holds the
// row, an ERP transaction left open idle or with a change not yet committed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "store-simulator/StoreSimulator.h"
#include "support/Fixtures.h"
#include "support/EstadoDaPasta.h"
#include "support/ProgramRun.h"
#include "support/ProgramaNaPasta.h"
#include "support/SqlCheck.h"
#include "support/TestDatabase.h"

namespace orbelo {
namespace {

using test::LogMessages;
using test::Outcome;
using test::ReadFile;
using test::RunningProgram;
using test::SqlCheck;
using test::WriteFile;
using namespace std::chrono_literals;

// The program folder with its databases served by the test Firebird server.
class ServerRunTest : public test::ProgramaNaPastaTest {
protected:
    void SetUp() override {
        test::ProgramaNaPastaTest::SetUp();
        if (HasFatalFailure()) return;
        ::chmod(root.str().c_str(), 0777);
        test::AllowServerAccess(erp);
        test::AllowServerAccess(central);
        WriteFile(settings(), std::string("[Config]\n") + "Base=localhost:" + erp + "\nBaseCel=localhost:" +
                                  central + "\nTempo=5\nVersaoBD=2\nDataUltimaAtualizacao=\n\n[Integracao]\n" +
                                  "DbPassword=" + test::TestServerPassword() +
                                  "\nScramblerKeys=" + test::fixture::kScramblerKeys + "\n");
    }
    std::vector<std::string> env() const {
        return {"ORBELO_STORE_URL=" + sim.baseUrl(), std::string("ORBELO_CONSUMER_KEY=") + kConsumerKey,
                std::string("ORBELO_CONSUMER_SECRET=") + kConsumerSecret};
    }
    SqlCheck erpServer() { return SqlCheck("localhost:" + erp, test::TestServerPassword()); }
    size_t received(const std::string& method, const std::string& path) const {
        size_t n = 0;
        for (const auto& r : sim.requests())
            if (r.method == method && r.path == path) ++n;
        return n;
    }
    // Every product the store holds is the store record of exactly one ERP product, and the other way.
    void expectEachProductOnce() {
        const auto produtos = sim.records("products");
        const auto ids = erpServer().rows(
            "select ID_INTEGRACAOTERCEIROS from PRODUTOS where ID_INTEGRACAOTERCEIROS > 0 "
            "order by ID_INTEGRACAOTERCEIROS");
        EXPECT_GT(received("POST", "/web_api/products"), 0u);
        ASSERT_EQ(ids.size(), produtos.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            if (i > 0) {
                EXPECT_NE(ids[i], ids[i - 1]);
            }
            EXPECT_TRUE(sim.record("products", std::stoll(ids[i][0])).has_value()) << ids[i][0];
        }
    }
    // A new product for the store (a copy of product 101 under key 199, without a store id), added after a
    // first run so that the schema upgrade of later runs leaves it alone.
    void novoProduto() {
        erpServer().exec({"insert into PRODUTOS (ID_PRODUTO, CODIGO, NOME, EAN, CNM, UNIDADE, ID_LINHA, "
                          "ID_FABRICANTE, ID_CATEGORIA, MARCA, PRECOVENDA, USARPALM, USARFORCAVENDAWEB, INATIVO) "
                          "select 199, '1999', 'Doce de Leite 400g', EAN, CNM, UNIDADE, ID_LINHA, ID_FABRICANTE, "
                          "ID_CATEGORIA, MARCA, PRECOVENDA, 1, 1, 0 from PRODUTOS where ID_PRODUTO = 101"});
    }
    std::string idDoNovoProduto() {
        return erpServer().scalar("select ID_INTEGRACAOTERCEIROS from PRODUTOS where ID_PRODUTO = 199");
    }
    // Waits until the store has received a request of that method and path.
    bool waitForRequest(const std::string& method, const std::string& path, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (received(method, path) > 0) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
};

TEST_F(ServerRunTest, ASecondRunStartedWhileOneRunsLeavesAtOnceAndNothingIsDoneTwice) {
    // The first run's login is answered late, so that it is surely running when the second starts.
    sim.holdReplyOnce("POST", "/web_api/auth", 3000ms);

    RunningProgram first(program, {}, root.path(), env());
    ASSERT_TRUE(waitForRequest("POST", "/web_api/auth", 30s));
    const auto started = std::chrono::steady_clock::now();
    RunningProgram second(program, {}, root.path(), env());
    const Outcome o2 = second.wait(60s);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms) << "the second run waited";
    EXPECT_TRUE(first.running());
    EXPECT_EQ(o2.exitCode, 0);
    EXPECT_NE(o2.out.find("Outra sincronização está em andamento nesta pasta desde "), std::string::npos)
        << o2.out;
    EXPECT_EQ(o2.out.find("Enviando para:"), std::string::npos) << o2.out;

    const Outcome o1 = first.wait(120s);
    EXPECT_EQ(o1.exitCode, 0) << o1.err;
    EXPECT_EQ(LogMessages(folder / "log.txt"), std::vector<std::string>{});
    EXPECT_EQ(received("POST", "/web_api/auth"), 1u);
    expectEachProductOnce();

    // The next start finds the folder free again.
    const Outcome o3 = RunningProgram(program, {}, root.path(), env()).wait(120s);
    EXPECT_EQ(o3.out.find("Outra sincronização"), std::string::npos) << o3.out;
    expectEachProductOnce();
}

// Killed (as by a power loss) after the store created a product and before its id reached the ERP: the
// next run writes the kept id and creates nothing again.
TEST_F(ServerRunTest, KilledAfterTheStoreAnsweredACreateTheNextRunWritesTheIdAndCreatesNothingTwice) {
    ASSERT_EQ(run().exitCode, 0);
    novoProduto();
    const size_t produtosAntes = sim.records("products").size();
    const size_t criacoesAntes = received("POST", "/web_api/products");
    {
        // Another connection holds the row, so that the write-back waits: the kill lands in that wait.
        SqlCheck outra = erpServer();
        outra.connection().startTransaction();
        outra.exec({"update PRODUTOS set NOME = NOME where ID_PRODUTO = 199"});
        RunningProgram programa(program, {}, root.path(), env());
        const auto limite = std::chrono::steady_clock::now() + 60s;
        while (received("POST", "/web_api/products") == criacoesAntes && std::chrono::steady_clock::now() < limite)
            std::this_thread::sleep_for(20ms);
        ASSERT_EQ(received("POST", "/web_api/products"), criacoesAntes + 1);
        std::this_thread::sleep_for(2s);
        EXPECT_EQ(programa.kill9().killedBy, SIGKILL);
        outra.connection().rollback();
    }
    EXPECT_EQ(sim.records("products").size(), produtosAntes + 1);
    EXPECT_EQ(idDoNovoProduto(), "<null>");

    const Outcome depois = run();
    EXPECT_EQ(depois.exitCode, 0);
    EXPECT_EQ(LogMessages(folder / "log.txt"), std::vector<std::string>{}) << depois.out;
    EXPECT_EQ(received("POST", "/web_api/products"), criacoesAntes + 1);
    EXPECT_EQ(sim.records("products").size(), produtosAntes + 1);
    EXPECT_NE(idDoNovoProduto(), "<null>");
    expectEachProductOnce();
    EXPECT_EQ(test::EstadoValor(folder, "select count(*) from criacoes"), "0");
}

// The row that must receive the new store id is held by another connection for the whole run: the run
// goes on, keeps the id, and the next run writes it; the product is never created twice.
TEST_F(ServerRunTest, AStoreIdThatALockedRowRefusesIsWrittenByTheNextRun) {
    ASSERT_EQ(run().exitCode, 0);
    novoProduto();
    const size_t criacoesAntes = received("POST", "/web_api/products");
    {
        SqlCheck outra = erpServer();
        outra.connection().startTransaction();
        outra.exec({"update PRODUTOS set NOME = NOME where ID_PRODUTO = 199"});
        const Outcome travada = run();
        EXPECT_EQ(travada.exitCode, 0);
        EXPECT_NE(travada.out.find("da loja para PRODUTOS 199 fica guardado e será gravado no ERP na próxima "
                                   "execução"),
                  std::string::npos)
            << travada.out;
        outra.connection().rollback();
    }
    EXPECT_EQ(idDoNovoProduto(), "<null>");
    EXPECT_EQ(received("POST", "/web_api/products"), criacoesAntes + 1);

    const Outcome depois = run();
    EXPECT_EQ(depois.exitCode, 0);
    EXPECT_EQ(received("POST", "/web_api/products"), criacoesAntes + 1);
    EXPECT_NE(idDoNovoProduto(), "<null>");
    expectEachProductOnce();
}

// The sale that joins an invoice to its store order is held by another connection while the run creates
// the invoice in the store: the run goes on with the id kept, the next run writes it into the sale, and
// the store never gets the invoice twice.
TEST_F(ServerRunTest, AnInvoiceIdThatALockedSaleRefusesIsWrittenByTheNextRunAndTheInvoiceIsNotPostedTwice) {
    const auto postsDeNotas = [&] {
        size_t n = 0;
        for (const auto& r : sim.requests())
            if (r.method == "POST" && r.path.find("/invoices") != std::string::npos) ++n;
        return n;
    };
    const auto idNaVenda = [&] {
        return erpServer().scalar("select ID_INTEGRACAOTERCEIROS from VENDAS where ID_VENDA = 202");
    };
    {
        SqlCheck outra = erpServer();
        outra.connection().startTransaction();
        outra.exec({"update VENDAS set NOTAFISCAL = NOTAFISCAL where ID_VENDA = 202"});
        const Outcome travada = run();
        EXPECT_EQ(travada.exitCode, 0);
        EXPECT_NE(travada.out.find("fica guardado e será gravado no ERP na próxima execução"), std::string::npos)
            << travada.out;
        outra.connection().rollback();
    }
    ASSERT_EQ(postsDeNotas(), 1u);
    EXPECT_EQ(idNaVenda(), "<null>");
    EXPECT_EQ(test::EstadoValor(folder, "select count(*) from criacoes where tabela = 'NOTAFISCAL' and id_loja > 0"),
              "1");

    const Outcome depois = run();
    EXPECT_EQ(depois.exitCode, 0);
    EXPECT_EQ(postsDeNotas(), 1u) << depois.out;
    ASSERT_EQ(sim.records("invoices").size(), 1u);
    EXPECT_EQ(idNaVenda(), std::to_string(sim.records("invoices")[0]["id"].get<long long>()));
    EXPECT_EQ(test::EstadoValor(folder, "select count(*) from criacoes"), "0");
}

// Killed in the middle of a pass of creates: the records created so far hold their ids, the last one's
// write-back is waiting on a row that another connection holds, its id in the journal. The next run
// writes that id, creates only the rest, and leaves no journal behind.
TEST_F(ServerRunTest, KilledInTheMiddleOfAPassOfCreatesTheNextRunCreatesOnlyWhatIsLeft) {
    ASSERT_EQ(run().exitCode, 0);
    constexpr int kNovos = 30, kTravado = 1010;
    {
        SqlCheck erp = erpServer();
        for (int i = 0; i < kNovos; ++i)
            erp.exec({"insert into PRODUTOS (ID_PRODUTO, CODIGO, NOME, EAN, CNM, UNIDADE, ID_LINHA, ID_FABRICANTE, "
                      "ID_CATEGORIA, MARCA, PRECOVENDA, USARPALM, USARFORCAVENDAWEB, INATIVO) select " +
                      std::to_string(1000 + i) + ", '" + std::to_string(9000 + i) + "', 'Novo " + std::to_string(i) +
                      "', EAN, CNM, UNIDADE, ID_LINHA, ID_FABRICANTE, ID_CATEGORIA, MARCA, PRECOVENDA, 1, 1, 0 "
                      "from PRODUTOS where ID_PRODUTO = 101"});
    }
    const size_t criacoesAntes = received("POST", "/web_api/products");
    {
        SqlCheck outra = erpServer();
        outra.connection().startTransaction();
        outra.exec({"update PRODUTOS set NOME = NOME where ID_PRODUTO = " + std::to_string(kTravado)});
        RunningProgram programa(program, {}, root.path(), env());
        const auto limite = std::chrono::steady_clock::now() + 60s;
        while (received("POST", "/web_api/products") < criacoesAntes + 11 && std::chrono::steady_clock::now() < limite)
            std::this_thread::sleep_for(20ms);
        ASSERT_EQ(received("POST", "/web_api/products"), criacoesAntes + 11);
        std::this_thread::sleep_for(2s);
        EXPECT_EQ(programa.kill9().killedBy, SIGKILL);
        outra.connection().rollback();
    }
    EXPECT_EQ(test::EstadoLinhas(folder, "select chave, id_loja > 0 from criacoes"),
              (std::vector<std::vector<std::string>>{{std::to_string(kTravado), "1"}}));
    EXPECT_EQ(erpServer().scalar("select count(*) from PRODUTOS where ID_PRODUTO >= 1000 and "
                                 "ID_INTEGRACAOTERCEIROS > 0"),
              "10");

    const Outcome depois = run();
    EXPECT_EQ(depois.exitCode, 0);
    EXPECT_EQ(LogMessages(folder / "log.txt"), std::vector<std::string>{}) << depois.out;
    EXPECT_EQ(received("POST", "/web_api/products"), criacoesAntes + kNovos);
    EXPECT_EQ(erpServer().scalar("select count(*) from PRODUTOS where ID_PRODUTO >= 1000 and "
                                 "ID_INTEGRACAOTERCEIROS > 0"),
              std::to_string(kNovos));
    expectEachProductOnce();
    EXPECT_EQ(test::EstadoValor(folder, "select count(*) from criacoes"), "0");
}

// The company database goes back (its generator and its note of the last cycle set back, as a restored
// backup leaves them) and the ERP changes three products, with counters that the watermark had passed
// or that an own write of the lost time had noted. A run is killed while it takes the watermarks back:
// another connection holds the watermark's row, so that the kill lands after the notes of the program
// folder were forgotten and before the watermarks were written. The next run does the rest, and every
// change reaches the store.
TEST_F(ServerRunTest, KilledWhileTakingTheWatermarksBackAfterARestoreTheNextRunFinishesTheJob) {
    ASSERT_EQ(run().exitCode, 0);
    const std::string contador = erpServer().scalar("select gen_id(gen_atualizacao, 0) from rdb$database");
    const std::string nota =
        erpServer().scalar("select VALOR from INTEGRACAOESTADO where CHAVE = 'HorizonteDoUltimoCiclo'");
    ASSERT_NE(nota, "<null>");
    novoProduto();
    erpServer().exec({"update PRODUTOS set NOME = 'Queijo Minas Frescal 1kg' where ID_PRODUTO = 101"});
    ASSERT_EQ(run().exitCode, 0);
    ASSERT_NE(idDoNovoProduto(), "<null>");
    const auto proprias = [&] { return test::EstadoValor(folder, "select count(*) from escritas_proprias"); };
    const std::string antes = proprias();
    ASSERT_NE(test::EstadoValor(folder, "select count(*) from escritas_proprias where tabela = 'PRODUTOS'"), "0");

    erpServer().exec(
        {"set generator gen_atualizacao to " + contador,
         "update INTEGRACAOESTADO set VALOR = " + nota + " where CHAVE = 'HorizonteDoUltimoCiclo'"});
    const std::vector<std::pair<int, std::string>> mudancas = {
        {102, "Requeijão Cremoso 250g"}, {103, "Manteiga com Sal 500g"}, {107, "Queijo Parmesão 50g"}};
    for (const auto& [id, nome] : mudancas)
        erpServer().exec(
            {"update PRODUTOS set NOME = '" + nome + "' where ID_PRODUTO = " + std::to_string(id)});

    sim.clearRequests();
    {
        SqlCheck outra("localhost:" + central, test::TestServerPassword());
        outra.connection().startTransaction();
        outra.exec(
            {"update INTEGRACAOORBELO set VALOR = VALOR where CHAVE starting with 'UltimaAtualizacao'"});
        RunningProgram programa(program, {}, root.path(), env());
        // The notes of the lost time are forgotten first; then the run waits on the held row.
        const auto limite = std::chrono::steady_clock::now() + 60s;
        while (proprias() == antes &&
               std::chrono::steady_clock::now() < limite)
            std::this_thread::sleep_for(20ms);
        ASSERT_NE(proprias(), antes);
        std::this_thread::sleep_for(1s);
        EXPECT_TRUE(programa.running());
        EXPECT_EQ(programa.kill9().killedBy, SIGKILL);
        outra.connection().rollback();
    }
    EXPECT_TRUE(sim.requests().empty()) << "the killed run went past the watermarks";
    EXPECT_EQ(LogMessages(folder / "log.txt"), std::vector<std::string>{});

    const Outcome depois = run();
    EXPECT_EQ(depois.exitCode, 0);
    for (const auto& [id, nome] : mudancas) {
        const std::string idLoja = erpServer().scalar(
            "select ID_INTEGRACAOTERCEIROS from PRODUTOS where ID_PRODUTO = " + std::to_string(id));
        const auto produto = sim.record("products", std::stoll(idLoja));
        ASSERT_TRUE(produto.has_value()) << id;
        EXPECT_EQ((*produto)["name"], nome) << id;
    }
    const std::vector<std::string> entradas = LogMessages(folder / "log.txt");
    ASSERT_EQ(entradas.size(), 1u);
    EXPECT_NE(entradas[0].find("A base de dados da empresa voltou a um estado anterior"), std::string::npos)
        << entradas[0];
    // Sent as updates: nothing is created again.
    EXPECT_EQ(received("POST", "/web_api/products"), 0u);
}

// An ERP client left open all day with a read-write transaction that has only read (a screen that ran a
// SELECT): it can hold no counter, so it holds nothing back. One change of a product, three runs: one
// request.
TEST_F(ServerRunTest, AnIdleErpTransactionThatOnlyReadHoldsNothingBackAcrossRuns) {
    ASSERT_EQ(run().exitCode, 0);
    SqlCheck tela = erpServer();
    tela.connection().startTransaction();
    ASSERT_NE(tela.scalar("select count(*) from PRODUTOS"), "0");
    erpServer().exec({"update PRODUTOS set PRECOVENDA = 8.75 where ID_PRODUTO = 102"});

    sim.clearRequests();
    for (int execucao = 1; execucao <= 3; ++execucao) {
        ASSERT_EQ(run().exitCode, 0);
        EXPECT_EQ(received("PUT", "/web_api/products/57"), 1u) << "after run " << execucao;
    }
    size_t produtos = 0;
    for (const auto& r : sim.requests())
        if (r.path.rfind("/web_api/products", 0) == 0) ++produtos;
    EXPECT_EQ(produtos, 1u);
    EXPECT_EQ(LogMessages(folder / "log.txt"), std::vector<std::string>{});
    tela.connection().rollback();
}

// An ERP client holding a change it has not committed: the change is sent by the first run after the
// commit, once, and the runs while it stays open send nothing for it.
TEST_F(ServerRunTest, AnUncommittedErpChangeIsSentOnceAfterItCommits) {
    ASSERT_EQ(run().exitCode, 0);
    sim.clearRequests();
    {
        SqlCheck tela = erpServer();
        tela.connection().startTransaction();
        tela.exec({"update PRODUTOS set NOME = 'Requeijão Light 200g' where ID_PRODUTO = 102"});
        for (int execucao = 1; execucao <= 2; ++execucao) {
            ASSERT_EQ(run().exitCode, 0);
            EXPECT_EQ(received("PUT", "/web_api/products/57"), 0u) << "run " << execucao;
        }
        tela.connection().commit();
    }
    for (int execucao = 1; execucao <= 2; ++execucao) {
        ASSERT_EQ(run().exitCode, 0);
        EXPECT_EQ(received("PUT", "/web_api/products/57"), 1u) << "run " << execucao << " after the commit";
    }
    EXPECT_EQ(sim.record("products", 57).value()["name"], "Requeijão Light 200g");
    EXPECT_EQ(LogMessages(folder / "log.txt"), std::vector<std::string>{});
}

}  // namespace
}  // namespace orbelo
