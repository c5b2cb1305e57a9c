#include "store-simulator/StoreSimulator.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <thread>
#include <unordered_map>

namespace orbelo::sim {

namespace {

using json = nlohmann::json;
using SysClock = std::chrono::system_clock;
using TimePoint = SysClock::time_point;

// ---------------------------------------------------------------------------------------------
// Kinds of record: one table drives creation, update, detail and list of every kind.

struct KindSpec {
    std::string name;       // key in the state document
    std::regex collection;  // the collection's path; capture 1 is the parent's id where there is one
    std::regex item;        // one record's path; the last capture is the record's id
    std::string entity;     // wrapper of a record in bodies and answers, name under "causes"
    std::string listName;   // array of a list answer
    bool idAsString;        // create answers carry "id" as a JSON string (else a number)
    bool stringValues;      // details and lists write every value as a string, as the store does
    std::vector<std::string> required;  // members that may not be missing or blank
    std::string parentKind;             // records live under a record of this kind ("" none)
    std::string parentMember;           // member of the record that holds the parent's id
    long long firstId;                  // first id handed out
};

// Built once on first use and returned by reference, so the pointers that findKind hands out stay
// valid for the whole run. Because routing uses regex_match, a pattern must match the whole path.
// So "/web_api/products/brands" matches only the brands collection and not the products item
// pattern, whose capture takes digits only.
const std::vector<KindSpec>& kindSpecs() {
    static const std::vector<KindSpec> specs = {
        {"products",
         std::regex("/web_api/products/?"),
         std::regex("/web_api/products/(\\d+)/?"),
         "Product",
         "Products",
         true,
         false,
         {"name"},
         "",
         "",
         1001},
        {"categories",
         std::regex("/web_api/categories/?"),
         std::regex("/web_api/categories/(\\d+)/?"),
         "Category",
         "Categories",
         false,
         false,
         {"name"},
         "",
         "",
         201},
        {"statuses",
         std::regex("/web_api/orders/statuses/?"),
         std::regex("/web_api/orders/statuses/(\\d+)/?"),
         "OrderStatus",
         "OrderStatuses",
         false,
         false,
         {"status"},
         "",
         "",
         11},
        {"brands",
         std::regex("/web_api/products/brands/?"),
         std::regex("/web_api/products/brands/(\\d+)/?"),
         "Brand",
         "Brands",
         false,
         false,
         {"brand"},
         "",
         "",
         301},
        {"customers",
         std::regex("/web_api/customers/?"),
         std::regex("/web_api/customers/(\\d+)/?"),
         "Customer",
         "Customers",
         true,
         true,
         {"name"},
         "",
         "",
         5001},
        {"orders",
         std::regex("/web_api/orders/?"),
         std::regex("/web_api/orders/(\\d+)/?"),
         "Order",
         "Orders",
         true,
         true,
         {},
         "",
         "",
         9001},
        {"payments",
         std::regex("/web_api/payments/?"),
         std::regex("/web_api/payments/(\\d+)/?"),
         "Payment",
         "Payments",
         true,
         true,
         {},
         "",
         "",
         8001},
        {"payment_methods",
         std::regex("/web_api/payments/methods/?"),
         std::regex("/web_api/payments/methods/(\\d+)/?"),
         "PaymentMethod",
         "PaymentMethods",
         false,
         false,
         {"display_name"},
         "",
         "",
         61},
        {"invoices",
         std::regex("/web_api/orders/(\\d+)/invoices/?"),
         std::regex("/web_api/orders/(\\d+)/invoices/(\\d+)/?"),
         "OrderInvoice",
         "OrderInvoices",
         false,
         false,
         {"number"},
         "orders",
         "order_id",
         701},
    };
    return specs;
}

// What the store publishes of each kind; the rest is served only as an extra (Extras).
struct Published {
    bool list = false;         // GET on the collection
    const char* filter = "";   // the one time filter that list honours
    bool detail = false;       // GET of one record by id
    bool create = false;       // POST on the collection
    bool update = false;       // PUT of one record by id
    bool updateCollection = false;  // PUT on the collection, the record named in the body
};

// The fields are, in order: list, filter, detail, create, update, updateCollection. For example,
// customers get a list filtered by "created", a detail, a create and an update. Any name not
// listed here, payment_methods included, gets every flag false, so its collection and item paths
// are served only through the extras.
Published publishedFor(const std::string& kind) {
    if (kind == "products" || kind == "categories" || kind == "statuses" || kind == "invoices")
        return {false, "", false, true, true, false};
    if (kind == "brands") return {false, "", false, true, false, false};
    if (kind == "customers") return {true, "created", true, true, true, false};
    if (kind == "orders") return {true, "modified", false, false, true, false};
    if (kind == "payments") return {true, "created", false, true, false, true};
    return {};  // payment methods: only the list of the active ones (its own path)
}

// Linear scan over the table; an unknown name gives nullptr.
const KindSpec* findKind(const std::string& name) {
    for (const auto& spec : kindSpecs())
        if (spec.name == name) return &spec;
    return nullptr;
}

// Used where an unknown kind is the caller's error, such as a state document's next_ids or the
// public record accessors.
const KindSpec& kindOrThrow(const std::string& name) {
    if (const auto* spec = findKind(name)) return *spec;
    throw SimulatorError("unknown kind of record: \"" + name + "\"");
}

// Deleted-record pushes: POST of {"nome_tabela", "contrato", "excluidos"} answered with
// {"success_request", "msg"}.
const std::vector<std::string>& deletionPaths() {
    // route accepts each of these paths exactly or with one trailing slash.
    // "/web_api/ordersexcluir" is served only when the writes extra is on.
    static const std::vector<std::string> paths = {"/web_api/productsexcluir", "/web_api/customersexcluir",
                                                   "/web_api/payments/excluir",
                                                   "/web_api/products/brands/excluir",
                                                   "/web_api/ordersexcluir"};
    return paths;
}

// Address members that a customer body sends inside "CustomerAddress" and the customer detail
// answers at the customer's own level (and that a complete order's "Customer" always carries).
const std::vector<std::string>& addressMembers() {
    static const std::vector<std::string> members = {"address",  "number", "complement", "neighborhood",
                                                     "zip_code", "city",   "state",      "country"};
    return members;
}

// ---------------------------------------------------------------------------------------------
// Times: "yyyy-mm-dd hh:mm:ss", local time.

std::string formatTime(TimePoint tp) {
    // Local time via localtime_r, the same clock that parseTime reads back through mktime.
    std::time_t t = SysClock::to_time_t(tp);
    std::tm lt{};
    localtime_r(&t, &lt);
    char buf[32];
    // The 19 characters plus the terminator fit easily in the 32-byte buffer.
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &lt);
    return buf;
}

// The Date header of an answer: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string httpDate(TimePoint tp) {
    // Fixed English names, so the header does not follow the process locale the way strftime's %a
    // and %b would.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = SysClock::to_time_t(tp);
    std::tm g{};
    // Broken down in UTC, because the format ends in GMT.
    gmtime_r(&t, &g);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[g.tm_wday], g.tm_mday,
                  kMonths[g.tm_mon], g.tm_year + 1900, g.tm_hour, g.tm_min, g.tm_sec);
    return buf;
}

// Hour, minute and second default to zero, so a date-only text stands for midnight.
struct TimeFields {
    int year, month, day, hour = 0, minute = 0, second = 0;
};

// Reads "yyyy-mm-dd hh:mm:ss" or "yyyy-mm-dd"; nothing for any other text.
std::optional<TimeFields> parseTimeFields(const std::string& text) {
    TimeFields f{};
    // True only if count digits start at pos; a text too short for them gives false instead of
    // reading past its end.
    auto digitsAt = [&](size_t pos, size_t count) {
        for (size_t i = pos; i < pos + count; ++i)
            if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        return true;
    };
    // Called only after digitsAt has confirmed the digits, so stoi never throws here.
    auto num = [&](size_t pos, size_t count) { return std::stoi(text.substr(pos, count)); };
    // Only the two shapes are accepted: 10 characters for a date and 19 for a date and time. Any
    // other length, leading or trailing spaces included, is refused at once.
    if (text.size() != 10 && text.size() != 19) return std::nullopt;
    if (!digitsAt(0, 4) || text[4] != '-' || !digitsAt(5, 2) || text[7] != '-' || !digitsAt(8, 2))
        return std::nullopt;
    f.year = num(0, 4);
    f.month = num(5, 2);
    f.day = num(8, 2);
    if (text.size() == 19) {
        if (text[10] != ' ' || !digitsAt(11, 2) || text[13] != ':' || !digitsAt(14, 2) || text[16] != ':' ||
            !digitsAt(17, 2))
            return std::nullopt;
        f.hour = num(11, 2);
        f.minute = num(14, 2);
        f.second = num(17, 2);
    }
    // Days are checked against 1 to 31 for every month, so a day past the month's end passes here;
    // parseTime's mktime then carries it into the next month.
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 23 || f.minute > 59 ||
        f.second > 59)
        return std::nullopt;
    return f;
}

// The canonical fixed-width text of a time, so that texts order as times; "" for no valid time.
std::string canonicalTime(const json& value) {
    // A date-only text comes back with " 00:00:00" added, so both accepted forms compare as plain
    // strings in time order. A non-string or bad text gives "", which sorts before every valid
    // time.
    if (!value.is_string()) return "";
    auto f = parseTimeFields(value.get<std::string>());
    if (!f) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", f->year, f->month, f->day, f->hour,
                  f->minute, f->second);
    return buf;
}

std::optional<TimePoint> parseTime(const std::string& text) {
    auto f = parseTimeFields(text);
    if (!f) return std::nullopt;
    std::tm lt{};
    lt.tm_year = f->year - 1900;
    lt.tm_mon = f->month - 1;
    lt.tm_mday = f->day;
    lt.tm_hour = f->hour;
    lt.tm_min = f->minute;
    lt.tm_sec = f->second;
    // -1 lets mktime decide from the local zone whether daylight saving applies.
    lt.tm_isdst = -1;
    return SysClock::from_time_t(std::mktime(&lt));
}

// ---------------------------------------------------------------------------------------------
// JSON helpers.

std::string dumpJson(const json& value) {
    // Compact output (indent -1, no ASCII escaping). Invalid UTF-8 in a string is replaced instead
    // of making dump throw.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// An id given as a number or as a text of digits; nothing otherwise.
std::optional<long long> idValue(const json& value) {
    // Negative integers pass here; every caller that needs a positive id checks for that itself.
    if (value.is_number_integer()) return value.get<long long>();
    if (value.is_number_unsigned()) return static_cast<long long>(value.get<unsigned long long>());
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        // Only plain digits are accepted: no sign and no spaces, so "-4" and " 7 " give nothing.
        // At most 18 digits, which keeps stoll below the limit of long long.
        if (s.empty() || s.size() > 18 ||
            !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
            return std::nullopt;
        return std::stoll(s);
    }
    return std::nullopt;
}

// Strings come back raw, null becomes "", and anything else becomes compact JSON, such as 31
// giving "31" and true giving "true". This lets stored numbers compare equal to query texts.
std::string textOf(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "";
    return dumpJson(value);
}

// Null, "" and whitespace-only strings are blank; numbers, booleans, arrays and objects never are.
bool blank(const json& value) {
    if (value.is_null()) return true;
    if (!value.is_string()) return false;
    const auto& s = value.get_ref<const std::string&>();
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

// Keeps only the digits of the value's text: "12.345-6" gives "123456", so documents written with
// different punctuation still compare equal.
std::string digitsOnly(const json& value) {
    std::string out;
    for (char c : textOf(value))
        if (std::isdigit(static_cast<unsigned char>(c))) out += c;
    return out;
}

// Every number and boolean as a string, deep; null stays null.
json stringified(const json& value) {
    if (value.is_object()) {
        json out = json::object();
        for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = stringified(it.value());
        return out;
    }
    if (value.is_array()) {
        json out = json::array();
        for (const auto& e : value) out.push_back(stringified(e));
        return out;
    }
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    if (value.is_number()) return dumpJson(value);
    return value;
}

// Any status not listed gives "Error".
const char* reasonText(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 412:
            return "Precondition Failed";
        case 422:
            return "Unprocessable Entity";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

// One reply before it is written out: the status, the body text and the extra headers that handle
// sets on the response.
struct Answer {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

Answer jsonAnswer(int status, const json& body) {
    return {status, dumpJson(body), {}};
}

// The body carries the status as "code", its reason as "message" and the given text as "msg".
Answer errorAnswer(int status, const std::string& msg) {
    return jsonAnswer(status, {{"code", status}, {"message", reasonText(status)}, {"msg", msg}});
}

Answer unauthorizedAnswer() {
    return errorAnswer(401, "Token de acesso inválido ou expirado.");
}

// The store's own member names for the wait in seconds and the request limit.
Answer rateAnswer(long long seconds, int limit) {
    return jsonAnswer(429, {{"code", 429},
                            {"message", reasonText(429)},
                            {"tempo_ate_permitir_novamente", seconds},
                            {"limite_de_requisicoes", limit}});
}

// Header names compare without case; the sizes are compared first so equal never reads past b.
bool iequals(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

void writeFileAtomically(const std::filesystem::path& file, const std::string& text) {
    auto tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        // The stream is checked after the flush, so a failed write throws before the rename could
        // replace a good file. Leaving the block closes the stream before the rename.
        if (!out) throw SimulatorError("cannot write " + tmp.string());
    }
    std::error_code ec;
    std::filesystem::rename(tmp, file, ec);
    if (ec) throw SimulatorError("cannot write " + file.string() + ": " + ec.message());
}

// Shuts down the connections that the server on 127.0.0.1:port accepted in this process. The HTTP
// library waits for a kept-alive connection to go idle for its whole time-out before it ends it; a
// shut-down socket ends it at once, so that stop() never waits for a client that keeps its connection.
void endAcceptedConnections(int port) {
    std::error_code ec;
    // Walks this process's open descriptors under /proc (Linux only). The error code keeps a
    // missing directory from throwing, in which case no connection is shut down.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        int fd = -1;
        try {
            // Entries whose names are not numbers are skipped.
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        sockaddr_in local{}, peer{};
        socklen_t size = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET ||
            ntohs(local.sin_port) != port || local.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
            continue;
        // getsockname may have changed size, so it is reset before the second call.
        size = sizeof peer;
        // The listening socket has no peer; a client's own socket has the server's port as its peer's.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) continue;
        ::shutdown(fd, SHUT_RDWR);
    }
}

}  // namespace

// -------------------------------------------------------------------------------------------------

std::optional<Extras> Extras::parse(const std::string& names) {
    // Reads comma-separated names. Empty text or empty entries, as in "lists,,paging" or a
    // trailing comma, are ignored. "all" replaces whatever came before it with all(), and any
    // unknown name gives nothing. For example, "lists,paging" turns on just those two.
    Extras e;
    if (names.empty()) return e;
    size_t start = 0;
    // The condition lets a trailing comma yield one last empty name. The loop ends at the first
    // segment with no comma after it.
    while (start <= names.size()) {
        const size_t comma = names.find(',', start);
        const std::string name = names.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (name == "all") e = all();
        else if (name == "lists") e.lists = true;
        else if (name == "paging") e.paging = true;
        else if (name == "details") e.details = true;
        else if (name == "writes") e.writes = true;
        else if (!name.empty()) return std::nullopt;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return e;
}

// The reverse of parse, written in a fixed order and empty when nothing is on. stateLocked stores
// this text and loadStateLocked parses it back.
std::string Extras::names() const {
    std::string out;
    for (const auto& [on, name] : {std::pair{lists, "lists"}, std::pair{paging, "paging"},
                                   std::pair{details, "details"}, std::pair{writes, "writes"}})
        if (on) out += (out.empty() ? "" : ",") + std::string(name);
    return out;
}

// The first header whose name matches without case, or "" when there is none. hasHeader tells an
// absent header from an empty one.
std::string ReceivedRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (iequals(k, name)) return v;
    return "";
}

bool ReceivedRequest::hasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); });
}

// Parameter names match exactly, with case; the first match wins.
std::string ReceivedRequest::param(const std::string& name) const {
    for (const auto& [k, v] : params)
        if (k == name) return v;
    return "";
}

bool ReceivedRequest::hasParam(const std::string& name) const {
    return std::any_of(params.begin(), params.end(), [&](const auto& p) { return p.first == name; });
}

// -------------------------------------------------------------------------------------------------

struct StoreSimulator::Impl {
    // One issued pair. After one renewal the refresh text is cleared, while the access token lives
    // on until its own expiry.
    struct TokenEntry {
        std::string access, refresh, activated;
        TimePoint accessExpires, refreshExpires;
    };
    // A fault with its path pattern compiled once and the number of matching requests it has
    // counted so far.
    struct ActiveFault {
        Fault fault;
        std::optional<std::regex> pattern;
        int seen = 0;
    };

    // Guards every member below except the two atomics. It is mutable so that const readers can
    // lock it.
    mutable std::mutex mu;
    // Wakes requests held by a fault when stop sets stopping.
    std::condition_variable cv;
    bool stopping = false;

    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    // Set by the listening thread when listen_after_bind returns, so start can see that the loop
    // ended before it ran.
    std::atomic<bool> listenEnded{false};
    int port = 0;

    Credentials creds;
    std::chrono::seconds accessLife{3600};
    std::chrono::seconds refreshLife{30 * 24 * 3600};
    // Added to the system clock by now(), so advanceClock can expire tokens and move stamps
    // without waiting.
    std::chrono::seconds clockOffset{0};
    std::vector<TokenEntry> tokens;

    // Records of each kind in the order they were added. They are only appended or replaced in
    // place, so an index in positions stays valid until the lists are reset.
    std::map<std::string, std::vector<json>> recs;
    // Position of each record in its kind's list, by id: updates and details are not a scan.
    std::map<std::string, std::unordered_map<long long, size_t>> positions;
    // The id the next record of each kind without an id will get.
    std::map<std::string, long long> nextIds;
    // Counts the changes of the state; the program saves its state file when it moved.
    std::atomic<unsigned long long> changes{0};
    // Whatever object the last POST on the config path stored; null until then.
    json config = nullptr;

    int pageSize = 50;
    Extras extras;
    // The status of every validation refusal and refused deletion.
    int validationStatus = 422;
    std::vector<long long> refusedDeletions;  // ids that the deletion pushes refuse
    // Zero or less turns the request limit off.
    int rateRequests = 0;
    std::chrono::seconds rateWindow{60};
    // The start of the current fixed window and the requests counted in it.
    TimePoint windowStart{};
    int windowCount = 0;

    std::vector<ActiveFault> faults;
    // Every request received, given its status once it has been answered.
    std::vector<ReceivedRequest> log;
    std::filesystem::path logFile;
    std::ofstream logOut;
    // Seeded once; it is used only to draw token texts.
    std::mt19937_64 rng{std::random_device{}()};

    Impl() { resetRecords(); }

    // operator[] creates an empty list and position map for every kind, so recs.at(kind) in
    // stateLocked and records() never throws for a known kind.
    void resetRecords() {
        recs.clear();
        positions.clear();
        nextIds.clear();
        for (const auto& spec : kindSpecs()) {
            recs[spec.name];
            positions[spec.name];
            nextIds[spec.name] = spec.firstId;
        }
        config = nullptr;
    }

    TimePoint now() const { return SysClock::now() + clockOffset; }

    // ---- state document (callers hold mu) ----

    json stateLocked() const {
        json s;
        s["credentials"] = {{"consumer_key", creds.consumerKey},
                            {"consumer_secret", creds.consumerSecret},
                            {"code", creds.code}};
        s["settings"] = {
            {"page_size", pageSize},
            {"extras", extras.names()},
            {"validation_status", validationStatus},
            {"access_token_lifetime", accessLife.count()},
            {"refresh_token_lifetime", refreshLife.count()},
            {"rate_limit", {{"requests", rateRequests}, {"window_seconds", rateWindow.count()}}}};
        json toks = json::array();
        for (const auto& t : tokens)
            toks.push_back({{"access_token", t.access},
                            {"refresh_token", t.refresh},
                            {"date_activated", t.activated},
                            {"date_expiration_access_token", formatTime(t.accessExpires)},
                            {"date_expiration_refresh_token", formatTime(t.refreshExpires)}});
        s["tokens"] = toks;
        for (const auto& spec : kindSpecs()) s[spec.name] = recs.at(spec.name);
        s["config"] = config;
        s["next_ids"] = nextIds;
        return s;
    }

    // Everything is read and checked into locals first and committed only at the end, so a throw
    // leaves the current state as it was. Missing settings keep their current values, but missing
    // credentials or tokens become a default Credentials and an empty token list.
    void loadStateLocked(const json& s) {
        if (!s.is_object()) throw SimulatorError("the state document is not a JSON object");
        // A missing or null member reads as ""; any other non-string throws.
        auto textMember = [](const json& obj, const char* key) -> std::string {
            if (!obj.contains(key) || obj[key].is_null()) return "";
            if (!obj[key].is_string()) throw SimulatorError(std::string("\"") + key + "\" must be a string");
            return obj[key].get<std::string>();
        };
        Credentials c;
        if (s.contains("credentials")) {
            const auto& cj = s["credentials"];
            if (!cj.is_object()) throw SimulatorError("\"credentials\" must be an object");
            c = {textMember(cj, "consumer_key"), textMember(cj, "consumer_secret"), textMember(cj, "code")};
        }
        // A missing member gives the fallback. A value that is not an integer, such as "50" or
        // 3.5, throws.
        auto intSetting = [](const json& obj, const char* key, long long fallback) -> long long {
            if (!obj.contains(key)) return fallback;
            if (!obj[key].is_number_integer())
                throw SimulatorError(std::string("\"") + key + "\" must be an integer");
            return obj[key].get<long long>();
        };
        int newPage = pageSize, newValidation = validationStatus, newRate = rateRequests;
        Extras newExtras = extras;
        auto newAccess = accessLife, newRefresh = refreshLife, newWindow = rateWindow;
        if (s.contains("settings")) {
            const auto& st = s["settings"];
            if (!st.is_object()) throw SimulatorError("\"settings\" must be an object");
            newPage = static_cast<int>(intSetting(st, "page_size", pageSize));
            if (st.contains("extras")) {
                const auto parsed = st["extras"].is_string() ? Extras::parse(st["extras"].get<std::string>())
                                                             : std::nullopt;
                if (!parsed)
                    throw SimulatorError("\"extras\" must name lists, paging, details, writes or all, "
                                         "comma-separated");
                newExtras = *parsed;
            }
            newValidation = static_cast<int>(intSetting(st, "validation_status", validationStatus));
            newAccess = std::chrono::seconds(intSetting(st, "access_token_lifetime", accessLife.count()));
            newRefresh = std::chrono::seconds(intSetting(st, "refresh_token_lifetime", refreshLife.count()));
            if (st.contains("rate_limit")) {
                const auto& rl = st["rate_limit"];
                if (!rl.is_object()) throw SimulatorError("\"rate_limit\" must be an object");
                newRate = static_cast<int>(intSetting(rl, "requests", rateRequests));
                newWindow = std::chrono::seconds(intSetting(rl, "window_seconds", rateWindow.count()));
            }
            // Checked only when settings are present; otherwise pageSize keeps its current value,
            // which setPageSize already kept at 1 or more.
            if (newPage < 1) throw SimulatorError("\"page_size\" must be at least 1");
        }
        std::vector<TokenEntry> newTokens;
        if (s.contains("tokens")) {
            if (!s["tokens"].is_array()) throw SimulatorError("\"tokens\" must be an array");
            for (const auto& t : s["tokens"]) {
                if (!t.is_object()) throw SimulatorError("every token must be an object");
                TokenEntry e{textMember(t, "access_token"),
                             textMember(t, "refresh_token"),
                             textMember(t, "date_activated"),
                             {},
                             {}};
                auto a = parseTime(textMember(t, "date_expiration_access_token"));
                auto r = parseTime(textMember(t, "date_expiration_refresh_token"));
                // Both expiry texts must parse. A date without a time is accepted and means
                // midnight.
                if (!a || !r) throw SimulatorError("a token's expiry times must read as yyyy-mm-dd hh:mm:ss");
                e.accessExpires = *a;
                e.refreshExpires = *r;
                newTokens.push_back(std::move(e));
            }
        }
        // Records go into fresh containers first, so that a bad document changes nothing.
        std::map<std::string, std::vector<json>> oldRecs;
        std::map<std::string, std::unordered_map<long long, size_t>> oldPositions;
        std::map<std::string, long long> oldIds;
        // The current containers move aside, and resetRecords then gives empty ones with each
        // kind's first id.
        oldRecs.swap(recs);
        oldPositions.swap(positions);
        oldIds.swap(nextIds);
        json oldConfig = config;
        try {
            resetRecords();
            if (s.contains("next_ids")) {
                if (!s["next_ids"].is_object()) throw SimulatorError("\"next_ids\" must be an object");
                for (auto it = s["next_ids"].begin(); it != s["next_ids"].end(); ++it) {
                    // Rejects next_ids entries named after no kind.
                    kindOrThrow(it.key());
                    auto v = idValue(it.value());
                    if (!v) throw SimulatorError("\"next_ids\" values must be integers");
                    // Set before the records are added, so addRecordLocked still raises the value
                    // past any larger stored id.
                    nextIds[it.key()] = *v;
                }
            }
            for (const auto& spec : kindSpecs()) {
                if (!s.contains(spec.name)) continue;
                if (!s[spec.name].is_array()) throw SimulatorError("\"" + spec.name + "\" must be an array");
                // addRecordLocked rejects a non-object record, a bad id or a duplicate id.
                for (const auto& r : s[spec.name]) addRecordLocked(spec, r);
            }
            // Unknown top-level members are refused only after the records are read; the catch
            // below undoes those too.
            for (auto it = s.begin(); it != s.end(); ++it) {
                static const std::vector<std::string> known = {"credentials", "settings", "tokens", "config",
                                                               "next_ids"};
                if (!findKind(it.key()) && std::find(known.begin(), known.end(), it.key()) == known.end())
                    throw SimulatorError("unknown member of the state document: \"" + it.key() + "\"");
            }
            config = s.contains("config") ? s["config"] : json(nullptr);
        } catch (...) {
            recs.swap(oldRecs);
            positions.swap(oldPositions);
            nextIds.swap(oldIds);
            config = oldConfig;
            throw;
        }
        creds = c;
        pageSize = newPage;
        extras = newExtras;
        validationStatus = newValidation;
        accessLife = newAccess;
        refreshLife = newRefresh;
        rateRequests = newRate;
        rateWindow = newWindow;
        tokens = std::move(newTokens);
    }

    // A record taken by value gets its id here. A given id must be positive and unused, and it
    // raises the next id to at least id+1. For example, with products at 1001, adding id 1500
    // makes the next one 1501. A missing or null id takes the next id. "created" defaults to now
    // and "modified" defaults to "created". The stored copy is returned.
    json addRecordLocked(const KindSpec& spec, json r) {
        if (!r.is_object()) throw SimulatorError("a record of \"" + spec.name + "\" must be a JSON object");
        auto& list = recs[spec.name];
        long long id;
        if (r.contains("id") && !r["id"].is_null()) {
            auto v = idValue(r["id"]);
            if (!v || *v < 1)
                throw SimulatorError("a record id of \"" + spec.name + "\" must be a positive integer");
            id = *v;
            if (findRecord(spec.name, id))
                throw SimulatorError("two records of \"" + spec.name + "\" with the id " +
                                     std::to_string(id));
            nextIds[spec.name] = std::max(nextIds[spec.name], id + 1);
        } else {
            id = nextIds[spec.name]++;
        }
        // Stored as a number whatever the kind. idJson turns it into a string for kinds that
        // answer ids as strings.
        r["id"] = id;
        const std::string stamp = formatTime(now());
        if (!r.contains("created")) r["created"] = stamp;
        if (!r.contains("modified")) r["modified"] = r["created"];
        // The index is taken before the push, so it is the new element's position.
        positions[spec.name][id] = list.size();
        list.push_back(r);
        return r;
    }

    // operator[] adds an empty map for a kind name never seen before. The pointer goes into the
    // kind's vector, so it is invalidated by the next record added to that kind.
    json* findRecord(const std::string& kind, long long id) {
        const auto& byId = positions[kind];
        const auto it = byId.find(id);
        return it == byId.end() ? nullptr : &recs[kind][it->second];
    }

    // After every change. Nothing is written here: the state stays in memory and the program saves
    // it when the count moved (a store of many records is not rewritten per request).
    void changed() { ++changes; }

    // ---- tokens ----

    std::string newToken() {
        // 40 characters, each one of 16 lowercase hex digits drawn from rng.
        static const char hex[] = "0123456789abcdef";
        std::string t;
        for (int i = 0; i < 40; ++i) t += hex[rng() % 16];
        return t;
    }

    // The reference points into tokens and is valid only until the next token is pushed. Expiries
    // are now() plus the configured lifetimes.
    TokenEntry& issueLocked() {
        auto n = now();
        tokens.push_back({newToken(), newToken(), formatTime(n), n + accessLife, n + refreshLife});
        return tokens.back();
    }

    // The same member names as the tokens in the state document.
    static json tokenBody(const TokenEntry& t) {
        return {{"access_token", t.access},
                {"refresh_token", t.refresh},
                {"date_activated", t.activated},
                {"date_expiration_access_token", formatTime(t.accessExpires)},
                {"date_expiration_refresh_token", formatTime(t.refreshExpires)}};
    }

    // Valid when some token has this access text and its expiry is still ahead of now(), which
    // includes the clock offset.
    bool accessTokenValid(const std::string& token) const {
        if (token.empty()) return false;
        auto n = now();
        return std::any_of(tokens.begin(), tokens.end(),
                           [&](const TokenEntry& t) { return t.access == token && n < t.accessExpires; });
    }

    // The Authorization header must be "Bearer " in any case followed by at least one character,
    // and that token must be valid. If an access_token query parameter is also sent, it must be
    // valid as well.
    bool authorised(const httplib::Request& req) const {
        const std::string auth = req.get_header_value("Authorization");
        const std::string prefix = "Bearer ";
        if (auth.size() <= prefix.size() || !iequals(auth.substr(0, prefix.size()), prefix)) return false;
        if (!accessTokenValid(auth.substr(prefix.size()))) return false;
        if (req.has_param("access_token") && !accessTokenValid(req.get_param_value("access_token")))
            return false;
        return true;
    }

    // POST logs in with consumer_key, consumer_secret and code from a JSON object body and answers
    // 201 with a new pair. GET renews with the refresh_token parameter and answers 200. Any other
    // method gets 405.
    Answer handleAuth(const httplib::Request& req) {
        if (req.method == "POST") {
            json body = json::parse(req.body, nullptr, false);
            if (!body.is_object()) return errorAnswer(400, "Corpo da requisição não é um objeto JSON.");
            auto member = [&](const char* key) {
                return body.contains(key) && body[key].is_string() ? body[key].get<std::string>()
                                                                   : std::string();
            };
            // With no consumer key set, every login is refused. Members that are missing or not
            // strings read as "".
            const bool ok = !creds.consumerKey.empty() && member("consumer_key") == creds.consumerKey &&
                            member("consumer_secret") == creds.consumerSecret && member("code") == creds.code;
            if (!ok) return errorAnswer(401, "Credenciais da aplicação inválidas.");
            json answer = tokenBody(issueLocked());
            changed();
            return jsonAnswer(201, answer);
        }
        if (req.method == "GET") {
            const std::string refresh = req.get_param_value("refresh_token");
            auto n = now();
            auto it = std::find_if(tokens.begin(), tokens.end(), [&](const TokenEntry& t) {
                return !refresh.empty() && t.refresh == refresh && n < t.refreshExpires;
            });
            if (it == tokens.end()) return errorAnswer(401, "Refresh token inválido ou expirado.");
            it->refresh.clear();  // a refresh token renews once
            json answer = tokenBody(issueLocked());
            changed();
            return jsonAnswer(200, answer);
        }
        return errorAnswer(405, "Método não permitido.");
    }

    // ---- request rate ----

    std::optional<Answer> rateCheck() {
        if (rateRequests <= 0) return std::nullopt;
        auto n = now();
        if (windowCount == 0 || n - windowStart >= rateWindow) {
            windowStart = n;
            windowCount = 0;
        }
        if (windowCount >= rateRequests) {
            auto left = std::chrono::ceil<std::chrono::seconds>(windowStart + rateWindow - n).count();
            // The wait is rounded up to whole seconds and is never less than 1.
            return rateAnswer(std::max<long long>(left, 1), rateRequests);
        }
        ++windowCount;
        return std::nullopt;
    }

    // ---- records over HTTP ----

    Answer refusal(const KindSpec& spec, long long id, const json& causes, const std::string& msg) const {
        return jsonAnswer(validationStatus, {{"causes", {{spec.entity, causes}}},
                                             {"id", id},
                                             {"msg", msg},
                                             {"code", validationStatus},
                                             {"name", reasonText(validationStatus)}});
    }

    // The store's rules for a record about to be stored (selfId 0 for a new one).
    std::optional<Answer> validate(const KindSpec& spec, const json& r, long long selfId) {
        // Each failure appends its text to causes[member] and to msg, joined by spaces. For
        // example, a customer with a blank name and a repeated cpf gets both members in causes and
        // both texts in msg.
        json causes = json::object();
        std::string msg;
        auto fail = [&](const std::string& member, const std::string& text) {
            causes[member].push_back(text);
            msg += (msg.empty() ? "" : " ") + text;
        };
        for (const auto& member : spec.required)
            if (!r.contains(member) || blank(r[member]))
                fail(member, "O campo " + member + " é obrigatório.");
        if (spec.name == "customers") {
            for (const char* member : {"cpf", "cnpj"}) {
                // cpf and cnpj are compared by their digits only. A member with no digits is not
                // checked.
                const std::string digits = r.contains(member) ? digitsOnly(r[member]) : "";
                if (digits.empty()) continue;
                for (const auto& other : recs["customers"]) {
                    // selfId skips the record being updated. A new record passes 0, which no
                    // stored id equals because ids start at 1.
                    if (idValue(other["id"]) == selfId) continue;
                    if (other.contains(member) && digitsOnly(other[member]) == digits) {
                        std::string upper = member;
                        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
                        fail(member, upper + " já cadastrado para outro cliente.");
                        break;
                    }
                }
            }
        }
        // Slugs must be unique among brands, compared as exact text.
        if (spec.name == "brands" && r.contains("slug") && !blank(r["slug"])) {
            for (const auto& other : recs["brands"]) {
                if (idValue(other["id"]) == selfId) continue;
                if (other.contains("slug") && textOf(other["slug"]) == textOf(r["slug"])) {
                    fail("slug", "Slug já cadastrado para outra marca.");
                    break;
                }
            }
        }
        if (causes.empty()) return std::nullopt;
        return refusal(spec, selfId, causes, msg);
    }

    // A body as the store reads it: an object, unwrapped from its entity key when it comes wrapped,
    // a customer's first address copied to the customer's own level.
    static std::optional<json> readBody(const KindSpec& spec, const std::string& text) {
        json body = json::parse(text, nullptr, false);
        if (!body.is_object()) return std::nullopt;
        // Unwrapped only when the entity is the single member: {"Category": {"name": "x"}} becomes
        // {"name": "x"}, while a body with another member beside it is used as it is.
        if (body.size() == 1 && body.contains(spec.entity) && body[spec.entity].is_object())
            body = json(body[spec.entity]);
        // The client cannot set the id or the time stamps; addRecordLocked and update set them.
        body.erase("id");
        body.erase("created");
        body.erase("modified");
        if (spec.name == "customers" && body.contains("CustomerAddress") &&
            body["CustomerAddress"].is_array() && !body["CustomerAddress"].empty() &&
            body["CustomerAddress"][0].is_object()) {
            // Only the first address is copied, and its members override ones of the same name at
            // the customer's level.
            const json address = body["CustomerAddress"][0];
            for (const auto& m : addressMembers())
                if (address.contains(m)) body[m] = address[m];
        }
        return body;
    }

    json idJson(const KindSpec& spec, long long id) const {
        return spec.idAsString ? json(std::to_string(id)) : json(id);
    }

    // For a kind with a parent, the parent must exist (an order, for invoices), and its id is
    // stored as text in parentMember. The body is validated as a new record and answered 201 with
    // the id in the kind's form.
    Answer create(const KindSpec& spec, const std::optional<long long>& parentId, const std::string& text) {
        auto body = readBody(spec, text);
        if (!body) return errorAnswer(400, "Corpo da requisição não é um objeto JSON.");
        if (parentId) {
            if (!findRecord(spec.parentKind, *parentId))
                return errorAnswer(404, "Registro " + std::to_string(*parentId) + " não encontrado.");
            (*body)[spec.parentMember] = std::to_string(*parentId);
        }
        if (auto refused = validate(spec, *body, 0)) return *refused;
        json stored = addRecordLocked(spec, *body);
        changed();
        const long long id = *idValue(stored["id"]);
        return jsonAnswer(201, {{"id", idJson(spec, id)}, {"message", "Created"}, {"code", 201}});
    }

    // With a parent id, the record's parentMember text must equal it. So invoice 701 asked for
    // under another order gives nullptr, and the caller answers 404.
    json* findChild(const KindSpec& spec, const std::optional<long long>& parentId, long long id) {
        json* r = findRecord(spec.name, id);
        if (r && parentId && textOf((*r)[spec.parentMember]) != std::to_string(*parentId)) return nullptr;
        return r;
    }

    // The body's members are merged into a copy; members it leaves out keep their values, and
    // parentMember cannot be changed. The copy is validated with the record's own id, and only if
    // it passes are "modified" stamped and the record replaced, so a refused update changes
    // nothing.
    Answer update(const KindSpec& spec, const std::optional<long long>& parentId, long long id,
                  const std::string& text) {
        json* r = findChild(spec, parentId, id);
        if (!r) return errorAnswer(404, "Registro " + std::to_string(id) + " não encontrado.");
        auto body = readBody(spec, text);
        if (!body) return errorAnswer(400, "Corpo da requisição não é um objeto JSON.");
        json merged = *r;
        for (auto it = body->begin(); it != body->end(); ++it)
            if (it.key() != spec.parentMember) merged[it.key()] = it.value();
        if (auto refused = validate(spec, merged, id)) return *refused;
        merged["modified"] = formatTime(now());
        *r = merged;
        changed();
        return jsonAnswer(200, {{"id", idJson(spec, id)}, {"message", "Updated"}, {"code", 200}});
    }

    // PUT on a collection whose records are named by the body's "id" (the payments).
    Answer updateByBody(const KindSpec& spec, const std::string& text) {
        json body = json::parse(text, nullptr, false);
        if (!body.is_object()) return errorAnswer(400, "Corpo da requisição não é um objeto JSON.");
        if (body.size() == 1 && body.contains(spec.entity) && body[spec.entity].is_object())
            body = json(body[spec.entity]);
        const auto id = body.contains("id") ? idValue(body["id"]) : std::nullopt;
        if (!id) return errorAnswer(400, "Corpo sem o id do registro.");
        return update(spec, std::nullopt, *id, text);
    }

    // A record as details and lists write it.
    json render(const KindSpec& spec, const json& r, bool complete) {
        json out = r;
        const long long id = *idValue(r["id"]);
        out["id"] = idJson(spec, id);
        if (spec.name == "orders") {
            if (complete) {
                json items = json::array();
                if (r.contains("ProductsSold") && r["ProductsSold"].is_array())
                    for (const auto& item : r["ProductsSold"])
                        items.push_back(item.is_object() && item.size() == 1 && item.contains("ProductsSold")
                                            ? item
                                            : json{{"ProductsSold", item}});
                out["ProductsSold"] = items;
                if (!r.contains("Customer")) {
                    // The buyer with the delivery address, from the store's customer record.
                    auto cid = r.contains("customer_id") ? idValue(r["customer_id"]) : std::nullopt;
                    if (const json* c = cid ? findRecord("customers", *cid) : nullptr) {
                        json buyer = *c;
                        for (const auto& m : addressMembers())
                            if (!buyer.contains(m)) buyer[m] = "";
                        out["Customer"] = buyer;
                    }
                }
            } else {
                out.erase("ProductsSold");
                out.erase("Customer");
            }
        }
        return spec.stringValues ? stringified(out) : out;
    }

    // The record comes wrapped in the entity name, such as {"Customer": {...}}. Orders are always
    // short here; the complete form comes only from the complete path in route.
    Answer detail(const KindSpec& spec, const std::optional<long long>& parentId, long long id,
                  bool complete) {
        json* r = findChild(spec, parentId, id);
        if (!r) return errorAnswer(404, "Registro " + std::to_string(id) + " não encontrado.");
        return jsonAnswer(200, {{spec.entity, render(spec, *r, complete)}});
    }

    // A list filtered by "created" or "modified" (records whose time is at or after the filter), in
    // ascending order of that time (then of id), one page ("page", from 1), with the paging headers.
    Answer list(const KindSpec& spec, const std::optional<long long>& parentId, const httplib::Request& req) {
        const Published published = publishedFor(spec.name);
        std::string field, from;
        // "modified" is checked before "created", and the first accepted one is used. Without the
        // lists extra only the kind's published filter counts, so a "created" parameter on orders
        // is ignored.
        for (const char* f : {"modified", "created"}) {
            if (!req.has_param(f)) continue;
            // A time filter the list does not publish is ignored, as any other unknown parameter.
            if (!extras.lists && published.filter != std::string(f)) continue;
            field = f;
            from = canonicalTime(json(req.get_param_value(f)));
            if (from.empty())
                return errorAnswer(400, std::string("Filtro ") + f + " inválido: use aaaa-mm-dd hh:mm:ss.");
            break;
        }
        // Any other parameter filters by a member's value ("slug=serra-azul").
        std::vector<std::pair<std::string, std::string>> equal;
        // Equality filters exist only with the lists extra and compare against textOf, so a stored
        // number 5 matches "5".
        if (extras.lists)
            for (const auto& [name, value] : req.params)
                if (name != "access_token" && name != "created" && name != "modified" && name != "page")
                    equal.emplace_back(name, value);
        std::vector<const json*> matching;
        for (const auto& r : recs[spec.name]) {
            if (parentId && textOf(r[spec.parentMember]) != std::to_string(*parentId)) continue;
            // A record without a valid time has "", which sorts below any filter, so it is left
            // out.
            if (!field.empty() && canonicalTime(r.value(field, json())) < from) continue;
            bool same = true;
            for (const auto& [name, value] : equal)
                if (!r.contains(name) || textOf(r[name]) != value) same = false;
            if (same) matching.push_back(&r);
        }
        // Unfiltered lists are ordered by "created". Ties fall back to the id, which keeps pages
        // stable.
        const std::string sortField = field.empty() ? "created" : field;
        std::stable_sort(matching.begin(), matching.end(), [&](const json* a, const json* b) {
            auto ta = canonicalTime(a->value(sortField, json())),
                 tb = canonicalTime(b->value(sortField, json()));
            if (ta != tb) return ta < tb;
            return idValue((*a)["id"]) < idValue((*b)["id"]);
        });
        size_t page = 1;
        // Without the paging extra the page parameter is ignored and page 1 is always served. It
        // must be 1 to 9 digits and at least 1, so "0" or "abc" gives 400.
        if (extras.paging && req.has_param("page")) {
            const std::string text = req.get_param_value("page");
            if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos ||
                std::stoul(text) < 1)
                return errorAnswer(400, "Página inválida: use um número a partir de 1.");
            page = std::stoul(text);
        }
        const size_t total = matching.size();
        // For 120 matches with a page size of 50, page 3 gives offset 100 and 20 records shown.
        // Page 4 gives offset 120 and an empty list.
        const size_t offset = std::min(total, (page - 1) * static_cast<size_t>(pageSize));
        const size_t shown = std::min(total - offset, static_cast<size_t>(pageSize));
        json items = json::array();
        for (size_t i = offset; i < offset + shown; ++i) {
            json element = {{spec.entity, render(spec, *matching[i], false)}};
            // Order list elements also carry status_custom_id as text next to the entity, or null
            // when the order has none.
            if (spec.name == "orders")
                element["status_custom_id"] = matching[i]->contains("status_custom_id")
                                                  ? stringified((*matching[i])["status_custom_id"])
                                                  : json(nullptr);
            items.push_back(element);
        }
        json answer = {{spec.listName, items}};
        if (extras.paging)
            answer["paging"] = {
                {"total", total}, {"page", page}, {"offset", offset}, {"limit", pageSize}, {"maxLimit", pageSize}};
        Answer a = jsonAnswer(200, answer);
        // The limit flag is "1" while records remain after this page. With 120 matches, page 2
        // shows up to 100, so the flag is "1".
        a.headers = {{"total", std::to_string(total)},
                     {"MEUSPEDIDOS_LIMITOU_REGISTROS", total > offset + shown ? "1" : "0"}};
        return a;
    }

    // PUT of an order's status (the same body on "/web_api/orders/ID" and "/web_api/orders//ID").
    Answer orderStatus(long long id, const std::string& text, bool cancel) {
        const KindSpec& spec = kindOrThrow("orders");
        json* order = findRecord("orders", id);
        if (!order) return errorAnswer(404, "Pedido " + std::to_string(id) + " não encontrado.");
        json body = json::parse(text, nullptr, false);
        if (!body.is_object()) return errorAnswer(400, "Corpo da requisição não é um objeto JSON.");
        const std::string statusId = body.contains("status_id") ? textOf(body["status_id"]) : "";
        // An empty or non-digit status_id yields no id, so the status is not found.
        auto sid = idValue(json(statusId));
        const json* status = sid ? findRecord("statuses", *sid) : nullptr;
        if (!status)
            return refusal(spec, id, {{"status_id", {"Status " + statusId + " não encontrado."}}},
                           "Status " + statusId + " não encontrado.");
        (*order)["status_id"] = statusId;
        if (status->contains("status")) (*order)["status"] = (*status)["status"];
        for (const char* m : {"shipment", "shipment_value", "store_note"})
            if (body.contains(m)) (*order)[m] = body[m];
        if (cancel) (*order)["canceled"] = "1";
        (*order)["modified"] = formatTime(now());
        changed();
        return jsonAnswer(200, {{"id", std::to_string(id)}, {"message", "Updated"}, {"code", 200}});
    }

    // Checks run in this order: the login needs no token, then the token check, config, deletion
    // pushes, active payment methods, the payment option update, cancel, complete, and finally the
    // kind table.
    Answer route(const httplib::Request& req) {
        const std::string& p = req.path;
        const std::string& m = req.method;
        std::smatch sm;
        if (p == "/web_api/auth" || p == "/web_api/auth/") return handleAuth(req);
        // Every path but the login needs a valid bearer token.
        if (!authorised(req)) return unauthorizedAnswer();
        static const std::regex configPath("/web_api/config/?");
        if (std::regex_match(p, configPath)) {
            // GET of the config is served only with the writes extra and otherwise gets 405. A
            // POST replaces the config with any JSON object.
            if (m == "GET" && extras.writes) return jsonAnswer(200, {{"config", config}});
            if (m != "POST") return errorAnswer(405, "Método não permitido.");
            json body = json::parse(req.body, nullptr, false);
            if (!body.is_object()) return errorAnswer(400, "Corpo da requisição não é um objeto JSON.");
            config = body;
            changed();
            return jsonAnswer(200, {{"message", "OK"}, {"code", 200}});
        }
        for (const auto& dp : deletionPaths()) {
            if (p != dp && p != dp + "/") continue;
            // Without the writes extra the loop stops here, no kind pattern matches this path, and
            // the request ends in 404.
            if (dp == "/web_api/ordersexcluir" && !extras.writes) break;
            if (m != "POST") return errorAnswer(405, "Método não permitido.");
            json body = json::parse(req.body, nullptr, false);
            if (!body.is_object() || !body.contains("excluidos") || !body["excluidos"].is_array())
                return errorAnswer(400, "Corpo sem a lista \"excluidos\".");
            // The first listed id that is on the refused list fails the whole push with
            // validationStatus. Nothing is removed from the records either way, and the success
            // text counts every entry sent.
            for (const auto& e : body["excluidos"]) {
                const auto id = idValue(e);
                if (!id || std::find(refusedDeletions.begin(), refusedDeletions.end(), *id) == refusedDeletions.end())
                    continue;
                const std::string msg = "Registro " + std::to_string(*id) + " não pode ser excluído.";
                return jsonAnswer(validationStatus, {{"id", *id},
                                                     {"msg", msg},
                                                     {"code", validationStatus},
                                                     {"name", reasonText(validationStatus)}});
            }
            return jsonAnswer(
                200, {{"success_request", true},
                      {"msg", std::to_string(body["excluidos"].size()) + " registro(s) excluído(s)."}});
        }
        static const std::regex activeMethodsPath("/web_api/payments/methods/1/active/?");
        if (std::regex_match(p, activeMethodsPath)) {
            if (m != "GET") return errorAnswer(405, "Método não permitido.");
            // The active methods grouped by their "group" member ("credit", "order", ...).
            json groups = json::object();
            // Methods whose active is "0" are left out, and a method without a group goes under
            // "order". The records are returned as stored, not rendered.
            for (const auto& r : recs["payment_methods"]) {
                if (r.contains("active") && textOf(r["active"]) == "0") continue;
                groups[r.contains("group") ? textOf(r["group"]) : std::string("order")].push_back(r);
            }
            return jsonAnswer(200, {{"PaymentMethods", groups}});
        }
        static const std::regex updateOptionsPath("/web_api/payments//atualizarOpcaoPagamento/?");
        if (std::regex_match(p, updateOptionsPath)) {
            if (m != "POST") return errorAnswer(405, "Método não permitido.");
            json body = json::parse(req.body, nullptr, false);
            // Any JSON body is accepted and nothing is stored.
            if (body.is_discarded()) return errorAnswer(400, "Corpo da requisição não é JSON.");
            return jsonAnswer(200, {{"message", "OK"}, {"code", 200}});
        }
        // A double slash before the id selects the cancelling status update; a single slash is the
        // plain status update handled by the orders item below.
        static const std::regex cancelPath("/web_api/orders//(\\d+)/?");
        static const std::regex completePath("/web_api/orders/(\\d+)/complete/?");
        if (std::regex_match(p, sm, cancelPath)) {
            if (m != "PUT") return errorAnswer(405, "Método não permitido.");
            return orderStatus(std::stoll(sm[1]), req.body, true);
        }
        if (std::regex_match(p, sm, completePath)) {
            if (m != "GET") return errorAnswer(405, "Método não permitido.");
            return detail(kindOrThrow("orders"), std::nullopt, std::stoll(sm[1]), true);
        }
        // A request the store does not publish is answered as the store would: 405 on a path it serves
        // for another method, 404 on a path it does not serve at all.
        auto notServed = [&](bool pathServed) {
            return pathServed ? errorAnswer(405, "Método não permitido.")
                              : errorAnswer(404, "Recurso não encontrado: " + p);
        };
        // The first kind whose collection or item pattern matches decides the answer. served
        // chooses between 405 and 404. For example, GET on the products collection without extras
        // gives 405 because products publish create, while GET on the payment methods collection
        // gives 404.
        for (const auto& spec : kindSpecs()) {
            const Published pub = publishedFor(spec.name);
            if (std::regex_match(p, sm, spec.collection)) {
                std::optional<long long> parent;
                if (!spec.parentKind.empty()) parent = std::stoll(sm[1]);
                const bool served = pub.list || pub.create || pub.updateCollection || extras.lists || extras.writes;
                if (m == "GET" && (pub.list || extras.lists)) return list(spec, parent, req);
                if (m == "POST" && (pub.create || extras.writes)) return create(spec, parent, req.body);
                if (m == "PUT" && pub.updateCollection) return updateByBody(spec, req.body);
                return notServed(served);
            }
            if (std::regex_match(p, sm, spec.item)) {
                std::optional<long long> parent;
                if (!spec.parentKind.empty()) parent = std::stoll(sm[1]);
                // The last capture is the record id: the second capture for invoices, the only one
                // for the others.
                const long long id = std::stoll(sm[sm.size() - 1]);
                const bool served = pub.detail || pub.update || extras.details || extras.writes;
                if (m == "GET" && (pub.detail || extras.details)) return detail(spec, parent, id, false);
                // A PUT of an order always goes to orderStatus, even when the writes extra is on.
                if (m == "PUT" && (pub.update || extras.writes))
                    return spec.name == "orders" ? orderStatus(id, req.body, false)
                                                 : update(spec, parent, id, req.body);
                return notServed(served);
            }
        }
        return errorAnswer(404, "Recurso não encontrado: " + p);
    }

    // ---- scripted faults ----

    std::optional<Fault> takeFault(const httplib::Request& req) {
        std::optional<Fault> hit;
        for (auto& f : faults) {
            if (!f.fault.method.empty() && f.fault.method != req.method) continue;
            if (f.pattern && !std::regex_match(req.path, *f.pattern)) continue;
            ++f.seen;
            if (!hit && f.seen >= f.fault.nth && f.seen < f.fault.nth + f.fault.times) hit = f.fault;
        }
        faults.erase(
            std::remove_if(faults.begin(), faults.end(),
                           [](const ActiveFault& f) { return f.seen >= f.fault.nth + f.fault.times - 1; }),
            faults.end());
        return hit;
    }

    // A given body is sent as it is with the fault's status. A 401 gets the usual token refusal,
    // and any other status gets the standard error body.
    static Answer faultAnswer(const Fault& f) {
        if (!f.body.empty()) return {f.status, f.body, {}};
        if (f.status == 401) return unauthorizedAnswer();
        return errorAnswer(f.status, "Falha simulada.");
    }

    // ---- one request ----

    void writeLogLine(const ReceivedRequest& r) {
        if (!logOut.is_open()) return;
        json headers = json::object();
        for (const auto& [k, v] : r.headers)
            headers[k] = headers.contains(k) ? headers[k].get<std::string>() + ", " + v : v;
        json line = {
            {"time", formatTime(now())}, {"method", r.method}, {"target", r.target}, {"path", r.path},
            {"headers", headers},        {"body", r.body},     {"status", r.status}};
        // Flushed per line: a reader sees every request that was answered.
        logOut << dumpJson(line) << '\n' << std::flush;
        if (!logOut) {
            std::cerr << "store-simulator: cannot write " << logFile.string() << std::endl;
            logOut.clear();
        }
    }

    // The entry is built before locking. The lock covers the fault, the rate check, routing and
    // logging, and it is released before the response is filled. A fault that answers on its own
    // skips both the rate limit and routing, so it does not count in the window.
    void handle(const httplib::Request& req, httplib::Response& res) {
        ReceivedRequest entry;
        entry.method = req.method;
        entry.target = req.target;
        entry.path = req.path;
        for (const auto& [k, v] : req.headers) {
            // Names that the HTTP library adds itself, not received from the client.
            if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
            entry.headers.emplace_back(k, v);
        }
        for (const auto& [k, v] : req.params) entry.params.emplace_back(k, v);
        entry.body = req.body;

        std::unique_lock lock(mu);
        const size_t index = log.size();
        log.push_back(entry);
        Answer answer;
        bool answered = false;
        const std::optional<Fault> fault = takeFault(req);
        if (fault) {
            // cv.wait releases mu while it waits, so other requests go on. A hold of zero waits
            // until stop, and otherwise the hold lasts up to holdFor before the request is handled
            // normally. If stop came first, the reply is 503 with no body.
            if (fault->hold) {
                auto until = [&] { return stopping; };
                if (fault->holdFor.count() == 0)
                    cv.wait(lock, until);
                else
                    cv.wait_for(lock, fault->holdFor, until);
                if (stopping) {
                    writeLogLine(log[index]);
                    res.status = 503;
                    return;
                }
            } else if (!fault->serve && !fault->cut) {
                answer = faultAnswer(*fault);
                answered = true;
            }
        }
        if (!answered) {
            try {
                if (auto limited = rateCheck())
                    answer = *limited;
                else
                    answer = route(req);
            } catch (const std::exception& e) {
                answer = errorAnswer(500, std::string("Falha interna do simulador: ") + e.what());
            }
            // The status is kept; the body is replaced by the fault's, then passed through
            // editBody when one is set.
            if (fault && fault->serve) {
                if (!fault->body.empty()) answer.body = fault->body;
                if (fault->editBody) answer.body = fault->editBody(answer.body);
            }
        }
        log[index].status = answer.status;
        writeLogLine(log[index]);
        // Taken under the lock because now() reads the clock offset.
        const std::string date = httpDate(now());
        lock.unlock();

        res.status = answer.status;
        res.set_header("Date", date);
        for (const auto& [k, v] : answer.headers) res.set_header(k, v);
        if (fault && fault->cut) {
            // The length of the whole body is announced; the provider sends part of it and fails, which
            // makes the server close the connection.
            auto body = std::make_shared<std::string>(std::move(answer.body));
            // At most size-1 bytes are sent, so at least one announced byte is always missing; an
            // empty body announces a length of 1. A 100-byte body with cutAfter 1000 sends 99
            // bytes.
            const size_t sent = std::min(fault->cutAfter, body->size() > 0 ? body->size() - 1 : 0);
            res.set_content_provider(body->size() + (body->empty() ? 1 : 0), "application/json; charset=utf-8",
                                     [body, sent](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset < sent) sink.write(body->data() + offset, sent - offset);
                                         return false;
                                     });
            return;
        }
        res.set_content(answer.body, "application/json; charset=utf-8");
        // Fault headers are applied after the content, so they can override its Content-Type. A
        // header given without a value removes it. Hold faults, and cut faults (which returned
        // above), change no headers.
        if (fault && !fault->hold) {
            for (const auto& [k, v] : fault->headers) {
                res.headers.erase(k);
                if (v) res.set_header(k, *v);
            }
        }
    }
};

// -------------------------------------------------------------------------------------------------

const std::vector<std::string>& StoreSimulator::kinds() {
    // Names in the table's order, built once.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& spec : kindSpecs()) n.push_back(spec.name);
        return n;
    }();
    return names;
}

StoreSimulator::StoreSimulator() : impl_(std::make_unique<Impl>()) {}

StoreSimulator::~StoreSimulator() {
    stop();
}

// Refuses to start while a server runs, and joins a thread left from an earlier run. The one
// handler takes every path for GET, POST, PUT, PATCH and DELETE, and port 0 asks for any free
// port.
void StoreSimulator::start(int port) {
    if (running()) throw SimulatorError("the store simulator is already running");
    if (impl_->thread.joinable()) impl_->thread.join();
    {
        std::lock_guard lock(impl_->mu);
        impl_->stopping = false;
    }
    auto server = std::make_unique<httplib::Server>();
    Impl* impl = impl_.get();
    httplib::Server::Handler handler = [impl](const httplib::Request& req, httplib::Response& res) {
        impl->handle(req, res);
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Patch(".*", handler);
    server->Delete(".*", handler);
    // Connections are kept alive, as a store's are (stop() ends the idle ones). Each open connection
    // holds a worker thread.
    server->set_keep_alive_max_count(std::numeric_limits<int>::max());
    server->set_keep_alive_timeout(5);
    // 16 workers: since each open connection holds one, further connections wait for a free
    // worker.
    server->new_task_queue = [] { return new httplib::ThreadPool(16); };
    int bound = port == 0 ? server->bind_to_any_port("127.0.0.1")
                          : (server->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) throw SimulatorError("cannot listen on 127.0.0.1:" + std::to_string(port));
    impl_->port = bound;
    impl_->listenEnded = false;
    impl_->server = std::move(server);
    impl_->thread = std::thread([impl] {
        impl->server->listen_after_bind();
        impl->listenEnded = true;
    });
    // stop() is only safe once the server loop runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!impl_->server->is_running()) {
        if (impl_->listenEnded || std::chrono::steady_clock::now() > deadline) {
            impl_->server->stop();
            impl_->thread.join();
            impl_->server.reset();
            throw SimulatorError("the store simulator did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Does nothing when there is no server. Setting stopping under the lock and then notifying makes
// held requests answer 503. The server stops, the kept-alive connections are shut down, and the
// thread is joined. stopping stays true until the next start.
void StoreSimulator::stop() {
    if (!impl_->server) return;
    {
        std::lock_guard lock(impl_->mu);
        impl_->stopping = true;
    }
    impl_->cv.notify_all();
    impl_->server->stop();
    endAcceptedConnections(impl_->port);
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->server.reset();
}

bool StoreSimulator::running() const {
    return impl_->server && impl_->server->is_running();
}

int StoreSimulator::port() const {
    return impl_->port;
}

std::string StoreSimulator::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}

nlohmann::json StoreSimulator::state() const {
    std::lock_guard lock(impl_->mu);
    return impl_->stateLocked();
}

void StoreSimulator::loadState(const nlohmann::json& state) {
    std::lock_guard lock(impl_->mu);
    impl_->loadStateLocked(state);
}

// Errors of the document are rethrown with the file name in front.
void StoreSimulator::loadStateFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw SimulatorError("cannot read " + file.string());
    json s = json::parse(in, nullptr, false);
    if (s.is_discarded()) throw SimulatorError(file.string() + " is not valid JSON");
    try {
        loadState(s);
    } catch (const SimulatorError& e) {
        throw SimulatorError(file.string() + ": " + e.what());
    }
}

// Indented two spaces with a trailing newline. state() takes the lock, so the file is written from
// a snapshot, outside it.
void StoreSimulator::saveStateFile(const std::filesystem::path& file) const {
    writeFileAtomically(file, state().dump(2, ' ', false, json::error_handler_t::replace) + "\n");
}

// Atomic, so it is read without the lock.
unsigned long long StoreSimulator::changeCount() const {
    return impl_->changes.load();
}

// Closes any earlier file; an empty path turns logging off. Lines are appended to whatever the
// file already holds.
void StoreSimulator::setLogFile(const std::filesystem::path& file) {
    std::lock_guard lock(impl_->mu);
    impl_->logOut.close();
    impl_->logOut.clear();
    impl_->logFile = file;
    if (file.empty()) return;
    impl_->logOut.open(file, std::ios::app | std::ios::binary);
    if (!impl_->logOut) throw SimulatorError("cannot write " + file.string());
}

// changed() marks the state for saving, since credentials are part of the state document.
void StoreSimulator::setCredentials(const Credentials& credentials) {
    std::lock_guard lock(impl_->mu);
    impl_->creds = credentials;
    impl_->changed();
}

Credentials StoreSimulator::credentials() const {
    std::lock_guard lock(impl_->mu);
    return impl_->creds;
}

void StoreSimulator::setTokenLifetime(std::chrono::seconds accessToken, std::chrono::seconds refreshToken) {
    std::lock_guard lock(impl_->mu);
    impl_->accessLife = accessToken;
    impl_->refreshLife = refreshToken;
    impl_->changed();
}

// The reference is used before the lock is released, while no other token can be pushed.
TokenPair StoreSimulator::issueTokens() {
    std::lock_guard lock(impl_->mu);
    const auto& t = impl_->issueLocked();
    impl_->changed();
    return {t.access, t.refresh, t.activated, formatTime(t.accessExpires), formatTime(t.refreshExpires)};
}

// Not counted as a change, because the offset is not part of the state document.
void StoreSimulator::advanceClock(std::chrono::seconds by) {
    std::lock_guard lock(impl_->mu);
    impl_->clockOffset += by;
}

std::string StoreSimulator::nowText() const {
    std::lock_guard lock(impl_->mu);
    return formatTime(impl_->now());
}

// Returns the stored copy with its id and time stamps.
nlohmann::json StoreSimulator::addRecord(const std::string& kind, nlohmann::json record) {
    std::lock_guard lock(impl_->mu);
    json stored = impl_->addRecordLocked(kindOrThrow(kind), std::move(record));
    impl_->changed();
    return stored;
}

// A copy, or nothing when no record of that kind has the id; an unknown kind throws.
std::optional<nlohmann::json> StoreSimulator::record(const std::string& kind, long long id) const {
    std::lock_guard lock(impl_->mu);
    kindOrThrow(kind);
    if (const json* r = impl_->findRecord(kind, id)) return *r;
    return std::nullopt;
}

std::vector<nlohmann::json> StoreSimulator::records(const std::string& kind) const {
    std::lock_guard lock(impl_->mu);
    kindOrThrow(kind);
    return impl_->recs.at(kind);
}

nlohmann::json StoreSimulator::config() const {
    std::lock_guard lock(impl_->mu);
    return impl_->config;
}

void StoreSimulator::setExtras(const Extras& extras) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->extras = extras;
    impl_->changed();
}

Extras StoreSimulator::extras() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->extras;
}

// Checked before locking, so a bad size changes nothing.
void StoreSimulator::setPageSize(int pageSize) {
    if (pageSize < 1) throw SimulatorError("the page size must be at least 1");
    std::lock_guard lock(impl_->mu);
    impl_->pageSize = pageSize;
    impl_->changed();
}

void StoreSimulator::setValidationStatus(int status) {
    std::lock_guard lock(impl_->mu);
    impl_->validationStatus = status;
    impl_->changed();
}

// Replaces the whole list. It is not part of the state document and not counted as a change.
void StoreSimulator::refuseDeletions(const std::vector<long long>& ids) {
    std::lock_guard lock(impl_->mu);
    impl_->refusedDeletions = ids;
}

// The count is reset so that the next request opens a new window.
void StoreSimulator::setRateLimit(int requests, std::chrono::seconds window) {
    std::lock_guard lock(impl_->mu);
    impl_->rateRequests = requests;
    impl_->rateWindow = window;
    impl_->windowCount = 0;
    impl_->changed();
}

// nth and times are checked and the pattern is compiled here, so a bad pattern throws at setup and
// not during a request. The pattern must match the whole path, and faults are tried in the order
// they were added.
void StoreSimulator::addFault(const Fault& fault) {
    if (fault.nth < 1 || fault.times < 1) throw SimulatorError("a fault needs nth and times of at least 1");
    Impl::ActiveFault active{fault, std::nullopt, 0};
    if (!fault.pathPattern.empty()) {
        try {
            active.pattern = std::regex(fault.pathPattern);
        } catch (const std::regex_error& e) {
            throw SimulatorError("bad fault path pattern \"" + fault.pathPattern + "\": " + e.what());
        }
    }
    std::lock_guard lock(impl_->mu);
    impl_->faults.push_back(std::move(active));
}

// Answers the nth request matching method and pattern with the given status and body.
void StoreSimulator::failNth(const std::string& method, const std::string& pathPattern, int nth, int status,
                             const std::string& body) {
    Fault f;
    f.method = method;
    f.pathPattern = pathPattern;
    f.nth = nth;
    f.status = status;
    f.body = body;
    addFault(f);
}

void StoreSimulator::unauthorizedOnce(const std::string& method, const std::string& pathPattern) {
    failNth(method, pathPattern, 1, 401);
}

// The body is built exactly as the rate limiter's own 429 answer.
void StoreSimulator::rateRefusalOnce(int secondsToWait, int limit, const std::string& method,
                                     const std::string& pathPattern) {
    failNth(method, pathPattern, 1, 429, rateAnswer(secondsToWait, limit).body);
}

void StoreSimulator::serverErrorOnce(const std::string& method, const std::string& pathPattern) {
    failNth(method, pathPattern, 1, 500);
}

void StoreSimulator::replaceBodyOnce(const std::string& method, const std::string& pathPattern,
                                     const std::string& body) {
    Fault f;
    f.method = method;
    f.pathPattern = pathPattern;
    f.serve = true;
    f.body = body;
    addFault(f);
}

// A holdFor of zero holds the request until stop.
void StoreSimulator::holdReplyOnce(const std::string& method, const std::string& pathPattern,
                                   std::chrono::milliseconds holdFor) {
    Fault f;
    f.method = method;
    f.pathPattern = pathPattern;
    f.hold = true;
    f.holdFor = holdFor;
    addFault(f);
}

// The answer is cut after at most after bytes, and always before its last byte.
void StoreSimulator::cutAnswerOnce(const std::string& method, const std::string& pathPattern, size_t after) {
    Fault f;
    f.method = method;
    f.pathPattern = pathPattern;
    f.cut = true;
    f.cutAfter = after;
    addFault(f);
}

void StoreSimulator::clearFaults() {
    std::lock_guard lock(impl_->mu);
    impl_->faults.clear();
}

// A copy, so the caller can read it while requests continue.
std::vector<ReceivedRequest> StoreSimulator::requests() const {
    std::lock_guard lock(impl_->mu);
    return impl_->log;
}

void StoreSimulator::clearRequests() {
    std::lock_guard lock(impl_->mu);
    impl_->log.clear();
}

}  // namespace orbelo::sim
