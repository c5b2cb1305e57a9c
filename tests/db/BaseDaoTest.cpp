// The central database: the sync-state table with its constraint and 18 keys, the load into the
// settings record, single-key updates and the list of company databases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/ProgramFolder.h"
#include "db/FDRavikQuery.h"
#include "db/dm.h"
#include "db/untBaseDao.h"
#include "db/untIdentidadeEmpresa.h"
#include "support/Fixtures.h"
#include "support/SqlCheck.h"
#include "support/TempDir.h"

namespace orbelo {
namespace {

const char* const kCreationStamp = "13/12/2026 14:05:33";

class BaseDaoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ORBELO_DB_PASSWORD", "segredo", 1);
        SetProgramFolder(folder.str());
    }

    // Key -> value of every row, read over a connection of the test's own.
    std::map<std::string, std::string> rows() {
        std::map<std::string, std::string> result;
        for (const auto& r : central.rows("select chave, valor from integracaoorbelo")) result[r[0]] = r[1];
        return result;
    }

    std::string valueOf(const std::string& key) { return rows().at(key); }

    void setValue(const std::string& key, const std::string& value) {
        db::TFDRavikQuery q(central.connection());
        q.SQL.Add("update integracaoorbelo set valor = :v where chave = :k");
        q.ParamByName("v").SetString(value);
        q.ParamByName("k").SetString(key);
        q.ExecSQL();
    }

    test::TempDir folder{"IntegracaoOrbelo"};
    const std::string path = test::CopyCentralFixture(folder).string();
    test::SqlCheck central{path};
    ManualClock manual{EncodeDateTime(2026, 12, 13, 14, 5, 33)};
    ScopedClock clockGuard{manual};
};

const std::map<std::string, std::string> kInitialValues = {
    {"PrimeiraSincronizacaoRealizada", "0"},
    {"DataInicioSincronizacao", ""},
    {"UltimaAtualizacaoProdutos", "0"},
    {"DataUltimaSincronizacao", ""},
    {"DataUltimoLogAcesso", ""},
    {"UltimaAtualizacaoFabricantes", "0"},
    {"UltimaAtualizacaoClientes", "0"},
    {"UltimaAlteracaoIntegracao", ""},
    {"UltimaAtualizacaoOpcaoPagamento", "0"},
    {"UltimaAtualizacaoPedidoVenda", "0"},
    {"UltimaAtualizacaoStatusPedido", "0"},
    // The inbound flows' own times start empty: their first read starts from the start date or the
    // store's clock, never this machine's.
    {"UltimaAlteracaoPedidoVendas", ""},
    {"UltimaAtualizacaoNotaFiscal", "0"},
    {"DataUltimaAtualizacaoConfiguracao", "0"},
    {"UltimaAtualizacaoMarcas", "0"},
    {"UltimaAlteracaoOpcaoPagamento", kCreationStamp},
    {"UltimaAlteracaoClientes", ""},
    {"UltimaAlteracaoInformacaoPag", kCreationStamp},
    {"UltimaAlteracaoPagamentos", ""},
};

TEST_F(BaseDaoTest, FirstConnectionCreatesTableWithUniqueKeyAndTheNineteenKeys) {
    TBaseDAO dao;
    EXPECT_FALSE(dao.ConexaoIniciada());
    EXPECT_TRUE(dao.iniciarConexaoBaseCel(path));
    EXPECT_TRUE(dao.ConexaoIniciada());

    EXPECT_EQ(rows(), kInitialValues);

    EXPECT_EQ(
        central.scalar(
            "select trim(rdb$constraint_type) from rdb$relation_constraints where rdb$constraint_name = "
            "'U_CHAVE_INTEGRACAOORBELO' and rdb$relation_name = 'INTEGRACAOORBELO'"),
        "UNIQUE");
    EXPECT_THROW(central.exec({"INSERT INTO INTEGRACAOORBELO VALUES ('UltimaAtualizacaoProdutos', '1')"}),
                 db::EDatabaseError);
    EXPECT_EQ(central.scalar("select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name = "
                             "'INTEGRACAOORBELO' and rdb$field_name = 'CHAVE' and rdb$null_flag = 1"),
              "CHAVE");

    // The keys come back in the order they were created.
    std::vector<std::string> order;
    for (const auto& r : central.rows("select chave from integracaoorbelo")) order.push_back(r[0]);
    std::vector<std::string> expected;
    for (const auto& k : TBaseDAO::ChavesIniciais()) expected.push_back(k.chave);
    EXPECT_EQ(order, expected);
}

TEST_F(BaseDaoTest, SecondConnectionAddsNothingAndKeepsValues) {
    {
        TBaseDAO first;
        first.iniciarConexaoBaseCel(path);
    }
    setValue("UltimaAtualizacaoProdutos", "77");
    manual.advanceSeconds(3600);
    TBaseDAO dao;
    dao.iniciarConexaoBaseCel(path);
    auto expected = kInitialValues;
    expected["UltimaAtualizacaoProdutos"] = "77";
    EXPECT_EQ(rows(), expected);
}

TEST_F(BaseDaoTest, OlderTableIsCompletedWithTheMissingKeysOnly) {
    central.exec(
        {"CREATE TABLE INTEGRACAOORBELO (CHAVE VARCHAR(100) CHARACTER SET NONE NOT NULL, "
         "VALOR VARCHAR(255) CHARACTER SET NONE)",
         "INSERT INTO INTEGRACAOORBELO VALUES ('PrimeiraSincronizacaoRealizada', '1')",
         "INSERT INTO INTEGRACAOORBELO VALUES ('UltimaAtualizacaoProdutos', '512')",
         "INSERT INTO INTEGRACAOORBELO VALUES ('UltimaAlteracaoClientes', '01/02/2025 10:00:00')"});
    TBaseDAO dao;
    dao.iniciarConexaoBaseCel(path);
    auto expected = kInitialValues;
    expected["PrimeiraSincronizacaoRealizada"] = "1";
    expected["UltimaAtualizacaoProdutos"] = "512";
    expected["UltimaAlteracaoClientes"] = "01/02/2025 10:00:00";
    EXPECT_EQ(rows(), expected);
}

TEST_F(BaseDaoTest, FailedKeyInsertNamesBothSteps) {
    // An older table whose values are too short for a date and time.
    central.exec(
        {"CREATE TABLE INTEGRACAOORBELO (CHAVE VARCHAR(100) CHARACTER SET NONE NOT NULL, "
         "VALOR VARCHAR(5) CHARACTER SET NONE)"});
    TBaseDAO dao;
    try {
        dao.iniciarConexaoBaseCel(path);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message().rfind("TBaseDAO.atualizaBasesCel() TBaseDao.InsereChaveOrbelo(). ", 0), 0u)
            << e.message();
    }
    EXPECT_FALSE(dao.ConexaoIniciada());
    // The keys before the failing one (the first creation stamp) were committed one by one.
    EXPECT_EQ(rows().size(), 15u);
}

TEST_F(BaseDaoTest, UnopenableDatabaseGivesItsOwnMessage) {
    TBaseDAO dao;
    try {
        dao.iniciarConexaoBaseCel((folder / "nao-existe.gdb").string());
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Erro ao conectar ao baseCel");
    }
    EXPECT_FALSE(dao.ConexaoIniciada());
}

TEST_F(BaseDaoTest, LoadReadsEveryKindOfValue) {
    TBaseDAO dao;
    dao.iniciarConexaoBaseCel(path);

    std::unique_ptr<TConfiguracoes> cfg;
    dao.carregaConfig(cfg);
    ASSERT_TRUE(cfg);
    const TDateTime creation = EncodeDateTime(2026, 12, 13, 14, 5, 33);
    EXPECT_EQ(cfg->PrimeiraSincronizacaoRealizada, 0);
    EXPECT_EQ(cfg->DataInicioSincronizacao, 0);
    EXPECT_EQ(cfg->DataUltimoLogAcesso, 0);
    EXPECT_EQ(cfg->DataUltimaAtualizacaoConfiguracao, 0);  // "0" is a time alone on day 0
    EXPECT_EQ(cfg->UltimaAlteracaoPedidoVendas, 0);
    EXPECT_DOUBLE_EQ(cfg->UltimaAlteracaoOpcaoPagamento, creation);
    EXPECT_EQ(cfg->UltimaAlteracaoClientes, 0);
    EXPECT_DOUBLE_EQ(cfg->UltimaAlteracaoInformacaoPag, creation);

    struct Case {
        const char* key;
        const char* value;
    };
    const Case updates[] = {
        {"DataInicioSincronizacao", "01/12/2026"},
        {"DataUltimoLogAcesso", "02/01/2027 03:04:05"},
        {"UltimaAlteracaoIntegracao", "28/02/2027 23:59:59"},
        {"DataUltimaAtualizacaoConfiguracao", "15/03/2027 08:00:00"},
        {"PrimeiraSincronizacaoRealizada", "1"},
        {"UltimaAtualizacaoProdutos", "1001"},
        {"UltimaAtualizacaoFabricantes", "1002"},
        {"UltimaAtualizacaoClientes", "1003"},
        {"UltimaAtualizacaoOpcaoPagamento", "1004"},
        {"UltimaAtualizacaoPedidoVenda", "1005"},
        {"UltimaAtualizacaoStatusPedido", "1006"},
        {"UltimaAtualizacaoNotaFiscal", "1007"},
        {"UltimaAtualizacaoMarcas", "1008"},
    };
    for (const Case& c : updates) dao.AtualizaChaveRavikForcaVenda(c.key, c.value);
    dao.carregaConfig(cfg);
    EXPECT_DOUBLE_EQ(cfg->DataInicioSincronizacao, EncodeDate(2026, 12, 1));
    EXPECT_DOUBLE_EQ(cfg->DataUltimoLogAcesso, EncodeDateTime(2027, 1, 2, 3, 4, 5));
    EXPECT_DOUBLE_EQ(cfg->UltimaAlteracaoIntegracao, EncodeDateTime(2027, 2, 28, 23, 59, 59));
    EXPECT_DOUBLE_EQ(cfg->DataUltimaAtualizacaoConfiguracao, EncodeDateTime(2027, 3, 15, 8, 0, 0));
    EXPECT_EQ(cfg->PrimeiraSincronizacaoRealizada, 1);
    EXPECT_EQ(cfg->UltimaAtualizacaoProdutos, 1001);
    EXPECT_EQ(cfg->UltimaAtualizacaoFabricantes, 1002);
    EXPECT_EQ(cfg->UltimaAtualizacaoClientes, 1003);
    EXPECT_EQ(cfg->UltimaAtualizacaoOpcaoPagamento, 1004);
    EXPECT_EQ(cfg->UltimaAtualizacaoPedidoVenda, 1005);
    EXPECT_EQ(cfg->UltimaAtualizacaoStatusPedido, 1006);
    EXPECT_EQ(cfg->UltimaAtualizacaoNotaFiscal, 1007);
    EXPECT_EQ(cfg->UltimaAtualizacaoMarcas, 1008);
    // Not kept in the table: left alone.
    EXPECT_EQ(cfg->UltimaAtualizacaoLinhasProducao, 0);
    EXPECT_EQ(cfg->UltimaAtualizacaoCategorias, 0);
}

TEST_F(BaseDaoTest, LoadMatchesKeysCaseSensitivelyAndKeepsTheRecordOnAnEmptyTable) {
    TBaseDAO dao;
    dao.iniciarConexaoBaseCel(path);
    central.exec({"INSERT INTO INTEGRACAOORBELO VALUES ('ultimaatualizacaoprodutos', '999')"});
    std::unique_ptr<TConfiguracoes> cfg;
    dao.carregaConfig(cfg);
    EXPECT_EQ(cfg->UltimaAtualizacaoProdutos, 0);

    central.exec({"DELETE FROM INTEGRACAOORBELO"});
    cfg->UltimaAtualizacaoProdutos = 42;
    dao.carregaConfig(cfg);
    EXPECT_EQ(cfg->UltimaAtualizacaoProdutos, 42);
}

TEST_F(BaseDaoTest, UnreadableValueStopsTheLoad) {
    TBaseDAO dao;
    dao.iniciarConexaoBaseCel(path);
    for (const char* bad : {"", "abc"}) {
        setValue("UltimaAtualizacaoNotaFiscal", bad);
        std::unique_ptr<TConfiguracoes> cfg;
        EXPECT_THROW(dao.carregaConfig(cfg), EConvertError) << "value '" << bad << "'";
    }
    setValue("UltimaAtualizacaoNotaFiscal", "0");
    setValue("UltimaAlteracaoClientes", "31/02/2026 10:00:00");
    std::unique_ptr<TConfiguracoes> cfg;
    EXPECT_THROW(dao.carregaConfig(cfg), EConvertError);
}

TEST_F(BaseDaoTest, UpdateWritesQuotesAndIgnoresUnknownKeys) {
    TBaseDAO dao;
    dao.iniciarConexaoBaseCel(path);
    dao.AtualizaChaveRavikForcaVenda("DataUltimoLogAcesso", "d'Ávila; drop table bases --");
    EXPECT_EQ(valueOf("DataUltimoLogAcesso"), "d'Ávila; drop table bases --");

    const auto before = rows();
    EXPECT_NO_THROW(dao.AtualizaChaveRavikForcaVenda("ChaveDesconhecida", "1"));
    EXPECT_NO_THROW(dao.AtualizaChaveRavikForcaVenda("dataultimologacesso", "x"));
    EXPECT_EQ(rows(), before);

    // The update is committed before the call returns: another connection sees it.
    dao.AtualizaChaveRavikForcaVenda("UltimaAtualizacaoProdutos", "8");
    EXPECT_EQ(valueOf("UltimaAtualizacaoProdutos"), "8");
}

TEST_F(BaseDaoTest, FailedUpdateIsReportedWithItsPrefix) {
    TBaseDAO dao;
    dao.iniciarConexaoBaseCel(path);
    try {
        dao.AtualizaChaveRavikForcaVenda("UltimaAtualizacaoProdutos", std::string(300, '9'));
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message().rfind("TBaseDao.InsereChaveOrbelo(). ", 0), 0u) << e.message();
    }
    EXPECT_EQ(valueOf("UltimaAtualizacaoProdutos"), "0");
    // The object is still usable.
    dao.AtualizaChaveRavikForcaVenda("UltimaAtualizacaoProdutos", "5");
    EXPECT_EQ(valueOf("UltimaAtualizacaoProdutos"), "5");
}

TEST_F(BaseDaoTest, ListShowsCompanyDatabasesOnly) {
    TBaseDAO dao;
    dao.iniciarConexaoBaseCel(path);
    std::vector<std::string> list{"stale entry"};
    dao.carregaLista(list);
    EXPECT_EQ(list, (std::vector<std::string>{"(EMP) - C:\\Dados\\EMP.GDB",
                                              "(FILIAL) - /srv/ravik/dados/São José/FILIAL.FDB"}));
}

TEST_F(BaseDaoTest, CloseEndsTheConnection) {
    TBaseDAO dao;
    dao.iniciarConexaoBaseCel(path);
    EXPECT_TRUE(dao.fecharConexao());
    EXPECT_FALSE(dao.ConexaoIniciada());
    std::vector<std::string> list;
    EXPECT_THROW(dao.carregaLista(list), Exception);
    // A closed object can open again.
    EXPECT_TRUE(dao.iniciarConexaoBaseCel(path));
}

// Two companies on one central database, each with its own agent and identity, then the cases of the
// plain keys and of keys that an earlier version named after the company database's path.
TEST_F(BaseDaoTest, EachCompanyKeepsItsOwnSyncStateAndThePlainKeysGoOnlyToTheirOwn) {
    {
        TBaseDAO antiga;  // an older version's state, before keys were scoped
        antiga.iniciarConexaoBaseCel(path);
    }
    TDataModule1& dm = CreateDataModule1();
    const std::string a = "servidor:/dados/EMPRESA01.FDB";
    const std::string b = "servidor:/dados/EMPRESA02.FDB";
    EXPECT_EQ(TBaseDAO::EscopoDaEmpresa(a).size(), 16u);
    EXPECT_NE(TBaseDAO::EscopoDaEmpresa(a), TBaseDAO::EscopoDaEmpresa(b));
    EXPECT_EQ(TBaseDAO::EscopoDaEmpresa("  " + a + " "), TBaseDAO::EscopoDaEmpresa(a));
    EXPECT_EQ(TBaseDAO::EscopoDaEmpresa(""), "");

    const auto empresa = [&](const std::string& base, const std::string& identidade) {
        dm.Base = base;
        IdentidadeLida() = {identidade, identidade.empty() ? "" : base};
    };
    auto carrega = [&]() {
        TBaseDAO dao;
        dao.iniciarConexaoBaseCel(path);
        std::unique_ptr<TConfiguracoes> cfg;
        dao.carregaConfig(cfg);
        return cfg->UltimaAtualizacaoProdutos;
    };
    auto grava = [&](const std::string& valor) {
        TBaseDAO dao;
        dao.iniciarConexaoBaseCel(path);
        dao.AtualizaChaveRavikForcaVenda("UltimaAtualizacaoProdutos", valor);
    };

    // Plain keys that hold no synchronisation: the first company takes them, nothing is taken from anyone.
    empresa(a, "00000000000000a1");
    EXPECT_EQ(carrega(), 0);
    EXPECT_EQ(valueOf(TBaseDAO::kDonaDasChavesSemEscopo), "00000000000000a1");
    EXPECT_EQ(valueOf("UltimaAlteracaoOpcaoPagamento#00000000000000a1"), kCreationStamp);
    grava("90");
    empresa(b, "00000000000000b2");
    EXPECT_EQ(carrega(), 0) << "another company does not start from the first one's watermark";
    // The plain keys hold A's synchronisation now: B's inbound stamps start empty (from the store).
    EXPECT_EQ(valueOf("UltimaAlteracaoClientes#00000000000000b2"), "");
    grava("5");
    EXPECT_EQ(carrega(), 5);
    empresa(a, "00000000000000a1");
    EXPECT_EQ(carrega(), 90);
    EXPECT_EQ(valueOf("UltimaAtualizacaoProdutos"), "90") << "the plain key follows its company";
    EXPECT_EQ(valueOf("UltimaAtualizacaoProdutos#00000000000000a1"), "90");
    EXPECT_EQ(valueOf("UltimaAtualizacaoProdutos#00000000000000b2"), "5");
    EXPECT_EQ(rows().size(), 19u * 3 + 1);

    // Plain keys with a synchronisation and no company noted: a company whose own database does not show
    // it went through them (here no company database at all) does not take them, whichever runs first.
    central.exec({"delete from INTEGRACAOORBELO where CHAVE = 'EmpresaDasChavesSemEscopo'"});
    empresa("servidor:/dados/EMPRESA03.FDB", "00000000000000c3");
    EXPECT_EQ(carrega(), 0);
    EXPECT_EQ(rows().count(TBaseDAO::kDonaDasChavesSemEscopo), 0u);

    // An earlier version's keys named after the path: taken over with their values. The company noted
    // by its path digest keeps the plain keys, noted by its identity from now on.
    const std::string d = "servidor:/dados/EMPRESA04.FDB";
    const std::string e = "/dados/EMPRESA05.FDB";
    central.exec({"insert into INTEGRACAOORBELO (CHAVE, VALOR) values ('EmpresaDasChavesSemEscopo', '" +
                      TBaseDAO::EscopoDaEmpresa(d) + "')",
                  "insert into INTEGRACAOORBELO (CHAVE, VALOR) values ('PrimeiraSincronizacaoRealizada#" +
                      TBaseDAO::EscopoDaEmpresa(e) + "', '1')",
                  "insert into INTEGRACAOORBELO (CHAVE, VALOR) values ('UltimaAtualizacaoProdutos#" +
                      TBaseDAO::EscopoDaEmpresa(e) + "', '33')"});
    empresa(e, "00000000000000e5");
    EXPECT_EQ(carrega(), 33);
    EXPECT_EQ(valueOf("PrimeiraSincronizacaoRealizada#00000000000000e5"), "1");
    EXPECT_EQ(valueOf("UltimaAtualizacaoProdutos#00000000000000e5"), "33");
    empresa(d, "00000000000000d4");
    EXPECT_EQ(carrega(), 90) << "the plain keys' company reads them";
    EXPECT_EQ(valueOf(TBaseDAO::kDonaDasChavesSemEscopo), "00000000000000d4");
    EXPECT_EQ(valueOf("UltimaAtualizacaoProdutos#00000000000000d4"), "90");

    // A company whose identity is not known yet (the window before the company database is read) reads
    // what an earlier version kept for its path and creates no key.
    const size_t antes = rows().size();
    empresa(e, "");
    EXPECT_EQ(carrega(), 33);
    empresa("servidor:/dados/EMPRESA06.FDB", "");
    EXPECT_EQ(carrega(), 0);
    EXPECT_EQ(rows().size(), antes);

    // A company chosen after the connection opened (the configuration window) writes its own keys.
    empresa("", "");
    TBaseDAO janela;
    janela.iniciarConexaoBaseCel(path);
    empresa("servidor:/dados/EMPRESA07.FDB", "00000000000000f7");
    janela.AtualizaChaveRavikForcaVenda("DataInicioSincronizacao", "01/12/2026");
    EXPECT_EQ(valueOf("DataInicioSincronizacao#00000000000000f7"), "01/12/2026");
    EXPECT_NE(valueOf("DataInicioSincronizacao"), "01/12/2026");
    DestroyDataModule1();
}

}  // namespace
}  // namespace orbelo
