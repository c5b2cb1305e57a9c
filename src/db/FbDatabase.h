#pragma once
// A small RAII layer over the Firebird client library: one connection (embedded engine for a plain
// file path, a server for "host:/path" or "host/port:/path"), SQL dialect 1, a character set, and one
// transaction. Statements run outside a started transaction run in automatic-commit mode (each one
// commits by itself). The client library's headers stay inside src/db.
#include <cstdint>
#include <memory>
#include <string>

#include "core/Errors.h"

namespace orbelo::db {

// Any error reported by the database engine or the client library: the engine's formatted message
// (several lines joined by line breaks) and its error code.
class EDatabaseError : public Exception {
public:
    EDatabaseError(const std::string& message, int64_t errorCode = 0, std::string sqlState = {})
        : Exception(message), errorCode_(errorCode), sqlState_(std::move(sqlState)) {}
    int64_t errorCode() const { return errorCode_; }
    const std::string& sqlState() const { return sqlState_; }
    const char* kindName() const override { return "EDatabaseError"; }
    const char* qualifiedKindName() const override { return "db.FbDatabase.EDatabaseError"; }

private:
    int64_t errorCode_;
    std::string sqlState_;
};

struct ConnectionParams {
    std::string database;  // file path, "host:/path" or "host/port:/path"
    std::string user = "SYSDBA";
    std::string password;
    std::string charset = "WIN1252";  // connection character set and the code page of NONE columns
    int dialect = 1;
    // How long a statement waits for a row that another transaction holds locked before it fails with
    // a lock conflict (0: fail at once). A run never waits forever.
    int lockTimeoutSeconds = 30;
};

class Connection {
public:
    Connection();
    ~Connection();  // rolls back an active transaction, detaches; never throws
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the database. Throws EDatabaseError carrying the server's own message.
    void open(const ConnectionParams& params);
    // Creates a new database file (of the parameters' dialect: 1 unless told) and leaves it open.
    void create(const ConnectionParams& params, int pageSize = 8192);
    void close();  // commits nothing: an active transaction is rolled back; never throws
    bool connected() const;
    const ConnectionParams& params() const;
    const std::string& charset() const;

    // Statements run outside a started transaction commit by themselves. startTransaction throws
    // EDatabaseError("Transacao já esta ativa") when one is active already; commit and rollback throw
    // EDatabaseError("Transacao não esta ativa") when none is. A failed commit leaves it active.
    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Lets the embedded engine close cleanly at the end of a process (tests, the program's exit).
void ShutdownClient();

}  // namespace orbelo::db
