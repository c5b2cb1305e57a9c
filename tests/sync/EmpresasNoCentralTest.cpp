// Two companies of one ERP installation, each with its own agent and company database, share one
// central database: each reads and advances only its own sync state.
#include <gtest/gtest.h>

#include <string>

#include "db/dm.h"
#include "db/untBaseDao.h"
#include "support/SyncRun.h"
#include "sync/untProdutoService.h"

namespace orbelo {
namespace {

using test::SyncRun;

TEST(EmpresasNoCentralTest, EachCompanyAdvancesOnlyItsOwnWatermarks) {
    SyncRun run;
    const std::string empresaA = run.erpPath;
    const std::string empresaB = test::CopyErpFixture(run.pasta, "EMPRESA2.FDB").string();
    // Each company's keys are named after the identity its first run writes into its database.
    const auto chaveDe = [](const std::string& erp) {
        return "UltimaAtualizacaoProdutos#" + test::SqlCheck(erp).scalar("select IDENTIDADE from INTEGRACAOEMPRESA");
    };

    // Company A runs first and sends its changed products.
    run.prepara();
    const std::string chaveA = chaveDe(empresaA);
    {
        TProdutoService servico;
        EXPECT_TRUE(servico.doEnviar());
    }
    const size_t enviadosA = run.pedidos("/web_api/products").size();
    ASSERT_GT(enviadosA, 0u);
    const std::string marcaA = run.chave(chaveA);
    EXPECT_NE(marcaA, "0");
    DestroyDataModule1();

    // Company B starts from its own initial state: its products, all below A's watermark, still go.
    run.erpPath = empresaB;
    run.prepara();
    const std::string chaveB = chaveDe(empresaB);
    EXPECT_NE(chaveB, chaveA);
    EXPECT_EQ(DataModule1().Config().UltimaAtualizacaoProdutos, 0);
    {
        TProdutoService servico;
        EXPECT_TRUE(servico.doEnviar());
    }
    EXPECT_EQ(run.pedidos("/web_api/products").size(), enviadosA);
    EXPECT_EQ(run.chave(chaveA), marcaA) << "A's watermark untouched by B";
    EXPECT_NE(run.chave(chaveB), "0");
    DestroyDataModule1();

    // A's next run reads its own watermark again: nothing is created a second time.
    run.erpPath = empresaA;
    run.prepara();
    EXPECT_EQ(std::to_string(DataModule1().Config().UltimaAtualizacaoProdutos), marcaA);
    {
        TProdutoService servico;
        EXPECT_TRUE(servico.doEnviar());
    }
    for (const auto& r : run.sim.requests()) EXPECT_NE(r.method, "POST") << r.path;
}

}  // namespace
}  // namespace orbelo
