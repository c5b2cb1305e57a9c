// The built program's synchronisation run end to end, the way the scheduler starts it: a program folder
// with its settings file, copies of the fixture databases, the store simulator on loopback. Checks the
// console, the log, the settings file, the sync state and what the store received.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/untConfigFile.h"
#include "db/FbDatabase.h"
#include "store-simulator/StoreSimulator.h"
#include "support/EstadoDaPasta.h"
#include "support/Fixtures.h"
#include "support/ProgramRun.h"
#include "support/ProgramaNaPasta.h"
#include "support/SqlCheck.h"
#include "support/SyncRun.h"
#include "support/TempDir.h"
#include "sync/untClientesEndPoint.h"

namespace orbelo {
namespace {

using test::LogMessages;
using test::Outcome;
using test::ReadFile;
using test::SqlCheck;
using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

// A date and time as the settings file writes it.
const std::regex kDataHora(R"(\d{2}/\d{2}/\d{4} \d{2}:\d{2}:\d{2})");

class SyncRunTest : public test::ProgramaNaPastaTest {
protected:
    std::vector<std::string> log() const { return LogMessages(folder / "log.txt"); }
    std::string ini(const std::string& section, const std::string& key) const {
        return IniFile(settings().string()).ReadString(section, key, "<none>");
    }
    std::string chave(const std::string& nome) {
        SqlCheck c(central);
        const auto linhas = c.rows("select valor from integracaoorbelo where chave = '" + nome + "'");
        return linhas.empty() ? "<none>" : linhas.front().front();
    }
    static bool contem(const std::string& texto, const std::string& trecho) {
        return texto.find(trecho) != std::string::npos;
    }
    std::vector<std::string> pedidos() const {
        std::vector<std::string> r;
        for (const auto& req : sim.requests()) r.push_back(req.method + " " + req.path);
        return r;
    }
    // Neither the application's secret nor the database password shows anywhere but where they were put.
    void expectNoSecrets(const Outcome& o) {
        const std::string logText = ReadFile(folder / "log.txt");
        for (const char* segredo : {kConsumerSecret, kDbPassword}) {
            EXPECT_EQ(o.out.find(segredo), std::string::npos) << segredo;
            EXPECT_EQ(o.err.find(segredo), std::string::npos) << segredo;
            EXPECT_EQ(logText.find(segredo), std::string::npos) << segredo;
        }
    }
};

TEST_F(SyncRunTest, FirstRunLogsInRunsTheCycleAndMarksTheFirstSynchronisation) {
    const Outcome o = run();
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(log(), std::vector<std::string>{});
    expectNoSecrets(o);

    // The store line first; then what the flows wrote.
    EXPECT_EQ(o.out.rfind("Enviando para: " + sim.baseUrl() + "/web_api\n", 0), 0u) << o.out;

    // Logged in with the application's credentials and the ERP's authorisation code; [Acesso] written.
    const auto recebidos = pedidos();
    ASSERT_FALSE(recebidos.empty());
    EXPECT_EQ(recebidos.front(), "POST /web_api/auth");
    const std::string token = ini("Acesso", "access_token");
    EXPECT_EQ(token.size(), 40u) << token;
    EXPECT_NE(ini("Acesso", "refresh_token"), "<none>");
    EXPECT_TRUE(std::regex_match(ini("Acesso", "date_expiration_access_token"),
                                 std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
    for (const auto& req : sim.requests()) {
        if (req.path == "/web_api/auth") continue;
        EXPECT_EQ(req.header("Authorization"), "Bearer " + token) << req.path;
    }

    // The configuration reached the store with the unscrambled password; the manufacturers, order
    // statuses and products followed, and the new ones' store ids were written back.
    ASSERT_TRUE(sim.config().is_object()) << o.out;
    EXPECT_EQ(sim.config()["senhasmtp"], test::fixture::kSmtpPassword);
    EXPECT_EQ(sim.config()["contrato"], test::fixture::kContrato);
    EXPECT_FALSE(contem(o.out, "Erro ao")) << o.out;
    {
        SqlCheck e(erp);
        const std::string produto101 =
            e.scalar("select ID_INTEGRACAOTERCEIROS from PRODUTOS where ID_PRODUTO = 101");
        ASSERT_NE(produto101, "<null>");
        EXPECT_TRUE(sim.record("products", std::stoll(produto101)).has_value()) << produto101;
        const std::string fabricante1 =
            e.scalar("select ID_INTEGRACAOTERCEIROS from FABRICANTES where ID_FABRICANTE = 1");
        ASSERT_NE(fabricante1, "<null>");
        EXPECT_TRUE(sim.record("categories", std::stoll(fabricante1)).has_value()) << fabricante1;
    }
    EXPECT_GT(sim.records("statuses").size(), 1u);

    // The end of a complete cycle.
    EXPECT_EQ(chave("PrimeiraSincronizacaoRealizada"), "1");
    EXPECT_EQ(chave("DataUltimaAtualizacaoConfiguracao"), "07/03/2020 14:05:09");
    EXPECT_TRUE(std::regex_match(ini("Config", "DataUltimaAtualizacao"), kDataHora))
        << ini("Config", "DataUltimaAtualizacao");

    // A second start keeps the token and sends no configuration again.
    sim.clearRequests();
    const Outcome second = run();
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(log(), std::vector<std::string>{});
    for (const auto& p : pedidos()) {
        EXPECT_NE(p, "POST /web_api/auth");
        EXPECT_NE(p, "POST /web_api/config/");
    }
    EXPECT_EQ(ini("Acesso", "access_token"), token);
}

TEST_F(SyncRunTest, ProductRefusedAsInvalidPrintsItsLineAndTheLaterStepsStillRun) {
    sim.failNth("POST", "/web_api/products/?", 1, 422, R"({"msg":"Nome do produto inválido"})");
    const Outcome o = run();
    EXPECT_EQ(o.exitCode, 0);
    // One entry for the run, counting the refused product and pointing at ERROVALIDACAO.
    const auto entradas = log();
    ASSERT_EQ(entradas.size(), 1u);
    EXPECT_TRUE(contem(entradas[0],
                       "1 registro(s) do ERP não foram enviados à loja nesta execução (PRODUTOS: 1); o "
                       "motivo de cada um está na tabela ERROVALIDACAO, e cada um volta a ser enviado "
                       "quando for alterado no ERP."))
        << entradas[0];
    EXPECT_TRUE(std::regex_search(o.out, std::regex(R"(Erro ao Atualizar Produtos! \d{2}:\d{2}:\d{2}\n)")))
        << o.out;
    // The invoices step, after the products, still ran.
    const auto recebidos = pedidos();
    ASSERT_FALSE(recebidos.empty());
    EXPECT_TRUE(std::regex_match(recebidos.back(), std::regex(R"(POST /web_api/orders/\d+/invoices)")))
        << recebidos.back();
    EXPECT_EQ(SqlCheck(erp).scalar("select TABELA from ERROVALIDACAO"), "PRODUTOS");
    EXPECT_EQ(chave("PrimeiraSincronizacaoRealizada"), "1");
    EXPECT_TRUE(std::regex_match(ini("Config", "DataUltimaAtualizacao"), kDataHora));
}

TEST_F(SyncRunTest, ACompanyWithoutWhatsAppSyncsProductsAndOrdersWithOneLogEntryNamingIt) {
    SqlCheck(erp).exec({"update DADOS3 set WHATSAPPFORCAVENDAWEB = null"});
    // An order placed in the store after the run's starting point (the store's clock when it first reads).
    sim.advanceClock(std::chrono::seconds(300));
    const std::string depois = DataHoraLoja(LeDataHoraLoja(sim.nowText()) + 60.0 / 86400.0);
    sim.addRecord("orders",
                  {{"id", 9201},
                   {"created", depois},
                   {"modified", depois},
                   {"customer_id", "1"},
                   {"ProductsSold", {{{"product_id", "57"}, {"quantity", "1"}, {"price", "5.00"}}}}});
    const Outcome o = run();
    EXPECT_EQ(o.exitCode, 0);
    const auto entradas = log();
    ASSERT_EQ(entradas.size(), 1u);
    EXPECT_TRUE(contem(entradas[0],
                       "Não há WhatsApp vinculada no RavikTi para venda no Orbelo. A configuração "
                       "da loja não foi enviada; as outras etapas seguem."))
        << entradas[0];
    EXPECT_TRUE(std::regex_search(o.out, std::regex(R"(Erro ao Atualizar senhaSmtp! \d{2}:\d{2}:\d{2}\n)")))
        << o.out;
    EXPECT_FALSE(sim.config().is_object()) << "nothing of the configuration was sent";
    SqlCheck e(erp);
    EXPECT_NE(e.scalar("select ID_INTEGRACAOTERCEIROS from PRODUTOS where ID_PRODUTO = 101"), "<null>");
    EXPECT_EQ(e.scalar("select count(*) from PEDIDOVENDAS where ID_INTEGRACAOTERCEIROS = 9201"), "1");
    EXPECT_EQ(chave("PrimeiraSincronizacaoRealizada"), "1");
    expectNoSecrets(o);
}

TEST_F(SyncRunTest, FailureInTheManufacturersStepIsLoggedOnceAndEndsTheRun) {
    sim.serverErrorOnce("POST", "/web_api/categories/?");
    const Outcome o = run();
    EXPECT_EQ(o.exitCode, 0);
    const auto entradas = log();
    ASSERT_EQ(entradas.size(), 1u);
    EXPECT_TRUE(contem(entradas[0], ": (UltimaAtualizacaoCategorias: ")) << entradas[0];
    EXPECT_FALSE(contem(o.out, "Erro ao")) << o.out;
    for (const auto& p : pedidos()) {
        EXPECT_FALSE(contem(p, "/web_api/orders")) << p;
        EXPECT_FALSE(contem(p, "/web_api/products")) << p;
    }
    EXPECT_EQ(chave("PrimeiraSincronizacaoRealizada"), "0");
    EXPECT_EQ(ini("Config", "DataUltimaAtualizacao"), "");
    expectNoSecrets(o);
}

TEST_F(SyncRunTest, RefusedLoginEndsTheRunBeforeTheCycle) {
    sim.setCredentials({kConsumerKey, "outro-segredo", test::fixture::kApplicationToken});
    const Outcome o = run();
    EXPECT_EQ(o.exitCode, 0);
    const auto entradas = log();
    ASSERT_EQ(entradas.size(), 1u);
    EXPECT_EQ(entradas[0].rfind("Exception: UntLoginEndPoint:", 0), 0u) << entradas[0];
    EXPECT_NE(entradas[0].find(" Code. core.Errors.Exception"), std::string::npos) << entradas[0];
    EXPECT_EQ(pedidos(), std::vector<std::string>{"POST /web_api/auth"});
    EXPECT_EQ(chave("PrimeiraSincronizacaoRealizada"), "0");
    EXPECT_EQ(ini("Config", "DataUltimaAtualizacao"), "");
    expectNoSecrets(o);
}

TEST_F(SyncRunTest, MissingSettingIsLoggedNamingVariableAndKey) {
    WriteFile(settings(), "[Config]\nBase=" + erp + "\nBaseCel=" + central + "\n");
    const Outcome o = run();
    EXPECT_EQ(o.exitCode, 0);
    const auto entradas = log();
    ASSERT_EQ(entradas.size(), 1u);
    EXPECT_NE(entradas[0].find("ORBELO_DB_PASSWORD"), std::string::npos) << entradas[0];
    EXPECT_NE(entradas[0].find("DbPassword"), std::string::npos) << entradas[0];
    EXPECT_TRUE(pedidos().empty());
}

// The company database restored from a backup taken after the first cycle: its generator hands out again
// the counters of the lost time, which the watermarks had passed, one of them the counter of a store id
// written back in that time. Every change made after the restore is sent all the same, the log and the
// console say what happened, and the next cycle has nothing more to say or send.
TEST_F(SyncRunTest, ChangesMadeAfterTheCompanyDatabaseIsRestoredFromABackupAreSent) {
    ASSERT_EQ(run().exitCode, 0);
    const fs::path copia = root.path() / "copia.fdb";
    fs::copy_file(erp, copia);

    // Work that the backup does not hold: a new product (created in the store, its id written back) and
    // a changed one.
    SqlCheck(erp).exec(
        {"insert into PRODUTOS (ID_PRODUTO, CODIGO, NOME, EAN, CNM, UNIDADE, ID_LINHA, "
         "ID_FABRICANTE, ID_CATEGORIA, MARCA, PRECOVENDA, USARPALM, USARFORCAVENDAWEB, INATIVO) "
         "select 199, '1999', 'Doce de Leite 400g', EAN, CNM, UNIDADE, ID_LINHA, ID_FABRICANTE, "
         "ID_CATEGORIA, MARCA, PRECOVENDA, 1, 1, 0 from PRODUTOS where ID_PRODUTO = 101",
         "update PRODUTOS set NOME = 'Queijo Minas Frescal 1kg' where ID_PRODUTO = 101"});
    ASSERT_EQ(run().exitCode, 0);
    ASSERT_NE(SqlCheck(erp).scalar("select ID_INTEGRACAOTERCEIROS from PRODUTOS where ID_PRODUTO = 199"), "");
    const int marcaPerdida = std::stoi(chave("UltimaAtualizacaoProdutos"));

    fs::copy_file(copia, erp, fs::copy_options::overwrite_existing);
    const std::vector<std::pair<int, std::string>> mudancas = {
        {102, "Requeijão Cremoso 250g"}, {103, "Manteiga com Sal 500g"}, {107, "Queijo Parmesão 50g"}};
    for (const auto& [id, nome] : mudancas)
        SqlCheck(erp).exec(
            {"update PRODUTOS set NOME = '" + nome + "' where ID_PRODUTO = " + std::to_string(id)});
    // The scenario: every new counter is one that the watermark had passed or that an own write had
    // given in the lost time; both kinds occur.
    int passados = 0, proprios = 0;
    for (const auto& [id, nome] : mudancas) {
        const std::string contador = SqlCheck(erp).scalar(
            "select ULTIMAATUALIZACAO from PRODUTOS where ID_PRODUTO = " + std::to_string(id));
        if (std::stoi(contador) <= marcaPerdida)
            ++passados;
        else if (test::EstadoValor(folder, "select count(*) from escritas_proprias where tabela = 'PRODUTOS' and "
                                           "contador = " + contador) != "0")
            ++proprios;
        else
            ADD_FAILURE() << id << ": counter " << contador << " would be sent anyway";
    }
    EXPECT_GT(passados, 0);
    EXPECT_GT(proprios, 0);

    sim.clearRequests();
    const Outcome o = run();
    EXPECT_EQ(o.exitCode, 0);
    for (const auto& [id, nome] : mudancas) {
        const std::string idLoja = SqlCheck(erp).scalar(
            "select ID_INTEGRACAOTERCEIROS from PRODUTOS where ID_PRODUTO = " + std::to_string(id));
        const auto produto = sim.record("products", std::stoll(idLoja));
        ASSERT_TRUE(produto.has_value()) << id;
        EXPECT_EQ((*produto)["name"], nome) << id;
    }
    const std::vector<std::string> entradas = log();
    ASSERT_EQ(entradas.size(), 1u);
    EXPECT_TRUE(contem(entradas[0], "A base de dados da empresa voltou a um estado anterior")) << entradas[0];
    EXPECT_TRUE(contem(entradas[0], "UltimaAtualizacaoProdutos " + std::to_string(marcaPerdida)))
        << entradas[0];
    EXPECT_TRUE(contem(o.out, "A base de dados da empresa voltou a um estado anterior")) << o.out;
    EXPECT_GT(std::stoi(chave("UltimaAtualizacaoProdutos")), 0);

    sim.clearRequests();
    const Outcome depois = run();
    EXPECT_EQ(depois.exitCode, 0);
    EXPECT_EQ(log().size(), 1u);
    EXPECT_FALSE(contem(depois.out, "voltou a um estado anterior")) << depois.out;
    for (const std::string& pedido : pedidos())
        EXPECT_NE(pedido.rfind("PUT /web_api/products", 0), 0u) << pedido;
}

// A backup restored from before the program noted its cycles: only a watermark above the company
// database's counter tells, and the watermarks come back down to the mark of the database's last copy
// of the web flags, so that what changed in it since is sent.
TEST_F(SyncRunTest, AWatermarkAboveTheCompanyDatabasesCounterComesBackDownToItsLastNote) {
    ASSERT_EQ(run().exitCode, 0);
    const int contador = std::stoi(SqlCheck(erp).scalar("select gen_id(gen_atualizacao, 0) from rdb$database"));
    const std::string adiante = std::to_string(contador + 500);
    SqlCheck(central).exec({"update INTEGRACAOORBELO set VALOR = '" + adiante +
                            "' where CHAVE starting with 'UltimaAtualizacaoProdutos'"});
    test::EstadoExecuta(folder, "delete from ciclos");
    SqlCheck(erp).exec({"delete from INTEGRACAOESTADO where CHAVE = 'HorizonteDoUltimoCiclo'",
                        "update PRODUTOS set NOME = 'Requeijão Cremoso 250g' where ID_PRODUTO = 102"});
    const std::string copia =
        SqlCheck(erp).scalar("select VALOR from INTEGRACAOESTADO where CHAVE = 'UsarForcaVendaWebCopiadoAte'");

    const Outcome o = run();
    EXPECT_EQ(o.exitCode, 0);
    const std::string idLoja =
        SqlCheck(erp).scalar("select ID_INTEGRACAOTERCEIROS from PRODUTOS where ID_PRODUTO = 102");
    const auto produto = sim.record("products", std::stoll(idLoja));
    ASSERT_TRUE(produto.has_value());
    EXPECT_EQ((*produto)["name"], "Requeijão Cremoso 250g");
    const std::vector<std::string> entradas = log();
    ASSERT_EQ(entradas.size(), 1u);
    EXPECT_TRUE(contem(entradas[0], "vai até o contador de alterações " + copia +
                                        ", e a integração já tinha ido até o " + adiante))
        << entradas[0];
    EXPECT_TRUE(contem(entradas[0], "(eram UltimaAtualizacaoProdutos " + adiante + ")")) << entradas[0];
    EXPECT_LE(std::stoi(chave("UltimaAtualizacaoProdutos")), contador + 1);
}

}  // namespace
}  // namespace orbelo
