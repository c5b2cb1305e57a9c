// The built program against a store that replaces one real answer with a malformed one: the login,
// the request-rate refusal, customer and order details, a list's paging header and body. Each run ends
// with exit code 0 and at most one log entry, the token pair in the settings file stays usable, no ERP
// row holds a JSON fragment or a control character, no order item is stored without its product, and
// the next run with the store's own answers completes without a log entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "core/untConfigFile.h"
#include "store-simulator/StoreSimulator.h"
#include "support/ProgramaNaPasta.h"
#include "support/SqlCheck.h"
#include "sync/untClientesEndPoint.h"

namespace orbelo {
namespace {

using nlohmann::json;
using test::LogMessages;
using test::Outcome;
using test::SqlCheck;

// Each case below goes through the same helpers: a fresh customer and order in the store, a read
// of every text the ERP stored from the store, and a check of the token pair in the settings file.
class MalformedAnswersTest : public test::ProgramaNaPastaTest {
protected:
    // A customer and an order of that customer, new in the store; returns their ids.
    std::pair<std::string, std::string> novoClienteEPedido(int n) {
        // The time is 60 + n seconds after the store's clock now, so every case's records are
        // newer than that clock; for example, case 3 gets 63 seconds, one second after case 2.
        const std::string quando = DataHoraLoja(LeDataHoraLoja(sim.nowText()) + (60.0 + n) / 86400.0);
        // The CPF is "5550000" followed by 1000 + n. Case 3 gives "55500001003", eleven digits
        // that no other case repeats.
        const auto cliente = sim.addRecord(
            "customers", {{"name", "Cliente " + std::to_string(n)}, {"type", "0"},
                          {"cpf", "5550000" + std::to_string(1000 + n)}, {"phone", "1134567890"},
                          {"address", "Rua A"}, {"number", "1"}, {"neighborhood", "Centro"},
                          {"city", "Campinas"}, {"state", "SP"}, {"zip_code", "13010-000"},
                          {"created", quando}, {"modified", quando}});
        const std::string idCliente = std::to_string(cliente["id"].get<long long>());
        const auto pedido = sim.addRecord(
            "orders", {{"status", "Aguardando pagamento"}, {"date", "2026-12-14"}, {"customer_id", idCliente},
                       {"total", "10.50"}, {"payment_method_id", ""}, {"created", quando}, {"modified", quando},
                       {"ProductsSold", {{{"product_id", "57"}, {"quantity", "1"}, {"price", "10.50"}}}}});
        // Both ids are returned as decimal text because the fault paths and the SQL filters are
        // built from strings.
        return {idCliente, std::to_string(pedido["id"].get<long long>())};
    }

    // Every text the ERP received from the store, in the tables the import writes.
    std::vector<std::string> textosImportados() {
        SqlCheck banco(erp);
        std::vector<std::string> textos;
        // Only rows whose store id is above these bounds are read. Each value of every such row
        // becomes one entry, so no matching rows simply means nothing to check.
        for (const char* sql :
             {"select NOME, RAZAOSOCIAL, CPF, CGC, TELEFONE, EMAIL, ENDERECO, NUMEROENDERECO, BAIRRO, CIDADE, "
              "ESTADO, CEP from CLIENTES where ID_INTEGRACAOTERCEIROS > 1000",
              "select LOGRADOURO, NUMERO, COMPLEMENTO, BAIRRO, CIDADE, ESTADO, CEP from PEDIDOVENDAS "
              "where ID_INTEGRACAOTERCEIROS > 9000"})
            for (const auto& linha : banco.rows(sql))
                for (const auto& valor : linha) textos.push_back(valor);
        return textos;
    }

    void esperaParUtilizavel() {
        // The settings file is read anew on each call, so it shows what the last run wrote there.
        // Both tokens must be exactly 40 lowercase hex characters, which a numeric or one-megabyte
        // token would fail.
        IniFile ini(settings().string());
        EXPECT_TRUE(std::regex_match(ini.ReadString("Acesso", "access_token"), std::regex("[0-9a-f]{40}")));
        EXPECT_TRUE(std::regex_match(ini.ReadString("Acesso", "refresh_token"), std::regex("[0-9a-f]{40}")));
        EXPECT_TRUE(std::regex_match(ini.ReadString("Acesso", "date_expiration_access_token"),
                                     std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
    }
};

TEST_F(MalformedAnswersTest, EachCaseEndsCleanlyAndTheNextRunCompletes) {
    const Outcome primeira = run();
    ASSERT_EQ(primeira.exitCode, 0);
    ASSERT_EQ(LogMessages(folder / "log.txt"), std::vector<std::string>{}) << primeira.out;

    // The expiry is set long in the past before the run, so the run has reason to call
    // /web_api/auth, whose first answer the login cases replace.
    const auto renovacaoForcada = [&] {
        IniFile(settings().string()).WriteString("Acesso", "date_expiration_access_token", "2000-01-01 00:00:00");
    };
    // The fault serves the store's real customer answer and lets `estraga` damage only its
    // Customer member. `estraga` is captured by value because the fault is kept in the simulator
    // after this lambda returns.
    const auto detalheCliente = [&](const std::string& id, std::function<void(json&)> estraga) {
        sim::Fault f;
        f.method = "GET";
        f.pathPattern = "/web_api/customers/" + id;
        f.serve = true;
        f.editBody = [estraga](const std::string& corpo) {
            json j = json::parse(corpo);
            estraga(j["Customer"]);
            return j.dump();
        };
        sim.addFault(f);
    };
    const auto pedidoCompleto = [&](const std::string& id, const std::string& corpo) {
        sim.replaceBodyOnce("GET", "/web_api/orders/" + id + "/complete", corpo);
    };
    // This fragment is spliced after "id" in both hand-written order bodies, so the ProductsSold
    // list is where those two cases differ.
    const std::string pedidoValido = R"("status": "x", "customer_id": "1", "total": "1.00")";

    // A case has a name for SCOPED_TRACE and a step that installs its broken answer from the
    // customer and order ids. Several cases use neither id.
    struct Caso {
        const char* nome;
        std::function<void(const std::string& cliente, const std::string& pedido)> estraga;
    };
    const std::vector<Caso> casos = {
        {"login members of the wrong types",
         [&](const std::string&, const std::string&) {
             renovacaoForcada();
             // With 1 as the count, the first auth call of the run gets status 200 with members of
             // the wrong JSON types.
             sim.failNth("GET", "/web_api/auth", 1, 200,
                         R"({"access_token": 31337, "refresh_token": ["rt"], "date_activated": {"d": 1},
                             "date_expiration_access_token": true, "date_expiration_refresh_token": "x"})");
         }},
        {"a login token of one megabyte",
         [&](const std::string&, const std::string&) {
             renovacaoForcada();
             sim.failNth("GET", "/web_api/auth", 1, 200,
                         json{{"access_token", std::string(1 << 20, 'a')},
                              {"refresh_token", "r"},
                              {"date_activated", "2026-12-14 10:00:00"},
                              {"date_expiration_access_token", "2099-12-14 10:00:00"},
                              {"date_expiration_refresh_token", "2099-12-14 10:00:00"}}
                             .dump());
         }},
        {"a request-rate wait of a billion seconds",
         [&](const std::string&, const std::string&) {
             sim.rateRefusalOnce(1000000000, 10, "GET", "/web_api/customers/?");
         }},
        {"customer texts as objects, arrays, booleans and numbers",
         [&](const std::string& cliente, const std::string&) {
             detalheCliente(cliente, [](json& c) {
                 c["name"] = json::array({"Ana"});
                 c["company_name"] = {{"first", "Ana"}, {"last", "Simões"}};
                 c["cpf"] = {{"n.", ".321-65"}};
                 c["phone"] = true;
                 c["email"] = false;
             });
         }},
        {"control characters in customer texts",
         [&](const std::string& cliente, const std::string&) {
             detalheCliente(cliente, [](json& c) {
                 // The text is built with std::string and a separate '\0' because a literal
                 // holding the NUL would end there. It also carries ESC, CR and LF.
                 c["name"] = std::string("Ana") + '\0' + "\x1B" "7 Maria\r\n";
                 c["address"] = "Rua\tB";
                 c["city"] = "Campinas\x7F";
             });
         }},
        {"a customer member given twice",
         [&](const std::string& cliente, const std::string&) {
             // The body is written by hand because a json object built in code keeps only one
             // "name"; only raw text can repeat the member.
             sim.replaceBodyOnce("GET", "/web_api/customers/" + cliente,
                                 R"({"Customer": {"id": ")" + cliente +
                                     R"(", "name": "Ana", "name": {"first": "Ana"}, "cpf": "11122233396"}})");
         }},
        {"order items that are junk",
         [&](const std::string&, const std::string& pedido) {
             // Among the items, one is a real item, followed by a number, null, a string, an empty
             // array and an item with no product_id. The check on items without a product must
             // hold afterwards.
             pedidoCompleto(pedido, R"({"Order": {"id": ")" + pedido + R"(", )" + pedidoValido +
                                        R"(, "ProductsSold": [{"ProductsSold": {"product_id": "57", "quantity": "1",
                                        "price": "1.00"}}, 7, null, "x", [], {"ProductsSold": {"quantity": "1"}}]}})");
         }},
        {"an order with a negative quantity and price",
         [&](const std::string&, const std::string& pedido) {
             pedidoCompleto(pedido, R"({"Order": {"id": ")" + pedido + R"(", )" + pedidoValido +
                                        R"(, "ProductsSold": [{"ProductsSold": {"product_id": "57",
                                        "quantity": "-2", "price": "-12.35"}}]}})");
         }},
        {"a paging header that is not a number",
         [&](const std::string&, const std::string&) {
             sim::Fault f;
             f.method = "GET";
             f.pathPattern = "/web_api/customers/?";
             f.serve = true;
             // Only the paging header "total" is replaced, with a word; the list body stays the
             // store's own.
             f.headers = {{"total", "muitos"}};
             sim.addFault(f);
         }},
        {"an HTML page for the orders list",
         [&](const std::string&, const std::string&) {
             sim.replaceBodyOnce("GET", "/web_api/orders/?", "<html><body>502 Bad Gateway</body></html>");
         }},
    };

    // Cases are numbered from 1, so each one gets its own times and CPF from novoClienteEPedido.
    int n = 0;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const auto [cliente, pedido] = novoClienteEPedido(++n);
        // The log size is taken before the case, so the broken run may add at most one entry to
        // it.
        const size_t entradas = LogMessages(folder / "log.txt").size();
        // The database is opened only between runs: the embedded engine holds it exclusively.
        const auto itensSemProduto = [&] {
            return SqlCheck(erp).scalar("select count(*) from LISTAPEDIDOVENDA where ID_ITEM is null");
        };
        // The count of items with a null ID_ITEM is taken before the fault is installed, so only
        // growth caused by this case fails the check.
        const std::string semProdutoAntes = itensSemProduto();
        caso.estraga(cliente, pedido);

        const Outcome estragada = run();
        EXPECT_EQ(estragada.exitCode, 0);
        const auto log = LogMessages(folder / "log.txt");
        EXPECT_LE(log.size(), entradas + 1) << estragada.out;
        esperaParUtilizavel();
        for (const std::string& texto : textosImportados()) {
            EXPECT_EQ(texto.find_first_of("{}[]"), std::string::npos) << texto;
            // Each char is cast to unsigned char so that the bytes of UTF-8 accents, which are
            // negative as plain char, are not counted as control characters.
            EXPECT_TRUE(std::none_of(texto.begin(), texto.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
                << texto;
        }
        EXPECT_EQ(itensSemProduto(), semProdutoAntes);
        // The case's fault is removed so that the following run meets the store's own answers.
        sim.clearFaults();

        const Outcome seguinte = run();
        EXPECT_EQ(seguinte.exitCode, 0);
        // The log size is compared with its size after the broken run, so the following run must
        // add no entry at all.
        EXPECT_EQ(LogMessages(folder / "log.txt").size(), log.size()) << seguinte.out;
        esperaParUtilizavel();
    }
}

}  // namespace
}  // namespace orbelo
