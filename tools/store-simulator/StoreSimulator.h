#pragma once
// A stand-in for the store's web API ("/web_api/..."), served over plain HTTP on 127.0.0.1 from a
// background thread. Tests run it in-process; the demo and the end-to-end tests run it as a program
// (main.cpp). It holds its records in memory, can load and save them as one JSON document, checks
// credentials and bearer tokens, applies the store's validation rules, list cuts and request-rate limit,
// plays scripted faults and keeps a log of every request it received. README.md gives the contract.
//
// By default it serves exactly the requests that the store publishes, and nothing more: a program that
// leans on anything else finds out here. What it can offer beyond that (lists of every kind, filters by
// any member, numbered pages, any record by id, writes the store does not publish) is switched on one
// extra at a time (Extras).
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orbelo::sim {

// A simulator that cannot do what it was asked (bad state document, port in use, unknown kind).
class SimulatorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The application credentials that "/web_api/auth" accepts.
struct Credentials {
    std::string consumerKey;
    std::string consumerSecret;
    std::string code;
};

// A token pair as the auth endpoint answers it; times are "yyyy-mm-dd hh:mm:ss", local time.
struct TokenPair {
    std::string accessToken;
    std::string refreshToken;
    std::string dateActivated;
    std::string dateExpirationAccessToken;
    std::string dateExpirationRefreshToken;
};

// One request as the simulator received it, with the status it answered (0: never answered, a held
// reply that the simulator's stop cut short).
struct ReceivedRequest {
    std::string method;
    std::string target;  // path and query exactly as received (still percent-encoded)
    std::string path;    // the decoded path, without the query
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::pair<std::string, std::string>> params;  // decoded query parameters
    std::string body;
    int status = 0;

    // The first header of that name (compared without regard to case), or "" when there is none.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
    // The first query parameter of that name, decoded, or "" when there is none.
    std::string param(const std::string& name) const;
    bool hasParam(const std::string& name) const;
};

// A scripted fault: the nth request (counted from when the fault is added) whose method and path
// match is answered with `status` and `body` instead of being served, and so are the `times - 1`
// matching requests after it. With `hold`, the reply is held instead: until `holdFor` has passed
// (then the request is served normally, late) or, when `holdFor` is zero, until the simulator stops.
// With `serve`, the request is served normally (with everything it changes) and only its answer is
// altered: a non-empty `body` replaces the body and `editBody` rewrites it; `status` is not used.
// `headers` are set (a value) or removed (no value) on the answer of any fault that answers.
struct Fault {
    std::string method;       // "GET", "POST", ...; empty: any method
    std::string pathPattern;  // ECMAScript regular expression matched against the whole decoded path;
                              // empty: any path
    int nth = 1;
    int times = 1;
    int status = 500;
    std::string body;  // empty: a JSON body fitting the status
    bool hold = false;
    std::chrono::milliseconds holdFor{0};
    bool serve = false;
    std::function<std::string(const std::string&)> editBody;  // in-process only
    std::vector<std::pair<std::string, std::optional<std::string>>> headers;
    // With `cut`, the request is served as usual (a create stores its record) but its answer is cut:
    // the headers announce the whole body, only its first `cutAfter` bytes are sent and the connection
    // is closed, as when the line drops mid-answer. `status` and `body` are then not used.
    bool cut = false;
    size_t cutAfter = 0;
};

// What the simulator offers beyond the store's published requests; everything off by default.
struct Extras {
    // GET on the collections whose list the store does not publish (products, categories, statuses,
    // brands, invoices, payment methods), and on every list: the filter by any member's value
    // ("?slug=...") and both time filters ("created" and "modified"). Without it only the published
    // lists answer, each honouring only its own time filter (customers "created", orders "modified",
    // payments "created"); other query parameters are ignored.
    bool lists = false;
    // "page=N" and the "paging" member of list answers. Without it "page" is ignored (every list
    // answers its first cut, with the headers "total" and "MEUSPEDIDOS_LIMITOU_REGISTROS") and list
    // answers carry no "paging".
    bool paging = false;
    // GET of one record of any kind. Without it only a customer ("/web_api/customers/ID") and a
    // complete order ("/web_api/orders/ID/complete") are served by id.
    bool details = false;
    // Writes the store does not publish: PUT on brands, payments and payment methods by id, POST of
    // orders and payment methods, GET of "/web_api/config/" and the orders' deletion push.
    bool writes = false;

    static Extras all() { return {true, true, true, true}; }
    // "lists,paging,details,writes" (any of them, comma-separated) or "all"; nothing for another name.
    static std::optional<Extras> parse(const std::string& names);
    std::string names() const;  // the names switched on, comma-separated ("" for none)
};

class StoreSimulator {
public:
    // The kinds of record the simulator keeps, as named in the state document and in the accessors.
    static const std::vector<std::string>& kinds();

    StoreSimulator();
    ~StoreSimulator();  // stops the server
    StoreSimulator(const StoreSimulator&) = delete;
    StoreSimulator& operator=(const StoreSimulator&) = delete;

    // Serves on 127.0.0.1:port (0: an ephemeral port) from a background thread; returns once the
    // server accepts connections. Raises SimulatorError when the port cannot be bound or it runs.
    void start(int port = 0);
    // Ends held replies, stops the server and joins its thread. Safe to call twice.
    void stop();
    bool running() const;
    int port() const;
    std::string baseUrl() const;  // "http://127.0.0.1:PORT"

    // ---- state document ----
    nlohmann::json state() const;
    void loadState(const nlohmann::json& state);  // replaces the records, credentials and tokens
    void loadStateFile(const std::filesystem::path& file);
    void saveStateFile(const std::filesystem::path& file) const;
    // Grows with every change of the state (records, tokens, settings): whoever keeps a state file
    // saves it when this moved. The simulator itself writes no file on a change.
    unsigned long long changeCount() const;
    // From now on one JSON line per request received is appended to this file (empty path: off).
    void setLogFile(const std::filesystem::path& file);

    // ---- authorisation ----
    void setCredentials(const Credentials& credentials);
    Credentials credentials() const;
    void setTokenLifetime(std::chrono::seconds accessToken, std::chrono::seconds refreshToken);
    // Issues a token pair as a successful "/web_api/auth" would, so that a test can start authorised.
    TokenPair issueTokens();
    // Moves the simulator's clock (token expiry, request-rate window, record times) forward.
    void advanceClock(std::chrono::seconds by);
    // The simulator's current time as "yyyy-mm-dd hh:mm:ss".
    std::string nowText() const;

    // ---- records ----
    // Adds a record of a kind (see kinds()) as if it had been created in the store: an id is given
    // when it has none, "created" and "modified" are stamped when missing. Returns the stored record.
    nlohmann::json addRecord(const std::string& kind, nlohmann::json record);
    std::optional<nlohmann::json> record(const std::string& kind, long long id) const;
    std::vector<nlohmann::json> records(const std::string& kind) const;
    nlohmann::json config() const;  // the last configuration posted (null when none)

    // ---- behaviour ----
    // Switches on what the simulator offers beyond the published requests (default: nothing).
    void setExtras(const Extras& extras);
    Extras extras() const;
    void setPageSize(int pageSize);        // records per list answer (default 50)
    void setValidationStatus(int status);  // status of validation refusals (default 422)
    void setRateLimit(int requests, std::chrono::seconds window);  // 0 requests: no limit (default)
    // A deletion push that holds one of these ids is refused as a validation error naming the first
    // of them ({"id", "msg", ...}, the validation status); nothing else of it is taken.
    void refuseDeletions(const std::vector<long long>& ids);

    // ---- scripted faults ----
    void addFault(const Fault& fault);
    void failNth(const std::string& method, const std::string& pathPattern, int nth, int status,
                 const std::string& body = "");
    void unauthorizedOnce(const std::string& method = "", const std::string& pathPattern = "");
    void rateRefusalOnce(int secondsToWait, int limit, const std::string& method = "",
                         const std::string& pathPattern = "");
    void serverErrorOnce(const std::string& method = "", const std::string& pathPattern = "");
    // Serves the next matching request normally and answers it with `body` in place of its own.
    void replaceBodyOnce(const std::string& method, const std::string& pathPattern, const std::string& body);
    void holdReplyOnce(const std::string& method = "", const std::string& pathPattern = "",
                       std::chrono::milliseconds holdFor = std::chrono::milliseconds{0});
    // Serves the next matching request and cuts its answer after `after` bytes (see Fault::cut).
    void cutAnswerOnce(const std::string& method, const std::string& pathPattern, size_t after = 0);
    void clearFaults();

    // ---- request log ----
    std::vector<ReceivedRequest> requests() const;
    void clearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orbelo::sim
