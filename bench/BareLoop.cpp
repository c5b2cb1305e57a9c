#include "BareLoop.h"

#include <curl/curl.h>
#include <sqlite3.h>
#include <firebird/Interface.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace orbelo::bench {

namespace {

using namespace Firebird;

size_t keepBody(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The store id of a create answer: the digits after "id":"
int storeId(const std::string& answer) {
    const size_t at = answer.find("\"id\":\"");
    if (at == std::string::npos) throw std::runtime_error("bare loop: no id in " + answer);
    return std::atoi(answer.c_str() + at + 6);
}

std::string Text(IMaster* master, IStatus* s) {
    char buf[1024];
    master->getUtilInterface()->formatStatus(buf, sizeof buf, s);
    return buf;
}

// One attachment of the embedded engine, in the program's dialect and code page.
class Attachment {
public:
    explicit Attachment(const std::string& database)
        : master_(fb_get_master_interface()), status_(master_->getStatus()), st_(status_) {
        try {
            provider_ = master_->getDispatcher();
            IXpbBuilder* dpb = master_->getUtilInterface()->getXpbBuilder(&st_, IXpbBuilder::DPB, nullptr, 0);
            dpb->insertString(&st_, isc_dpb_user_name, "SYSDBA");
            dpb->insertInt(&st_, isc_dpb_sql_dialect, 1);
            dpb->insertString(&st_, isc_dpb_lc_ctype, "WIN1252");
            att_ = provider_->attachDatabase(&st_, database.c_str(), dpb->getBufferLength(&st_),
                                             dpb->getBuffer(&st_));
            dpb->dispose();
        } catch (const FbException& e) {
            throw std::runtime_error("bare loop: " + Text(master_, e.getStatus()));
        }
    }
    ~Attachment() {
        CheckStatusWrapper quiet(master_->getStatus());
        if (att_) att_->detach(&quiet);
        if (provider_) provider_->release();
        quiet.dispose();
        status_->dispose();
    }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    IMaster* master() const { return master_; }
    ThrowStatusWrapper* st() { return &st_; }
    IAttachment* get() const { return att_; }
    // A transaction of the given kind.
    ITransaction* begin(std::initializer_list<unsigned char> tags) {
        std::vector<unsigned char> tpb{isc_tpb_version3};
        tpb.insert(tpb.end(), tags.begin(), tags.end());
        return att_->startTransaction(&st_, static_cast<unsigned>(tpb.size()), tpb.data());
    }
    // The one integer (null reads as 0) that a one-row query gives, in `tra` or in a read-only
    // transaction of its own.
    int64_t singleInteger(const std::string& sql, ITransaction* tra = nullptr) {
        try {
            ITransaction* own = tra ? nullptr : begin({isc_tpb_read, isc_tpb_concurrency, isc_tpb_nowait});
            ITransaction* t = tra ? tra : own;
            IStatement* stmt = att_->prepare(&st_, t, 0, sql.c_str(), 1, IStatement::PREPARE_PREFETCH_METADATA);
            IMessageMetadata* described = stmt->getOutputMetadata(&st_);
            IMetadataBuilder* builder = described->getBuilder(&st_);
            builder->setType(&st_, 0, SQL_INT64 + 1);
            builder->setLength(&st_, 0, sizeof(int64_t));
            builder->setScale(&st_, 0, 0);
            IMessageMetadata* out = builder->getMetadata(&st_);
            std::vector<unsigned char> row(out->getMessageLength(&st_));
            stmt->execute(&st_, t, nullptr, nullptr, out, row.data());
            short isNull = 0;
            int64_t value = 0;
            std::memcpy(&isNull, row.data() + out->getNullOffset(&st_, 0), sizeof isNull);
            if (!isNull) std::memcpy(&value, row.data() + out->getOffset(&st_, 0), sizeof value);
            out->release();
            builder->release();
            described->release();
            stmt->free(&st_);
            if (own) own->commit(&st_);
            return value;
        } catch (const FbException& e) {
            fail(e);
        }
    }
    [[noreturn]] void fail(const FbException& e) {
        throw std::runtime_error("bare loop: " + Text(master_, e.getStatus()));
    }

private:
    IMaster* master_;
    IStatus* status_;
    ThrowStatusWrapper st_;
    IProvider* provider_ = nullptr;
    IAttachment* att_ = nullptr;
};

// One prepared UPDATE of a product's store id; each write commits on its own.
class IdWriter {
public:
    explicit IdWriter(const std::string& database) : att_(database) {
        try {
            ITransaction* tra = begin();
            stmt_ = att_.get()->prepare(att_.st(), tra, 0,
                                        "UPDATE PRODUTOS SET ID_INTEGRACAOTERCEIROS = ? WHERE ID_PRODUTO = ?", 1,
                                        IStatement::PREPARE_PREFETCH_METADATA);
            tra->commit(att_.st());
            in_ = stmt_->getInputMetadata(att_.st());
            buffer_.assign(in_->getMessageLength(att_.st()), 0);
            for (unsigned i = 0; i < 2; ++i) {
                offsets_[i] = in_->getOffset(att_.st(), i);
                nullOffsets_[i] = in_->getNullOffset(att_.st(), i);
            }
        } catch (const FbException& e) {
            att_.fail(e);
        }
    }
    ~IdWriter() {
        CheckStatusWrapper quiet(att_.master()->getStatus());
        if (in_) in_->release();
        if (stmt_) stmt_->free(&quiet);
        quiet.dispose();
    }
    IdWriter(const IdWriter&) = delete;
    IdWriter& operator=(const IdWriter&) = delete;

    void write(int productId, int id) {
        try {
            const int32_t values[2] = {id, productId};
            for (unsigned i = 0; i < 2; ++i) {
                std::memcpy(buffer_.data() + offsets_[i], &values[i], sizeof(int32_t));
                std::memset(buffer_.data() + nullOffsets_[i], 0, sizeof(short));
            }
            ITransaction* tra = begin();
            stmt_->execute(att_.st(), tra, in_, buffer_.data(), nullptr, nullptr);
            tra->commit(att_.st());
        } catch (const FbException& e) {
            att_.fail(e);
        }
    }

private:
    ITransaction* begin() {
        return att_.begin({isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait});
    }
    Attachment att_;
    IStatement* stmt_ = nullptr;
    IMessageMetadata* in_ = nullptr;
    std::vector<unsigned char> buffer_;
    unsigned offsets_[2]{}, nullOffsets_[2]{};
};

}  // namespace

// The write-ahead notes at their cheapest: one committed INSERT before each create, one committed UPDATE
// with the store id after it, both prepared once, in WAL mode as the program keeps its own.
class NoteWriter {
public:
    explicit NoteWriter(const std::string& file) {
        for (const char* suffix : {"", "-wal", "-shm"}) std::remove((file + suffix).c_str());
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("bare loop: cannot open " + file);
        exec("pragma journal_mode = wal");
        exec("pragma synchronous = normal");
        exec("create table notes (k integer primary key, id integer not null, body text not null)");
        prepare("insert into notes (k, id, body) values (?, 0, ?)", insert_);
        prepare("update notes set id = ? where k = ?", update_);
    }
    ~NoteWriter() {
        sqlite3_finalize(insert_);
        sqlite3_finalize(update_);
        sqlite3_close(db_);
    }
    void before(int key, const std::string& body) {
        sqlite3_bind_int(insert_, 1, key);
        sqlite3_bind_text(insert_, 2, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
        step(insert_);
    }
    void after(int key, int id) {
        sqlite3_bind_int(update_, 1, id);
        sqlite3_bind_int(update_, 2, key);
        step(update_);
    }

private:
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("bare loop: ") + sqlite3_errmsg(db_));
    }
    void prepare(const char* sql, sqlite3_stmt*& stmt) {
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("bare loop: ") + sqlite3_errmsg(db_));
    }
    void step(sqlite3_stmt* stmt) {
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE) throw std::runtime_error(std::string("bare loop: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
};

double RunBareLoop(const std::string& baseUrl, const std::vector<ReceivedRequest>& requests,
                   const WriteBack* writeBack) {
    std::unique_ptr<IdWriter> writer;
    std::unique_ptr<NoteWriter> notes;
    if (writeBack) writer = std::make_unique<IdWriter>(writeBack->database);
    if (writeBack) notes = std::make_unique<NoteWriter>(writeBack->notes);
    CURL* h = curl_easy_init();
    curl_slist* headers = nullptr;
    for (const char* line : {"Accept: application/json", "Content-Type: application/json",
                             "Content-Encoding: utf-8", "User-Agent: bench",
                             "Authorization: Bearer a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0", "Expect:"})
        headers = curl_slist_append(headers, line);
    std::string answer, url;
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, keepBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    int creates = 0;
    const int64_t start = MonotonicNs();
    for (const auto& r : requests) {
        const bool create = writer && r.method == "POST";
        if (create) notes->before(writeBack->firstProductId + creates, r.body);
        url.assign(baseUrl).append(r.target);
        answer.clear();
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, r.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, r.method == "PUT" ? "PUT" : nullptr);
        const CURLcode rc = curl_easy_perform(h);
        if (rc != CURLE_OK) throw std::runtime_error(std::string("bare loop: ") + curl_easy_strerror(rc));
        if (create) {
            const int id = storeId(answer);
            notes->after(writeBack->firstProductId + creates, id);
            writer->write(writeBack->firstProductId + creates++, id);
        }
    }
    const double seconds = static_cast<double>(MonotonicNs() - start) / 1e9;
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    return seconds;
}

}  // namespace orbelo::bench

namespace orbelo::bench {

double RunBareRead(const std::string& database, int firstProductId, int& rows) {
    Attachment att(database);
    ThrowStatusWrapper* st = att.st();
    rows = 0;
    // The lowest counter among the rows, found before the clock starts: the read below selects by counter,
    // as a pass does, so that the engine walks the counter's index in order.
    const std::string first = std::to_string(firstProductId);
    const std::string lowest = std::to_string(
        att.singleInteger("select min(ULTIMAATUALIZACAO) from PRODUTOS where ID_PRODUTO >= " + first));
    const std::string from =
        " from PRODUTOS P left join FABRICANTES F on F.ID_FABRICANTE = P.ID_FABRICANTE where P.ULTIMAATUALIZACAO >= " +
        lowest + " and P.ID_PRODUTO >= " + first + " and F.ID_FABRICANTE is not null";
    const int64_t start = MonotonicNs();
    try {
        ITransaction* tra = att.begin({isc_tpb_read, isc_tpb_concurrency, isc_tpb_nowait});
        // What a pass must read at the least: the number of rows (its progress line shows it), then the
        // rows in counter order with their manufacturer's store id.
        att.singleInteger("select count(*)" + from, tra);
        const std::string sql =
            "select P.ID_PRODUTO, P.ID_LINHA, P.POSSUIBENEFICIOCOMPRA, P.CODIGO, P.NOME, P.EAN, P.COMISSAO, P.USARPALM, "
            "P.PCOMINIMOVENDA, P.IPI, P.UNIDADE, P.OBSERVACAO, P.INATIVO, P.PRECOVENDA, P.CNM, P.ID_FABRICANTE, "
            "P.CONVERSAOBRUTO, P.CONVERSAO, P.PECASPORCAIXA, P.REFERENCIACAIXAPECA, P.PRECOVENDAFORA, "
            "P.USARFORCAVENDAWEB, P.DESCRICAOFORCAVENDAWEB, P.ID_INTEGRACAOTERCEIROS, P.ULTIMAATUALIZACAO, "
            "F.ID_INTEGRACAOTERCEIROS" +
            from + " order by P.ULTIMAATUALIZACAO";
        IStatement* stmt = att.get()->prepare(st, tra, 0, sql.c_str(), 1, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* out = stmt->getOutputMetadata(st);
        std::vector<unsigned char> row(out->getMessageLength(st));
        std::vector<std::pair<unsigned, unsigned>> blobs;  // offset and null offset of each text blob
        for (unsigned i = 0; i < out->getCount(st); ++i)
            if ((out->getType(st, i) & ~1u) == SQL_BLOB) blobs.emplace_back(out->getOffset(st, i), out->getNullOffset(st, i));
        std::vector<char> segment(65535);
        std::string text;
        IResultSet* rs = stmt->openCursor(st, tra, nullptr, nullptr, out, 0);
        while (rs->fetchNext(st, row.data()) == IStatus::RESULT_OK) {
            ++rows;
            for (const auto& [offset, nullOffset] : blobs) {
                short isNull = 0;
                std::memcpy(&isNull, row.data() + nullOffset, sizeof isNull);
                if (isNull) continue;
                ISC_QUAD id;
                std::memcpy(&id, row.data() + offset, sizeof id);
                IBlob* blob = att.get()->openBlob(st, tra, &id, 0, nullptr);
                text.clear();
                for (;;) {
                    unsigned got = 0;
                    const int r = blob->getSegment(st, static_cast<unsigned>(segment.size()), segment.data(), &got);
                    if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT) break;
                    text.append(segment.data(), got);
                }
                blob->close(st);
            }
        }
        rs->close(st);
        out->release();
        stmt->free(st);
        tra->commit(st);
    } catch (const FbException& e) {
        att.fail(e);
    }
    return static_cast<double>(MonotonicNs() - start) / 1e9;
}

}  // namespace orbelo::bench
