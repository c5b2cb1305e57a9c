// One synchronisation cycle in-process, against copies of the fixture databases and the store
// simulator: the steps in their order, the console lines of refused steps, errors that end the cycle,
// the first-run flag and the end-of-cycle stamp of the settings file.
#include <gtest/gtest.h>

#include <functional>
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
    return run.prepara([&](SqlCheck& erp) {
        erp.exec({"update DADOS set DATAATUALIZACAO = '2020-03-07 14:05:09'",
                  "update DADOS3 set WHATSAPPFORCAVENDAWEB = '+55 11 98765-4321'"});
        for (const auto& c : comandos) erp.exec({c});
    });
}

std::string Carimbo() {
    return IniFile(SettingsFilePath()).ReadString("Config", "DataUltimaAtualizacao", "<none>");
}

void Inicia() {
    TPrincipal principal;
    principal.doInicia();
}

// The kinds of record the store received, in order, each run of requests of one kind counted once.
std::vector<std::string> Tipos(const SyncRun& run) {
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
    EXPECT_EQ(Carimbo(), "13/12/2026 14:05:33");

    // A later cycle with the flag already set does not write the key (here reset behind its back).
    run.relogio.advanceSeconds(600);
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
    run.sim.failNth("POST", caso.caminho, 1, 422, R"({"msg":"recusado pela loja"})");
    run.relogio.advanceSeconds(7);
    Inicia();
    EXPECT_NE(run.console().find(std::string(caso.linha) + "14:05:40\n"), std::string::npos) << run.console();
    if (*caso.tipoSeguinte) {
        EXPECT_EQ(Tipos(run).back(), caso.tipoSeguinte);
    }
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

TEST(PrincipalTest, StepThatRaisesEndsTheCycleWithoutFlagOrStamp) {
    struct Caso {
        const char* nome;
        std::vector<std::string> comandosErp;
        std::function<void(sim::StoreSimulator&)> falhaDaLoja;
        const char* inicioDoErro;
        const char* ultimoTipo;  // the last kind the store received ("" for none)
    };
    const Caso casos[] = {
        {"empty SMTP user",
         {"update DADOS set USUARIOSMTP = null"},
         [](sim::StoreSimulator&) {},
         "Não há UsuarioSmtp vinculado no RavikTi para venda no Orbelo.",
         ""},
        {"manufacturer refused with 500",
         {},
         [](sim::StoreSimulator& loja) { loja.serverErrorOnce("POST", "/web_api/categories/?"); },
         "(UltimaAtualizacaoCategorias: ",
         "categories"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        SyncRun run;
        TConfigFile::escreverINI("DataUltimaAtualizacao", "01/12/2026 08:00:00");
        Prepara(run, caso.comandosErp);
        caso.falhaDaLoja(run.sim);
        run.limpaConsole();
        const std::string erro = SyncRun::mensagemDe([] { Inicia(); });
        EXPECT_EQ(erro.rfind(caso.inicioDoErro, 0), 0u) << erro;
        const auto tipos = Tipos(run);
        EXPECT_EQ(tipos.empty() ? "" : tipos.back(), caso.ultimoTipo);
        EXPECT_EQ(run.console().find("Erro ao"), std::string::npos) << run.console();
        EXPECT_EQ(run.chave("PrimeiraSincronizacaoRealizada"), "0");
        EXPECT_EQ(Carimbo(), "01/12/2026 08:00:00");
    }
}

}  // namespace
}  // namespace orbelo
