#include "BareLoop.h"

#include <curl/curl.h>
#include <firebird/Interface.h>

#include <cstring>
#include <memory>
#include <stdexcept>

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

// One attachment and one prepared UPDATE of a product's store id; each write commits on its own.
class IdWriter {
public:
    explicit IdWriter(const std::string& database)
        : master_(fb_get_master_interface()), status_(master_->getStatus()), st_(status_) {
        try {
            provider_ = master_->getDispatcher();
            IXpbBuilder* dpb = master_->getUtilInterface()->getXpbBuilder(&st_, IXpbBuilder::DPB, nullptr, 0);
            dpb->insertString(&st_, isc_dpb_user_name, "SYSDBA");
            dpb->insertInt(&st_, isc_dpb_sql_dialect, 1);
            att_ = provider_->attachDatabase(&st_, database.c_str(), dpb->getBufferLength(&st_),
                                             dpb->getBuffer(&st_));
            dpb->dispose();
            tpb_ = master_->getUtilInterface()->getXpbBuilder(&st_, IXpbBuilder::TPB, nullptr, 0);
            tpb_->insertTag(&st_, isc_tpb_write);
            tpb_->insertTag(&st_, isc_tpb_read_committed);
            tpb_->insertTag(&st_, isc_tpb_rec_version);
            tpb_->insertTag(&st_, isc_tpb_wait);
            ITransaction* tra = att_->startTransaction(&st_, tpb_->getBufferLength(&st_), tpb_->getBuffer(&st_));
            stmt_ = att_->prepare(&st_, tra, 0,
                                  "UPDATE PRODUTOS SET ID_INTEGRACAOTERCEIROS = ? WHERE ID_PRODUTO = ?", 1,
                                  IStatement::PREPARE_PREFETCH_METADATA);
            tra->commit(&st_);
            in_ = stmt_->getInputMetadata(&st_);
            buffer_.assign(in_->getMessageLength(&st_), 0);
            for (unsigned i = 0; i < 2; ++i) {
                offsets_[i] = in_->getOffset(&st_, i);
                nullOffsets_[i] = in_->getNullOffset(&st_, i);
            }
        } catch (const FbException& e) {
            throw std::runtime_error("bare loop: " + text(e.getStatus()));
        }
    }
    ~IdWriter() {
        CheckStatusWrapper quiet(master_->getStatus());
        if (in_) in_->release();
        if (stmt_) stmt_->free(&quiet);
        if (tpb_) tpb_->dispose();
        if (att_) att_->detach(&quiet);
        if (provider_) provider_->release();
        quiet.dispose();
        status_->dispose();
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
            ITransaction* tra = att_->startTransaction(&st_, tpb_->getBufferLength(&st_), tpb_->getBuffer(&st_));
            stmt_->execute(&st_, tra, in_, buffer_.data(), nullptr, nullptr);
            tra->commit(&st_);
        } catch (const FbException& e) {
            throw std::runtime_error("bare loop: " + text(e.getStatus()));
        }
    }

private:
    std::string text(IStatus* s) {
        char buf[1024];
        master_->getUtilInterface()->formatStatus(buf, sizeof buf, s);
        return buf;
    }
    IMaster* master_;
    IStatus* status_;
    ThrowStatusWrapper st_;
    IProvider* provider_ = nullptr;
    IAttachment* att_ = nullptr;
    IXpbBuilder* tpb_ = nullptr;
    IStatement* stmt_ = nullptr;
    IMessageMetadata* in_ = nullptr;
    std::vector<unsigned char> buffer_;
    unsigned offsets_[2]{}, nullOffsets_[2]{};
};

}  // namespace

double RunBareLoop(const std::string& baseUrl, const std::vector<ReceivedRequest>& requests,
                   const WriteBack* writeBack) {
    std::unique_ptr<IdWriter> writer;
    if (writeBack) writer = std::make_unique<IdWriter>(writeBack->database);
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
        url.assign(baseUrl).append(r.target);
        answer.clear();
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, r.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, r.method == "PUT" ? "PUT" : nullptr);
        const CURLcode rc = curl_easy_perform(h);
        if (rc != CURLE_OK) throw std::runtime_error(std::string("bare loop: ") + curl_easy_strerror(rc));
        if (writer && r.method == "POST") writer->write(writeBack->firstProductId + creates++, storeId(answer));
    }
    const double seconds = static_cast<double>(MonotonicNs() - start) / 1e9;
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    return seconds;
}

}  // namespace orbelo::bench
