/*
 * Implements the connection layer over the Firebird client library: the master and util
 * interfaces, engine errors turned into EDatabaseError, closing interfaces without throwing,
 * attaching with a parameter buffer, and the two kinds of transaction. Connection owns an Impl
 * whose provider, attachment and transaction handles close themselves when reset.
 * StatementTransaction either uses the started transaction or begins its own, and only ever
 * commits its own. Library calls run inside fb::Guard, so callers of Connection see only
 * EDatabaseError.
 */
#include "db/FbDatabase.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Text.h"
#include "db/FbApi.h"

namespace orbelo::db {

using namespace Firebird;

namespace fb {

// Fetched once, on the first call; later calls return the same pointer.
IMaster* Master() {
    static IMaster* master = fb_get_master_interface();
    return master;
}

IUtil* Util() {
    return Master()->getUtilInterface();
}

namespace {

// A lead byte of 110xxxxx, 1110xxxx or 11110xxx announces 1, 2 or 3 continuation bytes, each of
// which must be 10xxxxxx; any other byte of 0x80 or more fails. Example: C3 A9 passes, while a
// lone E9 announces 2 continuation bytes and fails.
bool IsValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        if (c >= 0x80) {
            if ((c & 0xE0) == 0xC0) {
                extra = 1;
            } else if ((c & 0xF0) == 0xE0) {
                extra = 2;
            } else if ((c & 0xF8) == 0xF0) {
                extra = 3;
            } else {
                return false;
            }
        }
        // A sequence cut short by the end of the text fails: a C3 in the last position gives i + 1
        // == size.
        if (i + extra >= s.size() && extra > 0) return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace

EDatabaseError MakeError(IStatus* status, const std::string& charset) {
    std::vector<char> buf(2048);
    std::string text;
    for (;;) {
        const unsigned n = Util()->formatStatus(buf.data(), static_cast<unsigned>(buf.size()), status);
        // A message that fills the buffer may have been cut short, so the buffer doubles (2048,
        // 4096, …); at 1 MiB it stops and keeps what fits.
        if (n + 1 < buf.size() || buf.size() >= (1u << 20)) {
            text.assign(buf.data(), std::min<size_t>(n, buf.size() - 1));
            break;
        }
        buf.resize(buf.size() * 2);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // The engine quotes names and values in the connection's character set.
    if (!IsValidUtf8(text) && !charset.empty()) text = CodePageToUtf8(text, charset);

    // The code is the second vector entry only when the first marks an engine code, else 0;
    // SQLSTATE has five characters, and the sixth zero stops strnlen.
    const intptr_t* errors = status->getErrors();
    const int64_t code = errors && errors[0] == isc_arg_gds ? static_cast<int64_t>(errors[1]) : 0;
    char state[6] = {};
    if (errors) fb_sqlstate(state, errors);
    return EDatabaseError(text, code, std::string(state, strnlen(state, 5)));
}

// A failed free leaves the interface alive, so release() drops it instead; the other closing calls
// below follow the same pattern.
void CloseQuietly(IStatement* p) noexcept {
    QuietStatus st;
    p->free(st.get());
    if (st.failed()) p->release();
}

void CloseQuietly(IResultSet* p) noexcept {
    QuietStatus st;
    p->close(st.get());
    if (st.failed()) p->release();
}

void CloseQuietly(IBlob* p) noexcept {
    QuietStatus st;
    p->cancel(st.get());
    if (st.failed()) p->release();
}

// Dropping a transaction rolls it back rather than committing it.
void CloseQuietly(ITransaction* p) noexcept {
    QuietStatus st;
    p->rollback(st.get());
    if (st.failed()) p->release();
}

void CloseQuietly(IAttachment* p) noexcept {
    QuietStatus st;
    p->detach(st.get());
    if (st.failed()) p->release();
}

}  // namespace fb

namespace {

// Owns an IXpbBuilder (freed with dispose()).
struct XpbDeleter {
    void operator()(IXpbBuilder* b) const { b->dispose(); }
};
using Xpb = std::unique_ptr<IXpbBuilder, XpbDeleter>;

}  // namespace

void Connection::Impl::requireOpen() const {
    if (!attachment) throw EDatabaseError("The database connection is not open");
}

// Impl's fields are set only after the attach or create succeeds; on failure the local provider
// handle releases itself and params keep their previous value.
void Connection::Impl::attach(const ConnectionParams& p, bool create, int pageSize) {
    fb::Status status;
    Firebird::ThrowStatusWrapper* st = status.get();
    fb::Guard(
        [&] {
            fb::Handle<IProvider> prov(fb::Master()->getDispatcher());
            Xpb dpb(fb::Util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0));
            if (!p.user.empty()) dpb->insertString(st, isc_dpb_user_name, p.user.c_str());
            if (!p.password.empty()) dpb->insertString(st, isc_dpb_password, p.password.c_str());
            if (!p.charset.empty()) dpb->insertString(st, isc_dpb_lc_ctype, p.charset.c_str());
            dpb->insertInt(st, isc_dpb_sql_dialect, p.dialect);
            // A page size is passed only when creating a file.
            if (create) dpb->insertInt(st, isc_dpb_page_size, pageSize);
            const unsigned len = dpb->getBufferLength(st);
            const unsigned char* buf = dpb->getBuffer(st);
            IAttachment* att = create ? prov->createDatabase(st, p.database.c_str(), len, buf)
                                      : prov->attachDatabase(st, p.database.c_str(), len, buf);
            params = p;
            provider = std::move(prov);
            attachment.reset(att);
            // Each attach gets a new count, so that a statement prepared under an earlier count is
            // not run on this attachment.
            ++attachments;
        },
        p.charset);
}

// Read-write and read committed; with rec_version a read takes the latest committed version of a
// row.
ITransaction* Connection::Impl::begin(Firebird::ThrowStatusWrapper* st) {
    Xpb tpb(fb::Util()->getXpbBuilder(st, IXpbBuilder::TPB, nullptr, 0));
    tpb->insertTag(st, isc_tpb_write);
    tpb->insertTag(st, isc_tpb_read_committed);
    tpb->insertTag(st, isc_tpb_rec_version);
    // A row locked by another user is waited for, but never forever.
    if (params.lockTimeoutSeconds > 0) {
        tpb->insertTag(st, isc_tpb_wait);
        tpb->insertInt(st, isc_tpb_lock_timeout, params.lockTimeoutSeconds);
    } else {
        // A timeout of 0 or less means a lock conflict fails at once.
        tpb->insertTag(st, isc_tpb_nowait);
    }
    return attachment->startTransaction(st, tpb->getBufferLength(st), tpb->getBuffer(st));
}

// Read-only concurrency: the reader sees what was committed when it began.
ITransaction* Connection::Impl::beginSnapshot(Firebird::ThrowStatusWrapper* st) {
    Xpb tpb(fb::Util()->getXpbBuilder(st, IXpbBuilder::TPB, nullptr, 0));
    tpb->insertTag(st, isc_tpb_read);
    tpb->insertTag(st, isc_tpb_concurrency);
    tpb->insertTag(st, isc_tpb_nowait);
    return attachment->startTransaction(st, tpb->getBufferLength(st), tpb->getBuffer(st));
}

StatementTransaction::StatementTransaction(Connection::Impl& c) : c_(c) {
    // Without a started transaction the statement gets its own; a failure to begin throws the
    // client library's exception from here.
    if (!c.transaction) {
        fb::Status status;
        Firebird::ThrowStatusWrapper* st = status.get();
        own_.reset(c.begin(st));
    }
}

// Only an own transaction is committed; a started one is left for Connection::commit. forget()
// follows a successful commit, because that commit released the interface.
void StatementTransaction::commit(Firebird::ThrowStatusWrapper* st) {
    if (!own_) return;
    own_->commit(st);
    own_.forget();
}

Connection::Connection() : impl_(std::make_unique<Impl>()) {}

Connection::~Connection() {
    close();
}

// close() first, so that an active transaction is rolled back and the old attachment detached.
void Connection::open(const ConnectionParams& params) {
    close();
    impl_->attach(params, false, 0);
}

void Connection::create(const ConnectionParams& params, int pageSize) {
    close();
    impl_->attach(params, true, pageSize);
}

void Connection::close() {
    // The transaction goes first, so that it is rolled back while the attachment still exists.
    impl_->transaction.reset();  // rolled back
    impl_->attachment.reset();   // detached
    impl_->provider.reset();
}

bool Connection::connected() const {
    return static_cast<bool>(impl_->attachment);
}

const ConnectionParams& Connection::params() const {
    return impl_->params;
}

const std::string& Connection::charset() const {
    return impl_->params.charset;
}

void Connection::startTransaction() {
    impl_->requireOpen();
    // One started transaction per connection.
    if (impl_->transaction) throw EDatabaseError("Transacao já esta ativa");
    fb::Status status;
    Firebird::ThrowStatusWrapper* st = status.get();
    fb::Guard([&] { impl_->transaction.reset(impl_->begin(st)); }, impl_->params.charset);
}

void Connection::commit() {
    if (!impl_->transaction) throw EDatabaseError("Transacao não esta ativa");
    fb::Status status;
    Firebird::ThrowStatusWrapper* st = status.get();
    // A failed commit leaves the transaction active, so that the caller can roll it back.
    fb::Guard(
        [&] {
            impl_->transaction->commit(st);
            // Reached only when commit did not throw; otherwise the handle still holds the
            // transaction.
            impl_->transaction.forget();
        },
        impl_->params.charset);
}

void Connection::rollback() {
    if (!impl_->transaction) throw EDatabaseError("Transacao não esta ativa");
    fb::Status status;
    Firebird::ThrowStatusWrapper* st = status.get();
    fb::Guard(
        [&] {
            impl_->transaction->rollback(st);
            impl_->transaction.forget();
        },
        impl_->params.charset);
}

bool Connection::inTransaction() const {
    return static_cast<bool>(impl_->transaction);
}

// Errors are ignored: the quiet status is never checked, and the provider reference is released
// afterwards.
void ShutdownClient() {
    fb::QuietStatus st;
    IProvider* provider = fb::Master()->getDispatcher();
    provider->shutdown(st.get(), 0, fb_shutrsn_app_stopped);
    provider->release();
}

}  // namespace orbelo::db
