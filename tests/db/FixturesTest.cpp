// The sample databases that the database, end-to-end and demo runs start from: what they hold, that they
// are in the state before the program's schema upgrade, that their text is WIN1252 in NONE columns, and
// that the ERP's own triggers and the deletion view behave as the flows expect.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "db/FDRavikQuery.h"
#include "db/dm.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

using namespace orbelo;
using namespace orbelo::db;
namespace fs = std::filesystem;

namespace {

// Opens a fixture by its bare path, with no host prefix, as SYSDBA with no password. WIN1252 is
// the connection character set, the one the tests below expect the NONE text to be read in.
ConnectionParams Embedded(const fs::path& file) {
    ConnectionParams p;
    p.database = file.string();
    p.user = "SYSDBA";
    p.charset = "WIN1252";
    return p;
}

// Each test opens its own copy of the ERP sample database in a fresh temporary folder, so writes
// in one test never reach another test or the template. connection is declared after dir, so it is
// destroyed first and the database is closed before its folder is removed.
class ErpFixture : public testing::Test {
protected:
    void SetUp() override { connection.open(Embedded(test::CopyErpFixture(dir))); }

    // Returns the first column of the first row as a 64-bit integer. An empty result records a
    // non-fatal failure naming the SQL and returns -1, so the caller's own comparison fails as
    // well and the test goes on.
    int64_t Scalar(const std::string& sql) {
        TFDRavikQuery q(connection);
        q.SQL.SetText(sql);
        q.Open();
        EXPECT_FALSE(q.IsEmpty()) << sql;
        return q.IsEmpty() ? -1 : q.Fields(0).AsLargeInt();
    }
    // Runs a statement with no result set on the shared connection, so later Scalar calls on the
    // same connection see its effect. ParamCheck is set to false before the text is given.
    void Exec(const std::string& sql) {
        TFDRavikQuery q(connection);
        q.ParamCheck = false;
        q.SQL.SetText(sql);
        q.ExecSQL();
    }
    // Unlike Scalar, the query belongs to the caller, so the caller can read the returned field as
    // text or as bytes while that query is still in scope.
    Field FirstRow(TFDRavikQuery& q, const std::string& sql) {
        q.SQL.SetText(sql);
        q.Open();
        EXPECT_FALSE(q.IsEmpty()) << sql;
        return q.Fields(0);
    }

    test::TempDir dir;
    Connection connection;
};

// One row of a table-driven check: a query that yields a single integer, and the value it must
// yield.
struct Expected {
    const char* sql;
    int64_t value;
};

}  // namespace

TEST_F(ErpFixture, HoldsTheSampleRowsThatTheFlowsSelect) {
    // Worked example: 7 active web-enabled products but only 6 once joined to FABRICANTES, so the
    // fixture holds one such product that the join drops. The last two rows tie the highest
    // NOTAFISCAL stamp to the generator's current value, so the next counter handed out exceeds
    // every stamp already written.
    const Expected cases[] = {
        {"select count(*) from EMPRESA where CONTRATO = 'C123'", 1},
        {"select count(*) from DADOS where USUARIOSMTP = 'loja@serraazul.com.br' and USAREMPRESACLIENTE = 0",
         1},
        {"select count(*) from DADOS2 where PRECISAO = 2 and ID_EMPRESAPALM = 1", 1},
        {"select count(*) from DADOS3 where APPLICATIONTOKEN = 'app-4f7c2a9e1b3d5f60' and ID_VENDEDORMAGENTO "
         "= 3"
         " and ID_ROTAMAGENTO = 2 and ID_TRANSPORTADORAMAGENTO = 4 and FV_USUARIORAVIKFORCAVENDA <> ''"
         " and FV_SENHARAVIKFORCAVENDA <> ''",
         1},
        {"select count(*) from CAMPOOBRIGATORIO where TABELA = 'CLIENTES' and OBRIGATORIO > 0", 2},
        // products of the change query: active, web-enabled, with a manufacturer row
        {"select count(*) from PRODUTOS P inner join fabricantes f on f.id_fabricante = P.id_fabricante"
         " where P.INATIVO <> 1 and P.USARPALM = 1",
         6},
        {"select count(*) from PRODUTOS where USARPALM = 1 and INATIVO <> 1", 7},
        {"select count(*) from PRODUTOS where ID_INTEGRACAOTERCEIROS > 0", 2},
        // manufacturers of the manufacturers' change query
        {"select count(distinct l.id_fabricante) from fabricantes l inner join produtos p on p.id_fabricante "
         "="
         " l.id_fabricante where p.USARPALM = 1 and p.inativo <> 1 and l.id_fabricante > 0",
         2},
        {"select count(*) from CLIENTES where INATIVO = 0", 4},
        {"select count(*) from CLIENTES where PESSOAFISICA = 1 and CPF is not null", 3},
        {"select count(*) from CLIENTES where PESSOAFISICA = 0 and CGC is not null", 2},
        {"select count(*) from STATUSPEDIDO", 4},
        {"select count(*) from OPCAOPAGAMENTO where INATIVO <> 1 and TIPO IN (1, 2) and USARFORCAVENDAWEB = "
         "1",
         2},
        {"select count(*) from OPCAOPAGAMENTO where USARFORCAVENDAWEB = 0", 1},
        // store orders with their status row (the order status updates' join)
        {"select count(*) from PEDIDOVENDAS p inner join STATUSPEDIDO s on s.codigo = p.status"
         " left join vendas v on v.id_venda = p.id_venda where p.id_integracaoterceiros is not null",
         3},
        {"select count(*) from LISTAPEDIDOVENDA", 6},
        // invoice items of store orders (the invoices' join, dialect 1's "" as the empty text)
        {"select count(*) from notafiscal nf inner join vendas v on v.notafiscal = nf.NUMERONOTA"
         " inner join pedidovendas pv on pv.id_pedidovenda = v.id_pedidovenda"
         " inner join listavenda lv on lv.id_venda = v.id_venda"
         " inner join produtos p on p.id_produto = lv.id_item"
         " where pv.id_integracaoterceiros is not null and nf.numeropedido <> \"\"",
         2},
        {"select count(*) from CONTASRECEBER c inner join PARCELASCONTASRECEBER pc on pc.id_contareceber ="
         " c.id_contareceber",
         3},
        {"select count(*) from ERROVALIDACAO", 0},
        {"select count(*) from INTEGRACAOEXCLUIDO", 3},
        {"select count(*) from LINHASPRODUCAO", 3},
        {"select count(*) from CATEGORIA", 3},
        {"select count(*) from MARCA", 3},
        {"select count(*) from TABELAMATRIZ", 2},
        {"select count(*) from TABELALISTAMATRIZPRODUTO", 3},
        {"select count(*) from TABELALISTAMATRIZPROMOCAO", 1},
        {"select count(*) from TABELADERIVADA", 2},
        {"select max(ULTIMAATUALIZACAO) from NOTAFISCAL", test::fixture::kLastCounter},
        {"select gen_id(gen_atualizacao, 0) from rdb$database", test::fixture::kLastCounter},
    };
    // EXPECT rather than ASSERT, so every mismatching count is reported with its SQL instead of
    // stopping at the first.
    for (const Expected& c : cases) EXPECT_EQ(Scalar(c.sql), c.value) << c.sql;
}

TEST_F(ErpFixture, IsADialectOneDatabaseInCharacterSetNoneBeforeTheUpgrade) {
    // Dialect 1, 8192-byte pages and NONE as the database's default character set are checked on
    // the database as opened, through the monitoring tables.
    EXPECT_EQ(Scalar("select mon$sql_dialect from mon$database"), 1);
    EXPECT_EQ(Scalar("select mon$page_size from mon$database"), 8192);
    EXPECT_EQ(Scalar("select count(*) from rdb$database where rdb$character_set_name = 'NONE'"), 1);

    // Columns that the upgrade adds are not there yet, so that it has work to do.
    const char* added[][2] = {
        {"PRODUTOS", "USARFORCAVENDAWEB"},
        {"LINHASPRODUCAO", "ULTIMAATUALIZACAO"},
        {"LINHASPRODUCAO", "NOMEFORCAVENDAWEB"},
        {"FABRICANTES", "NOMEFORCAVENDAWEB"},
        {"DADOS3", "WHATSAPPFORCAVENDAWEB"},
        {"TABELAMATRIZ", "ULTIMAATUALIZACAO"},
        {"TABELALISTAMATRIZPRODUTO", "ULTIMAATUALIZACAO"},
        {"TABELALISTAMATRIZPROMOCAO", "ULTIMAATUALIZACAO"},
        {"TABELADERIVADA", "ULTIMAATUALIZACAO"},
        {"CATEGORIA", "ULTIMAATUALIZACAO"},
        {"MARCA", "ULTIMAATUALIZACAO"},
        {"DADOS", "DATAATUALIZACAO"},
        {"NOTAFISCAL", "ID_INTEGRACAOTERCEIROS"},
        {"DADOS3", "CODE"},
    };
    // Each column is looked up by its exact upper-case name and must count 0. A column that is
    // already present would leave the upgrade nothing to add.
    for (const auto& [table, column] : added) {
        EXPECT_EQ(Scalar(std::string("select count(*) from rdb$relation_fields where rdb$relation_name = '") +
                         table + "' and rdb$field_name = '" + column + "'"),
                  0)
            << table << "." << column;
    }
    // starting with matches a whole family of counter triggers by prefix, while the five others
    // are named exactly. All of them must be absent.
    EXPECT_EQ(
        Scalar("select count(*) from rdb$triggers where rdb$trigger_name starting with 'T_ULTIMAATUALIZACAO_'"
               " or rdb$trigger_name in ('T_LINHASPRODUCAO_FV0', 'T_TABELALISTAMATRIZPRODUTO_FVD',"
               " 'T_TABELALISTAMATRIZPROMOCAO_FVD', 'T_TABELAMATRIZ_FVD', 'T_TABELADERIVADA_FVD')"),
        0);
    // The tables the upgrade works on, the deletion records and the prerequisites it expects.
    for (const char* table :
         {"LINHASPRODUCAO", "CATEGORIA", "MARCA", "TABELAMATRIZ", "TABELALISTAMATRIZPRODUTO",
          "TABELALISTAMATRIZPROMOCAO", "TABELADERIVADA", "DADOS", "DADOS3", "NOTAFISCAL",
          "INTEGRACAOEXCLUIDO", "FV_INTEGRACAOEXCLUIDO"}) {
        // Views are listed in rdb$relations as well, so this finds the deletion view
        // FV_INTEGRACAOEXCLUIDO alongside the tables. Each name must appear exactly once.
        EXPECT_EQ(Scalar(std::string("select count(*) from rdb$relations where rdb$relation_name = '") +
                         table + "'"),
                  1)
            << table;
    }
    // Counts 2 only if both generators exist.
    EXPECT_EQ(Scalar("select count(*) from rdb$generators where rdb$generator_name in ('GEN_ATUALIZACAO',"
                     " 'G_INTEGRACAOEXCLUIDO')"),
              2);
}

TEST_F(ErpFixture, AccentedTextIsStoredAsWin1252BytesAndReadsBackAsUtf8) {
    struct TextCase {
        const char* sql;
        const char* utf8;
        const char* win1252;
    };
    // Each case pairs the text a query must give as UTF-8 with the bytes the column holds. The
    // product name has no accents, so its two forms are equal and it shows that quotes pass
    // through unchanged.
    const TextCase cases[] = {
        {"select NOME from CLIENTES where ID_CLIENTE = 2", "José Antônio D'Ávila",
         "Jos\xE9 Ant\xF4nio D'\xC1vila"},
        {"select CIDADE from CLIENTES where ID_CLIENTE = 1", "São Paulo", "S\xE3o Paulo"},
        {"select NOME from PRODUTOS where ID_PRODUTO = 103", "Manteiga \"Extra\" com Sal 200g",
         "Manteiga \"Extra\" com Sal 200g"},
        {"select NOME from FABRICANTES where ID_FABRICANTE = 2", "Cooperativa Agropecuária São José",
         "Cooperativa Agropecu\xE1ria S\xE3o Jos\xE9"},
        // a text blob of character set NONE
        {"select DESCRICAOFORCAVENDAWEB from PRODUTOS where ID_PRODUTO = 109",
         "Ímã promocional, acompanha pedidos acima de R$ 100,00.",
         "\xCDm\xE3 promocional, acompanha pedidos acima de R$ 100,00."},
    };
    for (const TextCase& c : cases) {
        TFDRavikQuery q(connection);
        Field f = FirstRow(q, c.sql);
        EXPECT_EQ(f.AsString(), c.utf8) << c.sql;
        EXPECT_EQ(f.AsBytes(), c.win1252) << c.sql;
    }
    // The bytes are in the column itself, not made by the connection's conversion.
    TFDRavikQuery q(connection);
    // Casting to character set OCTETS makes the server hand back the column's bytes with no
    // transliteration, so equal bytes here mean the column itself holds them.
    EXPECT_EQ(
        FirstRow(q,
                 "select cast(CIDADE as varchar(20) character set octets) from CLIENTES where ID_CLIENTE = 1")
            .AsBytes(),
        "S\xE3o Paulo");
}

TEST_F(ErpFixture, SmtpPasswordUnscramblesWithTheTestKeys) {
    TFDRavikQuery q(connection);
    // The stored password is read as raw bytes, without conversion to UTF-8, before it is
    // unscrambled.
    std::string scrambled = FirstRow(q, "select SENHASMTP from DADOS").AsBytes();
    EXPECT_NE(scrambled, test::fixture::kSmtpPassword);
    // Desincripta with the fixture's start, multiplier and addend must give back the plain
    // password. The line above has already checked that the stored form differs from it.
    EXPECT_EQ(TDataModule1::Desincripta(scrambled, test::fixture::kScramblerStart,
                                        test::fixture::kScramblerMult, test::fixture::kScramblerAdd),
              test::fixture::kSmtpPassword);
}

// A row written to INTEGRACAOEXCLUIDO appears in the view under other names: ID_INTEGRACAOEXCLUIDO
// as ID_FV_INTEGRACAOEXCLUIDO, and NAMETABLE as NOMETABELA.
TEST_F(ErpFixture, DeletionViewPresentsIntegracaoexcluidoAndErpDeleteTriggersFillIt) {
    Exec(
        "insert into INTEGRACAOEXCLUIDO (ID_INTEGRACAOEXCLUIDO, ID_OPERACAO, NAMETABLE) values (10, 42, "
        "'MARCA')");
    {
        TFDRavikQuery q(connection);
        q.SQL.SetText(
            "select ID_FV_INTEGRACAOEXCLUIDO, ID_OPERACAO, NOMETABELA from FV_INTEGRACAOEXCLUIDO"
            " where ID_FV_INTEGRACAOEXCLUIDO = 10");
        q.Open();
        ASSERT_EQ(q.RecordCount(), 1);
        EXPECT_EQ(q.FieldByName("ID_OPERACAO").AsInteger(), 42);
        EXPECT_EQ(q.FieldByName("NOMETABELA").AsString(), "MARCA");
    }
    // Written through the view as the deletion writer does, and deleted through it.
    Exec(
        "UPDATE OR INSERT INTO FV_INTEGRACAOEXCLUIDO(ID_FV_INTEGRACAOEXCLUIDO,ID_OPERACAO,NOMETABELA) VALUES "
        "(11, 43,"
        " 'MARCA') matching(ID_FV_INTEGRACAOEXCLUIDO)");
    // No row 11 exists yet, so UPDATE OR INSERT ... MATCHING inserts it, and the row lands in the
    // base table. The view therefore accepts writes, and the delete below removes through it as
    // well.
    EXPECT_EQ(Scalar("select ID_OPERACAO from INTEGRACAOEXCLUIDO where ID_INTEGRACAOEXCLUIDO = 11"), 43);
    Exec("delete from FV_INTEGRACAOEXCLUIDO where ID_FV_INTEGRACAOEXCLUIDO in (10, 11)");
    EXPECT_EQ(Scalar("select count(*) from INTEGRACAOEXCLUIDO where ID_INTEGRACAOEXCLUIDO in (10, 11)"), 0);

    // The ERP records deleted products while the sales-force integration is configured, and not otherwise.
    Exec("delete from PRODUTOS where ID_PRODUTO = 105");
    // The row the ERP's delete trigger writes is expected under key 4, one past the fixture's
    // three rows. The rows keyed 10 and 11 were given their keys in the statements themselves.
    EXPECT_EQ(Scalar("select count(*) from FV_INTEGRACAOEXCLUIDO where ID_FV_INTEGRACAOEXCLUIDO = 4 and"
                     " ID_OPERACAO = 105 and NOMETABELA = 'PRODUTOS'"),
              1);
    // An empty sales-force password counts as the integration not being configured.
    Exec("update DADOS3 set FV_SENHARAVIKFORCAVENDA = ''");
    Exec("delete from CLIENTES where ID_CLIENTE = 4");
    // 4 is the fixture's three rows plus the product's, so deleting client 4 after the password
    // was emptied recorded nothing.
    EXPECT_EQ(Scalar("select count(*) from INTEGRACAOEXCLUIDO"), 4);
}

TEST_F(ErpFixture, ErpCounterTriggersStampEveryInsertAndUpdateAboveAllEarlierCounters) {
    const char* rows[][3] = {
        {"PRODUTOS", "ID_PRODUTO", "101"},        {"FABRICANTES", "ID_FABRICANTE", "1"},
        {"CLIENTES", "ID_CLIENTE", "2"},          {"PEDIDOVENDAS", "ID_PEDIDOVENDA", "202"},
        {"STATUSPEDIDO", "ID_STATUSPEDIDO", "1"}, {"NOTAFISCAL", "ID_NOTAFISCAL", "301"},
        {"OPCAOPAGAMENTO", "ID_OPCAO", "2"},
    };
    // gen_id(gen_atualizacao, 0) reads the counter without moving it. After an update that writes
    // 0, the row must hold before + 1: the trigger replaced the written value and took exactly one
    // step of the generator.
    for (const auto& [table, key, id] : rows) {
        const std::string where = std::string(" where ") + key + " = " + id;
        const int64_t before = Scalar("select gen_id(gen_atualizacao, 0) from rdb$database");
        // Even a value written on purpose is replaced by a fresh counter.
        Exec(std::string("update ") + table + " set ULTIMAATUALIZACAO = 0" + where);
        EXPECT_EQ(Scalar(std::string("select ULTIMAATUALIZACAO from ") + table + where), before + 1) << table;
    }
    const int64_t before = Scalar("select gen_id(gen_atualizacao, 0) from rdb$database");
    // Inserts are stamped the same way. The new status row gets the next counter after whatever
    // the loop above left.
    Exec("insert into STATUSPEDIDO (ID_STATUSPEDIDO, CODIGO, NOME) values (5, 'E', 'Entregue')");
    EXPECT_EQ(Scalar("select ULTIMAATUALIZACAO from STATUSPEDIDO where ID_STATUSPEDIDO = 5"), before + 1);
}

TEST_F(ErpFixture, KeyGeneratorsExistForSomeTablesAtTheirHighestKey) {
    const char* withGenerator[][2] = {
        {"PRODUTOS", "ID_PRODUTO"},
        {"FABRICANTES", "ID_FABRICANTE"},
        {"CLIENTES", "ID_CLIENTE"},
        {"PEDIDOVENDAS", "ID_PEDIDOVENDA"},
        {"STATUSPEDIDO", "ID_STATUSPEDIDO"},
        {"NOTAFISCAL", "ID_NOTAFISCAL"},
        {"VENDAS", "ID_VENDA"},
        {"OPCAOPAGAMENTO", "ID_OPCAO"},
        {"CONTASRECEBER", "ID_CONTARECEBER"},
    };
    // gen_id(G_<table>, 0) reads the key generator without moving it. It must equal the highest
    // key, so the next key handed out lies above every existing row.
    for (const auto& [table, key] : withGenerator) {
        EXPECT_EQ(Scalar(std::string("select gen_id(G_") + table + ", 0) from rdb$database"),
                  Scalar(std::string("select max(") + key + ") from " + table))
            << table;
    }
    // These tables have no key generator of that name, so the query cannot be prepared and Open
    // raises EDatabaseError.
    for (const char* table :
         {"LISTAPEDIDOVENDA", "ERROVALIDACAO", "CATEGORIA", "MARCA", "FV_INTEGRACAOEXCLUIDO"}) {
        TFDRavikQuery q(connection);
        q.SQL.SetText(std::string("select gen_id(G_") + table + ", 0) from rdb$database");
        EXPECT_THROW(q.Open(), EDatabaseError) << table;
    }
}

TEST_F(ErpFixture, EveryCopyIsFreshAndTheTemplateStaysUntouched) {
    // The insert goes only into this test's copy.
    Exec("insert into ERROVALIDACAO (ID_ERROVALIDACAO, TABELA) values (1, 'PRODUTOS')");
    test::TempDir other;
    Connection second;
    // A second copy, made from the template into another folder, still shows zero ERROVALIDACAO
    // rows. The template was therefore not changed by the insert above.
    second.open(Embedded(test::CopyErpFixture(other)));
    TFDRavikQuery q(second);
    q.SQL.SetText("select count(*) from ERROVALIDACAO");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 0);
    struct stat st {};
    ASSERT_EQ(stat(test::FixtureDatabases::ErpTemplate().c_str(), &st), 0);
    // 0222 masks the write bits of owner, group and others, so all three must be clear.
    EXPECT_EQ(st.st_mode & 0222, 0u);  // nobody writes to a template
}

// tipo = 0 selects the two company databases, ordered by id_base. The second one has an accented
// path, checked both as UTF-8 and as stored bytes.
TEST(CentralFixture, ListsTheCompanyDatabasesWithoutTheProgramsTable) {
    test::TempDir dir;
    Connection c;
    c.open(Embedded(test::CopyCentralFixture(dir)));
    TFDRavikQuery q(c);
    q.SQL.SetText("select sigla, basedados from bases where tipo = 0 order by id_base");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName("SIGLA").AsString(), "EMP");
    EXPECT_EQ(q.FieldByName("BASEDADOS").AsString(), "C:\\Dados\\EMP.GDB");
    q.Next();
    EXPECT_EQ(q.FieldByName("BASEDADOS").AsString(), "/srv/ravik/dados/São José/FILIAL.FDB");
    EXPECT_EQ(q.FieldByName("BASEDADOS").AsBytes(), "/srv/ravik/dados/S\xE3o Jos\xE9/FILIAL.FDB");

    // Each SetText followed by Open replaces the previous result on the same query.
    q.SQL.SetText("select count(*) from bases where tipo <> 0");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 2);
    // The program's own table must not exist in the sample yet.
    q.SQL.SetText("select count(*) from rdb$relations where rdb$relation_name = 'INTEGRACAOORBELO'");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 0);
}

// TempDir("sub") puts the folder one level below another temporary folder, so the check can see
// that both levels were opened.
TEST(FixtureFiles, AllowServerAccessOpensTheFileAndTheFoldersAboveIt) {
    test::TempDir dir("sub");
    fs::path file = test::CopyCentralFixture(dir);
    test::AllowServerAccess(file);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // 0666 is read and write for owner, group and others on the file.
    EXPECT_EQ(st.st_mode & 0666, 0666u);
    ASSERT_EQ(stat(dir.path().c_str(), &st), 0);
    // The folders need only the search bit for others, so the server can pass through them to
    // reach the file.
    EXPECT_TRUE(st.st_mode & S_IXOTH);
    ASSERT_EQ(stat(dir.path().parent_path().c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXOTH);
}

namespace {

// status is the script's exit code, or -1 when the shell did not exit normally. output is
// everything it printed on stdout and stderr.
struct ScriptRun {
    int status;
    std::string output;
};

// Runs a copy of scripts/make-fixture-db whose fixtures/ folder the test writes.
ScriptRun RunScriptCopy(test::TempDir& root, const std::string& args) {
    // The script is copied into root, so the fixtures/ folder it reads is the one this test
    // writes. overwrite_existing lets the same root be reused for a second run.
    fs::create_directories(root / "scripts");
    fs::copy_file(fs::path(ORBELO_SOURCE_DIR) / "scripts/make-fixture-db", root / "scripts/make-fixture-db",
                  fs::copy_options::overwrite_existing);
    fs::path log = root / "run.log";
    // The script and log paths are wrapped in single quotes so that blanks survive the shell. args
    // is passed as written, so callers quote their own paths.
    std::string cmd =
        "'" + (root / "scripts/make-fixture-db").string() + "' " + args + " >'" + log.string() + "' 2>&1";
    int status = std::system(cmd.c_str());
    // std::system returns a wait status. WIFEXITED and WEXITSTATUS turn it into the exit code, and
    // a run that did not exit normally becomes -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::ReadFile(log)};
}

}  // namespace

// The schema builds, but the second INSERT names a missing column. The run must exit nonzero,
// print both the script's own message and isql's text naming the column, and leave no database
// file behind.
TEST(MakeFixtureDb, AFailingStatementStopsTheBuildWithIsqlsMessageAndLeavesNoFile) {
    test::TempDir root;
    fs::create_directories(root / "fixtures");
    test::WriteFile(root / "fixtures/central-schema.sql", "CREATE TABLE BASES (ID INTEGER);\nCOMMIT;\n");
    test::WriteFile(root / "fixtures/central-data.sql",
                    "INSERT INTO BASES (ID) VALUES (1);\nINSERT INTO BASES (NOSUCHCOLUMN) VALUES (2);\n"
                    "INSERT INTO BASES (ID) VALUES (3);\n");
    fs::path out = root / "out/central.fdb";
    ScriptRun run = RunScriptCopy(root, "central '" + out.string() + "'");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("isql failed while building the central database"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("NOSUCHCOLUMN"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(fs::is_empty(root / "out"));  // the work folder is gone too

    // "customers" is expected to be rejected as an argument, with exit code 2 and a usage text.
    run = RunScriptCopy(root, "customers '" + out.string() + "'");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("usage:"), std::string::npos) << run.output;
}
