// The company database's identity names its sync-state keys in a central database that several
// companies share: the same database under another spelling of its path keeps its keys, a company on an
// earlier version's path-named keys moves to its identity without losing a watermark (also when a run is
// killed halfway), and the plain keys go to the company whose database went through them, whichever runs
// first.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "db/untBaseDao.h"
#include "support/EstadoDaPasta.h"
#include "support/Fixtures.h"
#include "support/ProgramRun.h"
#include "support/ProgramaNaPasta.h"
#include "support/SqlCheck.h"
#include "support/TestDatabase.h"

namespace orbelo {
namespace {

namespace fs = std::filesystem;
using test::LogMessages;
using test::Outcome;
using test::RunningProgram;
using test::SqlCheck;
using test::WriteFile;
using namespace std::chrono_literals;
using Chaves = std::map<std::string, std::string>;

// The keys whose values a run writes whether or not anything changed.
bool CarimboDaExecucao(const std::string& chave) {
    return chave.rfind("DataUltimaSincronizacao", 0) == 0;
}

class IdentidadeEmpresaTest : public test::ProgramaNaPastaTest {
protected:
    // Every key of the central database with its value.
    Chaves chaves(const std::string& banco) {
        Chaves todas;
        for (const auto& linha : SqlCheck(banco).rows("select CHAVE, VALOR from INTEGRACAOORBELO"))
            todas[linha[0]] = linha[1];
        return todas;
    }
    // The keys of one scope, named without it, stamps of the run left out.
    static Chaves doEscopo(const Chaves& todas, const std::string& escopo) {
        Chaves r;
        const std::string sufixo = "#" + escopo;
        for (const auto& [chave, valor] : todas) {
            if (chave.size() <= sufixo.size() || chave.compare(chave.size() - sufixo.size(), sufixo.size(), sufixo) != 0)
                continue;
            const std::string nome = chave.substr(0, chave.size() - sufixo.size());
            if (!CarimboDaExecucao(nome)) r[nome] = valor;
        }
        return r;
    }
    static Chaves semEscopo(const Chaves& todas) {
        Chaves r;
        for (const auto& [chave, valor] : todas)
            if (chave.find('#') == std::string::npos && !CarimboDaExecucao(chave) &&
                chave != TBaseDAO::kDonaDasChavesSemEscopo)
                r[chave] = valor;
        return r;
    }
    // A run may move a watermark past the counters of its own writes without sending anything; none may
    // go back, and the first synchronisation stays done.
    static void expectNadaPerdido(const Chaves& depois, const Chaves& antes) {
        for (const TBaseDAO::ChaveDeContador& c : TBaseDAO::ChavesDeContador()) {
            ASSERT_TRUE(depois.count(c.chave)) << c.chave;
            EXPECT_GE(std::stoll(depois.at(c.chave)), std::stoll(antes.at(c.chave))) << c.chave;
        }
        EXPECT_EQ(depois.at("PrimeiraSincronizacaoRealizada"), antes.at("PrimeiraSincronizacaoRealizada"));
        // The inbound stamps ("dd/mm/yyyy hh:mm:ss", the store's times) do not go back either.
        const auto ordenavel = [](const std::string& t) {
            return t.size() < 19 ? t : t.substr(6, 4) + t.substr(3, 2) + t.substr(0, 2) + t.substr(11);
        };
        for (const char* estampa : {"UltimaAlteracaoClientes", "UltimaAlteracaoPedidoVendas"})
            EXPECT_GE(ordenavel(depois.at(estampa)), ordenavel(antes.at(estampa))) << estampa;
    }
    // The program folder's note of its own writes as an earlier version kept it: named after the path.
    void notasPeloCaminho(const std::string& identidadeAntiga, const std::string& base) {
        ASSERT_NE(test::EstadoValor(folder, "select count(*) from escritas_proprias where base = '" +
                                                identidadeAntiga + "'"),
                  "0");
        test::EstadoExecuta(folder, "update escritas_proprias set base = '" + base + "' where base = '" +
                                        identidadeAntiga + "'");
    }
    static std::string identidade(SqlCheck banco) {
        return banco.scalar("select IDENTIDADE from INTEGRACAOEMPRESA where ID = 1");
    }
    // What the store was asked to create or change.
    std::vector<std::string> escritas() const {
        std::vector<std::string> r;
        for (const auto& req : sim.requests())
            if ((req.method == "POST" || req.method == "PUT") && req.path != "/web_api/auth")
                r.push_back(req.method + " " + req.path);
        return r;
    }
    void usaBase(const std::string& base) {
        WriteFile(settings(), std::string("[Config]\n") + "Base=" + base + "\nBaseCel=" + central +
                                  "\nTempo=5\nVersaoBD=2\nDataUltimaAtualizacao=\n\n[Integracao]\nDbPassword=" +
                                  kDbPassword + "\nScramblerKeys=" + test::fixture::kScramblerKeys + "\n");
    }
};

TEST_F(IdentidadeEmpresaTest, TheSameDatabaseUnderAnotherSpellingOfItsPathKeepsItsKeys) {
    ASSERT_EQ(run().exitCode, 0);
    ASSERT_EQ(LogMessages(folder / "log.txt"), std::vector<std::string>{});
    const std::string id = identidade(SqlCheck(erp));
    ASSERT_EQ(id.size(), 16u) << id;
    const Chaves antes = chaves(central);
    const Chaves marcas = doEscopo(antes, id);
    ASSERT_EQ(marcas.size(), 18u);
    ASSERT_NE(marcas.at("UltimaAtualizacaoProdutos"), "0");

    fs::create_symlink(erp, root.path() / "link-da-empresa.fdb");
    const fs::path emp(erp);
    for (const std::string& grafia : {(emp.parent_path() / "." / emp.filename()).string(),
                                      (root.path() / "link-da-empresa.fdb").string()}) {
        SCOPED_TRACE(grafia);
        usaBase(grafia);
        sim.clearRequests();
        const Outcome o = run();
        EXPECT_EQ(o.exitCode, 0);
        EXPECT_EQ(LogMessages(folder / "log.txt"), std::vector<std::string>{});
        EXPECT_EQ(escritas(), std::vector<std::string>{}) << o.out;
        const Chaves depois = chaves(central);
        EXPECT_EQ(depois.size(), antes.size()) << "no keys of a new scope";
        expectNadaPerdido(doEscopo(depois, id), marcas);
        EXPECT_EQ(identidade(SqlCheck(erp)), id);
    }
}

// A second company with its own program folder on the same central database: a copy of the sample ERP
// that was never synchronised (no store ids).
class DuasEmpresasTest : public IdentidadeEmpresaTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        IdentidadeEmpresaTest::SetUp();
        pastaB = raizB.path() / "IntegracaoOrbelo";
        fs::create_directories(pastaB);
        programaB = pastaB / "IntegracaoOrbelo";
        fs::copy_file(program, programaB);
        erpB = test::CopyErpFixture(raizB, "EMPRESA2.FDB").string();
        SqlCheck b(erpB);
        b.exec({"ALTER TABLE DADOS ADD DATAATUALIZACAO DATE", "ALTER TABLE DADOS3 ADD WHATSAPPFORCAVENDAWEB VARCHAR(20)"});
        b.exec({"update DADOS set DATAATUALIZACAO = '2020-03-07 14:05:09'",
                "update DADOS3 set WHATSAPPFORCAVENDAWEB = '+55 11 98765-4321'"});
        for (const char* tabela : {"PRODUTOS", "CLIENTES", "FABRICANTES", "STATUSPEDIDO", "OPCAOPAGAMENTO"})
            b.exec({std::string("update ") + tabela + " set ID_INTEGRACAOTERCEIROS = null"});
        WriteFile(pastaB / "IntegracaoOrbelo.ini",
                  std::string("[Config]\n") + "Base=" + erpB + "\nBaseCel=" + central +
                      "\nTempo=5\nVersaoBD=2\nDataUltimaAtualizacao=\n\n[Integracao]\nDbPassword=" + kDbPassword +
                      "\nScramblerKeys=" + test::fixture::kScramblerKeys + "\n");
    }
    Outcome runB() {
        return test::RunProgramIn(programaB, {}, raizB.path(),
                                  {"ORBELO_STORE_URL=" + sim.baseUrl(), std::string("ORBELO_CONSUMER_KEY=") + kConsumerKey,
                                   std::string("ORBELO_CONSUMER_SECRET=") + kConsumerSecret},
                                  std::chrono::seconds(120));
    }

    test::TempDir raizB;
    fs::path pastaB;
    fs::path programaB;
    std::string erpB;
};

// The central database as an earlier version leaves it after company A synchronised with it: the plain
// keys hold A's watermarks, no company is noted, no key is named after a company. Then A and B run for
// the first time with this version, in either order: A continues from the plain keys (its database holds
// the store ids and its counter is past their watermarks), B starts from its own; nothing A had sent is
// sent again, and a second round sends nothing at all.
TEST_P(DuasEmpresasTest, EachKeepsItsOwnWatermarksWhicheverRunsFirst) {
    const bool aPrimeiro = GetParam();
    ASSERT_EQ(run().exitCode, 0);
    notasPeloCaminho(identidade(SqlCheck(erp)), erp);
    SqlCheck(central).exec({"delete from INTEGRACAOORBELO where CHAVE like '%#%' or CHAVE = 'EmpresaDasChavesSemEscopo'"});
    SqlCheck(erp).exec({"delete from INTEGRACAOEMPRESA"});
    const Chaves planas = semEscopo(chaves(central));
    ASSERT_EQ(planas.at("PrimeiraSincronizacaoRealizada"), "1");
    ASSERT_NE(planas.at("UltimaAtualizacaoProdutos"), "0");

    sim.clearRequests();
    std::vector<std::string> escritasDeA;
    const auto rodaA = [&] {
        sim.clearRequests();
        const Outcome o = run();
        EXPECT_EQ(o.exitCode, 0);
        EXPECT_EQ(LogMessages(folder / "log.txt"), std::vector<std::string>{}) << o.out;
        escritasDeA = escritas();
    };
    const auto rodaB = [&] {
        const Outcome o = runB();
        EXPECT_EQ(o.exitCode, 0);
    };
    if (aPrimeiro) {
        rodaA();
        rodaB();
    } else {
        rodaB();
        rodaA();
    }
    EXPECT_EQ(escritasDeA, std::vector<std::string>{}) << "A sent again what it had sent";

    const std::string idA = identidade(SqlCheck(erp));
    const std::string idB = identidade(SqlCheck(erpB));
    ASSERT_EQ(idA.size(), 16u);
    ASSERT_EQ(idB.size(), 16u);
    ASSERT_NE(idA, idB);
    Chaves todas = chaves(central);
    EXPECT_EQ(todas.at(TBaseDAO::kDonaDasChavesSemEscopo), idA);
    EXPECT_EQ(doEscopo(todas, idA), semEscopo(todas)) << "A keeps the plain keys current";
    const Chaves deB = doEscopo(todas, idB);
    EXPECT_EQ(deB.at("PrimeiraSincronizacaoRealizada"), "1");
    EXPECT_NE(deB.at("UltimaAtualizacaoProdutos"), "0");
    // A went on from the plain keys' watermarks (its own writes may have moved them since).
    for (const TBaseDAO::ChaveDeContador& c : TBaseDAO::ChavesDeContador())
        EXPECT_GE(std::stoll(doEscopo(todas, idA).at(c.chave)), std::stoll(planas.at(c.chave))) << c.chave;

    // A second round: each from its own watermarks, nothing to send.
    sim.clearRequests();
    ASSERT_EQ(runB().exitCode, 0);
    EXPECT_EQ(escritas(), std::vector<std::string>{}) << "B";
    rodaA();
    EXPECT_EQ(escritasDeA, std::vector<std::string>{});
    EXPECT_EQ(doEscopo(chaves(central), idB).at("PrimeiraSincronizacaoRealizada"), "1");
}

INSTANTIATE_TEST_SUITE_P(Ordem, DuasEmpresasTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "APrimeiro" : "BPrimeiro"; });

// Against the test Firebird server, where another connection can hold a key while the program runs.
class IdentidadeNoServidorTest : public IdentidadeEmpresaTest {
protected:
    void SetUp() override {
        IdentidadeEmpresaTest::SetUp();
        if (HasFatalFailure()) return;
        ::chmod(root.str().c_str(), 0777);
        test::AllowServerAccess(erp);
        test::AllowServerAccess(central);
        WriteFile(settings(), std::string("[Config]\n") + "Base=localhost:" + erp + "\nBaseCel=localhost:" + central +
                                  "\nTempo=5\nVersaoBD=2\nDataUltimaAtualizacao=\n\n[Integracao]\n" +
                                  "DbPassword=" + test::TestServerPassword() +
                                  "\nScramblerKeys=" + test::fixture::kScramblerKeys + "\n");
    }
    std::vector<std::string> env() const {
        return {"ORBELO_STORE_URL=" + sim.baseUrl(), std::string("ORBELO_CONSUMER_KEY=") + kConsumerKey,
                std::string("ORBELO_CONSUMER_SECRET=") + kConsumerSecret};
    }
    SqlCheck erpServer() { return SqlCheck("localhost:" + erp, test::TestServerPassword()); }
    SqlCheck centralServer() { return SqlCheck("localhost:" + central, test::TestServerPassword()); }
    Chaves chavesServer() {
        Chaves todas;
        for (const auto& linha : centralServer().rows("select CHAVE, VALOR from INTEGRACAOORBELO"))
            todas[linha[0]] = linha[1];
        return todas;
    }
};

// A company on the keys an earlier version named after its path moves to its identity with every value.
// The move is killed while it waits on a key that another connection holds: nothing of it is left, and
// the next run moves everything; nothing is sent again.
TEST_F(IdentidadeNoServidorTest, AMoveFromPathNamedKeysKilledHalfwayIsFinishedByTheNextRun) {
    ASSERT_EQ(run().exitCode, 0);
    const std::string base = "localhost:" + erp;
    const std::string doCaminho = TBaseDAO::EscopoDaEmpresa(base);
    const std::string idAntiga = identidade(erpServer());
    ASSERT_EQ(idAntiga.size(), 16u);
    // As the earlier version left it: the keys named after the path, that path noted for the plain keys,
    // no identity in the company database. This version's run then writes its identity first.
    const std::string id = "0123456789abcdef";
    centralServer().exec({"update INTEGRACAOORBELO set CHAVE = replace(CHAVE, '#" + idAntiga + "', '#" + doCaminho + "')",
                          "update INTEGRACAOORBELO set VALOR = '" + doCaminho + "' where CHAVE = 'EmpresaDasChavesSemEscopo'"});
    erpServer().exec({"update INTEGRACAOEMPRESA set IDENTIDADE = '" + id + "'"});
    notasPeloCaminho(idAntiga, base);
    const Chaves antigas = doEscopo(chavesServer(), doCaminho);
    ASSERT_EQ(antigas.size(), 18u);

    sim.clearRequests();
    {
        // The last key of the move is held: the run waits there with the others inserted, uncommitted.
        SqlCheck outra("localhost:" + central, test::TestServerPassword());
        outra.connection().startTransaction();
        outra.exec({"insert into INTEGRACAOORBELO (CHAVE, VALOR) values ('UltimaAlteracaoInformacaoPag#" + id + "', 'x')"});
        RunningProgram programa(program, {}, root.path(), env());
        const auto limite = std::chrono::steady_clock::now() + 60s;
        const auto esperando = [&] {
            return centralServer().scalar(
                       "select count(*) from MON$STATEMENTS where MON$STATE = 1 and MON$ATTACHMENT_ID <> "
                       "CURRENT_CONNECTION and MON$SQL_TEXT containing 'UltimaAlteracaoInformacaoPag#" + id + "'") != "0";
        };
        while (!esperando() && programa.running() && std::chrono::steady_clock::now() < limite)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(programa.running());
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(programa.kill9().killedBy, SIGKILL);
        outra.connection().rollback();
    }
    EXPECT_EQ(doEscopo(chavesServer(), id), Chaves{}) << "nothing of the killed move stays";
    EXPECT_EQ(escritas(), std::vector<std::string>{});

    const Outcome o = run();
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(LogMessages(folder / "log.txt"), std::vector<std::string>{});
    const Chaves todas = chavesServer();
    expectNadaPerdido(doEscopo(todas, id), antigas);
    EXPECT_EQ(todas.at(TBaseDAO::kDonaDasChavesSemEscopo), id);
    EXPECT_EQ(escritas(), std::vector<std::string>{}) << o.out;
}

}  // namespace
}  // namespace orbelo
