// The Firebird layer against a Firebird server on localhost (scripts/firebird-server starts it with a
// known SYSDBA password). Under CI an unreachable server is a failure; elsewhere these tests skip.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "db/FDRavikQuery.h"
#include "support/TempDir.h"
#include "support/TestDatabase.h"

namespace orbelo::db {
namespace {

bool ServerAnswers() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(3050);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

class FbServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // FAIL and GTEST_SKIP both return from SetUp. Under CI the test is marked failed and never
        // reaches the skip. Elsewhere it is skipped, and the body does not run in either case.
        if (!ServerAnswers()) {
            if (test::RunningInCi()) {
                FAIL() << "no Firebird server answers on localhost:3050 (scripts/firebird-server start)";
            }
            GTEST_SKIP() << "no Firebird server on localhost:3050; run scripts/firebird-server start";
        }
        // The server opens the file as user firebird: the folder must let it in.
        ::chmod(dir.str().c_str(), 0777);
    }

    // The database is server.fdb inside this test's temporary folder. The prefix picks the address
    // form, "localhost:" or "localhost/3050:", and is put in front of the absolute path so the
    // server opens that file.
    ConnectionParams params(const std::string& prefix, const std::string& password) const {
        ConnectionParams p;
        p.database = prefix + (dir / "server.fdb").string();
        p.user = "SYSDBA";
        p.password = password;
        return p;
    }

    test::TempDir dir;
};

// The first block creates the database and writes one accented row through a parameter, then
// destroys its query and connection by leaving scope. A second connection, addressed with an
// explicit port, must then find exactly that row.
TEST_F(FbServerTest, ConnectsThroughLocalhostAndHostWithPort) {
    {
        Connection c;
        c.create(params("localhost:", test::TestServerPassword()));
        TFDRavikQuery q(c);
        q.SQL.Add("create table T (ID integer, NOME varchar(20))");
        q.ExecSQL();
        q.SQL.SetText("insert into T values (1, :nome)");
        q.ParamByName("nome").SetString("Ação");
        q.ExecSQL();
    }
    Connection c;
    c.open(params("localhost/3050:", test::TestServerPassword()));
    c.startTransaction();
    TFDRavikQuery q(c);
    q.SQL.Add("select NOME from T");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName("NOME").AsString(), "Ação");
    // AsString gives the text as UTF-8, while AsBytes gives the bytes as stored, which here differ
    // from the UTF-8 form.
    EXPECT_EQ(q.FieldByName("NOME").AsBytes(), "A\xE7\xE3o");
    c.commit();
}

TEST_F(FbServerTest, AWrongPasswordFailsWithTheServersMessage) {
    Connection c;
    // open must throw. If it returns, FAIL records the failure and the catch is skipped.
    try {
        c.open(params("localhost:", test::TestServerPassword() + "-wrong"));
        FAIL() << "expected an error";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Your user name and password are not defined"),
                  std::string::npos)
            << e.what();
        EXPECT_NE(e.errorCode(), 0);
    }
    // A failed open leaves the connection reporting itself unconnected.
    EXPECT_FALSE(c.connected());
}

}  // namespace
}  // namespace orbelo::db
