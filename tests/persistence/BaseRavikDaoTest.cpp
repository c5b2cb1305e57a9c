// The company database upgrade: statement and trigger texts, the column, data and trigger steps on a
// copy of the ERP fixture (before its upgrade), idempotence, the CODE probe, failures and what the
// installed triggers do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/ProgramFolder.h"
#include "db/dm.h"
#include "persistence/untBaseRavikDAO.h"
#include "support/Fixtures.h"
#include "support/SqlCheck.h"
#include "support/TempDir.h"

namespace orbelo {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Each test gets its own temporary folder holding a fresh copy of the ERP fixture, a checking
// connection to that copy and the statements sent by its last upgrade, so no test sees another
// test's changes.
class BaseRavikDaoTest : public ::testing::Test {
protected:
    // Prepares what the upgrade's connection and log need before any test body runs: the database
    // password variable (overwritten if already set), the program folder and an empty log.
    void SetUp() override {
        ::setenv("ORBELO_DB_PASSWORD", "segredo", 1);
        // The tests read the log from this folder, so pointing the program folder here makes the
        // upgrade's entries land where logLines looks.
        SetProgramFolder(folder.str());
        // Truncating the log means logLines counts only entries written during this test.
        test::WriteFile(folder / "log.txt", "");
    }

    // One upgrade as the context runs it; returns the statements it sent.
    std::vector<std::string> upgrade() {
        // A fresh DAO per call, so every upgrade opens its own connection and its ComandosEnviados
        // lists only this run's statements.
        TBaseRavikDAO dao;
        // EXPECT rather than ASSERT: gtest's ASSERT macros return void and cannot be used in a
        // function that returns a value, so a failure here is recorded and the run goes on.
        EXPECT_TRUE(dao.iniciarConexaoBaseRavik(erp));
        EXPECT_TRUE(dao.ConexaoIniciada());
        try {
            dao.atualizaBaseRavik(erp);
        } catch (...) {
            // Storing the statements before rethrowing lets the failure tests still inspect `sent`
            // for the run that threw.
            sent = dao.ComandosEnviados();
            throw;
        }
        // Assigns and returns in one step, so `sent` and the returned vector hold the same list.
        return sent = dao.ComandosEnviados();
    }

    // The log's entries: lines that begin with a date and time (an engine message may continue on the
    // lines after its entry).
    std::vector<std::string> logLines() {
        // Built once for all calls. Only lines shaped like "dd/dd/dddd dd:dd:dd: text" count, so
        // the continuation lines of an engine message do not match and are skipped.
        static const std::regex entry(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d: .*)");
        std::vector<std::string> lines;
        const std::string text = test::ReadFile(folder / "log.txt");
        size_t start = 0;
        // Walks the text one '\n' at a time, so a last line with no trailing newline is not read.
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = text.substr(start, end - start);
            // Drops a carriage return so lines written with CRLF endings still match, since '.' in
            // the ECMAScript grammar does not match '\r'.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (std::regex_match(line, entry)) lines.push_back(line);
        }
        return lines;
    }

    // Asks the system table whether the column is defined. Names are compared as stored, so
    // callers pass them in upper case, and the result is true only for a count of exactly "1".
    bool hasColumn(const std::string& table, const std::string& column) {
        return check.scalar("select count(*) from rdb$relation_fields where rdb$relation_name = '" + table +
                            "' and rdb$field_name = '" + column + "'") == "1";
    }

    // Lists which of the twelve upgrade triggers exist, trimmed and in name order. The list is in
    // upper case because Firebird stores unquoted identifiers that way, even when a trigger text
    // spells a name in mixed case, such as T_tabeladerivada_fvD.
    std::vector<std::string> upgradeTriggers() {
        std::vector<std::string> names;
        for (const auto& r :
             check.rows("select trim(rdb$trigger_name) from rdb$triggers where rdb$trigger_name "
                        "in ('T_ULTIMAATUALIZACAO_LINHASPROD', 'T_LINHASPRODUCAO_FV0', "
                        "'T_ULTIMAATUALIZACAO_TMATRIZ', 'T_ULTIMAATUALIZACAO_TLTAMATPROD', "
                        "'T_ULTIMAATUALIZACAO_TLTAMATPROM', 'T_ULTIMAATUALIZACAO_TDERIVADA', "
                        "'T_TABELALISTAMATRIZPRODUTO_FVD', 'T_TABELALISTAMATRIZPROMOCAO_FVD', "
                        "'T_TABELAMATRIZ_FVD', 'T_TABELADERIVADA_FVD', 'T_ULTIMAATUALIZACAO_CATEGORIA', "
                        "'T_ULTIMAATUALIZACAO_MARCA') order by 1"))
            names.push_back(r[0]);
        return names;
    }

    // A step of 0 reads the generator's current value without advancing it, so calling this never
    // changes what a trigger draws next.
    std::string generator() { return check.scalar("select gen_id(gen_atualizacao, 0) from rdb$database"); }
    // The counter up to which the web flags were copied ("" when none is kept).
    std::string mark() {
        // Returns the stored text as is; callers that parse it with std::stoi get an exception
        // when no mark is kept.
        return check.scalar("select valor from integracaoestado where chave = 'UsarForcaVendaWebCopiadoAte'");
    }

    // Members are initialised in declaration order. The folder must exist before the fixture is
    // copied into it, and the copy must exist before `check` connects to it, so reordering these
    // fields would break setup.
    test::TempDir folder{"IntegracaoOrbelo"};
    const std::string erp = test::CopyErpFixture(folder).string();
    test::SqlCheck check{erp};
    // Filled by upgrade(), also when the run throws.
    std::vector<std::string> sent;
};

// The statements of a run on a database that holds every column and trigger already, whose web flags
// were copied up to `marca` and whose counters did not move since.
std::vector<std::string> ChecksAndCopyOnly(int32_t marca) {
    // Six statements in this order: the CODE probe, the reads of existing columns and triggers,
    // the read of the copy mark, the copy limited to counters above `marca`, and
    // kTextoSeparaFormasPagamento. No column, stamp or trigger statement appears.
    return {kTextoSondaCode,    TextoColunasExistentes(), TextoTriggersExistentes(),
            kTextoLeMarcaCopia, TextoCopiaUsarPalm(marca),  kTextoSeparaFormasPagamento};
}

// Texts are compared to the character, including mixed keyword case, double spaces and whether the
// last line is "end" or "end;", because that is the exact text sent.
TEST(BaseRavikTexts, TriggerTextsAreSentToTheCharacter) {
    const auto& t = TriggersRavik();
    // ASSERT stops the test when the count differs, so the code below can index t[0] to t[11] and
    // rows[0] to rows[11].
    ASSERT_EQ(t.size(), 12u);
    EXPECT_EQ(TextoTrigger(t[0]),
              "CREATE OR ALTER TRIGGER T_ULTIMAATUALIZACAO_LINHASPROD FOR linhasproducao\n"
              "ACTIVE BEFORE INSERT OR UPDATE POSITION 0\n"
              "AS\n"
              "declare variable id_Gen integer;\n"
              "begin\n"
              "    id_Gen = gen_id(gen_atualizacao, 1);\n"
              "    new.ultimaatualizacao = id_Gen;\n"
              "end");
    EXPECT_EQ(TextoTrigger(t[2]),
              "CREATE OR ALTER TRIGGER T_ULTIMAATUALIZACAO_TMATRIZ FOR TABELAMATRIZ\n"
              "ACTIVE BEFORE INSERT OR UPDATE POSITION 0\n"
              "as\n"
              "begin\n"
              "    new.ultimaAtualizacao =  gen_id(gen_atualizacao, 1);\n"
              "end;");
    EXPECT_EQ(TextoTrigger(t[5]),
              "CREATE OR ALTER TRIGGER T_ULTIMAATUALIZACAO_TDERIVADA FOR TABELADERIVADA\n"
              "ACTIVE BEFORE INSERT OR UPDATE POSITION 0\n"
              "AS\n"
              "begin\n"
              "    new.ultimaAtualizacao =  gen_id(gen_atualizacao, 1);\n"
              "end;");
    // The part shared by the delete-form triggers, from the ACTIVE line to the start of the
    // INSERT. For each DADOS3 row, the trigger records the deletion only when both the user and
    // the password compare unequal to the empty string.
    const std::string deleteBody =
        "ACTIVE BEFORE DELETE POSITION 0\n"
        "AS\n"
        "declare variable id_Gen integer;\n"
        "declare variable usuario varchar(20);\n"
        "declare variable senha varchar(20);\n"
        "begin\n"
        "    for select FV_USUARIORAVIKFORCAVENDA, FV_SENHARAVIKFORCAVENDA\n"
        "        from DADOS3\n"
        "        into :usuario, :senha do\n"
        "    begin\n"
        "        if (usuario <> '' and senha <> '') then\n"
        "        begin\n"
        "            id_Gen = gen_id(g_integracaoexcluido, 1);\n"
        "\n"
        "            INSERT INTO INTEGRACAOEXCLUIDO (ID_INTEGRACAOEXCLUIDO, ID_OPERACAO, NAMETABLE)\n";
    // The production-line delete trigger ends with "end", while the derived-table one at t[9] ends
    // with "end;".
    EXPECT_EQ(TextoTrigger(t[1]), "CREATE OR ALTER TRIGGER T_LINHASPRODUCAO_FV0 FOR LINHASPRODUCAO\n" +
                                      deleteBody +
                                      "            VALUES (:id_Gen, old.id_linha, \"FV_LINHASPRODUCAO\");\n"
                                      "        end\n"
                                      "    end\n"
                                      "end");
    EXPECT_EQ(TextoTrigger(t[9]), "CREATE OR ALTER TRIGGER T_tabeladerivada_fvD FOR tabeladerivada\n" +
                                      deleteBody +
                                      "            VALUES (:id_Gen, old.ID_DERIVADA, \"TABELADERIVADA\");\n"
                                      "        end\n"
                                      "    end\n"
                                      "end;");

    // Every row of the trigger table: name, table, form and the details that differ.
    struct Row {
        // Name as the text spells it, case included.
        const char* nome;
        // Table as the text spells it, e.g. lower case for the first and the tenth trigger.
        const char* tabela;
        const char* linha3;   // counter form B
        const char* ultimas;  // delete form: line 17 and the last line
    };
    // Kept in the same order as TriggersRavik(). A null linha3 skips the keyword check, and a null
    // ultimas skips the tail check.
    const Row rows[] = {
        {"T_ULTIMAATUALIZACAO_LINHASPROD", "linhasproducao", nullptr, nullptr},
        {"T_LINHASPRODUCAO_FV0", "LINHASPRODUCAO", nullptr,
         "old.id_linha, \"FV_LINHASPRODUCAO\");\n        end\n    end\nend"},
        {"T_ULTIMAATUALIZACAO_TMATRIZ", "TABELAMATRIZ", "\nas\n", nullptr},
        {"T_ULTIMAATUALIZACAO_TLTAMATPROD", "TABELALISTAMATRIZPRODUTO", "\nAS\n", nullptr},
        {"T_ULTIMAATUALIZACAO_TLTAMATPROM", "TABELALISTAMATRIZPROMOCAO", "\nAS\n", nullptr},
        {"T_ULTIMAATUALIZACAO_TDERIVADA", "TABELADERIVADA", "\nAS\n", nullptr},
        {"T_TABELALISTAMATRIZPRODUTO_fvD", "TABELALISTAMATRIZPRODUTO", nullptr,
         "old.ID_lista, \"TABELALISTAMATRIZPRODUTO\");\n        end\n    end\nend"},
        {"T_TABELALISTAMATRIZPROMOCAO_fvD", "TABELALISTAMATRIZPROMOCAO", nullptr,
         "old.ID_LISTAPROMOCAO, \"TABELALISTAMATRIZPROMOCAO\");\n        end\n    end\nend;"},
        {"T_TABELAMATRIZ_fvD", "TABELAMATRIZ", nullptr,
         "old.ID_MATRIZ, \"TABELAMATRIZ\");\n        end\n    end\nend;"},
        {"T_tabeladerivada_fvD", "tabeladerivada", nullptr,
         "old.ID_DERIVADA, \"TABELADERIVADA\");\n        end\n    end\nend;"},
        {"T_ULTIMAATUALIZACAO_CATEGORIA", "CATEGORIA", "\nAS\n", nullptr},
        {"T_ULTIMAATUALIZACAO_MARCA", "MARCA", "\nAS\n", nullptr},
    };
    for (size_t i = 0; i < 12; ++i) {
        const std::string text = TextoTrigger(t[i]);
        // rfind with a start position of 0 can only match at position 0, so comparing its result
        // with 0 tests whether the text starts with the CREATE line.
        EXPECT_EQ(
            text.rfind(
                std::string("CREATE OR ALTER TRIGGER ") + rows[i].nome + " FOR " + rows[i].tabela + "\n", 0),
            0u)
            << i;
        if (rows[i].linha3) {
            // For counter form B this finds the AS line in its exact case, e.g. "\nas\n" for
            // TABELAMATRIZ against "\nAS\n" for the others.
            EXPECT_NE(text.find(rows[i].linha3), std::string::npos) << i;
        }
        if (rows[i].ultimas) {
            const std::string tail = rows[i].ultimas;
            // Compares the last tail.size() characters, which hold the old key, the table name
            // written and the closing lines.
            EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << i;
        }
    }
}

// Pins the probe, the two system-table reads and the copy texts, and the sizes of the column and
// stamp lists.
TEST(BaseRavikTexts, CheckAndCopyTexts) {
    // The table and field lists are upper case and in alphabetical order.
    EXPECT_EQ(TextoColunasExistentes(),
              "SELECT trim(A.RDB$RELATION_NAME) TABELA, trim(A.RDB$FIELD_NAME) NOMECAMPO\n"
              "FROM RDB$RELATION_FIELDS A\n"
              "WHERE A.RDB$RELATION_NAME IN ('CATEGORIA', 'DADOS', 'DADOS3', 'FABRICANTES', 'INTEGRACAOEMPRESA', "
              "'INTEGRACAOESTADO', 'INTEGRACAOPEDIDOLOJA', 'INTEGRACAOSTATUSAGUARDANDO', 'LINHASPRODUCAO', 'MARCA', "
              "'NOTAFISCAL', 'OPCAOPAGAMENTO', 'PRODUTOS', 'TABELADERIVADA', 'TABELALISTAMATRIZPRODUTO', "
              "'TABELALISTAMATRIZPROMOCAO', 'TABELAMATRIZ', 'VENDAS') and\n"
              "      A.RDB$FIELD_NAME IN ('ALTERACAOLOJA', 'DATAATUALIZACAO', 'IDENTIDADE', 'ID_FORMAPAGAMENTOLOJA', "
              "'ID_INTEGRACAOTERCEIROS', 'ID_PEDIDOVENDA', 'NOMEFORCAVENDAWEB', 'STATUSLOJA', "
              "'ULTIMAATUALIZACAO', 'USARFORCAVENDAWEB', 'VALOR', 'WHATSAPPFORCAVENDAWEB')");
    // Only a fragment is pinned: the trigger read names its triggers in upper case and
    // alphabetical order.
    EXPECT_NE(TextoTriggersExistentes().find("'T_TABELADERIVADA_FVD', 'T_TABELALISTAMATRIZPRODUTO_FVD'"),
              std::string::npos);
    // The probe text carries a trailing space, and the comparison is exact.
    EXPECT_EQ(std::string(kTextoSondaCode), "select code from dados3 ");
    EXPECT_EQ(ColunasRavik().size(), 20u);
    EXPECT_EQ(CarimbosRavik().size(), 6u);
    // Without a mark, the copy covers the whole table.
    EXPECT_EQ(TextoCopiaUsarPalm(std::nullopt),
              "update produtos set usarforcavendaweb = 1 where usarpalm = 1 and (usarforcavendaweb is null or "
              "usarforcavendaweb <> 1)");
    // With a mark of 41, a clause is added so only rows whose counter is above 41, or is null, are
    // looked at: a row at 41 is skipped and one at 42 is copied.
    EXPECT_EQ(TextoCopiaUsarPalm(41),
              "update produtos set usarforcavendaweb = 1 where usarpalm = 1 and (usarforcavendaweb is null or "
              "usarforcavendaweb <> 1) and (ultimaatualizacao > 41 or ultimaatualizacao is null)");
    // Every stamp belongs to a counter trigger of the upgrade.
    for (const auto& c : CarimbosRavik()) {
        // Compared case-sensitively against the trigger table's names, so a stamp must spell its
        // trigger exactly as the trigger table does.
        EXPECT_TRUE(std::any_of(TriggersRavik().begin(), TriggersRavik().end(), [&](const TriggerRavik& t) {
            return std::string(t.nome) == c.trigger && t.forma == FormaTrigger::ContadorB;
        })) << c.trigger;
    }
}

// One upgrade on the fixture as shipped, after which the columns, triggers, web flags and stamps
// of every table are checked.
TEST_F(BaseRavikDaoTest, FirstUpgradeInstallsColumnsStampsAndTriggers) {
    upgrade();

    const char* const columns[][2] = {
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
    };
    // On failure the message names the missing table.column.
    for (const auto& c : columns) EXPECT_TRUE(hasColumn(c[0], c[1])) << c[0] << "." << c[1];
    EXPECT_EQ(upgradeTriggers().size(), 12u);

    // Web products are enabled; the others are not.
    EXPECT_EQ(check.rows("select id_produto from produtos where usarforcavendaweb = 1 order by 1"),
              (Rows{{"101"}, {"102"}, {"103"}, {"104"}, {"106"}, {"107"}, {"108"}, {"109"}}));
    // Product 105 is the one left off by the copy, which later tests use. No product is enabled
    // for the web unless its usarpalm is 1.
    EXPECT_EQ(check.scalar("select count(*) from produtos where usarforcavendaweb = 1 and usarpalm <> 1"),
              "0");

    // Rows without a counter got the generator's value of the moment: after the product updates, which the
    // ERP's own trigger stamped.
    const std::string products = check.scalar("select max(ultimaatualizacao) from produtos");
    // Each of the four tables must hold one single distinct counter, equal to the highest product
    // counter after the copy.
    for (const char* table : {"TABELAMATRIZ", "TABELALISTAMATRIZPRODUTO", "TABELALISTAMATRIZPROMOCAO",
                              "TABELADERIVADA"}) {
        EXPECT_EQ(check.rows(std::string("select distinct ultimaatualizacao from ") + table),
                  (Rows{{products}}))
            << table;
    }
    // Production lines were stamped later, right before their trigger.
    EXPECT_EQ(check.rows("select distinct ultimaatualizacao from LINHASPRODUCAO"), (Rows{{generator()}}));
    // Categories and brands got a counter of their own each, above every counter handed out before.
    for (const char* table : {"CATEGORIA", "MARCA"}) {
        // Compares the count of distinct counters above the products' highest with the row count.
        // With 3 categories, for example, there must be 3 different values, each above every
        // product counter.
        EXPECT_EQ(check.scalar(std::string("select count(distinct ultimaatualizacao) from ") + table +
                               " where ultimaatualizacao > " + products),
                  check.scalar(std::string("select count(*) from ") + table))
            << table;
    }

    // The production lines were stamped right before their trigger was created.
    const std::string first = TextoTrigger(TriggersRavik()[0]);
    // Finds the first trigger's text among the statements sent; the statement just before it must
    // be the production-line stamp.
    const auto it = std::find(sent.begin(), sent.end(), first);
    ASSERT_NE(it, sent.end());
    EXPECT_EQ(*(it - 1), kTextoCarimboLinhas);
    // The CODE probe is the run's first statement.
    EXPECT_EQ(sent.front(), kTextoSondaCode);
    // A clean run writes no log entry.
    EXPECT_TRUE(logLines().empty());
}

// The store's payment method of a payment option gets a column of its own. The state a run killed right
// after the column's commit leaves behind (the column there, the options not yet given their method) is
// finished by the next run; once done, the copy never runs again on an option, so a store payment that an
// option is sent as later is never read as its method.
TEST_F(BaseRavikDaoTest, PaymentOptionsGetTheirStoreMethodOnceAndKeepItApartFromTheStorePaymentSent) {
    // Picks the column-list entry for ID_FORMAPAGAMENTOLOJA; if the name appeared twice, the last
    // entry would be used.
    const ColunaRavik* coluna = nullptr;
    for (const ColunaRavik& c : ColunasRavik())
        if (std::string(c.campo) == "ID_FORMAPAGAMENTOLOJA") coluna = &c;
    ASSERT_NE(coluna, nullptr);
    // Runs the column's own statement before the upgrade, leaving the state an interrupted run
    // would: the column is present and the options are not yet filled.
    check.exec({coluna->comando});

    upgrade();
    // The upgrade finds the column and does not send its statement again. The new column then
    // reads 0, not null, for options without a link.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string(coluna->comando)), 0);
    // Option 2 was linked to the store's method 12 in ID_INTEGRACAOTERCEIROS: it keeps both.
    EXPECT_EQ(check.rows("select ID_OPCAO, ID_FORMAPAGAMENTOLOJA, coalesce(ID_INTEGRACAOTERCEIROS, 0) from "
                         "OPCAOPAGAMENTO order by 1"),
              (Rows{{"1", "0", "0"}, {"2", "12", "12"}, {"3", "0", "0"}, {"4", "0", "0"}, {"5", "0", "0"}}));

    // Option 1 is sent to the store as its payment 8001; the ERP adds an option with a store id of its own.
    check.exec({"update OPCAOPAGAMENTO set ID_INTEGRACAOTERCEIROS = 8001 where ID_OPCAO = 1",
                "insert into OPCAOPAGAMENTO (ID_OPCAO, NOME, TIPO, INATIVO, USARFORCAVENDAWEB, "
                "ID_INTEGRACAOTERCEIROS) values (6, 'Pix', 1, 0, 1, 8002)"});
    // Counters of every option before the second run; equality afterwards shows that the second
    // run wrote none of them.
    const Rows antes = check.rows("select ID_OPCAO, ULTIMAATUALIZACAO from OPCAOPAGAMENTO order by 1");
    upgrade();
    // Store ids 8001 and 8002, set after the first copy, stay out of the new column.
    EXPECT_EQ(check.rows("select ID_OPCAO, ID_FORMAPAGAMENTOLOJA from OPCAOPAGAMENTO where ID_OPCAO in (1, 6) "
                         "order by 1"),
              (Rows{{"1", "0"}, {"6", "0"}}));
    EXPECT_EQ(check.rows("select ID_OPCAO, ULTIMAATUALIZACAO from OPCAOPAGAMENTO order by 1"), antes);
}

TEST_F(BaseRavikDaoTest, CurrentDatabaseGetsTwoSystemTableReadsAndACopyOfWhatChangedOnly) {
    // Two runs reach the steady state, after which each run only reads the system tables and
    // copies what changed since the mark.
    upgrade();
    // The first copy stamped the products it enabled above its mark: the second copy passes them once.
    upgrade();
    // std::stoi throws if no mark is stored, so this line also requires the mark to exist.
    const int32_t marca = std::stoi(mark());
    const Rows products = check.rows("select id_produto, ultimaatualizacao from produtos order by 1");
    const std::string counter = generator();
    // After the copy, the mark equals the generator's current value.
    EXPECT_EQ(std::to_string(marca), counter);

    // Compared as a whole list, so any extra or reordered statement fails the test.
    EXPECT_EQ(upgrade(), ChecksAndCopyOnly(marca));
    EXPECT_EQ(check.rows("select id_produto, ultimaatualizacao from produtos order by 1"), products);
    EXPECT_EQ(generator(), counter);

    // A product enabled later for the sales force is enabled for the web once, and stamped once.
    check.exec({"update produtos set usarpalm = 1 where id_produto = 105"});
    // The ERP's own trigger gave product 105 a counter above the mark, which is what lets the
    // limited copy see the product.
    const std::string enabled = check.scalar("select ultimaatualizacao from produtos where id_produto = 105");
    upgrade();
    EXPECT_EQ(check.scalar("select usarforcavendaweb from produtos where id_produto = 105"), "1");
    const std::string stamped = check.scalar("select ultimaatualizacao from produtos where id_produto = 105");
    // The run must give product 105 a counter above the one the ERP set when it was enabled for
    // the sales force.
    EXPECT_GT(std::stoi(stamped), std::stoi(enabled));
    upgrade();
    // The next run leaves the product alone, because its counter is no longer above the mark.
    EXPECT_EQ(check.scalar("select ultimaatualizacao from produtos where id_produto = 105"), stamped);

    // A flag cleared without a new counter stays cleared while the mark is kept; without the mark (a
    // database upgraded by an older version) every product is looked at again.
    check.exec({"alter trigger T_PRODUTOS_ATUALIZACAO inactive",
                "update produtos set usarforcavendaweb = 0 where id_produto = 101",
                "alter trigger T_PRODUTOS_ATUALIZACAO active"});
    // The product trigger was off while the flag was cleared, so no counter was drawn. The row
    // stays at or below the mark, and the limited copy skips it.
    upgrade();
    EXPECT_EQ(check.scalar("select usarforcavendaweb from produtos where id_produto = 101"), "0");
    // Deleting every row of integracaoestado removes the mark, so the next copy uses the unlimited
    // text and enables product 101 again.
    check.exec({"delete from integracaoestado"});
    upgrade();
    EXPECT_EQ(check.scalar("select usarforcavendaweb from produtos where id_produto = 101"), "1");
    // The unlimited copy is sent exactly once in that run, and a new mark is stored after it.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), TextoCopiaUsarPalm(std::nullopt)), 1);
    EXPECT_FALSE(mark().empty());
}

TEST_F(BaseRavikDaoTest, ProductMarkedInATransactionStillOpenDuringACopyIsCopiedAfterItCommits) {
    upgrade();
    upgrade();
    // A second connection; this local `erp` hides the member, so the path is reached through
    // this->erp.
    test::SqlCheck erp{this->erp};
    // The update below stays uncommitted, so the upgrade's own connection does not see it.
    erp.connection().startTransaction();
    erp.exec({"update produtos set usarpalm = 1 where id_produto = 105"});
    upgrade();  // the change is not visible yet; the mark stays below its counter
    // Read on the transaction's own connection, which sees its uncommitted change. The ERP trigger
    // already drew this counter, and Firebird generators advance outside transactions.
    const int32_t counter =
        std::stoi(erp.scalar("select ultimaatualizacao from produtos where id_produto = 105"));
    // Keeping the mark below that counter is what lets a later copy still select the row once it
    // is committed.
    EXPECT_LT(std::stoi(mark()), counter);
    erp.connection().commit();
    // Committing alone does not enable the web flag; only the next upgrade does.
    EXPECT_NE(check.scalar("select usarforcavendaweb from produtos where id_produto = 105"), "1");
    upgrade();
    EXPECT_EQ(check.scalar("select usarforcavendaweb from produtos where id_produto = 105"), "1");
}

TEST_F(BaseRavikDaoTest, CategoriesAndBrandsChangedAfterTheUpgradeTakeANewCounter) {
    upgrade();
    for (const char* table : {"CATEGORIA", "MARCA"}) {
        const std::string t = table;
        // MARCA is keyed by id_marca, CATEGORIA by id_categoria.
        const std::string key = t == "MARCA" ? "id_marca" : "id_categoria";
        const int before = std::stoi(generator());
        check.exec({"update " + t + " set descricao = 'Nova' where " + key + " = 1",
                    "insert into " + t + " (" + key + ", descricao) values (90, 'Inserida')"});
        // Statements run in order, so the update draws its counter before the insert. With before
        // = 70, for example, the update gets 71 and the insert 72.
        const int updated = std::stoi(check.scalar("select ultimaatualizacao from " + t + " where " + key + " = 1"));
        const int inserted = std::stoi(check.scalar("select ultimaatualizacao from " + t + " where " + key + " = 90"));
        EXPECT_GT(updated, before) << t;
        EXPECT_GT(inserted, updated) << t;
        // The inserted row holds the highest counter in the table.
        EXPECT_EQ(check.scalar("select max(ultimaatualizacao) from " + t), std::to_string(inserted)) << t;
    }
}

// Runs the upgrade through the data module instead of the DAO: the module is pointed at the copy,
// the upgrade is registered, and AtualizaBDRavik runs it.
TEST_F(BaseRavikDaoTest, RegisteredWithTheContextItRunsOnTheCompanyDatabase) {
    TDataModule1& dm = CreateDataModule1();
    dm.Base = erp;
    RegisterSchemaUpgrade();
    dm.AtualizaBDRavik();
    EXPECT_EQ(upgradeTriggers().size(), 12u);
    // Destroys the module and clears the registered upgrader so that later tests start without it.
    DestroyDataModule1();
    TDataModule1::SetSchemaUpgrader(nullptr);
}

TEST_F(BaseRavikDaoTest, DatabaseWithACodeColumnIsLeftUntouched) {
    // With a CODE column in DADOS3, the probe succeeds and the upgrade stops right after it.
    check.exec({"alter table dados3 add code integer"});
    // Snapshots taken before the run; equality afterwards shows that nothing was written.
    const Rows triggersBefore = check.rows("select rdb$trigger_name from rdb$triggers order by 1");
    const Rows productsBefore = check.rows("select * from produtos order by 1");
    const std::string counter = generator();

    upgrade();
    EXPECT_EQ(sent, (std::vector<std::string>{kTextoSondaCode}));
    EXPECT_FALSE(hasColumn("PRODUTOS", "USARFORCAVENDAWEB"));
    EXPECT_FALSE(hasColumn("CATEGORIA", "ULTIMAATUALIZACAO"));
    EXPECT_EQ(check.rows("select rdb$trigger_name from rdb$triggers order by 1"), triggersBefore);
    EXPECT_EQ(check.rows("select * from produtos order by 1"), productsBefore);
    EXPECT_EQ(generator(), counter);
}

TEST_F(BaseRavikDaoTest, ExistingObjectsAreNotTouchedWhateverTheirLetterCaseOrText) {
    // A column and a trigger that already exist, with their own letter case, text and position,
    // must be kept as they are.
    check.exec(
        {"alter table produtos add USARFORCAVENDAWEB integer",
         "CREATE TRIGGER T_ULTIMAATUALIZACAO_TMATRIZ FOR TABELAMATRIZ ACTIVE BEFORE UPDATE POSITION 5 AS "
         "begin end"});
    upgrade();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string(ColunasRavik()[0].comando)), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), TextoTrigger(TriggersRavik()[2])), 0);
    // The trigger keeps its own source, trimmed here, instead of the upgrade's text.
    EXPECT_EQ(check.scalar("select trim(rdb$trigger_source) from rdb$triggers where rdb$trigger_name = "
                           "'T_ULTIMAATUALIZACAO_TMATRIZ'"),
              "AS begin end");
    // The existing trigger counts among the twelve.
    EXPECT_EQ(upgradeTriggers().size(), 12u);
}

TEST_F(BaseRavikDaoTest, ProductionLinesAreStampedOnlyWhenTheirTriggerIsCreated) {
    upgrade();
    // With its trigger inactive, one line's counter is cleared without a new value being drawn.
    check.exec({"alter trigger T_ULTIMAATUALIZACAO_LINHASPROD inactive",
                "update linhasproducao set ultimaatualizacao = null where id_linha = 2",
                "alter trigger T_ULTIMAATUALIZACAO_LINHASPROD active"});
    upgrade();
    // The second run finds the trigger already there and does not stamp again, so the counter
    // stays null; SqlCheck reports NULL as "<null>".
    EXPECT_EQ(check.scalar("select ultimaatualizacao from linhasproducao where id_linha = 2"), "<null>");
}

TEST_F(BaseRavikDaoTest, ColumnStepFailureIsLoggedAndDoesNotFailTheUpgrade) {
    // Row 12 of the column list names a table that this database lacks: rows 1 to 11 stay, the rest are skipped.
    check.exec({"drop table dados"});
    // The column step logs its failure, and the run goes on to the data and trigger steps.
    EXPECT_NO_THROW(upgrade());
    EXPECT_TRUE(hasColumn("MARCA", "ULTIMAATUALIZACAO"));
    EXPECT_FALSE(hasColumn("NOTAFISCAL", "ID_INTEGRACAOTERCEIROS"));
    // ColunasRavik()[12] is zero-based: the thirteenth entry, right after the failing twelfth. It
    // is never sent.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string(ColunasRavik()[12].comando)), 0);
    EXPECT_EQ(upgradeTriggers().size(), 12u);

    const auto lines = logLines();
    // On failure, the whole log is printed.
    ASSERT_EQ(lines.size(), 1u) << test::ReadFile(folder / "log.txt");
    // Each entry carries the step's name after the time.
    EXPECT_NE(lines[0].find(": TBaseRavikDAO.atualizaCampos(): "), std::string::npos) << lines[0];
}

TEST_F(BaseRavikDaoTest, DataStepFailureFailsTheUpgradeAfterTheTriggers) {
    // MARCA is missing: its column (row 11) fails in the column step, its stamp in the data step.
    check.exec({"drop table marca"});
    try {
        upgrade();
        FAIL() << "no error";
    } catch (const Exception& e) {
        // The run ends with this fixed message, even though the trigger step ran after the
        // data-step failure.
        EXPECT_EQ(e.message(), "TBaseRavikDAO.atualizaBaseRavik() Erro ao atualizar Banco de dados.");
    }
    // The statements before the failing one and the triggers of the tables that exist were committed.
    EXPECT_EQ(check.scalar("select count(*) from categoria where ultimaatualizacao is null"), "0");
    // Every category got a counter, so the statements before the failing MARCA stamp were
    // committed; every trigger except MARCA's exists.
    EXPECT_EQ(upgradeTriggers().size(), 11u);
    const auto lines = logLines();
    // Two entries under the column step's name, then one under the trigger step's, in that order.
    ASSERT_EQ(lines.size(), 3u) << test::ReadFile(folder / "log.txt");
    EXPECT_NE(lines[0].find(": TBaseRavikDAO.atualizaCampos(): "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(": TBaseRavikDAO.atualizaCampos(): "), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(": TBaseRavikDAO.atualizaTriggers(): "), std::string::npos) << lines[2];
}

TEST_F(BaseRavikDaoTest, TriggerStepFailureKeepsTheTriggersCreatedBeforeIt) {
    // The production lines lose their key column: the second trigger cannot be created.
    check.exec({"alter table linhasproducao drop constraint PK_LINHASPRODUCAO",
                "alter table linhasproducao drop id_linha"});
    // The key constraint had to be dropped before the column could be.
    try {
        upgrade();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "TBaseRavikDAO.atualizaBaseRavik() Erro ao atualizar Banco de dados.");
    }
    // The trigger step stops at its first failure. Only the first trigger remains, created before
    // the one that reads old.id_linha.
    EXPECT_EQ(upgradeTriggers(), (std::vector<std::string>{"T_ULTIMAATUALIZACAO_LINHASPROD"}));
    // The production lines were still stamped before the failing trigger.
    EXPECT_EQ(check.scalar("select count(*) from linhasproducao where ultimaatualizacao is null"), "0");
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u) << test::ReadFile(folder / "log.txt");
    EXPECT_NE(lines[0].find(": TBaseRavikDAO.atualizaTriggers(): "), std::string::npos) << lines[0];

    // Once the cause is gone, the next run completes the triggers.
    check.exec({"alter table linhasproducao add id_linha integer"});
    // With the column back, even without its key, the delete trigger can be created, and the run
    // creates the eleven missing triggers.
    EXPECT_NO_THROW(upgrade());
    EXPECT_EQ(upgradeTriggers().size(), 12u);
}

TEST_F(BaseRavikDaoTest, UnopenableDatabaseGivesItsOwnMessage) {
    // Uses the DAO directly, because the fixture's upgrade() expects the connection to succeed.
    TBaseRavikDAO dao;
    try {
        dao.iniciarConexaoBaseRavik((folder / "NAOEXISTE.FDB").string());
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Erro ao conectar ao baseRavik");
    }
    // A failed open leaves the DAO unconnected.
    EXPECT_FALSE(dao.ConexaoIniciada());
}

TEST_F(BaseRavikDaoTest, DeleteTriggersRecordDeletionsOnlyWhileTheSalesForceIsConfigured) {
    upgrade();
    struct Case {
        const char* usuario;  // SQL literals
        const char* senha;
        int records;
    };
    // Only the first case has both values non-empty. When a value is null, its comparison with ''
    // is unknown in SQL rather than true, so no record is written.
    const Case cases[] = {
        {"'forcavenda'", "'fv@2024'", 1}, {"''", "'fv@2024'", 0}, {"'forcavenda'", "''", 0},
        {"'forcavenda'", "null", 0},      {"null", "null", 0},
    };
    // Each case uses a new id, 9001 to 9005, so the records of one case cannot satisfy another.
    int id = 9000;
    for (const Case& c : cases) {
        ++id;
        // The update has no where clause, so it sets every DADOS3 row before the insert and
        // delete.
        check.exec(
            {std::string("update dados3 set fv_usuarioravikforcavenda = ") + c.usuario +
                 ", fv_senharavikforcavenda = " + c.senha,
             "insert into tabelamatriz (id_matriz, descricao) values (" + std::to_string(id) + ", 'x')",
             "delete from tabelamatriz where id_matriz = " + std::to_string(id)});
        // Rows(c.records, {id}) builds zero or one row holding the id, the query's expected
        // result.
        EXPECT_EQ(check.rows("select id_operacao from integracaoexcluido where nametable = 'TABELAMATRIZ' "
                             "and id_operacao = " +
                             std::to_string(id)),
                  Rows(c.records, std::vector<std::string>{std::to_string(id)}))
            << c.usuario << " / " << c.senha;
    }

    // Production lines are recorded under the sales force's name for them.
    check.exec({"update dados3 set fv_usuarioravikforcavenda = 'forcavenda', fv_senharavikforcavenda = 'fv'",
                "delete from linhasproducao where id_linha = 3"});
    // Deleted production lines are recorded as FV_LINHASPRODUCAO, not under the table's own name.
    EXPECT_EQ(
        check.rows("select nametable from integracaoexcluido where id_operacao = 3 and nametable like 'FV%'"),
        (Rows{{"FV_LINHASPRODUCAO"}}));
}

TEST_F(BaseRavikDaoTest, CounterTriggersHandOutValuesAboveEveryEarlierOne) {
    upgrade();
    const int before = std::stoi(generator());
    // Each counter trigger draws one value per row, in statement order.
    check.exec({"insert into tabeladerivada (id_derivada, id_matriz, descricao) values (9, 1, 'Nova')",
                "update tabelamatriz set descricao = 'Alterada' where id_matriz = 2"});
    // With before = 500, for example, the insert gets 501 and the update 502; any value drawn
    // elsewhere in between would break both checks.
    EXPECT_EQ(std::stoi(check.scalar("select ultimaatualizacao from tabeladerivada where id_derivada = 9")),
              before + 1);
    EXPECT_EQ(std::stoi(check.scalar("select ultimaatualizacao from tabelamatriz where id_matriz = 2")),
              before + 2);
}

}  // namespace
}  // namespace orbelo
