// One synchronisation cycle in-process, against copies of the fixture databases and the store
// simulator: the steps in their order, the console lines of refused steps, errors that end the cycle,
// the first-run flag and the end-of-cycle stamp of the settings file.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/untPrincipal.h"
#include "core/Format.h"
#include "core/untConfigFile.h"
#include "db/FbDatabase.h"
#include "support/SyncRun.h"

namespace orbelo {
namespace {

using test::SqlCheck;
using test::SyncRun;

// The ERP as a shop that has set up its store: a configuration row with its date and WhatsApp.
TDataModule1& Prepara(SyncRun& run, const std::vector<std::string>& comandos = {}) {
    // The extra commands run after the two fixed updates, so a case can override them, as the null
    // WhatsApp case does.
    return run.prepara([&](SqlCheck& erp) {
        erp.exec({"update DADOS set DATAATUALIZACAO = '2020-03-07 14:05:09'",
                  "update DADOS3 set WHATSAPPFORCAVENDAWEB = '+55 11 98765-4321'"});
        for (const auto& c : comandos) erp.exec({c});
    });
}

std::string Carimbo() {
    return IniFile(SettingsFilePath()).ReadString("Config", "DataUltimaAtualizacao", "<none>");
}

// A fresh TPrincipal for each cycle, so no state carries over between calls.
void Inicia() {
    TPrincipal principal;
    principal.doInicia();
}

// The kinds of record the store received, in order, each run of requests of one kind counted once.
std::vector<std::string> Tipos(const SyncRun& run) {
    // Matching is by substring and the last matching entry wins: "/web_api/orders/statuses" also
    // contains "/web_api/orders" but ends as "statuses", and "/web_api/orders/12/invoices" ends as
    // "invoices"; unmatched paths are kept whole.
    static const std::pair<const char*, const char*> kTipos[] = {
        {"/web_api/config", "config"},
        {"/web_api/categories", "categories"},
        {"/web_api/customers", "customers"},
        {"/web_api/orders", "orders"},
        {"/web_api/orders/statuses", "statuses"},
        {"/web_api/products", "products"},
        {"/invoices", "invoices"},
    };
    std::vector<std::string> tipos;
    for (const auto& req : run.sim.requests()) {
        std::string tipo = req.path;
        for (const auto& [trecho, nome] : kTipos)
            if (req.path.find(trecho) != std::string::npos) tipo = nome;
        // Only a change of kind adds an entry: three products requests followed by one orders
        // request give {"products", "orders"}.
        if (tipos.empty() || tipos.back() != tipo) tipos.push_back(tipo);
    }
    return tipos;
}

TEST(PrincipalTest, CompleteCycleRunsTheStepsInOrderSetsTheFirstRunFlagOnceAndStampsTheSettingsFile) {
    SyncRun run;
    TDataModule1& dm = Prepara(run);
    ASSERT_EQ(dm.Config().PrimeiraSincronizacaoRealizada, 0);
    Inicia();
    EXPECT_EQ(Tipos(run), (std::vector<std::string>{"config", "categories", "customers", "statuses",
                                                    "products", "orders", "invoices"}));
    EXPECT_EQ(run.console().find("Erro ao"), std::string::npos) << run.console();
    EXPECT_EQ(run.chave("PrimeiraSincronizacaoRealizada"), "1");
    // The stamp is the simulated clock's start time; advancing it 600 seconds gives 14:15:33
    // below.
    EXPECT_EQ(Carimbo(), "13/12/2026 14:05:33");

    // A later cycle with the flag already set does not write the key (here reset behind its back).
    run.relogio.advanceSeconds(600);
    // Reloaded so the in-memory flag reads 1; the key is then reset to '0' directly, and its
    // staying '0' proves a cycle does not write the key when the flag is already set.
    dm.carregaConfigBaseCel();
    ASSERT_EQ(dm.Config().PrimeiraSincronizacaoRealizada, 1);
    SqlCheck(run.centralPath)
        .exec({"update INTEGRACAOORBELO set VALOR = '0' where CHAVE = 'PrimeiraSincronizacaoRealizada'"});
    Inicia();
    EXPECT_EQ(run.chave("PrimeiraSincronizacaoRealizada"), "0");
    EXPECT_EQ(Carimbo(), "13/12/2026 14:15:33");
}

// A step that the store refuses as invalid: its line with the time, and the later steps still run.
struct Recusa {
    const char* caminho;  // pattern of the refused POST
    const char* linha;
    const char* tipoSeguinte;  // the kind of the last step, which must still have run ("" for none)
};

class RecusaTest : public ::testing::TestWithParam<Recusa> {};

TEST_P(RecusaTest, RefusedStepWritesItsLineWithTheTimeAndTheCycleGoesOn) {
    const Recusa& caso = GetParam();
    SyncRun run;
    Prepara(run);
    // Only the first POST matching the pattern is refused with 422; the clock then moves 7
    // seconds, so the console line ends in 14:05:40.
    run.sim.failNth("POST", caso.caminho, 1, 422, R"({"msg":"recusado pela loja"})");
    run.relogio.advanceSeconds(7);
    Inicia();
    EXPECT_NE(run.console().find(std::string(caso.linha) + "14:05:40\n"), std::string::npos) << run.console();
    // An empty kind skips the check, for the invoice step, after which nothing runs.
    if (*caso.tipoSeguinte) {
        EXPECT_EQ(Tipos(run).back(), caso.tipoSeguinte);
    }
    // Refusal leaves one ERROVALIDACAO row, and the flag and stamp are still written: a refused
    // step does not end the cycle.
    EXPECT_EQ(SqlCheck(run.erpPath).scalar("select count(*) from ERROVALIDACAO"), "1");
    EXPECT_EQ(run.chave("PrimeiraSincronizacaoRealizada"), "1");
    EXPECT_EQ(Carimbo(), "13/12/2026 14:05:40");
}

INSTANTIATE_TEST_SUITE_P(
    PrincipalTest, RecusaTest,
    ::testing::Values(Recusa{"/web_api/config/?", "Erro ao Atualizar senhaSmtp! ", "invoices"},
                      Recusa{"/web_api/categories/?", "Erro ao Atualizar Fabricantes! ", "invoices"},
                      Recusa{"/web_api/orders/statuses/?", "Erro ao Atualizar status pedido! ", "invoices"},
                      Recusa{"/web_api/products/?", "Erro ao Atualizar Produtos! ", "invoices"},
                      Recusa{"/web_api/orders/[0-9]+/invoices/?", "Erro ao Atualizar NotaFiscal! ", ""}));

// The log's entries, without their date and time.
std::vector<std::string> EntradasDoLog(const SyncRun& run) {
    // A line longer than 21 characters with '/' at index 2 and ':' at index 19 starts an entry,
    // kept from index 21; any other line continues the last entry, and lines before the first
    // entry are dropped.
    std::vector<std::string> entradas;
    std::string linha;
    std::istringstream log(test::ReadFile(run.pasta / "log.txt"));
    while (std::getline(log, linha)) {
        // Strips the carriage return of CRLF line endings.
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        if (linha.size() > 21 && linha[2] == '/' && linha[19] == ':') {
            entradas.push_back(linha.substr(21));
        } else if (!entradas.empty()) {
            entradas.back() += "\n" + linha;
        }
    }
    return entradas;
}

TEST(PrincipalTest, ACompanyWithoutWhatsAppStillSyncsEverythingElseWithOneLogEntryNamingIt) {
    SyncRun run;
    Prepara(run, {"update DADOS3 set WHATSAPPFORCAVENDAWEB = null"});
    Inicia();
    // "config" is missing: without a WhatsApp the configuration is not sent, yet its refusal line
    // is printed with the unchanged start time.
    EXPECT_EQ(Tipos(run), (std::vector<std::string>{"categories", "customers", "statuses", "products",
                                                    "orders", "invoices"}));
    EXPECT_NE(run.console().find("Erro ao Atualizar senhaSmtp! 14:05:33\n"), std::string::npos)
        << run.console();
    EXPECT_EQ(
        EntradasDoLog(run),
        std::vector<std::string>{"Não há WhatsApp vinculada no RavikTi para venda no Orbelo. A configuração "
                                 "da loja não foi enviada; as outras etapas seguem."});
    EXPECT_EQ(run.chave("PrimeiraSincronizacaoRealizada"), "1");
}

TEST(PrincipalTest, StoreRecordsTheErpCannotHoldAreSetAsideAndTheCycleGoesOn) {
    SyncRun run;
    // Placed in the store before the run; a later run's lists start after them.
    const auto cliente = [&](const std::string& nome, nlohmann::json membros) {
        membros["name"] = nome;
        membros["created"] = membros["modified"] = "2026-12-13 12:00:00";
        run.sim.addRecord("customers", membros);
    };
    cliente("Ana Lúcia Gonçalves", {{"type", "0"}, {"cpf", "86288366757"}, {"state", "SP"}});
    // Ana is valid; Bruno's state is not a two-letter code, Carla's birth date is impossible, and
    // order 9102 has a non-numeric total.
    cliente("Bruno Estado Longo", {{"type", "0"}, {"cpf", "12345678909"}, {"state", "Sao Paulo"}});
    cliente("Carla Data Ilegível", {{"type", "0"}, {"cpf", "98765432100"}, {"birth_date", "31/02/1990"}});
    const auto pedido = [&](long long id, nlohmann::json membros) {
        membros["id"] = id;
        membros["created"] = membros["modified"] = "2026-12-13 12:30:00";
        membros["customer_id"] = "1";
        membros["ProductsSold"] =
            nlohmann::json::array({{{"product_id", "57"}, {"quantity", "1"}, {"price", "5.00"}}});
        run.sim.addRecord("orders", membros);
    };
    pedido(9101, nlohmann::json::object());
    pedido(9102, {{"total", "muito"}});
    pedido(9103, nlohmann::json::object());
    TDataModule1& dm = Prepara(run);
    // The last imports read everything up to 10:00.
    SqlCheck(run.centralPath)
        .exec({"update INTEGRACAOORBELO set VALOR = '13/12/2026 10:00:00' where CHAVE in "
               "('UltimaAlteracaoClientes', 'UltimaAlteracaoPedidoVendas', 'UltimaAlteracaoIntegracao')"});
    // Reloaded so the cycle sees the keys just written directly to the central database.
    dm.carregaConfigBaseCel();

    Inicia();

    SqlCheck erp(run.erpPath);
    EXPECT_EQ(erp.rows("select count(*) from CLIENTES where NOME starting with 'Ana Lúcia'"),
              (std::vector<std::vector<std::string>>{{"1"}}));
    // The refused customers are identified by the ids the store gave them, the refused order by
    // its own id.
    EXPECT_EQ(erp.rows("select TABELA, IDENTIFICACAO from ERROVALIDACAO order by 1, 2"),
              (std::vector<std::vector<std::string>>{{"CLIENTES", "Cliente da loja: 5002"},
                                                     {"CLIENTES", "Cliente da loja: 5003"},
                                                     {"PEDIDOVENDAS", "Pedido da loja: 9102"}}));
    EXPECT_EQ(erp.rows("select ID_INTEGRACAOTERCEIROS from PEDIDOVENDAS where ID_INTEGRACAOTERCEIROS > 9000 "
                       "order by 1"),
              (std::vector<std::vector<std::string>>{{"9101"}, {"9103"}}));
    EXPECT_EQ(Tipos(run).back(), "invoices") << "the later steps ran";
    EXPECT_NE(run.console().find("Pedidos baixados Ok! "), std::string::npos) << run.console();
    const auto entradas = EntradasDoLog(run);
    ASSERT_EQ(entradas.size(), 1u);
    // rfind at position 0 returning 0 is a starts-with test.
    EXPECT_EQ(
        entradas[0].rfind("3 registro(s) da loja não foram gravados no ERP nesta execução (CLIENTES: 2, "
                          "PEDIDOVENDAS: 1)",
                          0),
        0u)
        << entradas[0];
    EXPECT_NE(entradas[0].find("ERROVALIDACAO"), std::string::npos);
    EXPECT_EQ(run.chave("PrimeiraSincronizacaoRealizada"), "1");

    // The next run neither fails on them again nor records them again.
    run.relogio.advanceSeconds(600);
    dm.carregaConfigBaseCel();
    run.sim.clearRequests();
    Inicia();
    EXPECT_EQ(erp.scalar("select count(*) from ERROVALIDACAO"), "3");
    EXPECT_EQ(EntradasDoLog(run).size(), 1u);
}

TEST(PrincipalTest, StepThatRaisesEndsTheCycleWithoutFlagOrStamp) {
    struct Caso {
        const char* nome;
        std::vector<std::string> comandosErp;
        std::function<void(sim::StoreSimulator&)> falhaDaLoja;
        const char* inicioDoErro;
        const char* ultimoTipo;  // the last kind the store received ("" for none)
    };
    const Caso casos[] = {
        {"manufacturer refused with 500",
         {},
         [](sim::StoreSimulator& loja) { loja.serverErrorOnce("POST", "/web_api/categories/?"); },
         "(UltimaAtualizacaoCategorias: ",
         "categories"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        SyncRun run;
        // Written before the cycle so that an unchanged value proves the failing cycle stamped
        // nothing.
        TConfigFile::escreverINI("DataUltimaAtualizacao", "01/12/2026 08:00:00");
        Prepara(run, caso.comandosErp);
        caso.falhaDaLoja(run.sim);
        run.limpaConsole();
        // Captures the message of what Inicia throws; the error text must start with the name of
        // the key of the step that failed.
        const std::string erro = SyncRun::mensagemDe([] { Inicia(); });
        EXPECT_EQ(erro.rfind(caso.inicioDoErro, 0), 0u) << erro;
        const auto tipos = Tipos(run);
        EXPECT_EQ(tipos.empty() ? "" : tipos.back(), caso.ultimoTipo);
        // A raised error prints no "Erro ao" line, unlike a refusal, and leaves the flag at 0.
        EXPECT_EQ(run.console().find("Erro ao"), std::string::npos) << run.console();
        EXPECT_EQ(run.chave("PrimeiraSincronizacaoRealizada"), "0");
        EXPECT_EQ(Carimbo(), "01/12/2026 08:00:00");
    }
}

}  // namespace
}  // namespace orbelo
