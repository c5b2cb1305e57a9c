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
    std::string database;          // file path, "host:/path" or "host/port:/path"
    std::string user = "SYSDBA";
    std::string password;
    std::string charset = "WIN1252";  // connection character set and the code page of NONE columns
    int dialect = 1;
};

class Connection {
public:
    Connection();
    ~Connection();  // rolls back an active transaction, detaches; never throws
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the database. Throws EDatabaseError carrying the server's own message.
    void open(const ConnectionParams& params);
    // Creates a new dialect-1 database file and leaves it open.
    void create(const ConnectionParams& params, int pageSize = 8192);
    void close();  // commits nothing: an active transaction is rolled back
    bool connected() const;
    const ConnectionParams& params() const;
    const std::string& charset() const;

    void startTransaction();  // throws EDatabaseError when one is active already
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
