// Whole runs in-process as the scheduler starts them (connect, upgrade, load, log in, cycle, end of the
// run), on copies of the fixture databases and the store simulator: a run with nothing to send attaches
// each database once, checks the sync-state keys once and reads no product row by a scan; a product
// marked for the sales force later, also in a transaction that commits only after a run, is still
// enabled for the web and sent.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "api/untLoginEndPoint.h"
#include "app/RunModes.h"
#include "app/untPrincipal.h"
#include "db/untBaseDao.h"
#include "support/SyncRun.h"

namespace orbelo {
namespace {

using test::SqlCheck;
using test::SyncRun;

// The statistics of one table for the connection that asks, as "sequential,indexed" record reads.
std::string Leituras(db::Connection& conexao, const std::string& tabela) {
    db::TFDRavikQuery q(conexao);
    q.ParamCheck = false;
    q.SQL.SetText(
        "select coalesce(sum(r.MON$RECORD_SEQ_READS), 0), coalesce(sum(r.MON$RECORD_IDX_READS), 0) "
        "from MON$TABLE_STATS t join MON$RECORD_STATS r on r.MON$STAT_ID = t.MON$RECORD_STAT_ID "
        "join MON$ATTACHMENTS a on a.MON$STAT_ID = t.MON$STAT_ID "
        "where a.MON$ATTACHMENT_ID = current_connection and t.MON$TABLE_NAME = '" + tabela + "'");
    q.Open();
    return q.Fields(0).AsString() + "," + q.Fields(1).AsString();
}

// The number the engine gave an attachment of a database: a new attachment's, when `base` is a path.
int64_t NumeroDaConexao(SqlCheck& base) {
    return std::stoll(base.scalar("select current_connection from rdb$database"));
}
int64_t NumeroDaConexao(const std::string& base) {
    SqlCheck nova(base);
    return NumeroDaConexao(nova);
}

// The attachments of users made since attachment `antes` (itself held open, so that the database stays
// open in the engine): the numbers handed out since, less the engine's own background attachments
// (garbage collection and the like, which start on their own and stay while the database is open).
int64_t ConexoesDesde(SqlCheck& base, const std::string& caminho, int64_t antes) {
    const int64_t nova = NumeroDaConexao(caminho);
    const int64_t doMotor = std::stoll(base.scalar(
        "select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 1 and MON$ATTACHMENT_ID > " +
        std::to_string(antes) + " and MON$ATTACHMENT_ID < " + std::to_string(nova)));
    return nova - antes - 1 - doMotor;
}

class ExecucaoOciosaTest : public ::testing::Test {
protected:
    // One run as the program makes it; `noFim` sees the context after the cycle, before the run ends.
    void executa(const std::function<void(TDataModule1&)>& noFim = {}) {
        RegisterSchemaUpgrade();
        TDataModule1& dm = CreateDataModule1();
        dm.Login = std::make_unique<TLoginEndPoint>();
        dm.Base = run.erpPath;
        dm.BaseCel = run.centralPath;
        dm.VersaoBD = 2;
        TPrincipal principal;
        ProgramContext contexto{dm, principal};
        SynchronisationSteps(contexto);
        if (noFim) noFim(dm);
        DestroyDataModule1();
        run.relogio.advanceSeconds(300);
    }

    // Runs until one sends nothing (at most four).
    void ateFicarOciosa() {
        for (int i = 0; i < 4; ++i) {
            run.sim.clearRequests();
            executa();
            if (escritas() == 0) return;
        }
        FAIL() << "every run sends something";
    }

    int escritas() const {
        int n = 0;
        for (const auto& r : run.sim.requests()) n += r.method != "GET";
        return n;
    }

    int criacoesDeProduto() const {
        int n = 0;
        for (const auto& r : run.sim.requests()) n += r.method == "POST" && r.path == "/web_api/products";
        return n;
    }

    SyncRun run;
};

TEST_F(ExecucaoOciosaTest, RunWithNothingToSendAttachesEachDatabaseOnceChecksTheKeysOnceAndScansNoProduct) {
    ateFicarOciosa();
    // Held open during the run, so that the databases stay open in the engine: every attachment numbered
    // between these and the next new one is one of the run's.
    SqlCheck erp(run.erpPath);
    SqlCheck central(run.centralPath);
    const int64_t antesErp = NumeroDaConexao(erp);
    const int64_t antesCentral = NumeroDaConexao(central);
    const std::string chaves = central.scalar("select count(*) from INTEGRACAOORBELO");

    run.sim.clearRequests();
    std::string produtos, tabelaDeChaves;
    executa([&](TDataModule1& dm) {
        produtos = Leituras(dm.FDConnection, "PRODUTOS");
        db::Connection& daRun = dm.BaseCentral().Conexao();
        tabelaDeChaves = Leituras(daRun, "INTEGRACAOORBELO");
    });
    EXPECT_EQ(escritas(), 0);

    // One attachment to each database for the whole run.
    EXPECT_EQ(ConexoesDesde(erp, run.erpPath, antesErp), 1);
    EXPECT_EQ(ConexoesDesde(central, run.centralPath, antesCentral), 1);
    // No product read by a scan, and fewer through an index than there are products.
    const std::string todos = erp.scalar("select count(*) from PRODUTOS");
    EXPECT_EQ(produtos.substr(0, produtos.find(',')), "0") << produtos;
    EXPECT_LT(std::stoi(produtos.substr(produtos.find(',') + 1)), std::stoi(todos)) << produtos;
    // The keys read whole twice (the keys present, then the load), every write through the key's index.
    EXPECT_EQ(tabelaDeChaves.substr(0, tabelaDeChaves.find(',')), std::to_string(2 * std::stoi(chaves)));
    // No key was missing: none was added.
    EXPECT_EQ(central.scalar("select count(*) from INTEGRACAOORBELO"), chaves);
}

TEST_F(ExecucaoOciosaTest, ProductMarkedForTheSalesForceAfterARunIsEnabledForTheWebAndSentAlsoWhenItCommitsLate) {
    ateFicarOciosa();
    SqlCheck erp(run.erpPath);
    // Product 105 is not for the sales force in the sample; 104 is, but inactive.
    erp.exec({"update PRODUTOS set USARPALM = 1 where ID_PRODUTO = 105"});
    run.sim.clearRequests();
    executa();
    EXPECT_EQ(erp.scalar("select USARFORCAVENDAWEB from PRODUTOS where ID_PRODUTO = 105"), "1");
    EXPECT_EQ(criacoesDeProduto(), 1);

    // Marked in a transaction that stays open during a run and commits after it.
    erp.exec({"update PRODUTOS set ID_INTEGRACAOTERCEIROS = null, USARPALM = 0, USARFORCAVENDAWEB = 0 "
              "where ID_PRODUTO = 105"});
    ateFicarOciosa();
    erp.connection().startTransaction();
    erp.exec({"update PRODUTOS set USARPALM = 1 where ID_PRODUTO = 105"});
    run.sim.clearRequests();
    executa();
    EXPECT_EQ(criacoesDeProduto(), 0);
    erp.connection().commit();
    run.sim.clearRequests();
    executa();
    EXPECT_EQ(erp.scalar("select USARFORCAVENDAWEB from PRODUTOS where ID_PRODUTO = 105"), "1");
    EXPECT_EQ(criacoesDeProduto(), 1);
}

}  // namespace
}  // namespace orbelo
