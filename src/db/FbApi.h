#pragma once
#include <cstdint>
// Private to src/db: the client library's interfaces, status handling, handles that close what they
// hold, and the connection's internals. Nothing outside src/db includes this file.
#include <firebird/Interface.h>

#include <string>
#include <utility>

#include "db/FbDatabase.h"

namespace orbelo::db::fb {

Firebird::IMaster* Master();
Firebird::IUtil* Util();

// A status object for calls that throw Firebird::FbException on error.
class Status {
public:
    Status() : status_(Master()->getStatus()), wrapper_(status_) {}
    ~Status() { status_->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::ThrowStatusWrapper* get() { return &wrapper_; }

private:
    Firebird::IStatus* status_;
    Firebird::ThrowStatusWrapper wrapper_;
};

// A status object for calls that must not throw (destructors, clean-up after an error).
class QuietStatus {
public:
    QuietStatus() : status_(Master()->getStatus()), wrapper_(status_) {}
    ~QuietStatus() { status_->dispose(); }
    QuietStatus(const QuietStatus&) = delete;
    QuietStatus& operator=(const QuietStatus&) = delete;
    Firebird::CheckStatusWrapper* get() { return &wrapper_; }
    bool failed() const { return (wrapper_.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }

private:
    Firebird::IStatus* status_;
    Firebird::CheckStatusWrapper wrapper_;
};

// The engine's formatted message (lines joined by "\n"), its error code and SQLSTATE. Names and values
// that the engine quotes in the connection's character set are turned into UTF-8.
EDatabaseError MakeError(Firebird::IStatus* status, const std::string& charset);

// Runs f, turning the client library's exception into EDatabaseError.
template <class F>
decltype(auto) Guard(F&& f, const std::string& charset) {
    try {
        return f();
    } catch (const Firebird::FbException& e) {
        throw MakeError(e.getStatus(), charset);
    }
}

// Closing an interface without throwing. A successful closing call (free, close, cancel, rollback,
// detach) releases the interface itself; release() is called only when the closing call failed.
void CloseQuietly(Firebird::IStatement* p) noexcept;
void CloseQuietly(Firebird::IResultSet* p) noexcept;
void CloseQuietly(Firebird::IBlob* p) noexcept;
void CloseQuietly(Firebird::ITransaction* p) noexcept;
void CloseQuietly(Firebird::IAttachment* p) noexcept;
inline void CloseQuietly(Firebird::IMessageMetadata* p) noexcept {
    p->release();
}
inline void CloseQuietly(Firebird::IMetadataBuilder* p) noexcept {
    p->release();
}
inline void CloseQuietly(Firebird::IProvider* p) noexcept {
    p->release();
}

// Owns one interface pointer and closes it quietly when it goes. After a successful closing call made
// by hand, forget() drops the pointer without touching it.
template <class T>
class Handle {
public:
    Handle() = default;
    explicit Handle(T* p) : p_(p) {}
    ~Handle() { reset(); }
    Handle(Handle&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T* forget() { return std::exchange(p_, nullptr); }
    void reset(T* p = nullptr) {
        if (p_) CloseQuietly(p_);
        p_ = p;
    }

private:
    T* p_ = nullptr;
};

}  // namespace orbelo::db::fb

namespace orbelo::db {

struct Connection::Impl {
    ConnectionParams params;
    fb::Handle<Firebird::IProvider> provider;
    fb::Handle<Firebird::IAttachment> attachment;
    fb::Handle<Firebird::ITransaction> transaction;  // the started transaction, if any
    uint64_t attachments = 0;  // counts the attachments made: a statement prepared on one is not run on another

    void attach(const ConnectionParams& p, bool create, int pageSize);
    // A new transaction with the connection's options (read committed, bounded lock wait).
    Firebird::ITransaction* begin(Firebird::ThrowStatusWrapper* st);
    // A read-only snapshot: what was committed when it began, and nothing written since.
    Firebird::ITransaction* beginSnapshot(Firebird::ThrowStatusWrapper* st);
    void requireOpen() const;
};

// The transaction one statement runs in: the started one, or else its own, committed by commit() and
// rolled back when it goes uncommitted (automatic-commit mode).
class StatementTransaction {
public:
    explicit StatementTransaction(Connection::Impl& c);
    Firebird::ITransaction* get() const { return own_ ? own_.get() : c_.transaction.get(); }
    void commit(Firebird::ThrowStatusWrapper* st);

private:
    Connection::Impl& c_;
    fb::Handle<Firebird::ITransaction> own_;
};

}  // namespace orbelo::db
