/*
 * Creates empty embedded-engine databases owned by SYSDBA with no password, either in a
 * TempDir-owned file or at a given path. It also reads the test server's password and whether the
 * run is under CI from the environment.
 */
#include "support/TestDatabase.h"

#include <cstdlib>
#include <cstring>

#include "db/FDRavikQuery.h"

namespace orbelo::test {

namespace {

// No password is set: these parameters open a file with the embedded engine.
db::ConnectionParams EmbeddedParams(const std::string& path, const std::string& charset) {
    db::ConnectionParams p;
    p.database = path;
    p.user = "SYSDBA";
    p.charset = charset;
    return p;
}

}  // namespace

// path_ is built from dir_, which the header declares first, so the folder exists before the
// database is created in it.
TestDatabase::TestDatabase(const std::string& charset) : path_((dir_ / "test.fdb").string()) {
    connection_.create(EmbeddedParams(path_, charset));
}

db::ConnectionParams TestDatabase::params() const {
    // The charset reported by the open connection is used here, not the constructor argument.
    return EmbeddedParams(path_, connection_.charset());
}

void TestDatabase::exec(std::initializer_list<std::string> statements) {
    db::TFDRavikQuery q(connection_);
    q.ParamCheck = false;
    for (const std::string& sql : statements) {
        q.SQL.SetText(sql);
        q.ExecSQL();
    }
}

void CreateEmptyDatabase(const std::string& path, const std::string& charset) {
    db::Connection c;
    c.create(EmbeddedParams(path, charset));
    c.close();
}

std::string TestServerPassword() {
    const char* v = std::getenv("ORBELO_TEST_SERVER_PASSWORD");
    // Both an unset and an empty variable fall back to the default.
    return v && *v ? v : "masterkey";
}

bool RunningInCi() {
    const char* v = std::getenv("CI");
    // CI must be set, non-empty and neither "false" nor "0". "true", "1" and any other text all
    // count.
    return v && *v && std::strcmp(v, "false") != 0 && std::strcmp(v, "0") != 0;
}

}  // namespace orbelo::test
