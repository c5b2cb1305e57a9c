// The endpoint and service bases against a copy of the ERP and central fixture databases and the store
// simulator: validation-error rows, sync-state key writes with their stamp, the deletion protocol in
// batches of 500, the per-kind deletion pushes and the authorised sends that renew a refused token.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api/untEndPointBase.h"
#include "api/untLoginEndPoint.h"
#include "api/untServiceBase.h"
#include "core/Clock.h"
#include "core/Console.h"
#include "core/ProgramFolder.h"
#include "db/FbDatabase.h"
#include "db/dm.h"
#include "db/untBaseDao.h"
#include "store-simulator/StoreSimulator.h"
#include "support/Fixtures.h"
#include "support/SqlCheck.h"
#include "support/TempDir.h"

namespace orbelo {
namespace {

using nlohmann::json;

// The instant the manual clock holds, written as the central database returns the sync stamp;
// tests compare DataUltimaSincronizacao against it after writes that stamp it.
constexpr const char* kAgora = "13/12/2026 14:05:33";

using Servico = TServiceBase;

// Each test gets fresh copies of the ERP and central fixture databases inside a temporary program
// folder, a running store simulator, a logged-in session and a fixed clock, with console output
// captured in saida.
class EndPointServiceBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        pastaAnterior = ProgramFolder();
        // The program folder is switched before the fixtures are copied, so the copies land in the
        // temporary folder; TearDown puts the previous folder back.
        SetProgramFolder(pasta.str());
        setenv("ORBELO_DB_PASSWORD", "segredo", 1);
        setenv("ORBELO_CONSUMER_KEY", "chave", 1);
        setenv("ORBELO_CONSUMER_SECRET", "segredo-app", 1);
        // The simulator accepts only these credentials, the same values as the environment
        // variables above, so the login below receives a token.
        sim.setCredentials({"chave", "segredo-app", test::fixture::kApplicationToken});
        sim.start();
        // Set only after start(), because the simulator's base URL is known once it is listening.
        setenv("ORBELO_STORE_URL", sim.baseUrl().c_str(), 1);

        const auto caminhoErp = test::CopyErpFixture(pasta);
        caminhoCentral = test::CopyCentralFixture(pasta).string();
        TDataModule1& dm = CreateDataModule1();
        db::ConnectionParams params;
        params.database = caminhoErp.string();
        params.user = "SYSDBA";
        params.charset = "WIN1252";
        dm.FDConnection.open(params);
        dm.BaseCel = caminhoCentral;
        dm.Config().ContratoRavikForcaVenda = test::fixture::kContrato;
        dm.Config().ApplicationToken = test::fixture::kApplicationToken;
        auto login = std::make_unique<TLoginEndPoint>();
        // Logging in before the login is stored on the data module makes tokenAcesso() return a
        // valid token for the URLs the tests build.
        login->doLogar();
        dm.Login = std::move(login);

        {
            TBaseDAO criaTabela;  // the sync-state table and its keys, as the start of a run leaves them
            criaTabela.iniciarConexaoBaseCel(caminhoCentral);
        }
        // These connections only seed and read the databases for assertions; the code under test
        // uses the data module's own connection.
        erp = std::make_unique<test::SqlCheck>(caminhoErp.string());
        central = std::make_unique<test::SqlCheck>(caminhoCentral);
        // Drops the login request so each test sees only the requests it caused.
        sim.clearRequests();
    }
    // The check connections close before the simulator stops and the data module goes; the
    // environment variables are removed so a later test does not inherit this one's store URL or
    // credentials.
    void TearDown() override {
        erp.reset();
        central.reset();
        sim.stop();
        DestroyDataModule1();
        for (const char* nome :
             {"ORBELO_DB_PASSWORD", "ORBELO_CONSUMER_KEY", "ORBELO_CONSUMER_SECRET", "ORBELO_STORE_URL"})
            unsetenv(nome);
        SetProgramFolder(pastaAnterior);
    }

    // Counts deletion rows still waiting for a table; a row leaves this count only after its push
    // succeeds. The table name is spliced into the SQL, so only literal names from the tests are
    // passed in.
    int pendentes(const std::string& tabela) {
        return std::stoi(
            erp->scalar("select count(*) from INTEGRACAOEXCLUIDO where NAMETABLE = '" + tabela + "'"));
    }
    std::string chaveCentral(const std::string& chave) {
        const auto linhas = central->rows("select valor from integracaoorbelo where chave = '" + chave + "'");
        return linhas.empty() ? "<none>" : linhas.front().front();
    }
    std::string urlExcluirProdutos() const {
        // Built at call time so the query carries whatever token is current, including one
        // obtained by a renewal.
        return sim.baseUrl() + "/web_api/productsexcluir?access_token=" + TEndPointBase::tokenAcesso();
    }
    // The deletion pushes the store received.
    std::vector<sim::ReceivedRequest> pushes() const {
        std::vector<sim::ReceivedRequest> r;
        for (const auto& req : sim.requests())
            if (req.path.find("excluir") != std::string::npos) r.push_back(req);
        return r;
    }
    // Runs the action and returns the text of what it threw, or "<no error>" when it returns
    // normally, so a test can compare a whole message chain.
    std::string mensagemDe(const std::function<void()>& acao) {
        try {
            acao();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "<no error>";
    }

    // Declared first, so it is destroyed after every other member, including the check connections
    // that hold files inside it.
    test::TempDir pasta{"IntegracaoOrbelo"};
    std::string pastaAnterior;
    std::string caminhoCentral;
    sim::StoreSimulator sim;
    std::unique_ptr<test::SqlCheck> erp;
    std::unique_ptr<test::SqlCheck> central;
    // Fixed for the whole test, so every stamp the code writes equals kAgora; the guard installs
    // it as the program's clock.
    ManualClock relogio{EncodeDateTime(2026, 12, 13, 14, 5, 33)};
    ScopedClock relogioGuard{relogio};
    std::ostringstream saida;
    // Console output goes to saida for as long as the fixture lives; one test compares it after a
    // refused push.
    ScopedConsole saidaGuard{saida};
};

// ---- validation errors ------------------------------------------------------------------------------

TEST_F(EndPointServiceBaseTest, ValidationErrorIsStoredCutToItsColumnsAndStamped) {
    std::string identificacao = "Produto: ";
    for (int i = 0; i < 17; ++i) identificacao += "ção";  // 60 characters, 77 bytes
    const std::string mensagem(1000, 'm');
    TEndPointBase endpoint;
    endpoint.gravaErroValidacao("PRODUTOS", 57, identificacao, mensagem);
    endpoint.gravaErroValidacao("CLIENTES", 6, "Cliente: 6", "");
    endpoint.gravaErroValidacao("CLIENTES", 7, "Cliente: 7", "nome inválido \xF0\x9F\x98\x80 'x' \"y\"");

    const auto linhas = erp->rows(
        "select TABELA, ID_TABELA, IDENTIFICACAO, MENSAGEM from ERROVALIDACAO order by ID_ERROVALIDACAO");
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[0][0], "PRODUTOS");
    EXPECT_EQ(linhas[0][1], "57");
    // The expected identification is the first 50 characters: the 9-character prefix plus 13 × 3 =
    // 39 makes 48, and "çã" brings it to 50, so the cut counts characters, not bytes.
    std::string primeiros50 = "Produto: ";
    for (int i = 0; i < 13; ++i) primeiros50 += "ção";
    EXPECT_EQ(linhas[0][2], primeiros50 + "çã");
    // The 1000-character message is kept to its first 500 characters.
    EXPECT_EQ(linhas[0][3], std::string(500, 'm'));
    EXPECT_EQ(linhas[1][0], "CLIENTES");
    // An empty message may come back as null or as an empty string; either passes.
    EXPECT_TRUE(linhas[1][3] == "<null>" || linhas[1][3].empty()) << linhas[1][3];
    // A store message with quotes and a character the code page lacks is still recorded.
    EXPECT_EQ(linhas[2][3].rfind("nome inválido ", 0), 0u) << linhas[2][3];
    // The single quotes are expected to be kept, while the double quotes around y are expected to
    // be absent from the stored text.
    EXPECT_NE(linhas[2][3].find(" 'x' y"), std::string::npos) << linhas[2][3];
    // DATA is read back in month/day/year form; all three rows carry the clock's instant.
    EXPECT_EQ(erp->scalar("select count(*) from ERROVALIDACAO where DATA = '12/13/2026 14:05:33'"), "3");
    // Each write ends its own transaction, leaving none open for the next write.
    EXPECT_FALSE(DataModule1().transacaoAtiva());
}

TEST_F(EndPointServiceBaseTest, ValidationErrorThatCannotBeSavedCancelsItsTransaction) {
    TEndPointBase endpoint;
    const std::string tabelaLonga(70, 'T');  // wider than the column
    // A table name wider than its column makes the insert fail, and the failure is raised to the
    // caller.
    EXPECT_THROW(endpoint.gravaErroValidacao(tabelaLonga, 1, "x", "y"), std::exception);
    EXPECT_FALSE(DataModule1().transacaoAtiva());
    // The failed write was rolled back, so not even a partial row remains.
    EXPECT_EQ(erp->scalar("select count(*) from ERROVALIDACAO"), "0");

    // Another write holding the transaction: refused, and that write's transaction is left alone.
    DataModule1().iniciaTransacao();
    // With a transaction already active the write refuses up front instead of joining it, and the
    // other transaction stays open.
    EXPECT_EQ(mensagemDe([&] { endpoint.gravaErroValidacao("PRODUTOS", 1, "x", "y"); }),
              "Transacao já esta ativa");
    EXPECT_TRUE(DataModule1().transacaoAtiva());
    // Cancelling keeps the table empty for the count below.
    DataModule1().cancelaTransacao();
    EXPECT_EQ(erp->scalar("select count(*) from ERROVALIDACAO"), "0");
}

// ---- sync-state keys --------------------------------------------------------------------------------

TEST_F(EndPointServiceBaseTest, KeyWriteStampsTheLastSynchronisationUnlessItIsThatKey) {
    struct Caso {
        const char* chave;
        const char* valor;
        const char* produtos;  // UltimaAtualizacaoProdutos afterwards
        const char* stamp;     // DataUltimaSincronizacao afterwards
    };
    // Writing any key other than DataUltimaSincronizacao also stamps DataUltimaSincronizacao with
    // the clock; writing that key stores the given value with no stamp; an unknown key gets no
    // row, yet the stamp is still written.
    const std::vector<Caso> casos = {
        {"UltimaAtualizacaoProdutos", "110", "110", kAgora},
        {"DataUltimaSincronizacao", "01/01/2027 08:00:00", "0", "01/01/2027 08:00:00"},
        {"ChaveQueNaoExiste", "1", "0", kAgora},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.chave);
        Servico servico;
        // The two resets leave the products key at "0" and the stamp at "": the first write
        // stamps, then the second overwrites the stamp with an empty value, so only the case's own
        // write can restamp it.
        servico.AtualizaBaseCelRavikForcaVenda("UltimaAtualizacaoProdutos", "0");
        servico.AtualizaBaseCelRavikForcaVenda("DataUltimaSincronizacao", "");
        servico.AtualizaBaseCelRavikForcaVenda(caso.chave, caso.valor);
        // Written through the run's central connection, which stays open for the next write.
        EXPECT_TRUE(DataModule1().BaseCentralAberta());
        EXPECT_EQ(chaveCentral("UltimaAtualizacaoProdutos"), caso.produtos);
        EXPECT_EQ(chaveCentral("DataUltimaSincronizacao"), caso.stamp);
        EXPECT_EQ(chaveCentral("ChaveQueNaoExiste"), "<none>");
    }
}

TEST_F(EndPointServiceBaseTest, KeyWriteWithoutTheCentralDatabaseRaisesItsErrorAndTheNextWriteConnectsAgain) {
    const std::string central = DataModule1().BaseCel;
    // A database file that does not exist makes the connection attempt fail.
    DataModule1().BaseCel = (pasta / "NAOEXISTE.FDB").string();
    Servico servico;
    EXPECT_EQ(mensagemDe([&] { servico.AtualizaBaseCelRavikForcaVenda("UltimaAtualizacaoProdutos", "5"); }),
              "Erro ao conectar ao baseCel");
    EXPECT_FALSE(DataModule1().BaseCentralAberta());

    // A write that fails on an open connection closes it; the next one connects again.
    DataModule1().BaseCel = central;
    // A 300-character value, wider than the column, makes the insert fail on a connection that did
    // open; the message starts with the DAO's prefix.
    EXPECT_NE(mensagemDe([&] { servico.AtualizaBaseCelRavikForcaVenda("UltimaAtualizacaoProdutos", std::string(300, '9')); })
                  .rfind("TBaseDao.InsereChaveOrbelo(). ", 0),
              std::string::npos);
    EXPECT_FALSE(DataModule1().BaseCentralAberta());
    // The failed write changed nothing.
    EXPECT_EQ(chaveCentral("UltimaAtualizacaoProdutos"), "0");
    // The next write connects again on its own, then stores the value and stamps.
    servico.AtualizaBaseCelRavikForcaVenda("UltimaAtualizacaoProdutos", "6");
    EXPECT_EQ(chaveCentral("UltimaAtualizacaoProdutos"), "6");
    EXPECT_EQ(chaveCentral("DataUltimaSincronizacao"), kAgora);
}

// ---- the deletion protocol --------------------------------------------------------------------------

TEST_F(EndPointServiceBaseTest, PendingDeletionsGoOutInBatchesOf500AndAreRemovedOnceSent) {
    // Replaces the fixture's PRODUTOS rows with 1200 rows whose operation ids run from 50000 to
    // 51199.
    erp->exec({"delete from INTEGRACAOEXCLUIDO where NAMETABLE = 'PRODUTOS'",
               "execute block as declare variable i integer; begin i = 0; while (i < 1200) do begin "
               "insert into INTEGRACAOEXCLUIDO (ID_INTEGRACAOEXCLUIDO, ID_OPERACAO, NAMETABLE) "
               "values (1000 + :i, 50000 + :i, 'PRODUTOS'); i = i + 1; end end"});
    TServiceBase servico;
    std::set<int> enviados;
    // Each pair is the batch size sent and the rows left afterwards: 1200 goes to 700, then 200,
    // then 0.
    const std::vector<std::pair<size_t, int>> passos = {{500, 700}, {500, 200}, {200, 0}};
    for (const auto& [tamanho, restantes] : passos) {
        sim.clearRequests();
        // One call sends a single batch of at most 500 and removes only those rows.
        servico.doEnviarExcluidos("PRODUTOS", urlExcluirProdutos());
        const auto reqs = pushes();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].method, "POST");
        EXPECT_EQ(reqs[0].param("access_token"), TEndPointBase::tokenAcesso());
        const json corpo = json::parse(reqs[0].body);
        EXPECT_EQ(corpo["nome_tabela"], "PRODUTOS");
        EXPECT_EQ(corpo["contrato"], test::fixture::kContrato);
        EXPECT_EQ(corpo["excluidos"].size(), tamanho);
        // Collecting the ids shows that across the three batches each id went exactly once and
        // none were repeated.
        for (const auto& id : corpo["excluidos"]) enviados.insert(id.get<int>());
        EXPECT_EQ(pendentes("PRODUTOS"), restantes);
        EXPECT_FALSE(DataModule1().transacaoAtiva());
    }
    EXPECT_EQ(enviados.size(), 1200u);
    EXPECT_EQ(*enviados.begin(), 50000);
    EXPECT_EQ(*enviados.rbegin(), 51199);
    // The fixture's single CLIENTES row is never part of a PRODUTOS push.
    EXPECT_EQ(pendentes("CLIENTES"), 1);  // another table's deletion stays

    // Nothing left: no request, and no transaction is begun (one held elsewhere is no obstacle).
    sim.clearRequests();
    // Unlike gravaErroValidacao, a push with nothing pending does not object to a transaction the
    // caller holds.
    DataModule1().iniciaTransacao();
    servico.doEnviarExcluidos("PRODUTOS", urlExcluirProdutos());
    DataModule1().cancelaTransacao();
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(EndPointServiceBaseTest, RefusedPushWritesTheStoresMessageAndKeepsTheRowsPending) {
    // The first POST is answered with HTTP 200 but success_request false, which counts as a
    // refusal.
    sim.failNth("POST", "/web_api/productsexcluir", 1, 200,
                R"({"success_request":false,"msg":"Contrato inválido"})");
    TServiceBase servico;
    EXPECT_EQ(
        mensagemDe([&] { servico.doEnviarExcluidos("PRODUTOS", urlExcluirProdutos()); }),
        "TServiceBase.doEnviarExcluidos(PRODUTOS): TEndPointBase.doEnviaExcluidos(): Contrato inválido");
    // The console gets the store's message and then the clock time, one per line.
    EXPECT_EQ(saida.str(), "Contrato inválido\n14:05:33\n");
    // Both fixture PRODUTOS rows stay pending after the refusal.
    EXPECT_EQ(pendentes("PRODUTOS"), 2);
    EXPECT_FALSE(DataModule1().transacaoAtiva());
}

TEST_F(EndPointServiceBaseTest, AnswersThatCannotBeReadKeepTheRowsPending) {
    struct Caso {
        int status;
        const char* corpo;
        const char* mensagem;  // after "TServiceBase.doEnviarExcluidos(PRODUTOS): "
    };
    // A success flag with no msg, an answer with no success_request, and an HTTP 500 (quoted with
    // its status and body) all fail the push.
    const std::vector<Caso> casos = {
        {200, R"({"success_request":true})", "Value 'msg' not found"},
        {200, R"({"msg":"ok"})", "Value 'success_request' not found"},
        {500, R"({"code":500,"msg":"falhou"})",
         "TComunicacao.post: Error 500: {\"code\":500,\"msg\":\"falhou\"}"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.corpo);
        // Set for each case, so every case's first POST fails; a new service is made each time.
        sim.failNth("POST", "/web_api/productsexcluir", 1, caso.status, caso.corpo);
        TServiceBase servico;
        EXPECT_EQ(mensagemDe([&] { servico.doEnviarExcluidos("PRODUTOS", urlExcluirProdutos()); }),
                  std::string("TServiceBase.doEnviarExcluidos(PRODUTOS): ") + caso.mensagem);
        EXPECT_EQ(pendentes("PRODUTOS"), 2);
    }
}

TEST_F(EndPointServiceBaseTest, PushWithoutAnAccessTokenSendsNothing) {
    // A login that never ran leaves no token; the URL carries no access_token either.
    DataModule1().Login = std::make_unique<TLoginEndPoint>();  // never logged in
    TServiceBase servico;
    EXPECT_EQ(mensagemDe(
                  [&] { servico.doEnviarExcluidos("PRODUTOS", sim.baseUrl() + "/web_api/productsexcluir"); }),
              "TServiceBase.doEnviarExcluidos(PRODUTOS): Authentication esta vazio.");
    // The push is refused before any request leaves.
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(pendentes("PRODUTOS"), 2);
}

// ---- per-kind deletion pushes -----------------------------------------------------------------------

TEST_F(EndPointServiceBaseTest, PerKindPushRenewsARefusedTokenAndRepeatsTheSamePost) {
    const std::string velho = TEndPointBase::tokenAcesso();
    // Only the first POST to that path gets a 401; the repeat is served normally.
    sim.unauthorizedOnce("POST", "/web_api/productsexcluir");
    TServiceBase servico;
    // The per-kind push sends the token in an Authorization header, not in the query string.
    servico.enviarExcluidosDoTipo(kExcluidosProdutos);

    const auto reqs = sim.requests();
    // The refused POST, one auth request, then the same POST repeated once with the renewed token.
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].target, "/web_api/productsexcluir");  // no query string
    EXPECT_EQ(reqs[0].status, 401);
    EXPECT_EQ(reqs[1].path, "/web_api/auth");
    const std::string novo = TEndPointBase::tokenAcesso();
    EXPECT_NE(novo, velho);
    EXPECT_EQ(reqs[2].method, "POST");
    EXPECT_EQ(reqs[2].target, "/web_api/productsexcluir");
    EXPECT_EQ(reqs[2].body, reqs[0].body);
    EXPECT_EQ(reqs[2].header("Authorization"), "Bearer " + novo);
    EXPECT_EQ(reqs[2].status, 200);
    // The operation ids of the fixture's PRODUTOS rows.
    EXPECT_EQ(json::parse(reqs[2].body)["excluidos"], json::parse("[110,111]"));

    EXPECT_EQ(pendentes("PRODUTOS"), 0);
    EXPECT_EQ(pendentes("CLIENTES"), 1);
    // A successful per-kind push stamps the last synchronisation.
    EXPECT_EQ(chaveCentral("DataUltimaSincronizacao"), kAgora);
    EXPECT_FALSE(DataModule1().transacaoAtiva());
}

TEST_F(EndPointServiceBaseTest, EachKindPushesItsOwnTableToItsOwnPath) {
    // Adds one row each for the two kinds the fixture has none of, so every kind has something to
    // send.
    erp->exec(
        {"insert into INTEGRACAOEXCLUIDO (ID_INTEGRACAOEXCLUIDO, ID_OPERACAO, NAMETABLE) values (10, 4, "
         "'OPCAOPAGAMENTO')",
         "insert into INTEGRACAOEXCLUIDO (ID_INTEGRACAOEXCLUIDO, ID_OPERACAO, NAMETABLE) values (11, 8, "
         "'MARCA')"});
    for (const TEnvioExcluidos& envio :
         {kExcluidosProdutos, kExcluidosClientes, kExcluidosOpcaoPagamento, kExcluidosMarcas}) {
        SCOPED_TRACE(envio.tabela);
        sim.clearRequests();
        TServiceBase servico;
        servico.enviarExcluidosDoTipo(envio);
        const auto reqs = pushes();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].target, envio.caminho);
        EXPECT_EQ(json::parse(reqs[0].body)["nome_tabela"], envio.tabela);
        // Each kind removes only its own table's rows.
        EXPECT_EQ(pendentes(envio.tabela), 0);
    }
}

TEST_F(EndPointServiceBaseTest, PerKindPushRefusedByTheStoreKeepsTheRowsAndRaises) {
    sim.failNth("POST", "/web_api/customersexcluir", 1, 200, R"({"success_request":false,"msg":"x"})");
    TServiceBase servico;
    EXPECT_EQ(mensagemDe([&] { servico.enviarExcluidosDoTipo(kExcluidosClientes); }),
              "TClientesService.doEnviarClientesExcluidos: TEndPointBase.doEnviaExcluidos(): x");
    EXPECT_EQ(pendentes("CLIENTES"), 1);
    // Still the empty value SetUp left: a refused push writes no stamp.
    EXPECT_EQ(chaveCentral("DataUltimaSincronizacao"), "");
    EXPECT_FALSE(DataModule1().transacaoAtiva());

    // Nothing pending: nothing sent, nothing stamped.
    sim.clearRequests();
    // The fixture has no MARCA rows, so nothing is sent.
    servico.enviarExcluidosDoTipo(kExcluidosMarcas);
    EXPECT_TRUE(sim.requests().empty());
}

// ---- authorised sends ------------------------------------------------------------------------------

TEST_F(EndPointServiceBaseTest, UpdateRefusedForItsTokenIsRepeatedAsTheSameUpdate) {
    const auto categoria = sim.addRecord("categories", {{"name", "Queijos"}});
    const std::string id = categoria["id"].dump();
    // Only the first PUT is answered 401.
    sim.unauthorizedOnce("PUT");
    TEndPointBase endpoint;
    const std::string corpo = R"({"Category":{"name":"Queijos finos"}})";
    // This endpoint keeps the token in the query; after renewal the repeated PUT carries the new
    // token there.
    endpoint.putComRenovacao(
        TEndPointBase::urlLoja("/web_api/categories/" + id + "?access_token=" + TEndPointBase::tokenAcesso()),
        corpo);

    const auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[2].method, "PUT");
    EXPECT_EQ(reqs[2].path, "/web_api/categories/" + id);
    EXPECT_EQ(reqs[2].param("access_token"), TEndPointBase::tokenAcesso());
    EXPECT_EQ(reqs[2].body, corpo);
    // The renewal repeats the update rather than creating a second record.
    EXPECT_EQ(sim.records("categories").size(), 1u);  // no duplicate record
    EXPECT_EQ((*sim.record("categories", std::stoll(id)))["name"], "Queijos finos");
}

}  // namespace
}  // namespace orbelo
