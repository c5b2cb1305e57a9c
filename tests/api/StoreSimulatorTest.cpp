// The store simulator over real HTTP on 127.0.0.1: login and renewal, bearer checks, records of every
// kind, lists with their time filters and paging headers, complete orders, validation refusals, the
// request-rate limit, scripted faults, the request log, the state document and the program itself.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "store-simulator/StoreSimulator.h"
#include "support/TempDir.h"

// environ is passed to posix_spawn, so the program runs with this test's environment.
extern char** environ;

namespace orbelo::sim {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Every test gets a started simulator and an access token issued directly, without any HTTP
// request. send uses that token as its default bearer.
class StoreSimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim.setCredentials({"key", "secret", "code"});
        sim.start();
        token = sim.issueTokens().accessToken;
    }

    // A request with "Authorization: Bearer <bearer>" (none when bearer is empty); the path is sent
    // as given, query included.
    httplib::Result send(const std::string& method, const std::string& path, const std::string& body = "",
                         std::optional<std::string> bearer = std::nullopt) {
        // A new client is made per call, with a 10-second read timeout.
        httplib::Client client("127.0.0.1", sim.port());
        client.set_read_timeout(10, 0);
        httplib::Headers headers;
        // nullopt means the fixture's token, while an empty string sends no Authorization header
        // at all.
        const std::string b = bearer.value_or(token);
        if (!b.empty()) headers.emplace("Authorization", "Bearer " + b);
        // Any method other than GET or POST is sent as PUT.
        if (method == "GET") return client.Get(path, headers);
        if (method == "POST") return client.Post(path, headers, body, "application/json");
        return client.Put(path, headers, body, "application/json");
    }

    // The path with "?access_token=" (or "&access_token=") and the token, as the flows build it.
    std::string withToken(const std::string& path) const {
        // The separator depends on whether the path already has a query.
        return path + (path.find('?') == std::string::npos ? "?" : "&") + "access_token=" + token;
    }

    // bodyOf dereferences the result unchecked and throws on a body that is not JSON.
    static json bodyOf(const httplib::Result& r) { return json::parse(r->body); }

    StoreSimulator sim;
    std::string token;
};

const std::regex kTimeText(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");

// ---- login and renewal ----------------------------------------------------------------------------

TEST_F(StoreSimulatorTest, LoginIssuesTheFiveMembersOnlyForTheRightCredentials) {
    // Right credentials give 201, a wrong or missing member gives 401, and a body that is not JSON
    // gives 400. Every answer is still a JSON object.
    struct Case {
        std::string body;
        int status;
    } cases[] = {
        {R"({"consumer_key": "key", "consumer_secret": "secret", "code": "code"})", 201},
        {R"({"consumer_key": "other", "consumer_secret": "secret", "code": "code"})", 401},
        {R"({"consumer_key": "key", "consumer_secret": "other", "code": "code"})", 401},
        {R"({"consumer_key": "key", "consumer_secret": "secret", "code": "other"})", 401},
        {R"({"consumer_key": "key", "consumer_secret": "secret"})", 401},
        {"consumer_key=key", 400},
    };
    for (const auto& c : cases) {
        // The empty bearer means the login is sent with no Authorization header.
        auto r = send("POST", "/web_api/auth", c.body, "");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << c.body;
        EXPECT_TRUE(bodyOf(r).is_object());
    }
    auto r = send("POST", "/web_api/auth", cases[0].body, "");
    auto pair = bodyOf(r);
    for (const char* member : {"access_token", "refresh_token"})
        EXPECT_FALSE(pair[member].get<std::string>().empty());
    for (const char* member :
         {"date_activated", "date_expiration_access_token", "date_expiration_refresh_token"})
        EXPECT_TRUE(std::regex_match(pair[member].get<std::string>(), kTimeText)) << member;
    // Here the query holds the fixture's token and the bearer holds the new pair's token; the
    // request passes only because both are valid.
    EXPECT_EQ(
        send("GET", withToken("/web_api/customers"), "", pair["access_token"].get<std::string>())->status,
        200);
}

TEST_F(StoreSimulatorTest, RenewalGivesANewPairAndEachRefreshTokenServesOnce) {
    const auto first = sim.issueTokens();
    auto r = send("GET", "/web_api/auth?refresh_token=" + first.refreshToken, "", "");
    ASSERT_EQ(r->status, 200);
    const auto renewed = bodyOf(r);
    EXPECT_NE(renewed["access_token"], first.accessToken);
    EXPECT_NE(renewed["refresh_token"], first.refreshToken);
    EXPECT_EQ(send("GET", "/web_api/customers", "", renewed["access_token"].get<std::string>())->status, 200);

    // A refresh token serves once, so reusing it is refused, as are an unknown one and none at
    // all.
    EXPECT_EQ(send("GET", "/web_api/auth?refresh_token=" + first.refreshToken, "", "")->status, 401);
    EXPECT_EQ(send("GET", "/web_api/auth?refresh_token=unknown", "", "")->status, 401);
    EXPECT_EQ(send("GET", "/web_api/auth", "", "")->status, 401);
}

TEST_F(StoreSimulatorTest, TokensExpireAfterTheirLifetime) {
    // The access token lives 60 s and the refresh token 120 s; advanceClock moves only the
    // simulator's clock.
    sim.setTokenLifetime(60s, 120s);
    const auto pair = sim.issueTokens();
    EXPECT_EQ(send("GET", "/web_api/customers", "", pair.accessToken)->status, 200);
    sim.advanceClock(60s);
    // At exactly 60 s the access token is already refused, and at 120 s so is the refresh token.
    EXPECT_EQ(send("GET", "/web_api/customers", "", pair.accessToken)->status, 401);
    sim.advanceClock(60s);
    EXPECT_EQ(send("GET", "/web_api/auth?refresh_token=" + pair.refreshToken, "", "")->status, 401);
}

// The cases cover a missing or wrong bearer, with and without a query token, on trailing-slash and
// double-slash paths. Each is refused with 401 and code 401 in the body.
TEST_F(StoreSimulatorTest, AuthorisedPathsRefuseAMissingOrWrongToken) {
    struct Case {
        std::string method, path, bearer;
        bool queryToken;
    } cases[] = {
        {"GET", "/web_api/customers", "", false},     {"GET", "/web_api/customers", "wrong", false},
        {"POST", "/web_api/products", "wrong", true}, {"GET", "/web_api/orders/", "", true},
        {"POST", "/web_api/config/", "", false},      {"PUT", "/web_api/orders//9001", "wrong", true},
    };
    for (const auto& c : cases) {
        auto r = send(c.method, c.queryToken ? withToken(c.path) : c.path, "{}", c.bearer);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 401) << c.method << " " << c.path;
        EXPECT_EQ(bodyOf(r)["code"], 401);
    }
    // A valid bearer token does not excuse a wrong one in the query.
    EXPECT_EQ(send("GET", "/web_api/customers?access_token=wrong")->status, 401);
    EXPECT_EQ(send("GET", withToken("/web_api/customers"))->status, 200);
}

// ---- records ------------------------------------------------------------------------------------

TEST_F(StoreSimulatorTest, CreateAnswersIdAsStringOrNumberPerKindAndUpdateMerges) {
    // A brand's update is no published request: the writes extra.
    sim.setExtras({false, false, false, true});
    // The order is added directly so that the invoices path has an order to belong to.
    const auto order = sim.addRecord("orders", {{"status", "Aberto"}});
    const std::string orderId = std::to_string(order["id"].get<long long>());
    struct Case {
        std::string kind, path, createBody, updateBody, member, updatedValue;
        bool idIsString;
    } cases[] = {
        {"products", "/web_api/products", R"({"name": "Caneta", "price": "1.50"})", R"({"price": "2.00"})",
         "price", "2.00", true},
        {"categories", "/web_api/categories", R"({"Category": {"name": "Acme", "title": "Acme"}})",
         R"({"Category": {"name": "Acme", "title": "Novo"}})", "title", "Novo", false},
        {"statuses", "/web_api/orders/statuses", R"({"status": "Aberto", "default": "0", "type": "open"})",
         R"({"default": "0", "type": "closed"})", "type", "closed", false},
        {"customers", "/web_api/customers", R"({"name": "Ana", "cpf": "11122233344"})",
         R"({"email": "a@b.c"})", "email", "a@b.c", true},
        {"brands", "/web_api/products/brands", R"({"slug": "x", "brand": "X"})", R"({"slug": "y"})", "slug",
         "y", false},
        {"invoices", "/web_api/orders/" + orderId + "/invoices", R"({"number": "55", "serie": "1"})",
         R"({"serie": "2"})", "serie", "2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The created id comes back as text for some kinds and as a number for others.
        auto created = send("POST", withToken(c.path), c.createBody);
        ASSERT_EQ(created->status, 201) << created->body;
        const auto answer = bodyOf(created);
        EXPECT_EQ(answer["id"].is_string(), c.idIsString);
        const long long id =
            c.idIsString ? std::stoll(answer["id"].get<std::string>()) : answer["id"].get<long long>();
        auto stored = sim.record(c.kind, id);
        ASSERT_TRUE(stored);
        EXPECT_FALSE(stored->contains("Category"));  // a wrapped body is stored unwrapped

        auto updated = send("PUT", withToken(c.path + "/" + std::to_string(id)), c.updateBody);
        EXPECT_EQ(updated->status, 200) << updated->body;
        stored = sim.record(c.kind, id);
        EXPECT_EQ((*stored)[c.member], c.updatedValue);
        // An update merges into the stored record, so members not sent are kept.
        EXPECT_TRUE(stored->contains(c.kind == "statuses" ? "status" : "id"));  // members not sent are kept

        // An update to an unknown id gives 404.
        EXPECT_EQ(send("PUT", withToken(c.path + "/999999"), c.updateBody)->status, 404);
    }
    // The invoice stores its order's id, as text, taken from the path.
    EXPECT_EQ(
        sim.record("invoices", sim.records("invoices").at(0)["id"].get<long long>()).value()["order_id"],
        orderId);
    EXPECT_EQ(send("POST", withToken("/web_api/orders/424242/invoices"), R"({"number": "1"})")->status, 404);
}

TEST_F(StoreSimulatorTest, RecordsThatBreakTheStoreRulesAreRefusedWithCausesIdAndMsg) {
    // A name of only spaces counts as blank. The refusal lists causes per member under "Product",
    // uses id 0 for a create, and nothing is stored.
    auto r = send("POST", withToken("/web_api/products"), R"({"name": "  ", "price": "1.00"})");
    ASSERT_EQ(r->status, 422);
    auto refusal = bodyOf(r);
    EXPECT_TRUE(refusal["causes"]["Product"]["name"].is_array());
    EXPECT_EQ(refusal["id"], 0);
    EXPECT_FALSE(refusal["msg"].get<std::string>().empty());
    EXPECT_TRUE(sim.records("products").empty());

    const auto product = sim.addRecord("products", {{"name", "Caneta"}});
    const long long productId = product["id"];
    // A refused update answers with the record's id and leaves the stored name as it was.
    r = send("PUT", withToken("/web_api/products/" + std::to_string(productId)), R"({"name": ""})");
    ASSERT_EQ(r->status, 422);
    EXPECT_EQ(bodyOf(r)["id"], productId);
    EXPECT_EQ(sim.record("products", productId).value()["name"], "Caneta");

    // From here validation refusals use 400. The duplicate is found although the stored CPF has
    // dots and a dash and the new one is digits only.
    sim.setValidationStatus(400);
    sim.addRecord("customers", {{"name", "Ana"}, {"cpf", "111.222.333-44"}});
    r = send("POST", withToken("/web_api/customers"), R"({"name": "Outra", "cpf": "11122233344"})");
    ASSERT_EQ(r->status, 400);
    EXPECT_TRUE(bodyOf(r)["causes"]["Customer"].contains("cpf"));
    EXPECT_EQ(sim.records("customers").size(), 1u);

    // A category without a name, and a body that is not JSON, are both refused with 400.
    EXPECT_EQ(send("POST", withToken("/web_api/categories"), R"({"Category": {"title": "x"}})")->status, 400);
    EXPECT_EQ(send("POST", withToken("/web_api/products"), "not json")->status, 400);
}

// ---- the published requests and the extras ------------------------------------------------------

// By default only what the store publishes is served: anything else is answered as a store answers a
// request it does not serve (405 on a path it serves for another method, 404 otherwise), a list ignores
// parameters it does not publish and carries no "paging". Each extra switches its part on.
TEST_F(StoreSimulatorTest, ServesOnlyThePublishedRequestsUntilAnExtraIsSwitchedOn) {
    // Each case gives the status with no extras and then with the one named extra.
    sim.addRecord("products", {{"id", 1001}, {"name", "Caneta"}});
    sim.addRecord("brands", {{"id", 301}, {"slug", "acme"}, {"brand", "Acme"}});
    sim.addRecord("orders", {{"id", 9001}});
    struct Caso {
        std::string metodo, caminho;
        int estrito;
        const char* extra;
        int comExtra;
    };
    const std::vector<Caso> casos{
        {"GET", "/web_api/products", 405, "lists", 200},
        {"GET", "/web_api/products/brands?slug=acme", 405, "lists", 200},
        {"GET", "/web_api/categories", 405, "lists", 200},
        {"GET", "/web_api/orders/statuses", 405, "lists", 200},
        {"GET", "/web_api/orders/9001/invoices", 405, "lists", 200},
        {"GET", "/web_api/payments/methods", 404, "lists", 200},
        {"GET", "/web_api/products/1001", 405, "details", 200},
        {"GET", "/web_api/orders/9001", 405, "details", 200},
        {"PUT", "/web_api/products/brands/301", 404, "writes", 200},
        {"POST", "/web_api/orders", 405, "writes", 201},
        {"GET", "/web_api/config/", 405, "writes", 200},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.metodo + " " + c.caminho);
        // Extras are reset per case so one case's extra cannot serve another.
        sim.setExtras({});
        const std::string alvo = c.caminho + (c.caminho.find('?') == std::string::npos ? "?" : "&") +
                                 "access_token=" + token;
        const std::string corpo = c.metodo == "GET" ? "" : R"({"brand": "Acme"})";
        EXPECT_EQ(send(c.metodo, alvo, corpo)->status, c.estrito);
        // Extras::parse returns an optional, and the names here are known to parse.
        sim.setExtras(*Extras::parse(c.extra));
        EXPECT_EQ(send(c.metodo, alvo, corpo)->status, c.comExtra);
    }
    // One unknown name makes the whole list fail to parse; "all" expands in the order lists,
    // paging, details, writes, which is also the order of the positional flags passed to
    // setExtras.
    EXPECT_FALSE(Extras::parse("lists,nada"));
    EXPECT_EQ(Extras::parse("all")->names(), "lists,paging,details,writes");

    // The published customers' list: page, another time filter and member filters are ignored.
    sim.setExtras({});
    // The page size is 1 and there are two customers, so the records-limited header reads "1".
    // With no extras, page, modified and name are ignored and Ana, the first record, comes back.
    sim.setPageSize(1);
    sim.addRecord("customers", {{"name", "Ana"}, {"created", "2024-05-01 10:00:00"}});
    sim.addRecord("customers", {{"name", "Bia"}, {"created", "2024-05-01 10:00:00"}});
    for (const std::string consulta : {"&created=2024-05-01%2010:00:00&page=2", "&modified=2030-01-01&name=Bia"}) {
        auto r = send("GET", withToken("/web_api/customers") + consulta);
        ASSERT_EQ(r->status, 200);
        EXPECT_EQ(bodyOf(r)["Customers"][0]["Customer"]["name"], "Ana") << consulta;
        EXPECT_FALSE(bodyOf(r).contains("paging"));
        EXPECT_EQ(r->get_header_value("MEUSPEDIDOS_LIMITOU_REGISTROS"), "1");
    }
    // Only the paging flag is on here, so page 2 of size 1 yields the second customer.
    sim.setExtras({false, true, false, false});
    auto r = send("GET", withToken("/web_api/customers") + "&created=2024-05-01%2010:00:00&page=2");
    EXPECT_EQ(bodyOf(r)["Customers"][0]["Customer"]["name"], "Bia");
    EXPECT_EQ(bodyOf(r)["paging"]["page"], 2);
}

// ---- lists and details --------------------------------------------------------------------------

TEST_F(StoreSimulatorTest, CustomerListFiltersByCreatedInTimeOrderAndPages) {
    // With a filter of 10:00:00, A (09:59:59) is out. B, C and D give total 3, and the first page
    // of 2 holds B and C in time order, not in the order they were added.
    sim.setPageSize(2);
    // Added out of time order; the one at exactly the filter time is included.
    for (auto [name, created] : {std::pair{"D", "2024-05-01 10:00:03"},
                                 {"A", "2024-05-01 09:59:59"},
                                 {"B", "2024-05-01 10:00:00"},
                                 {"C", "2024-05-01 10:00:01"}})
        sim.addRecord("customers", {{"name", name}, {"created", created}, {"type", 0}});

    auto r = send("GET", withToken("/web_api/customers") + "&created=2024-05-01%2010:00:00");
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("total"), "3");
    EXPECT_EQ(r->get_header_value("MEUSPEDIDOS_LIMITOU_REGISTROS"), "1");
    auto page = bodyOf(r)["Customers"];
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0]["Customer"]["name"], "B");
    EXPECT_EQ(page[1]["Customer"]["name"], "C");
    EXPECT_TRUE(page[0]["Customer"]["id"].is_string());
    // The list writes every value as text, so type 0 comes back as "0".
    EXPECT_EQ(page[0]["Customer"]["type"], "0");  // every value as a string

    // From 10:00:02 only D matches; one record fits the page, so the limit header is "0".
    r = send("GET", withToken("/web_api/customers") + "&created=2024-05-01%2010:00:02");
    EXPECT_EQ(r->get_header_value("total"), "1");
    EXPECT_EQ(r->get_header_value("MEUSPEDIDOS_LIMITOU_REGISTROS"), "0");
    EXPECT_EQ(bodyOf(r)["Customers"][0]["Customer"]["name"], "D");

    // A date in any other form is refused with 400.
    EXPECT_EQ(send("GET", withToken("/web_api/customers") + "&created=01/05/2024")->status, 400);
}

TEST_F(StoreSimulatorTest, CustomerDetailCarriesTheAddressAtTheCustomerLevel) {
    // The address is sent as a CustomerAddress array, but the detail shows it flat on the
    // customer.
    auto r = send("POST", withToken("/web_api/customers"),
                  R"({"name": "Ana", "cpf": "1", "CustomerAddress": [{"address": "Rua A", "number": "10",
                      "city": "Curitiba", "zip_code": "80000-000"}]})");
    ASSERT_EQ(r->status, 201);
    const std::string id = bodyOf(r)["id"];
    r = send("GET", withToken("/web_api/customers/" + id));
    ASSERT_EQ(r->status, 200);
    auto customer = bodyOf(r)["Customer"];
    EXPECT_EQ(customer["id"], id);
    EXPECT_EQ(customer["address"], "Rua A");
    EXPECT_EQ(customer["city"], "Curitiba");
    EXPECT_TRUE(std::regex_match(customer["created"].get<std::string>(), kTimeText));
    EXPECT_EQ(send("GET", withToken("/web_api/customers/424242"))->status, 404);
}

TEST_F(StoreSimulatorTest, OrderListAndCompleteOrderHaveTheStoreShape) {
    sim.addRecord("customers", {{"id", 5001}, {"name", "Ana"}, {"address", "Rua A"}, {"number", "10"}});
    sim.addRecord("orders",
                  {{"id", 9001},
                   {"modified", "2024-05-02 08:00:00"},
                   {"customer_id", 5001},
                   {"total", "31.50"},
                   {"ProductsSold", {{{"product_id", 1001}, {"quantity", 3}, {"price", "10.50"}}}}});
    sim.addRecord("orders", {{"id", 9002}, {"modified", "2024-05-01 08:00:00"}, {"status_custom_id", 5}});
    sim.addRecord("orders", {{"id", 9003}, {"modified", "2024-04-30 08:00:00"}});

    // modified ≥ 2024-05-01 00:00 keeps 9002 (05-01) and 9001 (05-02) and drops 9003 (04-30); they
    // come in time order, so 9002 is first.
    auto r = send("GET", withToken("/web_api/orders/") + "&modified=2024-05-01%2000:00:00");
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("total"), "2");
    auto orders = bodyOf(r)["Orders"];
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0]["Order"]["id"], "9002");
    // status_custom_id sits beside "Order", not inside it, and is null when the record lacks it.
    EXPECT_EQ(orders[0]["status_custom_id"], "5");
    EXPECT_EQ(orders[1]["Order"]["id"], "9001");
    EXPECT_TRUE(orders[1]["status_custom_id"].is_null());
    EXPECT_FALSE(orders[1]["Order"].contains("ProductsSold"));

    // The complete order wraps each sold item in its own ProductsSold object and writes every
    // value as text. Its Customer carries every address member as text, including those the
    // customer record never had.
    r = send("GET", withToken("/web_api/orders/9001/complete") + "&modified=2024-05-01%2000:00:00");
    ASSERT_EQ(r->status, 200);
    auto order = bodyOf(r)["Order"];
    EXPECT_EQ(order["id"], "9001");
    EXPECT_EQ(order["customer_id"], "5001");
    ASSERT_EQ(order["ProductsSold"].size(), 1u);
    EXPECT_EQ(order["ProductsSold"][0]["ProductsSold"]["quantity"], "3");
    EXPECT_EQ(order["ProductsSold"][0]["ProductsSold"]["product_id"], "1001");
    for (const char* m : {"address", "number", "complement", "neighborhood", "zip_code", "city", "state"})
        EXPECT_TRUE(order["Customer"][m].is_string()) << m;
    EXPECT_EQ(order["Customer"]["address"], "Rua A");
    EXPECT_EQ(send("GET", withToken("/web_api/orders/1/complete"))->status, 404);
}

TEST_F(StoreSimulatorTest, OrderStatusUpdatesOnBothPathsChangeTheOrder) {
    sim.addRecord("statuses", {{"id", 11}, {"status", "Faturado"}});
    sim.addRecord("orders", {{"id", 9001}, {"modified", "2024-05-02 08:00:00"}});
    const std::string body =
        R"({"status_id": "11", "shipment": "", "shipment_value": "0.00", "store_note": ""})";

    // The status name is copied from status record 11, and "modified" moves forward.
    EXPECT_EQ(send("PUT", withToken("/web_api/orders/9001"), body)->status, 200);
    auto order = sim.record("orders", 9001).value();
    EXPECT_EQ(order["status_id"], "11");
    EXPECT_EQ(order["status"], "Faturado");
    EXPECT_GT(order["modified"].get<std::string>(), "2024-05-02 08:00:00");

    // The double-slash path is served too and marks the order canceled, and the log keeps the
    // target exactly as sent.
    EXPECT_EQ(send("PUT", withToken("/web_api/orders//9001"), body)->status, 200);
    EXPECT_EQ(sim.record("orders", 9001).value()["canceled"], "1");
    EXPECT_EQ(sim.requests().back().target, withToken("/web_api/orders//9001"));

    // An unknown status id is refused with 422 and a cause under Order.status_id.
    auto r = send("PUT", withToken("/web_api/orders/9001"), R"({"status_id": "99"})");
    EXPECT_EQ(r->status, 422);
    EXPECT_TRUE(bodyOf(r)["causes"]["Order"].contains("status_id"));
    EXPECT_EQ(send("PUT", withToken("/web_api/orders//1"), body)->status, 404);
}

TEST_F(StoreSimulatorTest, ConfigurationIsStoredAndDeletionPushesSucceed) {
    // No query token is sent: the bearer from send is enough here, whereas the strict test saw a
    // bare POST without a bearer refused.
    auto r = send("POST", "/web_api/config/", R"({"id_dado": 1, "usuariosmtp": "u", "precisao": 2})");
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(sim.config()["usuariosmtp"], "u");

    r = send("POST", "/web_api/productsexcluir",
             R"({"nome_tabela": "PRODUTOS", "contrato": "", "excluidos": [7, 9]})");
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(bodyOf(r)["success_request"], true);
    EXPECT_TRUE(bodyOf(r)["msg"].is_string());
    // The push answers success_request true, and a non-array "excluidos" gives 400.
    EXPECT_EQ(send("POST", "/web_api/customersexcluir", R"({"excluidos": 1})")->status, 400);
}

// ---- request rate and scripted faults -----------------------------------------------------------

TEST_F(StoreSimulatorTest, RequestsOverTheRateLimitAreRefusedUntilTheWindowEnds) {
    // Two requests are allowed per 60 s. The third gets 429 with the limit and a wait of 1 to 60
    // s, and after 60 s the window allows requests again.
    sim.setRateLimit(2, 60s);
    EXPECT_EQ(send("GET", withToken("/web_api/customers"))->status, 200);
    EXPECT_EQ(send("GET", withToken("/web_api/customers"))->status, 200);
    auto r = send("GET", withToken("/web_api/customers"));
    ASSERT_EQ(r->status, 429);
    auto refusal = bodyOf(r);
    EXPECT_EQ(refusal["limite_de_requisicoes"], 2);
    EXPECT_GE(refusal["tempo_ate_permitir_novamente"].get<int>(), 1);
    EXPECT_LE(refusal["tempo_ate_permitir_novamente"].get<int>(), 60);
    sim.advanceClock(60s);
    EXPECT_EQ(send("GET", withToken("/web_api/customers"))->status, 200);
}

TEST_F(StoreSimulatorTest, ScriptedFaultsHitOnlyTheMatchingRequests) {
    // The second matching POST fails; the GET to another path is not counted. The failed create is
    // not stored, so only "a" and "c" remain.
    sim.failNth("POST", "/web_api/products/?", 2, 503, R"({"msg": "fora"})");
    EXPECT_EQ(send("GET", withToken("/web_api/customers"))->status, 200);  // another path: not counted
    EXPECT_EQ(send("POST", withToken("/web_api/products"), R"({"name": "a"})")->status, 201);
    auto r = send("POST", withToken("/web_api/products"), R"({"name": "b"})");
    EXPECT_EQ(r->status, 503);
    EXPECT_EQ(r->body, R"({"msg": "fora"})");
    EXPECT_EQ(send("POST", withToken("/web_api/products"), R"({"name": "c"})")->status, 201);
    EXPECT_EQ(sim.records("products").size(), 2u);

    sim.unauthorizedOnce("PUT");
    sim.addRecord("products", {{"id", 77}, {"name", "x"}});
    EXPECT_EQ(send("PUT", withToken("/web_api/products/77"), "{}")->status, 401);
    EXPECT_EQ(send("PUT", withToken("/web_api/products/77"), "{}")->status, 200);

    // The refusal carries the given wait (0) and limit (120) and happens once.
    sim.rateRefusalOnce(0, 120, "GET", "/web_api/orders/?");
    r = send("GET", withToken("/web_api/orders/"));
    EXPECT_EQ(r->status, 429);
    EXPECT_EQ(bodyOf(r)["tempo_ate_permitir_novamente"], 0);
    EXPECT_EQ(bodyOf(r)["limite_de_requisicoes"], 120);
    EXPECT_EQ(send("GET", withToken("/web_api/orders/"))->status, 200);

    // The next request fails with 500 whatever its path; after that an unknown refresh token gets
    // its usual 401.
    sim.serverErrorOnce();
    EXPECT_EQ(send("GET", "/web_api/auth?refresh_token=x", "", "")->status, 500);
    EXPECT_EQ(send("GET", "/web_api/auth?refresh_token=x", "", "")->status, 401);
}

TEST_F(StoreSimulatorTest, AServedAnswerCanHaveItsBodyOrHeadersReplaced) {
    sim.setPageSize(1);
    sim.addRecord("customers", {{"name", "Ana"}, {"cpf", "1"}});
    sim.addRecord("customers", {{"name", "Bia"}, {"cpf", "2"}});

    // The create is served (the record is stored) and only its answer's body is replaced.
    sim.replaceBodyOnce("POST", "/web_api/products/?", "<html>proxy</html>");
    // The record is stored and only the body of the answer is replaced.
    auto r = send("POST", withToken("/web_api/products"), R"({"name": "a"})");
    EXPECT_EQ(r->status, 201);
    EXPECT_EQ(r->body, "<html>proxy</html>");
    EXPECT_EQ(sim.records("products").size(), 1u);

    // The body edited from the real one; one header replaced, one removed, one added.
    Fault f;
    // With serve set, the request is served and editBody gets the real body. A header value
    // replaces or adds that header, and nullopt removes it.
    f.method = "GET";
    f.pathPattern = "/web_api/customers/?";
    f.serve = true;
    f.editBody = [](const std::string& body) {
        json j = json::parse(body);
        j["Customers"][0]["Customer"]["name"] = {{"first", "Ana"}};
        return j.dump();
    };
    f.headers = {{"total", "muitos"}, {"MEUSPEDIDOS_LIMITOU_REGISTROS", std::nullopt}, {"X-Extra", "1"}};
    sim.addFault(f);
    r = send("GET", withToken("/web_api/customers"));
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(bodyOf(r)["Customers"][0]["Customer"]["name"], (json{{"first", "Ana"}}));
    EXPECT_EQ(r->get_header_value("total"), "muitos");
    EXPECT_FALSE(r->has_header("MEUSPEDIDOS_LIMITOU_REGISTROS"));
    EXPECT_EQ(r->get_header_value("X-Extra"), "1");

    // Spent: the next answer is the store's own.
    r = send("GET", withToken("/web_api/customers"));
    // The fault applied once; with page size 1 and two customers, total is 2 and the limit header
    // is back.
    EXPECT_EQ(bodyOf(r)["Customers"][0]["Customer"]["name"], "Ana");
    EXPECT_EQ(r->get_header_value("total"), "2");
    EXPECT_EQ(r->get_header_value("MEUSPEDIDOS_LIMITOU_REGISTROS"), "1");
}

TEST_F(StoreSimulatorTest, AHeldReplyTimesTheClientOutAndDoesNotBlockStop) {
    // The reply is held; the client's 300 ms read timeout ends with a Read error.
    sim.holdReplyOnce("POST", "/web_api/products/?");
    httplib::Client client("127.0.0.1", sim.port());
    client.set_read_timeout(0, 300000);
    auto r = client.Post(withToken("/web_api/products"), {{"Authorization", "Bearer " + token}},
                         R"({"name": "a"})", "application/json");
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error(), httplib::Error::Read);
    // stop ends the held reply. The create is not stored, and the logged status is 0 because the
    // request was never answered.
    sim.stop();  // ends the held reply
    EXPECT_FALSE(sim.running());
    EXPECT_TRUE(sim.records("products").empty());
    EXPECT_EQ(sim.requests().back().status, 0);
}

TEST_F(StoreSimulatorTest, AReplyHeldForADelayComesLate) {
    // The empty path pattern matches this GET; the 200 ms delay is well within send's 10-second
    // timeout.
    sim.holdReplyOnce("GET", "", 200ms);
    auto r = send("GET", withToken("/web_api/customers"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

// ---- request log and state ----------------------------------------------------------------------

TEST_F(StoreSimulatorTest, EveryRequestIsLoggedAsReceivedWithItsStatus) {
    test::TempDir dir;
    // Requests are kept in memory and also appended to this file, one JSON object per line.
    sim.setLogFile(dir / "requests.jsonl");
    send("GET", withToken("/web_api/customers") + "&created=2024-05-01%2010:00:00");
    send("POST", withToken("/web_api/products"), R"({"name": ""})");

    auto log = sim.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "GET");
    // The target is kept as sent and the path without its query. param decodes %20 to a space,
    // header lookup ignores case, and no REMOTE_ADDR is added.
    EXPECT_EQ(log[0].target, withToken("/web_api/customers") + "&created=2024-05-01%2010:00:00");
    EXPECT_EQ(log[0].path, "/web_api/customers");
    EXPECT_EQ(log[0].param("created"), "2024-05-01 10:00:00");
    EXPECT_EQ(log[0].header("authorization"), "Bearer " + token);
    EXPECT_FALSE(log[0].hasHeader("REMOTE_ADDR"));
    EXPECT_EQ(log[0].status, 200);
    EXPECT_EQ(log[1].body, R"({"name": ""})");
    EXPECT_EQ(log[1].status, 422);

    // The file holds one line per request, with headers in their original capitalization.
    std::ifstream in(dir / "requests.jsonl");
    std::string line;
    std::vector<json> lines;
    while (std::getline(in, line)) lines.push_back(json::parse(line));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["method"], "POST");
    EXPECT_EQ(lines[1]["body"], R"({"name": ""})");
    EXPECT_EQ(lines[1]["status"], 422);
    EXPECT_EQ(lines[1]["headers"]["Authorization"], "Bearer " + token);

    sim.clearRequests();
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(StoreSimulatorTest, ConnectionsAreKeptAliveAcrossRequests) {
    // The three creates get ids 1001, 1002 and 1003, so the update finds 1002 among them.
    httplib::Client client("127.0.0.1", sim.port());
    client.set_keep_alive(true);
    client.set_read_timeout(10, 0);
    const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
    for (int i = 0; i < 3; ++i) {
        auto r = client.Post("/web_api/products", headers, R"({"name": "Caneta"})", "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 201);
        // An empty Connection header means no "close", so the same socket serves every request.
        EXPECT_EQ(r->get_header_value("Connection"), "");  // no "close": the connection stays open
    }
    auto r = client.Put("/web_api/products/1002", headers, R"({"price": "2.50"})", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(sim.record("products", 1002).value()["price"], "2.50");  // found by id among many
    EXPECT_TRUE(client.is_socket_open());
}

TEST_F(StoreSimulatorTest, StateSurvivesASaveAndALoad) {
    test::TempDir dir;
    const auto file = dir / "state.json";
    // The API create, the config post and addRecord each add one change, yet nothing is written
    // until saveStateFile.
    const auto before = sim.changeCount();
    ASSERT_EQ(send("POST", withToken("/web_api/products"), R"({"name": "Caneta"})")->status, 201);
    ASSERT_EQ(send("POST", "/web_api/config/", R"({"precisao": 2})")->status, 200);
    sim.addRecord("customers", {{"name", "Ana"}, {"created", "2024-05-01 10:00:00"}});
    EXPECT_EQ(sim.changeCount(), before + 3);
    EXPECT_FALSE(std::filesystem::exists(file));  // nothing written on a change
    sim.saveStateFile(file);

    // A second simulator loaded from the file has the same records, config, credentials and
    // tokens; it then starts on its own port.
    StoreSimulator second;
    second.loadStateFile(file);
    EXPECT_EQ(second.records("products"), sim.records("products"));
    EXPECT_EQ(second.records("customers"), sim.records("customers"));
    EXPECT_EQ(second.config(), sim.config());
    EXPECT_EQ(second.credentials().consumerSecret, "secret");
    second.start();
    httplib::Client client("127.0.0.1", second.port());
    auto r = client.Post("/web_api/products", {{"Authorization", "Bearer " + token}}, R"({"name": "Lápis"})",
                         "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 201);                      // the token is still known
    // Ids continue after the saved product 1001.
    EXPECT_EQ(json::parse(r->body)["id"], "1002");  // ids go on from where they were

    // A non-numeric id and an unknown kind are refused with SimulatorError, and the state stays as
    // it was.
    EXPECT_THROW(second.loadState(json{{"products", {{{"id", "x"}}}}}), SimulatorError);
    EXPECT_THROW(second.loadState(json{{"produtos", json::array()}}), SimulatorError);
    EXPECT_EQ(second.records("products").size(), 2u);  // a refused document changes nothing
}

// ---- the program --------------------------------------------------------------------------------

TEST(StoreSimulatorProgram, ServesSavesAndStopsOnSigterm) {
    test::TempDir dir;
    const std::string program = std::string(ORBELO_BINARY_DIR) + "/bin/store-simulator";
    const std::string state = (dir / "state.json").string(), log = (dir / "log.jsonl").string();
    // --port 0 lets the program pick the port, which it reports in its first line.
    std::vector<std::string> args = {program, "--port",         "0", "--state",           state, "--log",
                                     log,     "--consumer-key", "k", "--consumer-secret", "s",   "--code",
                                     "c"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    // The child's stdout goes into the pipe. The child closes its read end, and the parent closes
    // the write end after the spawn.
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    // readLine blocks reading one byte at a time until a newline, end of file or an error.
    auto readLine = [&] {
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        return line;
    };
    const std::string line = readLine();
    std::smatch m;
    // The port is taken from the "listening on" line.
    ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"))) << line;

    httplib::Client client("127.0.0.1", std::stoi(m[1]));
    auto r = client.Post("/web_api/auth", R"({"consumer_key": "k", "consumer_secret": "s", "code": "c"})",
                         "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 201);

    // On SIGUSR1 the state as it is now is written at once, then acknowledged.
    kill(pid, SIGUSR1);
    // After SIGUSR1 the state file already holds the one token issued by the login above.
    EXPECT_EQ(readLine(), "state saved");
    EXPECT_EQ(json::parse(test::ReadFile(state))["tokens"].size(), 1u);
    close(out[0]);

    // On SIGTERM the program exits with status 0 after saving the state again.
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    auto saved = json::parse(test::ReadFile(state));
    EXPECT_EQ(saved["credentials"]["consumer_key"], "k");
    ASSERT_EQ(saved["tokens"].size(), 1u);
    EXPECT_EQ(saved["tokens"][0]["access_token"], json::parse(r->body)["access_token"]);
    // The log's first line is the login request, with status 201.
    auto logged = json::parse(test::ReadFile(log).substr(0, test::ReadFile(log).find('\n')));
    EXPECT_EQ(logged["path"], "/web_api/auth");
    EXPECT_EQ(logged["status"], 201);
}

}  // namespace
}  // namespace orbelo::sim
