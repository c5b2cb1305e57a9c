// The Firebird layer on the embedded engine: every column type through a real table, parameters and
// their markers, the result read all at once, transactions, code-page text and the engine's errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/Currency.h"
#include "core/Errors.h"
#include "core/TDateTime.h"
#include "db/FDRavikQuery.h"
#include "support/TempDir.h"
#include "support/TestDatabase.h"

namespace orbelo::db {
namespace {

using test::TestDatabase;

// Fixture for the Firebird layer tests. Before each test, SetUp creates EVENTOS on the fixture's
// own database. The helpers below either write to that connection or read through it. EVENTOS has
// ID as its primary key, so inserting the same id twice fails; the duplicate-key tests rely on
// this.
class FbLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.exec({"create table EVENTOS (ID integer not null primary key, QUANDO date, NOME varchar(30))"});
    }

    // A second connection to the same file: it sees only what was committed.
    std::unique_ptr<Connection> other(int lockTimeoutSeconds = 30) {
        // The second connection copies the fixture's parameters and changes only the lock timeout,
        // so it opens the same file. The row-lock test passes 1, so a wait for a locked row ends
        // after about a second instead of the default 30.
        ConnectionParams p = db.params();
        p.lockTimeoutSeconds = lockTimeoutSeconds;
        auto c = std::make_unique<Connection>();
        c->open(p);
        return c;
    }

    // Runs select count(*) on whichever connection is given and reads the single column of the
    // single row. The table name is pasted into the text as is, so it must be a plain identifier.
    static int countRows(Connection& c, const std::string& table) {
        TFDRavikQuery q(c);
        q.SQL.Add("select count(*) from " + table);
        q.Open();
        return q.Fields(0).AsInteger();
    }

    // Always writes through the fixture's connection, with ID and NOME bound as parameters and
    // QUANDO left null. Outside a started transaction the insert commits by itself, so other
    // connections see it at once.
    void insertEvento(int id, const std::string& nome = "x") {
        TFDRavikQuery q(db.connection());
        q.SQL.Add("insert into EVENTOS (ID, NOME) values (:id, :nome)");
        q.ParamByName("id").SetInteger(id);
        q.ParamByName("nome").SetString(nome);
        q.ExecSQL();
    }

    // The database every fixture test runs against; params() and connection() give its settings
    // and its open connection.
    TestDatabase db;
};

// ---- column types

struct TypeCase {
    // Names one column of TIPOS: write fills the :v parameter for it, and check judges the value
    // read back from the same column.
    const char* column;
    std::function<void(Param&)> write;
    std::function<void(const Field&)> check;
};

// Appends numbered pieces until the UTF-8 text reaches at least 70000 bytes. The numbers keep the
// pieces distinct, so a misplaced chunk would not compare equal. The accented letters take two
// bytes each here but one in the code page; the BT check relies on that.
std::string LongText() {
    std::string s;
    while (s.size() < 70000) s += "Ação número " + std::to_string(s.size()) + "; ";
    return s;
}

// 300 runs of every byte from 0 to 255, 76800 bytes in all. They include zero bytes and sequences
// that are not valid UTF-8, so only a path that converts nothing returns them equal.
std::string AllBytes() {
    std::string s;
    for (int k = 0; k < 300; ++k)
        for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

// Each case writes one row keyed by its index in the list and reads it back by that key. Several
// cases can therefore share a column (NI, N93, DT, TS, CH, VC) without clashing on the primary
// key.
TEST_F(FbLayerTest, EveryColumnTypeRoundTripsThroughATable) {
    db.exec(
        {"create table TIPOS (ID integer not null primary key, SM smallint, NI integer, N93 numeric(9,3),"
         " N152 numeric(15,2), D122 decimal(12,2), FL float, DP double precision, DT date, TS timestamp,"
         " CH char(6), CO char(4) character set octets, VC varchar(40), BT blob sub_type 1,"
         " BB blob sub_type 0)"});
    const std::string longText = LongText();
    const std::string allBytes = AllBytes();
    const std::vector<TypeCase> cases = {
        {"SM", [](Param& p) { p.SetInteger(-32768); },
         [](const Field& f) { EXPECT_EQ(f.AsInteger(), -32768); }},
        {"NI", [](Param& p) { p.SetInteger(std::numeric_limits<int32_t>::max()); },
         [](const Field& f) { EXPECT_EQ(f.AsInteger(), std::numeric_limits<int32_t>::max()); }},
        // The server converts a parameter's value to the column's type.
        {"NI", [](Param& p) { p.SetString("42"); }, [](const Field& f) { EXPECT_EQ(f.AsInteger(), 42); }},
        {"N93", [](Param& p) { p.SetCurrency(Currency::FromRaw(12345670)); },
         [](const Field& f) {
             // The raw value carries four decimals: 12345670 / 10000 = 1234.567, which is also the
             // text and the double read back.
             EXPECT_EQ(f.AsCurrency(), Currency::FromRaw(12345670));
             EXPECT_EQ(f.AsString(), "1234.567");
             EXPECT_DOUBLE_EQ(f.AsFloat(), 1234.567);
         }},
        {"N93", [](Param& p) { p.SetString("-0.5"); },
         [](const Field& f) {
             EXPECT_EQ(f.AsString(), "-0.5");
             // -0.5 read as an integer rounds half away from zero, to -1 rather than 0.
             EXPECT_EQ(f.AsInteger(), -1);
         }},
        {"N152", [](Param& p) { p.SetFloat(1234567890123.45); },
         [](const Field& f) {
             EXPECT_DOUBLE_EQ(f.AsFloat(), 1234567890123.45);
             // 1234567890123.45 in raw units of 1/10000 is 12345678901234500.
             EXPECT_EQ(f.AsCurrency(), Currency::FromRaw(12345678901234500));
             EXPECT_EQ(f.AsString(), "1234567890123.45");
         }},
        {"D122", [](Param& p) { p.SetCurrency(Currency::FromRaw(-12300)); },
         [](const Field& f) { EXPECT_EQ(f.AsCurrency(), Currency::FromRaw(-12300)); }},
        {"FL", [](Param& p) { p.SetFloat(1.1); }, [](const Field& f) { EXPECT_EQ(f.AsFloat(), 1.1); }},
        {"DP", [](Param& p) { p.SetFloat(0.1); },
         [](const Field& f) {
             EXPECT_EQ(f.AsFloat(), 0.1);
             // The text of a double is its shortest decimal form, "0.1", with no trailing digits
             // from the binary value.
             EXPECT_EQ(f.AsString(), "0.1");
         }},
        {"DT", [](Param& p) { p.SetDateTime(EncodeDateTime(2026, 12, 31, 14, 5, 6, 789)); },
         [](const Field& f) {
             EXPECT_NEAR(f.AsDateTime(), EncodeDateTime(2026, 12, 31, 14, 5, 6, 789), 1e-9);
             // This DATE column keeps the time of day, milliseconds included, but its text stops
             // at whole seconds. NEAR allows for milliseconds that are not exact as fractions of a
             // day.
             EXPECT_EQ(f.AsString(), "31/12/2026 14:05:06");
         }},
        // Before day zero the time of day still counts forwards: 29/12/1899 06:00 is -1.25.
        {"DT", [](Param& p) { p.SetDateTime(-1.25); },
         [](const Field& f) { EXPECT_EQ(f.AsDateTime(), -1.25); }},
        {"TS", [](Param& p) { p.SetString("12/31/2026 14:05:00"); },
         [](const Field& f) { EXPECT_NEAR(f.AsDateTime(), EncodeDateTime(2026, 12, 31, 14, 5, 0), 1e-9); }},
        {"TS", [](Param& p) { p.SetDateTime(EncodeDate(2026, 1, 2)); },
         [](const Field& f) { EXPECT_EQ(f.AsString(), "02/01/2026"); }},
        // A fixed-length text reads without the blanks that pad it; blanks inside or in front stay.
        {"CH", [](Param& p) { p.SetString("ab"); },
         [](const Field& f) {
             EXPECT_EQ(f.AsString(), "ab");
             EXPECT_EQ(f.AsBytes(), "ab");
         }},
        {"CH", [](Param& p) { p.SetString(" a b"); }, [](const Field& f) { EXPECT_EQ(f.AsString(), " a b"); }},
        // Binary fixed-length text is padded with zero bytes and comes whole, a trailing blank included.
        {"CO", [](Param& p) { p.SetBytes("a "); },
         [](const Field& f) { EXPECT_EQ(f.AsBytes(), std::string("a \0\0", 4)); }},
        {"VC", [](Param& p) { p.SetString("Ação e pão"); },
         [](const Field& f) { EXPECT_EQ(f.AsString(), "Ação e pão"); }},
        {"VC", [](Param& p) { p.SetInteger(-42); }, [](const Field& f) { EXPECT_EQ(f.AsString(), "-42"); }},
        {"BT", [&](Param& p) { p.SetString(longText); },
         [&](const Field& f) {
             EXPECT_EQ(f.AsString(), longText);
             // The stored form holds each accented letter in one byte, where the UTF-8 original
             // needs two, so the raw bytes are fewer.
             EXPECT_LT(f.AsBytes().size(), longText.size());  // one byte a character in the code page
         }},
        {"BB", [&](Param& p) { p.SetBytes(allBytes); },
         [&](const Field& f) { EXPECT_EQ(f.AsBytes(), allBytes); }},
        {"NI", [](Param& p) { p.Clear(); },
         [](const Field& f) {
             // Clear() sends a null; a null reads as 0 through AsInteger instead of raising an
             // error.
             EXPECT_TRUE(f.IsNull());
             EXPECT_EQ(f.AsInteger(), 0);
         }},
    };

    // SCOPED_TRACE names both the column and the index, because several cases share a column.
    for (size_t i = 0; i < cases.size(); ++i) {
        const TypeCase& c = cases[i];
        SCOPED_TRACE(std::string(c.column) + " case " + std::to_string(i));
        TFDRavikQuery w(db.connection());
        // The statement arrives as two lines. Markers are found across the joined text, and the
        // column name comes from the case.
        w.SQL.Add(std::string("insert into TIPOS (ID, ") + c.column + ")");
        w.SQL.Add("values (:id, :v)");
        w.ParamByName("id").SetInteger(static_cast<int32_t>(i));
        c.write(w.ParamByName("v"));
        w.ExecSQL();

        TFDRavikQuery r(db.connection());
        r.SQL.Add(std::string("select ") + c.column + " from TIPOS where ID = :id");
        r.ParamByName("id").SetInteger(static_cast<int32_t>(i));
        r.Open();
        // ASSERT stops this case before check runs if the row is missing or doubled.
        ASSERT_EQ(r.RecordCount(), 1);
        c.check(r.FieldByName(c.column));
    }
}

// Only ID is given a value, so every other column of the row is null. Each accessor must yield its
// zero or empty value for a null, with no error.
TEST_F(FbLayerTest, NullReadsAsZeroEmptyTextAndNoDate) {
    db.exec(
        {"create table NULOS (ID integer, SM smallint, N93 numeric(9,3), N152 numeric(15,2), DP double "
         "precision, DT date, CH char(3), VC varchar(5), BT blob sub_type 1)",
         "insert into NULOS (ID) values (1)"});
    TFDRavikQuery q(db.connection());
    q.SQL.Add("select * from NULOS");
    q.Open();
    // The loop starts at 1 to skip ID, the one column that holds a value.
    for (int i = 1; i < q.FieldCount(); ++i) {
        const Field f = q.Fields(i);
        SCOPED_TRACE(f.FieldName());
        EXPECT_TRUE(f.IsNull());
        EXPECT_EQ(f.AsInteger(), 0);
        EXPECT_EQ(f.AsLargeInt(), 0);
        EXPECT_EQ(f.AsFloat(), 0.0);
        EXPECT_EQ(f.AsCurrency(), Currency());
        EXPECT_EQ(f.AsDateTime(), 0.0);
        EXPECT_EQ(f.AsString(), "");
        EXPECT_EQ(f.AsBytes(), "");
    }
}

// BIGINT and TIME cannot be declared in dialect 1; a dialect-3 database may hold them.
TEST(FbDialectTest, BigintTimeAndDateOfADialect3DatabaseThroughADialect1Connection) {
    // The database is created in dialect 3 by its own connection inside the block. The block ends
    // that connection and its query before the file is opened again with dialect 1.
    test::TempDir dir;
    ConnectionParams p;
    p.database = (dir / "d3.fdb").string();
    p.dialect = 3;
    {
        Connection c3;
        c3.create(p);
        TFDRavikQuery q(c3);
        q.SQL.Add("create table T (B bigint, H time, D date)");
        q.ExecSQL();
    }
    p.dialect = 1;
    Connection c;
    c.open(p);
    TFDRavikQuery w(c);
    w.SQL.Add("insert into T values (:b, :h, :d)");
    // -9000000000123 lies outside the 32-bit range, so AsLargeInt and AsString return it but
    // AsInteger raises EConvertError.
    w.ParamByName("b").SetLargeInt(-9000000000123);
    // EncodeTime gives a fraction of a day only. The TIME column keeps the milliseconds, but its
    // text shows whole seconds.
    w.ParamByName("h").SetDateTime(EncodeTime(14, 5, 6, 500));
    // A dialect-3 DATE holds no time of day, so the 10:00 is dropped and the value reads back as
    // the bare date.
    w.ParamByName("d").SetDateTime(EncodeDateTime(2026, 12, 31, 10, 0, 0));
    w.ExecSQL();

    TFDRavikQuery r(c);
    r.SQL.Add("select * from T");
    r.Open();
    EXPECT_EQ(r.FieldByName("B").AsLargeInt(), -9000000000123);
    EXPECT_EQ(r.FieldByName("B").AsString(), "-9000000000123");
    EXPECT_THROW(r.FieldByName("B").AsInteger(), EConvertError);
    EXPECT_NEAR(r.FieldByName("H").AsDateTime(), EncodeTime(14, 5, 6, 500), 1e-9);
    EXPECT_EQ(r.FieldByName("H").AsString(), "14:05:06");
    EXPECT_EQ(r.FieldByName("D").AsDateTime(), EncodeDate(2026, 12, 31));
}

// ---- reading a value as another type

struct ReadCase {
    // The SQL expression is selected alone from rdb$database, and check judges the single value it
    // yields.
    const char* expression;
    std::function<void(const Field&)> check;
};

TEST_F(FbLayerTest, FieldReadsConvertBetweenTypes) {
    // Each expression is selected as V from rdb$database, a one-row table, and read back with the
    // lowercase name "v". Field lookup therefore ignores case.
    const std::vector<ReadCase> cases = {
        // Rounding of a fraction to an integer: half away from zero.
        {"cast(2.5 as double precision)", [](const Field& f) { EXPECT_EQ(f.AsInteger(), 3); }},
        {"cast(-2.5 as double precision)", [](const Field& f) { EXPECT_EQ(f.AsInteger(), -3); }},
        {"cast(2.4999 as double precision)", [](const Field& f) { EXPECT_EQ(f.AsInteger(), 2); }},
        {"cast(1.5 as numeric(9,3))",
         [](const Field& f) {
             // 1.5 rounds half away from zero to 2. Its amount is 15000 raw units, four decimals.
             EXPECT_EQ(f.AsInteger(), 2);
             EXPECT_EQ(f.AsString(), "1.5");
             EXPECT_EQ(f.AsCurrency(), Currency::FromRaw(15000));
         }},
        // A dialect-1 NUMERIC(15,5) is a double: the amount rounds to four decimals.
        {"cast(12.34567 as numeric(15,5))",
         [](const Field& f) { EXPECT_EQ(f.AsCurrency(), Currency::FromRaw(123457)); }},
        {"cast(3000000000 as double precision)",
         [](const Field& f) {
             // 3000000000 exceeds 2147483647, so it fits only the 64-bit read.
             EXPECT_EQ(f.AsLargeInt(), 3000000000);
             EXPECT_THROW(f.AsInteger(), EConvertError);
         }},
        {"'12'",
         [](const Field& f) {
             EXPECT_EQ(f.AsInteger(), 12);
             EXPECT_EQ(f.AsFloat(), 12.0);
         }},
        {"'12,5'", [](const Field& f) { EXPECT_EQ(f.AsFloat(), 12.5); }},
        {"'abc'",
         [](const Field& f) {
             EXPECT_THROW(f.AsInteger(), EConvertError);
             EXPECT_THROW(f.AsFloat(), EConvertError);
         }},
        {"'31/12/2026 14:05:00'",
         [](const Field& f) { EXPECT_NEAR(f.AsDateTime(), EncodeDateTime(2026, 12, 31, 14, 5, 0), 1e-9); }},
        {"cast('12/31/2026 14:05:00' as date)",
         [](const Field& f) { EXPECT_EQ(f.AsString(), "31/12/2026 14:05:00"); }},
        {"cast(7 as smallint)", [](const Field& f) { EXPECT_EQ(f.AsDateTime(), 7.0); }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.expression);
        TFDRavikQuery q(db.connection());
        q.SQL.Add(std::string("select ") + c.expression + " as V from rdb$database");
        q.Open();
        c.check(q.FieldByName("v"));
    }
}

// ---- parameter markers

TEST_F(FbLayerTest, AQuotedTimeLiteralRunsWithParameterMarkersOnOrOff) {
    // The colons in '14:05:00' sit inside quotes, so the statement runs whether or not markers are
    // looked for. Each pass uses its own ID to stay clear of the primary key.
    for (bool paramCheck : {false, true}) {
        SCOPED_TRACE(paramCheck);
        const int id = paramCheck ? 2 : 1;
        TFDRavikQuery q(db.connection());
        q.ParamCheck = paramCheck;
        q.SQL.Add("insert into EVENTOS (ID, QUANDO)");
        q.SQL.Add("values (" + std::to_string(id) + ", '12/31/2026 14:05:00')");
        q.ExecSQL();

        TFDRavikQuery r(db.connection());
        r.SQL.Add("select QUANDO from EVENTOS where ID = " + std::to_string(id));
        r.Open();
        EXPECT_NEAR(r.FieldByName("QUANDO").AsDateTime(), EncodeDateTime(2026, 12, 31, 14, 5, 0), 1e-9);
    }
}

TEST_F(FbLayerTest, WithMarkersOffATriggerBodyReachesTheServerAsWritten) {
    const std::string trigger =
        "create trigger EVENTOS_BI for EVENTOS active before insert position 0 as\n"
        "declare variable id_Gen integer;\n"
        "begin\n"
        "  id_Gen = gen_id(G_EVENTOS, 1);\n"
        "  new.ID = :id_Gen;\n"
        "end";
    // The generator starts at 40, so the first gen_id(G_EVENTOS, 1) gives 41.
    db.exec({"create generator G_EVENTOS", "set generator G_EVENTOS to 40"});

    TFDRavikQuery q(db.connection());
    // SetText replaces the whole statement with the trigger body, line breaks included.
    q.SQL.SetText(trigger);
    try {
        q.ExecSQL();  // markers on: ":id_Gen" is taken for a parameter that has no value
        FAIL() << "expected an error";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Parameter 'id_Gen' has no value");
    }

    // With markers off, the ":id_Gen" inside the body reaches the server untouched and the trigger
    // is created. Markers are then switched back on for the statements that follow.
    q.ParamCheck = false;
    q.ExecSQL();
    q.ParamCheck = true;
    // No ID is given: the trigger fills it from the generator, which keeps the not-null key
    // satisfied.
    q.SQL.SetText("insert into EVENTOS (NOME) values ('gerado')");
    q.ExecSQL();
    q.SQL.SetText("select ID from EVENTOS where NOME = 'gerado'");
    q.Open();
    // 41 is the generator's 40 plus the trigger's single step.
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 41);
}

TEST_F(FbLayerTest, MarkersAreFoundOutsideLiteralsAndCommentsAndBoundByName) {
    TFDRavikQuery q(db.connection());
    // ':x' in single quotes is a text literal. ":y" in double quotes also reads back as text, so
    // neither is taken for a marker.
    q.SQL.Add("select cast(:v as integer) as A, ':x' as B, \":y\" as C,");
    // :V and :v are the same parameter, because names compare without case; D is therefore 7 + 1 =
    // 8. The markers inside the block comment and the line comment are skipped, so no parameter
    // goes without a value.
    q.SQL.Add("  cast(:V as integer) + 1 as D /* :z */ -- :w");
    // The trailing semicolon is accepted.
    q.SQL.Add("from rdb$database;");
    q.ParamByName("v").SetInteger(7);
    q.Open();
    EXPECT_EQ(q.FieldByName("A").AsInteger(), 7);
    EXPECT_EQ(q.FieldByName("B").AsString(), ":x");
    EXPECT_EQ(q.FieldByName("C").AsString(), ":y");
    EXPECT_EQ(q.FieldByName("D").AsInteger(), 8);
}

TEST_F(FbLayerTest, ATextParameterFindsAccentedRows) {
    insertEvento(1, "João");
    insertEvento(2, "Joao");
    TFDRavikQuery q(db.connection());
    q.SQL.Add("select ID from EVENTOS where NOME = :nome");
    // The parameter is looked up as "NOME" while the statement writes :nome. Only the row stored
    // with the accent matches, which shows the text went to the server in the same form as the
    // stored value.
    q.ParamByName("NOME").SetString("João");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 1);
}

// ---- the result read at once

TEST_F(FbLayerTest, TheRecordCountIsKnownAtOnceAndTheSetReturnsToItsFirstRow) {
    // Rows go in out of order so that the ORDER BY is what decides the order read.
    for (int id : {30, 10, 20}) insertEvento(id);
    TFDRavikQuery q(db.connection());
    q.SQL.Add("select ID from EVENTOS order by ID");
    q.Open();
    // The whole result is read by Open, so the count is known before any row is visited.
    EXPECT_EQ(q.RecordCount(), 3);
    std::vector<int> ids;
    for (; !q.Eof(); q.Next()) ids.push_back(q.FieldByName("ID").AsInteger());
    EXPECT_EQ(ids, (std::vector<int>{10, 20, 30}));
    q.First();
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 10);

    q.SQL.Clear();
    q.SQL.Add("select ID from EVENTOS where ID < 0");
    // Open runs the new text without a Close, replacing the previous result.
    q.Open();
    EXPECT_EQ(q.RecordCount(), 0);
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.IsEmpty());
    // With no current row, a field reads as null, as 0 here, instead of raising an error.
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 0);  // no row reads as null
}

// A result read forward one row at a time comes from a snapshot of its own: the connection's own
// commits, rollbacks and writes during the reading neither end it nor show up in it, a row changed
// meanwhile is read as it was (so a row moved by a write-back is not met twice), and the count is
// that of the rows read.
TEST_F(FbLayerTest, AForwardOnlyResultReadsItsOwnSnapshotWhateverTheConnectionDoesMeanwhile) {
    for (int id : {30, 10, 20, 40}) insertEvento(id, "antes");
    TFDRavikQuery q(db.connection());
    q.Unidirectional = true;
    q.SQL.Add("select ID, NOME from EVENTOS where ID > :minimo order by ID;");
    q.ParamByName("minimo").SetInteger(10);
    q.Open();
    // ID > 10 leaves 20, 30 and 40. The count is known even though the rows are read one at a
    // time.
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_FALSE(q.IsEmpty());
    q.First();  // still on the first row: allowed

    std::vector<std::string> lidos;
    // The writing query shares the reading query's connection, so the commits and rollbacks below
    // are on the very connection whose result is being read.
    TFDRavikQuery escrita(db.connection());
    for (; !q.Eof(); q.Next()) {
        const int id = q.FieldByName("ID").AsInteger();
        lidos.push_back(std::to_string(id) + " " + q.FieldByName("NOME").AsString());
        if (id == 20) {
            // Written and committed by the same connection while the result is being read: a row
            // moved past the rows still to come, and a new one.
            db.connection().startTransaction();
            // Row 30 becomes 50, past the rows still to come. A reader that followed the change
            // would meet it again.
            escrita.SQL.SetText("update EVENTOS set ID = 50, NOME = 'depois' where ID = 30");
            escrita.ExecSQL();
            db.connection().commit();
            insertEvento(45, "novo");
            db.connection().startTransaction();
            db.connection().rollback();
        }
    }
    EXPECT_EQ(lidos, (std::vector<std::string>{"20 antes", "30 antes", "40 antes"}));
    // Once the rows have moved on, a forward-only result cannot go back to its first row.
    EXPECT_THROW(q.First(), EDatabaseError);

    // Opened again, it sees what was committed.
    q.Open();
    // After the reopen, IDs above 10 are 20, 40, 45 and 50: four rows.
    EXPECT_EQ(q.RecordCount(), 4);
    // A statement built as lines is counted without its closing order line, and read in that order.
    TFDRavikQuery linhas(db.connection());
    linhas.Unidirectional = true;
    linhas.SQL.Add("select ID from EVENTOS");
    linhas.SQL.Add(" where ID >= :minimo");
    linhas.SQL.Add(" order by ID desc");
    linhas.ParamByName("minimo").SetInteger(40);
    linhas.Open();
    // IDs of at least 40 are 40, 45 and 50. The descending order puts 50 first.
    EXPECT_EQ(linhas.RecordCount(), 3);
    EXPECT_EQ(linhas.FieldByName("ID").AsInteger(), 50);
    q.Close();
    // The parameter is changed only after Close. 1000 matches nothing, so the result is empty and
    // already at its end.
    q.ParamByName("minimo").SetInteger(1000);
    q.Open();
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.RecordCount(), 0);

    // Only a select is read this way.
    TFDRavikQuery semLinhas(db.connection());
    semLinhas.Unidirectional = true;
    semLinhas.SQL.Add("update EVENTOS set NOME = 'x' returning ID");
    // An update with RETURNING is not a select, so Open refuses it in forward-only mode.
    EXPECT_THROW(semLinhas.Open(), EDatabaseError);
}

// Rows are read from the engine a few dozen at a time: a long result still comes whole and in order,
// and a row the engine fails on is reported only after every row before it was handed out.
TEST_F(FbLayerTest, AForwardOnlyResultHandsOutEveryRowBeforeOneThatFails) {
    // 300 rows, so the result takes many fetches from the engine.
    for (int id = 1; id <= 300; ++id) insertEvento(id);
    TFDRavikQuery q(db.connection());
    q.Unidirectional = true;
    // For the row whose ID equals :falha, iif yields 'x', whose cast to integer fails. Every other
    // row's VALOR equals its ID.
    q.SQL.Add("select ID, cast(iif(ID = :falha, 'x', ID) as integer) as VALOR from EVENTOS order by ID");
    // 1000 is no ID here, so the first pass reads all 300 rows with no failure.
    q.ParamByName("falha").SetInteger(1000);
    q.Open();
    int lidos = 0;
    for (; !q.Eof(); q.Next()) EXPECT_EQ(q.FieldByName("VALOR").AsInteger(), ++lidos);
    EXPECT_EQ(lidos, 300);

    // The failing row ranges from the very first to one deep in the result.
    for (const int falha : {1, 64, 65, 200}) {
        SCOPED_TRACE(falha);
        q.Close();
        q.ParamByName("falha").SetInteger(falha);
        std::vector<int> valores;
        try {
            for (q.Open(); !q.Eof(); q.Next()) valores.push_back(q.FieldByName("VALOR").AsInteger());
            ADD_FAILURE() << "read to the end";
        } catch (const EDatabaseError& e) {
            // Searching for "onversion" matches the engine's message whether or not it starts with
            // a capital.
            EXPECT_NE(std::string(e.what()).find("onversion"), std::string::npos) << e.what();
        }
        // The rows handed out must be exactly IDs 1 to falha - 1; for falha = 64 that is 1 to 63.
        std::vector<int> antes(static_cast<size_t>(falha - 1));
        for (size_t i = 0; i < antes.size(); ++i) antes[i] = static_cast<int>(i) + 1;
        EXPECT_EQ(valores, antes);
        // After the error the result stands at its end, so a loop on Eof would stop.
        EXPECT_TRUE(q.Eof());
    }
}

TEST_F(FbLayerTest, ExecSqlReportsTheRowsItChanged) {
    for (int id : {1, 2, 3}) insertEvento(id);
    TFDRavikQuery q(db.connection());
    q.SQL.Add("update EVENTOS set NOME = 'y' where ID >= 2");
    q.ExecSQL();
    // IDs 2 and 3 match ID >= 2, so two rows change.
    EXPECT_EQ(q.RowsAffected(), 2);
    // ExecSQL leaves no open result behind.
    EXPECT_FALSE(q.Active());
}

// ---- transactions

TEST_F(FbLayerTest, AStartedTransactionCommitsOrRollsBack) {
    Connection& c = db.connection();
    // A second connection sees only what the first has committed.
    auto reader = other();

    c.startTransaction();
    EXPECT_TRUE(c.inTransaction());
    insertEvento(1);
    // The insert is inside the started transaction, so the second connection cannot see it yet.
    EXPECT_EQ(countRows(*reader, "EVENTOS"), 0);
    c.rollback();
    EXPECT_FALSE(c.inTransaction());
    // After the rollback the row is gone even for the connection that wrote it.
    EXPECT_EQ(countRows(c, "EVENTOS"), 0);

    c.startTransaction();
    insertEvento(2);
    c.commit();
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(countRows(*reader, "EVENTOS"), 1);
}

TEST_F(FbLayerTest, OutsideATransactionEachStatementCommitsByItself) {
    auto reader = other();
    insertEvento(1);
    EXPECT_EQ(countRows(*reader, "EVENTOS"), 1);
    // The failed second insert with the same key does not leave a transaction open, and the next
    // insert commits by itself.
    EXPECT_THROW(insertEvento(1), EDatabaseError);  // duplicate key
    EXPECT_FALSE(db.connection().inTransaction());
    insertEvento(2);
    EXPECT_EQ(countRows(*reader, "EVENTOS"), 2);
}

// A statement run once per record keeps its prepared form: the engine lists it on the attachment
// between runs, once, whatever the transactions around it; a failure drops it and a new attachment
// prepares it again.
TEST_F(FbLayerTest, AKeptStatementIsPreparedOnceAndRunsAgainAcrossTransactionsFailuresAndReconnections) {
    for (int id : {1, 2, 3}) insertEvento(id);
    Connection& c = db.connection();
    // Counts the statements on this attachment whose text starts with "update EVENTOS". The
    // counting query starts with "select", so it never counts itself.
    const auto preparados = [&] {
        TFDRavikQuery m(c);
        m.SQL.Add("select count(*) from MON$STATEMENTS where MON$ATTACHMENT_ID = CURRENT_CONNECTION "
                  "and MON$SQL_TEXT like 'update EVENTOS%'");
        m.Open();
        return m.Fields(0).AsInteger();
    };
    const auto nomes = [&] {
        TFDRavikQuery m(c);
        m.SQL.Add("select NOME from EVENTOS order by ID");
        m.Open();
        std::string r;
        for (; !m.Eof(); m.Next()) r += m.Fields(0).AsString() + ";";
        return r;
    };
    TFDRavikQuery q(c);
    q.KeepPrepared = true;
    q.SQL.Add("update EVENTOS set NOME = :nome where ID = :id");
    // Binds both parameters and runs the kept statement, returning how many rows it changed.
    const auto grava = [&](int id, const std::string& nome) {
        q.ParamByName("nome").SetString(nome);
        q.ParamByName("id").SetInteger(id);
        q.ExecSQL();
        return q.RowsAffected();
    };
    // Only inserts have run so far, so no update is listed yet.
    EXPECT_EQ(preparados(), 0);
    for (int id : {1, 2, 3}) {
        EXPECT_EQ(grava(id, "n" + std::to_string(id)), 1);
        // The count stays at 1 across runs: the kept statement is prepared once and reused.
        EXPECT_EQ(preparados(), 1);
    }
    c.startTransaction();
    EXPECT_EQ(grava(2, "na transação"), 1);
    c.commit();
    EXPECT_EQ(preparados(), 1);
    EXPECT_EQ(nomes(), "n1;na transação;n3;");

    // The 40 characters exceed the varchar(30) column. The failure drops the prepared form (count
    // 0), and the next run prepares it again (count 1).
    EXPECT_THROW(grava(1, std::string(40, 'x')), EDatabaseError);  // longer than the column
    EXPECT_EQ(preparados(), 0);
    EXPECT_EQ(grava(1, "de novo"), 1);
    EXPECT_EQ(preparados(), 1);

    c.close();
    // The fixture's connection is closed and reopened. The same query then prepares again on the
    // new attachment without further setup.
    c.open(db.params());
    EXPECT_EQ(grava(3, "outra conexão"), 1);
    EXPECT_EQ(nomes(), "de novo;na transação;outra conexão;");

    TFDRavikQuery avulsa(c);  // not kept: freed after its run
    avulsa.SQL.Add("update EVENTOS set NOME = 'avulsa' where ID = 1");
    avulsa.ExecSQL();
    // The one-off update also matches the LIKE pattern but is freed after its run, so only the
    // kept statement is counted.
    EXPECT_EQ(preparados(), 1);
}

TEST_F(FbLayerTest, AFailedStatementLeavesTheStartedTransactionToItsOwner) {
    Connection& c = db.connection();
    c.startTransaction();
    insertEvento(1);
    // The duplicate key fails, yet the transaction stays open, and the first insert is committed
    // below.
    EXPECT_THROW(insertEvento(1), EDatabaseError);
    EXPECT_TRUE(c.inTransaction());
    c.commit();
    EXPECT_EQ(countRows(*other(), "EVENTOS"), 1);
}

TEST_F(FbLayerTest, StartingTwiceOrEndingNoTransactionIsRefused) {
    Connection& c = db.connection();
    c.startTransaction();
    try {
        c.startTransaction();
        FAIL() << "expected an error";
    } catch (const EDatabaseError& e) {
        // A second start on the same connection is refused with this exact message.
        EXPECT_STREQ(e.what(), "Transacao já esta ativa");
    }
    c.commit();
    // Calls commit and then rollback through member pointers; each must refuse when no transaction
    // is open.
    for (auto end : {&Connection::commit, &Connection::rollback}) {
        try {
            (c.*end)();
            FAIL() << "expected an error";
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), "Transacao não esta ativa");
        }
    }
}

TEST_F(FbLayerTest, ClosingAConnectionRollsBackWhatWasNotCommitted) {
    {
        auto writer = other();
        writer->startTransaction();
        // The query is destroyed before the writer connection, as they are declared in the reverse
        // order.
        TFDRavikQuery q(*writer);
        q.SQL.Add("insert into EVENTOS (ID) values (1)");
        q.ExecSQL();
    }  // destroyed with the transaction active
    // The uncommitted insert was rolled back when the writer went away, so nothing is counted.
    EXPECT_EQ(countRows(db.connection(), "EVENTOS"), 0);
}

TEST_F(FbLayerTest, ARowLockedByAnotherTransactionIsWaitedForOnlyUntilTheTimeout) {
    insertEvento(1);
    Connection& c = db.connection();
    c.startTransaction();
    TFDRavikQuery lock(c);
    lock.SQL.Add("update EVENTOS set NOME = 'a' where ID = 1");
    // The update is not committed, so row 1 stays locked by this connection's transaction.
    lock.ExecSQL();

    // A lock timeout of 1 second, so the conflicting update fails after a short wait rather than
    // hanging.
    auto second = other(1);
    TFDRavikQuery q(*second);
    q.SQL.Add("update EVENTOS set NOME = 'b' where ID = 1");
    try {
        q.ExecSQL();
        FAIL() << "expected a lock conflict";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("update conflicts with concurrent update"), std::string::npos)
            << e.what();
    }
    // The rollback releases the lock before the fixture's database is torn down.
    c.rollback();
}

// ---- text and the code page

TEST_F(FbLayerTest, AccentedTextIsStoredInTheCodePageAndReadsBackAsTheSameUtf8) {
    // N uses the database's default character set; W and U name theirs.
    db.exec(
        {"create table TXT (ID integer, N varchar(20), W varchar(20) character set WIN1252,"
         " U varchar(20) character set UTF8)",
         "insert into TXT values (1, 'Ação', 'Ação', 'Ação')"});  // statement text is converted too
    TFDRavikQuery w(db.connection());
    w.SQL.Add("insert into TXT values (2, :t, :t, :t)");
    w.ParamByName("t").SetString("Ação");
    w.ExecSQL();

    TFDRavikQuery r(db.connection());
    r.SQL.Add("select N, W, U, octet_length(N) as BYTES_N from TXT order by ID");
    r.Open();
    ASSERT_EQ(r.RecordCount(), 2);
    for (; !r.Eof(); r.Next()) {
        // Four characters in four bytes shows that N is stored one byte a character.
        EXPECT_EQ(r.FieldByName("BYTES_N").AsInteger(), 4);  // one byte a character: not UTF-8
        for (const char* col : {"N", "W", "U"}) {
            SCOPED_TRACE(col);
            // All three columns give the same four raw bytes, whatever their declared set, and
            // AsString turns those bytes back into "Ação".
            EXPECT_EQ(r.FieldByName(col).AsBytes(), "A\xE7\xE3o");
            EXPECT_EQ(r.FieldByName(col).AsString(), "Ação");
        }
    }
}

TEST_F(FbLayerTest, ACharacterTheCodePageLacksBecomesAQuestionMark) {
    // The first non-ASCII character has no byte in the code page, while the euro sign does.
    insertEvento(1, "a中b€");
    TFDRavikQuery q(db.connection());
    q.SQL.Add("select NOME from EVENTOS");
    q.Open();
    // The missing character is stored as "?"; the euro sign is stored as its single byte.
    EXPECT_EQ(q.FieldByName("NOME").AsBytes(), "a?b\x80");
    EXPECT_EQ(q.FieldByName("NOME").AsString(), "a?b€");
}

TEST_F(FbLayerTest, RawBytesGoInAndComeOutUnconverted) {
    TFDRavikQuery w(db.connection());
    w.SQL.Add("insert into EVENTOS (ID, NOME) values (1, :raw)");
    // SetBytes sends the bytes as they are, with no conversion from UTF-8.
    w.ParamByName("raw").SetBytes("\x8E\xE7");
    w.ExecSQL();
    TFDRavikQuery r(db.connection());
    r.SQL.Add("select NOME from EVENTOS");
    r.Open();
    EXPECT_EQ(r.FieldByName("NOME").AsBytes(), "\x8E\xE7");
    // The stored bytes come back unchanged, and AsString converts them through the code page.
    EXPECT_EQ(r.FieldByName("NOME").AsString(), "Žç");
}

// ---- errors

TEST_F(FbLayerTest, AnEngineErrorCarriesItsFormattedMessageCodeAndState) {
    TFDRavikQuery q(db.connection());
    q.SQL.Add("select NOSUCHCOL from EVENTOS");
    try {
        q.Open();
        FAIL() << "expected an error";
    } catch (const EDatabaseError& e) {
        // The engine's status lines are joined with "\n-", the error position included.
        EXPECT_STREQ(e.what(),
                     "Dynamic SQL Error\n-SQL error code = -206\n-Column unknown\n-NOSUCHCOL\n"
                     "-At line 1, column 8");
        EXPECT_EQ(e.errorCode(), 335544569);  // isc_dsql_error
        // The SQLSTATE is passed on with the code.
        EXPECT_EQ(e.sqlState(), "42S22");
        EXPECT_STREQ(e.kindName(), "EDatabaseError");
    }
    // A failed Open leaves the query inactive.
    EXPECT_FALSE(q.Active());
}

TEST_F(FbLayerTest, ValuesQuotedInAnErrorMessageArriveAsUtf8) {
    TFDRavikQuery q(db.connection());
    q.SQL.Add("select cast('Ação' as integer) from rdb$database");
    try {
        q.Open();
        FAIL() << "expected an error";
    } catch (const EDatabaseError& e) {
        // The value quoted in the engine's message is converted back to UTF-8, so the accents
        // survive.
        EXPECT_NE(std::string(e.what()).find("conversion error from string \"Ação\""), std::string::npos)
            << e.what();
    }
}

TEST_F(FbLayerTest, MisuseOfTheQueryGivesAClearError) {
    insertEvento(1);
    TFDRavikQuery q(db.connection());
    q.SQL.Add("select ID from EVENTOS");
    q.Open();
    // HasField ignores case, as "id" finds ID.
    EXPECT_TRUE(q.HasField("id"));
    try {
        q.FieldByName("NOPE");
        FAIL() << "expected an error";
    } catch (const EDatabaseError& e) {
        // An unknown field name raises an error naming it, rather than returning a null field.
        EXPECT_STREQ(e.what(), "Field 'NOPE' not found");
    }

    q.SQL.SetText("delete from EVENTOS");
    // Open refuses a statement that returns no rows, and the delete is not carried out: the row is
    // still there.
    EXPECT_THROW(q.Open(), EDatabaseError);  // returns no rows
    EXPECT_EQ(countRows(db.connection(), "EVENTOS"), 1);

    q.SQL.SetText("commit");
    // A COMMIT sent as a statement is refused, because transactions are started and ended only
    // through the Connection.
    EXPECT_THROW(q.ExecSQL(), EDatabaseError);  // transactions belong to the connection

    Connection closed;
    TFDRavikQuery none(closed);
    none.SQL.Add("select 1 from rdb$database");
    // A query on a connection that was never opened fails on Open.
    EXPECT_THROW(none.Open(), EDatabaseError);
}

TEST(FbConnectionTest, OpeningFailuresCarryTheEnginesMessage) {
    test::TempDir dir;
    ConnectionParams p;
    // The file does not exist, so opening it fails with the engine's I/O error.
    p.database = (dir / "missing.fdb").string();
    Connection c;
    try {
        c.open(p);
        FAIL() << "expected an error";
    } catch (const EDatabaseError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("I/O error"), std::string::npos) << message;
        // The message names the path that failed.
        EXPECT_NE(message.find(p.database), std::string::npos) << message;
        EXPECT_NE(e.errorCode(), 0);
    }
    // A failed open leaves the connection unconnected.
    EXPECT_FALSE(c.connected());
}

}  // namespace
}  // namespace orbelo::db
