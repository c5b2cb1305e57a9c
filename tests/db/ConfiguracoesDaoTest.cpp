// The company settings loader: DADOS3, DADOS2, DADOS and EMPRESA into the settings record, and the
// refusal of a company without the store's authorisation code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/Errors.h"
#include "db/untConfiguracoesDao.h"
#include "support/Fixtures.h"
#include "support/SqlCheck.h"
#include "support/TempDir.h"

namespace orbelo {
namespace {

// Each test works on its own copy of the ERP fixture in a temporary folder; the loader reads it
// through connection, while check alters it through a separate handle.
class ConfiguracoesDaoTest : public ::testing::Test {
protected:
    void SetUp() override {
        db::ConnectionParams p;
        p.database = erp;
        // Runs after the members are initialised, so erp already names the copied file.
        connection.open(p);
    }

    // Declared before erp and check because members initialise in declaration order, and erp
    // copies the fixture into this folder.
    test::TempDir folder{"IntegracaoOrbelo"};
    const std::string erp = test::CopyErpFixture(folder).string();
    test::SqlCheck check{erp};
    db::Connection connection;
};

TEST_F(ConfiguracoesDaoTest, LoadsTheCompanySettingsIntoANewRecord) {
    std::unique_ptr<TConfiguracoes> cfg;
    TConfiguracoesDao dao(connection);
    // cfg starts null, so the loader must create the record itself.
    dao.carregaConfig(cfg);
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->ApplicationToken, test::fixture::kApplicationToken);
    EXPECT_EQ(cfg->CompanyToken, test::fixture::kCompanyToken);
    EXPECT_EQ(cfg->Id_empresapalm, test::fixture::kIdEmpresaPalm);
    EXPECT_EQ(cfg->UsarEmpresaCliente, 0);
    EXPECT_EQ(cfg->ContratoRavikForcaVenda, test::fixture::kContrato);
}

TEST_F(ConfiguracoesDaoTest, FillsAnExistingRecordAndKeepsItsOtherValues) {
    // The changes are made through check before the loader reads, so the record should show
    // usarempresacliente 1 and an empty contract.
    check.exec({"update dados set usarempresacliente = 1", "update empresa set contrato = null"});
    auto cfg = std::make_unique<TConfiguracoes>();
    TConfiguracoes* same = cfg.get();
    cfg->UltimaAtualizacaoProdutos = 77;
    cfg->ContratoRavikForcaVenda = "antigo";
    TConfiguracoesDao(connection).carregaConfig(cfg);
    // Same pointer: the existing record is filled in place, so fields the loader does not read (77
    // here) survive, while a null contract overwrites "antigo" with "".
    EXPECT_EQ(cfg.get(), same);
    EXPECT_EQ(cfg->UltimaAtualizacaoProdutos, 77);
    EXPECT_EQ(cfg->UsarEmpresaCliente, 1);
    EXPECT_EQ(cfg->ContratoRavikForcaVenda, "");
}

TEST_F(ConfiguracoesDaoTest, CompanyWithoutAuthorisationCodeIsRefused) {
    // The changes accumulate on the same copy: null, then blank only, then no row at all, and each
    // must give the same refusal.
    for (const char* change : {"update dados3 set applicationtoken = null",
                               "update dados3 set applicationtoken = '   '", "delete from dados3"}) {
        check.exec({change});
        std::unique_ptr<TConfiguracoes> cfg;
        try {
            TConfiguracoesDao(connection).carregaConfig(cfg);
            // Reached only when carregaConfig returns without throwing.
            ADD_FAILURE() << change << ": no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), "ApplicationToken/Code (Orbelo Corp) não configurado no Ravik TI.")
                << change;
        }
    }
}

TEST_F(ConfiguracoesDaoTest, MissingColumnFailsWithTheDatabaseError) {
    // Without the column, the database's own error must surface rather than the settings refusal.
    check.exec({"alter table dados2 drop id_empresapalm"});
    std::unique_ptr<TConfiguracoes> cfg;
    EXPECT_THROW(TConfiguracoesDao(connection).carregaConfig(cfg), db::EDatabaseError);
}

}  // namespace
}  // namespace orbelo
