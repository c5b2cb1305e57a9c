#pragma once
// Fresh, empty dialect-1 databases for tests, made with our own Connection::create in a temporary
// folder, and the settings of the test Firebird server that scripts/firebird-server starts.
#include <initializer_list>
#include <string>

#include "db/FbDatabase.h"
#include "support/TempDir.h"

namespace orbelo::test {

// An empty database file (embedded engine) in its own temporary folder, open on connection().
class TestDatabase {
public:
    explicit TestDatabase(const std::string& charset = "WIN1252");
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    db::Connection& connection() { return connection_; }
    const std::string& path() const { return path_; }
    // Parameters that open this file with the embedded engine.
    db::ConnectionParams params() const;
    // Runs statements one by one, outside a transaction (each commits by itself), parameter markers off.
    void exec(std::initializer_list<std::string> statements);

private:
    TempDir dir_;
    std::string path_;
    db::Connection connection_;
};

// Creates an empty dialect-1 database file and closes it.
void CreateEmptyDatabase(const std::string& path, const std::string& charset = "WIN1252");

// The test server's SYSDBA password: ORBELO_TEST_SERVER_PASSWORD, or the value scripts/firebird-server
// sets by default.
std::string TestServerPassword();
// True when the tests run under continuous integration (environment variable CI set and not "false").
bool RunningInCi();

}  // namespace orbelo::test
