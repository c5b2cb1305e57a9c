// The run-time context: the company connection, its single transaction, the key generators, the
// User-Agent, the unscrambler, the entry operations and the process-wide instance.
#include <gtest/gtest.h>

#include <regex>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/ProgramFolder.h"
#include "db/dm.h"
#include "db/untBaseDao.h"
#include "db/untIdentidadeEmpresa.h"
#include "support/Fixtures.h"
#include "support/SqlCheck.h"
#include "support/TempDir.h"

namespace orbelo {
namespace {

std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// The process-wide context, created for each test and destroyed after it.
class ContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ORBELO_DB_PASSWORD", "segredo", 1);
        ::unsetenv("ORBELO_DB_CHARSET");
        SetProgramFolder(folder.str());
        test::WriteFile(folder / "log.txt", "");
    }
    void TearDown() override {
        DestroyDataModule1();
        TDataModule1::SetSchemaUpgrader(nullptr);
    }

    void connect() {
        dm.Base = erp;
        dm.conectaBD();
    }

    test::TempDir folder{"IntegracaoOrbelo"};
    const std::string erp = test::CopyErpFixture(folder).string();
    test::SqlCheck check{erp};
    TDataModule1& dm = CreateDataModule1();
};

TEST_F(ContextTest, ProcessWideInstanceCanBeCreatedAndDestroyed) {
    EXPECT_TRUE(HasDataModule1());
    EXPECT_EQ(&DataModule1(), &dm);
    EXPECT_EQ(dm.VersaoProg, 9);
    EXPECT_EQ(dm.Tempo, 0);
    EXPECT_FALSE(dm.Configuracoes);
    DestroyDataModule1();
    EXPECT_FALSE(HasDataModule1());
    EXPECT_THROW(DataModule1(), Exception);
    TDataModule1& again = CreateDataModule1();
    EXPECT_EQ(&DataModule1(), &again);
}

TEST_F(ContextTest, ConnectionUserNameFollowsTheClientKind) {
    struct Case {
        int32_t versaoBD;
        const char* user;
    };
    for (const Case c : {Case{2, "sysdba"}, Case{1, "SYSDBA"}, Case{3, "SYSDBA"}}) {
        dm.VersaoBD = c.versaoBD;
        connect();  // re-connecting replaces the parameters as a whole
        ASSERT_TRUE(dm.FDConnection.connected());
        EXPECT_EQ(dm.FDConnection.params().user, c.user) << "VersaoBD " << c.versaoBD;
        EXPECT_EQ(dm.FDConnection.params().password, "segredo");
        EXPECT_EQ(dm.FDConnection.params().dialect, 1);
        EXPECT_EQ(dm.FDConnection.params().charset, "WIN1252");
        EXPECT_EQ(dm.FDConnection.params().database, erp);
    }
}

TEST_F(ContextTest, ConnectionFailureIsTheClientsOwnError) {
    dm.Base = (folder / "NAOEXISTE.FDB").string();
    EXPECT_THROW(dm.conectaBD(), db::EDatabaseError);
    EXPECT_FALSE(dm.FDConnection.connected());
}

TEST_F(ContextTest, TransactionRefusesNestingAndEndsOnlyWhenActive) {
    connect();
    EXPECT_FALSE(dm.transacaoAtiva());
    EXPECT_EQ(MessageOf([&] { dm.confirmaTransacao(); }), "Transacao não esta ativa");
    EXPECT_EQ(MessageOf([&] { dm.cancelaTransacao(); }), "Transacao não esta ativa");

    dm.iniciaTransacao();
    EXPECT_TRUE(dm.transacaoAtiva());
    EXPECT_EQ(MessageOf([&] { dm.iniciaTransacao(); }), "Transacao já esta ativa");
    EXPECT_TRUE(dm.transacaoAtiva());

    db::TFDRavikQuery q(dm.FDConnection);
    q.SQL.Add("insert into categoria (id_categoria, descricao) values (10, 'Descartada')");
    q.ExecSQL();
    dm.cancelaTransacao();
    EXPECT_FALSE(dm.transacaoAtiva());
    EXPECT_EQ(check.scalar("select count(*) from categoria where id_categoria = 10"), "0");

    dm.iniciaTransacao();
    q.SQL.SetText("insert into categoria (id_categoria, descricao) values (11, 'Mantida')");
    q.ExecSQL();
    EXPECT_EQ(check.scalar("select count(*) from categoria where id_categoria = 11"), "0");
    dm.confirmaTransacao();
    EXPECT_FALSE(dm.transacaoAtiva());
    EXPECT_EQ(check.scalar("select count(*) from categoria where id_categoria = 11"), "1");
}

TEST_F(ContextTest, ProximoIdTakesTheGeneratorOrFallsBackToMaxPlusOne) {
    connect();
    check.exec({"set generator G_PRODUTOS to 41", "create table VAZIA (ID_VAZIA integer)"});
    EXPECT_EQ(dm.ProximoID("PRODUTOS", "ID_PRODUTO"), 42);
    EXPECT_EQ(check.scalar("select gen_id(G_PRODUTOS, 0) from rdb$database"), "42");
    EXPECT_EQ(dm.ProximoID("PRODUTOS", "ID_PRODUTO"), 43);
    // A generator behind its table (a restored backup): a key that a row holds is never handed out; the
    // generator moves past the largest key in use.
    const std::string maior = check.scalar("select max(ID_PRODUTO) from PRODUTOS");
    check.exec({"set generator G_PRODUTOS to 100"});  // product 101 exists
    EXPECT_EQ(dm.ProximoID("PRODUTOS", "ID_PRODUTO"), std::stoi(maior) + 1);
    EXPECT_EQ(check.scalar("select gen_id(G_PRODUTOS, 0) from rdb$database"), std::to_string(std::stoi(maior) + 1));
    check.exec({"set generator G_PRODUTOS to 41"});

    // No generator G_CATEGORIA: the largest key (3) plus one, as often as asked.
    EXPECT_EQ(dm.ProximoID("CATEGORIA", "ID_CATEGORIA"), 4);
    EXPECT_EQ(dm.ProximoID("CATEGORIA", "ID_CATEGORIA"), 4);
    EXPECT_EQ(dm.ProximoID("VAZIA", "ID_VAZIA"), 1);

    // The fallback inside the transaction leaves it usable.
    dm.iniciaTransacao();
    const int32_t id = dm.ProximoID("categoria", "id_categoria");
    db::TFDRavikQuery q(dm.FDConnection);
    q.SQL.Add("insert into categoria (id_categoria, descricao) values (" + std::to_string(id) + ", 'Nova')");
    q.ExecSQL();
    dm.confirmaTransacao();
    EXPECT_EQ(check.scalar("select descricao from categoria where id_categoria = 4"), "Nova");

    // A failure of the fallback propagates.
    EXPECT_THROW(dm.ProximoID("NAOEXISTE", "ID"), db::EDatabaseError);
}

TEST_F(ContextTest, ProximoCodigoOverMixedCodes) {
    connect();
    check.exec({"create table CODIGOS (ID integer, CODIGO varchar(20))"});
    struct Case {
        std::vector<const char*> codes;  // nullptr: null
        const char* expected;
    };
    const Case cases[] = {
        {{"7", "10", "A15", "3.5"}, "11"},
        {{}, "1"},
        {{"AB", "C", "x1"}, "1"},
        {{"A15", "7", "10"}, "11"},              // an unreadable first code is skipped
        {{"12-3", "5"}, "6"},                    // ... even one without letters and dots
        {{"5", "12-3", "+7", " 9 "}, "10"},      // codes that are not whole numbers are left out anywhere
        {{"", nullptr, "8", "4"}, "9"},          // empty and null codes are skipped
        {{"99999999999", "2"}, "100000000000"},  // 64-bit codes
    };
    for (const Case& c : cases) {
        check.exec({"delete from CODIGOS"});
        int id = 0;
        for (const char* code : c.codes) {
            check.exec({"insert into CODIGOS values (" + std::to_string(++id) + ", " +
                        (code ? "'" + std::string(code) + "'" : std::string("null")) + ")"});
        }
        EXPECT_EQ(dm.ProximoCodigo("CODIGOS", "CODIGO"), c.expected) << "case " << (&c - cases);
    }
    EXPECT_EQ(dm.ProximoCodigo("NAOEXISTE", "CODIGO"), "");
}

TEST_F(ContextTest, UserAgentCarriesTheContractWhenThereIsOne) {
    EXPECT_EQ(dm.getUserAgent(), "RavikForcaVendaWeb;v9");
    dm.Config().ContratoRavikForcaVenda = "C123";
    EXPECT_EQ(dm.getUserAgent(), "RavikForcaVendaWeb;v9;C123");
    dm.Config().ContratoRavikForcaVenda = "";
    EXPECT_EQ(dm.getUserAgent(), "RavikForcaVendaWeb;v9");
}

// The ERP's scrambler, written independently: the key advances by the scrambled byte.
std::string Scramble(const std::string& plain, int32_t start, int32_t mult, int32_t add) {
    int64_t key = start;
    std::string out;
    for (unsigned char c : plain) {
        const auto s = static_cast<unsigned char>(c ^ (key & 255));
        out.push_back(static_cast<char>(s));
        key = static_cast<int32_t>(static_cast<uint32_t>((key + s) * mult + add));
    }
    return out;
}

TEST_F(ContextTest, DesincriptaUndoesTheErpScrambler) {
    struct Case {
        std::string in;
        int32_t start, mult, add;
        std::string out;
    };
    const Case cases[] = {
        {"", 1, 2, 3, ""},
        {"Z", 0, 1, 0, "Z"},  // key 0: the first byte passes unchanged
        {"AB", 0x12345678, 3, 7, "\x39\x70"},
        {"\xff\x80\x01", -1, 0x7fffffff, -5, std::string("\x00\x7d\x7f", 3)},  // the key wraps at 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDataModule1::Desincripta(c.in, c.start, c.mult, c.add), c.out)
            << "input size " << c.in.size();

    // The fixture's stored SMTP password.
    using namespace test::fixture;
    connect();
    db::TFDRavikQuery q(dm.FDConnection);
    q.SQL.Add("select senhasmtp from dados");
    q.Open();
    EXPECT_EQ(
        TDataModule1::Desincripta(q.Fields(0).AsBytes(), kScramblerStart, kScramblerMult, kScramblerAdd),
        kSmtpPassword);

    std::string plain;
    for (int i = 0; i < 300; ++i) plain.push_back(static_cast<char>(i * 7 + 3));
    const std::string full = Scramble(plain, -123456, 987654, 13579);
    EXPECT_EQ(TDataModule1::Desincripta(full.substr(0, 255), -123456, 987654, 13579), plain.substr(0, 255));
    // The byte counter is 8 bits wide: 256 bytes give nothing, 300 bytes only the first 44.
    EXPECT_EQ(TDataModule1::Desincripta(full.substr(0, 256), -123456, 987654, 13579), "");
    EXPECT_EQ(TDataModule1::Desincripta(full, -123456, 987654, 13579), plain.substr(0, 44));
}

TEST_F(ContextTest, LoadsSyncStateAndCompanySettings) {
    dm.BaseCel = test::CopyCentralFixture(folder).string();
    connect();
    IdentidadeLida() = {"0123456789abcdef", dm.Base};
    dm.carregaConfigBaseCel();
    ASSERT_TRUE(dm.Configuracoes);
    EXPECT_EQ(dm.Configuracoes->PrimeiraSincronizacaoRealizada, 0);
    test::SqlCheck central(dm.BaseCel);
    // The 19 keys, the company's own copy of each, and the note of whose state the plain keys hold.
    EXPECT_EQ(central.scalar("select count(*) from integracaoorbelo where chave not like '%#%'"), "20");
    EXPECT_EQ(central.scalar("select count(*) from integracaoorbelo where chave like '%#0123456789abcdef'"), "19");

    dm.Configuracoes->UltimaAtualizacaoProdutos = 5;
    dm.carregaConfigCelSig();
    EXPECT_EQ(dm.Configuracoes->ApplicationToken, test::fixture::kApplicationToken);
    EXPECT_EQ(dm.Configuracoes->UltimaAtualizacaoProdutos, 5);  // the same record, filled further
    EXPECT_EQ(dm.getUserAgent(), "RavikForcaVendaWeb;v9;C123");
}

// The identity is written once, and whoever reads it afterwards (another connection, a later run) gets
// the same value; a database that has none, or no table for it, reads as none.
TEST_F(ContextTest, TheCompanyIdentityIsWrittenOnceAndReadBackTheSame) {
    connect();
    EXPECT_EQ(LeIdentidadeEmpresa(dm.FDConnection), "");
    EXPECT_THROW(IdentidadeDaEmpresa(dm.FDConnection), Exception) << "no table to write it into";
    check.exec({"CREATE TABLE INTEGRACAOEMPRESA (ID INTEGER NOT NULL PRIMARY KEY, IDENTIDADE VARCHAR(32) NOT NULL)"});
    EXPECT_EQ(LeIdentidadeEmpresa(dm.FDConnection), "");
    IdentificaEmpresa();
    const std::string identidade = IdentidadeLida().identidade;
    EXPECT_TRUE(std::regex_match(identidade, std::regex("[0-9a-f]{16}"))) << identidade;
    EXPECT_EQ(IdentidadeLida().base, erp);
    EXPECT_EQ(IdentidadeDaEmpresa(dm.FDConnection), identidade);
    EXPECT_EQ(check.scalar("select IDENTIDADE from INTEGRACAOEMPRESA where ID = 1"), identidade);
    EXPECT_EQ(check.scalar("select count(*) from INTEGRACAOEMPRESA"), "1");
    // Another company database gets another one.
    const std::string outra = test::CopyErpFixture(folder, "EMPRESA2.FDB").string();
    test::SqlCheck(outra).exec(
        {"CREATE TABLE INTEGRACAOEMPRESA (ID INTEGER NOT NULL PRIMARY KEY, IDENTIDADE VARCHAR(32) NOT NULL)"});
    dm.Base = outra;
    dm.conectaBD();
    EXPECT_NE(IdentidadeDaEmpresa(dm.FDConnection), identidade);
}

TEST_F(ContextTest, SyncStateLoadReportsAnUnopenableCentralDatabase) {
    dm.BaseCel = (folder / "NAOEXISTE.GDB").string();
    EXPECT_EQ(MessageOf([&] { dm.carregaConfigBaseCel(); }), "Erro ao conectar ao baseCel");
}

TEST_F(ContextTest, UpgradeAndLoginGoThroughTheirSeams) {
    EXPECT_THROW(dm.AtualizaBDRavik(), Exception);
    EXPECT_THROW(dm.doLogarOrbeloCorp(), Exception);

    std::vector<std::string> calls;
    TDataModule1::SetSchemaUpgrader(
        [&](TDataModule1& context) { calls.push_back("upgrade " + context.Base); });
    dm.Base = "/dados/EMP.FDB";
    dm.AtualizaBDRavik();

    class FakeLogin : public ILogin {
    public:
        explicit FakeLogin(std::vector<std::string>& calls) : calls_(calls) {}
        void doLogar() override { calls_.push_back("login"); }
        const std::string& Authentication() const override { return token_; }

    private:
        std::vector<std::string>& calls_;
        std::string token_;
    };
    dm.Login = std::make_unique<FakeLogin>(calls);
    dm.doLogarOrbeloCorp();
    EXPECT_EQ(calls, (std::vector<std::string>{"upgrade /dados/EMP.FDB", "login"}));
}

}  // namespace
}  // namespace orbelo
