// The HTTP transport against the store simulator (and, for answers the simulator does not give, a
// small HTTP server of the test), over real HTTP on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "api/untComunicacao.h"
#include "core/Clock.h"
#include "core/Console.h"
#include "core/Format.h"
#include "db/dm.h"
#include "store-simulator/StoreSimulator.h"

namespace orbelo {
namespace {

using nlohmann::json;

// A store id, which the store writes as a number or as a text.
long long IdDe(const json& registro) {
    // The record must have an "id" member, or at() throws. A text id goes through stoll, so "15"
    // gives 15, and text that is not a number throws std::invalid_argument.
    const json& id = registro.at("id");
    return id.is_string() ? std::stoll(id.get<std::string>()) : id.get<long long>();
}

// Each test gets a fresh data module, a running simulator with a first access token, a manual
// clock and a captured console. Waits are counted rather than slept, and everything the transport
// prints can be compared.
class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The data module exists before its config is written, and TearDown destroys it only after
        // the simulator is stopped, reversing this order.
        CreateDataModule1();
        // The User-Agent checked by the tests ends with this contract value after the last
        // semicolon.
        DataModule1().Config().ContratoRavikForcaVenda = "C-77";
        // The categories' list and detail serve these tests as plain requests of every method; the store
        // does not publish them: the simulator's lists and details extras.
        sim.setExtras({true, false, true, false});
        // The simulator must be running before it can issue tokens; this token is the one most
        // tests send in both the query and the header.
        sim.start();
        token = sim.issueTokens().accessToken;
    }
    void TearDown() override {
        sim.stop();
        DestroyDataModule1();
    }

    std::string url(const std::string& path) const { return sim.baseUrl() + path; }
    TConfiguracoes& config() { return DataModule1().Config(); }
    // Adds the record straight to the simulator's store, not through TComunicacao, so it never
    // counts in sim.requests(). This is why a test that creates categories and then makes three
    // calls finds exactly three requests.
    long long criaCategoria(const std::string& nome) {
        return IdDe(sim.addRecord("categories", {{"name", nome}}));
    }

    sim::StoreSimulator sim;
    // The manual clock starts at a fixed time and records each sleep (count and total
    // milliseconds) instead of blocking. The wait tests read their pauses from it.
    ManualClock relogio{EncodeDateTime(2024, 5, 10, 12, 0, 0)};
    // Declared after relogio, so the guard is destroyed first and the real clock is back before
    // the manual one goes away.
    ScopedClock relogioGuard{relogio};
    std::ostringstream saida;
    // Same pattern for the console: everything the transport writes lands in saida, declared just
    // above so it outlives the guard.
    ScopedConsole saidaGuard{saida};
    std::string token;
};

// A rate-refusal body with the wait in seconds and the request limit. nlohmann::json keeps object
// keys sorted, so RateBody(4, 10) dumps as
// {"limite_de_requisicoes":10,"tempo_ate_permitir_novamente":4}.
std::string RateBody(int segundos, int limite) {
    return json{{"tempo_ate_permitir_novamente", segundos}, {"limite_de_requisicoes", limite}}.dump();
}

// One client makes three calls, and the PUT sends a freshly issued token. An Authorization header
// left over from an earlier call would show up as a second header or as a stale token.
TEST_F(TransportTest, AuthorisedCallsSendTheHeadersAndTheBearerTokenOfEachCall) {
    const long long id = criaCategoria("Ferramentas");
    TComunicacao c;
    const std::string corpo = R"({"Category":{"name":"Elétrica"}})";
    c.get(url("/web_api/categories?access_token=" + token), token);
    const std::string criado = c.post(url("/web_api/categories?access_token=" + token), corpo, token);
    EXPECT_TRUE(json::parse(criado).contains("id"));
    const std::string outro = sim.issueTokens().accessToken;
    c.put(url("/web_api/categories/" + std::to_string(id) + "?access_token=" + outro), corpo, outro);

    const auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> esperado = {
        {"GET", token}, {"POST", token}, {"PUT", outro}};
    for (size_t i = 0; i < reqs.size(); ++i) {
        SCOPED_TRACE(reqs[i].method);
        EXPECT_EQ(reqs[i].method, esperado[i].first);
        EXPECT_EQ(reqs[i].header("Accept"), "application/json");
        EXPECT_EQ(reqs[i].header("Content-Type"), "application/json");
        EXPECT_EQ(reqs[i].header("Content-Encoding"), "utf-8");
        EXPECT_EQ(reqs[i].header("User-Agent"), "RavikForcaVendaWeb;v9;C-77");
        // The header is replaced on every call: one Authorization, with that call's token.
        int autorizacoes = 0;
        // Walks every header rather than looking one up, so a duplicate Authorization added beside
        // the right one is counted and fails the test.
        for (const auto& [nome, valor] : reqs[i].headers) {
            if (nome == "Authorization") {
                ++autorizacoes;
                EXPECT_EQ(valor, "Bearer " + esperado[i].second);
            }
        }
        EXPECT_EQ(autorizacoes, 1);
    }
    EXPECT_EQ(reqs[1].body, corpo);
    EXPECT_EQ(reqs[2].body, corpo);
    // path is the target without its query string, so the access_token parameter is not part of
    // this comparison.
    EXPECT_EQ(reqs[2].path, "/web_api/categories/" + std::to_string(id));
    // Successful calls print nothing.
    EXPECT_EQ(saida.str(), "");
}

// Spaces, control bytes, non-ASCII bytes and characters such as quote, angle brackets, backslash,
// caret, backtick, braces and bar are escaped. Reserved URL characters and existing %XX sequences
// pass through unchanged. "ç" becomes its two UTF-8 bytes, %C3%A7.
TEST(PercentEncodeUrl, EscapesWhatMayNotStandInAUrlAndKeepsItsStructure) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"https://loja.example/web_api/customers?access_token=abc&created=2024-01-01 10:00:00",
         "https://loja.example/web_api/customers?access_token=abc&created=2024-01-01%2010:00:00"},
        {"http://127.0.0.1:8080/web_api/x?nome=Conceição",
         "http://127.0.0.1:8080/web_api/x?nome=Concei%C3%A7%C3%A3o"},
        {"https://h/p?a=%20ja-escapado_.~", "https://h/p?a=%20ja-escapado_.~"},
        {"https://u@h/[a]!$&'()*+,;=#frag", "https://u@h/[a]!$&'()*+,;=#frag"},
        {"https://h/\"<>\\^`{|}", "https://h/%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {std::string("https://h/\t\x7f"), "https://h/%09%7F"},
    };
    // Each failure is reported with its input, so the broken case is visible.
    for (const auto& [entrada, esperado] : casos) EXPECT_EQ(PercentEncodeUrl(entrada), esperado) << entrada;
}

// GET sends the encoded target, and the simulator decodes the parameter back to the original text.
// POST sends its URL bytes as given, with "João" unescaped.
TEST_F(TransportTest, GetUrlsArePercentEncodedAndPostUrlsGoUnchanged) {
    TComunicacao c;
    c.get(url("/web_api/customers?access_token=" + token + "&created=2024-01-01 10:00:00&nome=João"), token);
    c.post(url("/web_api/config/?access_token=" + token + "&nome=João"), "{}", token);
    const auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].target,
              "/web_api/customers?access_token=" + token + "&created=2024-01-01%2010:00:00&nome=Jo%C3%A3o");
    // The decoded parameter equals the text before encoding, so the escaping round-trips.
    EXPECT_EQ(reqs[0].param("created"), "2024-01-01 10:00:00");
    EXPECT_EQ(reqs[1].target, "/web_api/config/?access_token=" + token + "&nome=João");
}

// With a page size of 2 and three records, the list answer carries paging headers, stored as a
// total of 3 and a second field of 1. The same get also zeroes LimiteDeRequisicoes, which was 7.
TEST_F(TransportTest, PagingHeadersAreStoredAndAbsentOnesLeaveTheFieldsAsTheyWere) {
    const long long id = criaCategoria("A");
    criaCategoria("B");
    criaCategoria("C");
    sim.setPageSize(2);
    TComunicacao c;
    config().LimiteDeRequisicoes = 7;
    c.get(url("/web_api/categories?access_token=" + token), token);
    EXPECT_EQ(config().MeusPedidosQtdeTotalRegistros, 3);
    EXPECT_EQ(config().MeusPedidosLimitouRegistros, 1);
    EXPECT_EQ(config().LimiteDeRequisicoes, 0);

    // These are sentinel values: the detail answer carries no paging headers, so both fields must
    // keep them.
    config().MeusPedidosQtdeTotalRegistros = 41;
    config().MeusPedidosLimitouRegistros = 5;
    const std::string detalhe =
        c.get(url("/web_api/categories/" + std::to_string(id) + "?access_token=" + token), token);
    EXPECT_NE(detalhe.find("\"A\""), std::string::npos);
    EXPECT_EQ(config().MeusPedidosQtdeTotalRegistros, 41);
    EXPECT_EQ(config().MeusPedidosLimitouRegistros, 5);
}

// POST and PUT turn a 401 into TExceptionComunicacao of kind TECodError401 with a fixed message
// and print nothing. GET raises the generic ETransportError carrying the status and the body.
TEST_F(TransportTest, A401IsTokenInvalidForPostAndPutAndAPlainErrorForGet) {
    TComunicacao c;
    const long long id = criaCategoria("A");
    // The inner try inspects the message and the kind, then rethrows so that EXPECT_THROW still
    // sees the exception type.
    EXPECT_THROW(
        {
            try {
                // "vencido" is not a token the simulator issued, and the URL carries no
                // access_token, so the store answers 401.
                c.post(url("/web_api/categories"), "{}", "vencido");
            } catch (const TExceptionComunicacao& e) {
                EXPECT_STREQ(e.what(), "Token inválido.");
                EXPECT_EQ(e.tipo(), TTipoExceptComunicacao::TECodError401);
                throw;
            }
        },
        TExceptionComunicacao);
    EXPECT_THROW(c.put(url("/web_api/categories/" + std::to_string(id)), "{}", "vencido"),
                 TExceptionComunicacao);
    EXPECT_EQ(saida.str(), "");

    const std::string corpo =
        R"({"code":401,"message":"Unauthorized","msg":"Token de acesso inválido ou expirado."})";
    try {
        c.get(url("/web_api/categories"), "vencido");
        FAIL() << "get accepted a refused token";
    } catch (const ETransportError& e) {
        EXPECT_EQ(e.message(), "TComunicacao.get: Error 401: " + corpo);
        EXPECT_EQ(e.statusCode(), 401);
        EXPECT_EQ(e.body(), corpo);
    }
    // Only the GET printed: a separator, a heading line, then the body twice.
    EXPECT_EQ(saida.str(), "________________\nException - Inicio\n" + corpo + "\n" + corpo + "\n");
}

// POST with 400, 412 or 422 is a validation refusal: EHttpProtocolError with "Post Error:", the
// body as its error text, and the body printed once. Every other pair in the table, including PUT
// 422 and GET 422, is an ETransportError naming the method, with the body printed twice.
TEST_F(TransportTest, RefusalsOtherThanTheRequestRate) {
    struct Caso {
        std::string metodo;
        int status;
        bool validacao;  // EHttpProtocolError "Post Error:" rather than a plain error
    };
    // The validation flag depends on both the method and the status: 422 is a validation refusal
    // only for POST.
    const std::vector<Caso> casos = {
        {"POST", 400, true},  {"POST", 412, true}, {"POST", 422, true}, {"POST", 404, false},
        {"POST", 500, false}, {"PUT", 422, false}, {"PUT", 500, false}, {"GET", 422, false},
    };
    const std::string corpo =
        R"({"msg":"Nome obrigatório","id":"15","causes":{"Product":{"name":["vazio"]}}})";
    TComunicacao c;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.metodo + " " + std::to_string(caso.status));
        // Arms a single failure for this case's method with this case's status and body; every
        // case passes the same empty second argument and count of 1.
        sim.failNth(caso.metodo, "", 1, caso.status, corpo);
        // Clears the console so each case's output is compared on its own.
        saida.str("");
        const std::string u = url("/web_api/products/1?access_token=" + token);
        try {
            if (caso.metodo == "POST") c.post(u, "{}", token);
            if (caso.metodo == "PUT") c.put(u, "{}", token);
            if (caso.metodo == "GET") c.get(u, token);
            ADD_FAILURE() << "no error";
        } catch (const EHttpProtocolError& e) {
            EXPECT_TRUE(caso.validacao);
            EXPECT_EQ(e.statusCode(), caso.status);
            EXPECT_EQ(e.message(), "Post Error:");
            EXPECT_EQ(e.errorText(), corpo);
            EXPECT_EQ(saida.str(), "________________\nException - Inicio\n" + corpo + "\n");
        } catch (const ETransportError& e) {
            EXPECT_FALSE(caso.validacao);
            const std::string nome = caso.metodo == "POST" ? "post" : caso.metodo == "PUT" ? "put" : "get";
            // The body parsed and written back compactly, members in the order received.
            EXPECT_EQ(e.message(),
                      "TComunicacao." + nome + ": Error " + std::to_string(caso.status) + ": " + corpo);
            EXPECT_EQ(e.statusCode(), caso.status);
            EXPECT_EQ(saida.str(), "________________\nException - Inicio\n" + corpo + "\n" + corpo + "\n");
        }
    }
    // None of these statuses counts as a rate refusal, so the clock never slept.
    EXPECT_EQ(relogio.sleepCount(), 0);
}

// When the error body does not parse as JSON, it is carried verbatim in both the message and
// body(). Here that is an HTML page and a JSON text cut short.
TEST_F(TransportTest, AnErrorBodyThatIsNotJsonStillGivesTheStatusAndTheBody) {
    TComunicacao c;
    // The loop variable is a std::string copied from each const char* in the initializer list.
    for (const std::string corpo : {"<html><body>502 Bad Gateway</body></html>", "{\"msg\": \"cortado"}) {
        sim.failNth("GET", "", 1, 502, corpo);
        try {
            c.get(url("/web_api/categories?access_token=" + token), token);
            ADD_FAILURE() << "no error";
        } catch (const ETransportError& e) {
            EXPECT_EQ(e.message(), "TComunicacao.get: Error 502: " + corpo);
            EXPECT_EQ(e.statusCode(), 502);
            EXPECT_EQ(e.body(), corpo);
        }
    }
}

// One 429 on POST with a wait of 7 and a limit of 30. The client stores both values, sleeps 7 + 2
// seconds and resends the same body. The store ends with the category created in setup and the one
// from the resend.
TEST_F(TransportTest, ARequestRefusedForItsRateIsSentAgainAfterTheWait) {
    criaCategoria("A");
    TComunicacao c;
    sim.rateRefusalOnce(7, 30, "POST");
    const std::string corpo = R"({"Category":{"name":"Elétrica"}})";
    const std::string resposta = c.post(url("/web_api/categories?access_token=" + token), corpo, token);
    EXPECT_TRUE(json::parse(resposta).contains("id"));
    auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].status, 429);
    EXPECT_EQ(reqs[1].status, 201);
    EXPECT_EQ(reqs[1].method, "POST");
    EXPECT_EQ(reqs[1].body, corpo);
    EXPECT_EQ(relogio.sleepCount(), 1);
    EXPECT_EQ(relogio.totalSleptMs(), 9000);  // (7 + 2) seconds
    EXPECT_EQ(config().TempoAtePermitirNovamente, 7);
    EXPECT_EQ(config().LimiteDeRequisicoes, 30);
    EXPECT_EQ(sim.records("categories").size(), 2u);  // created once
    // The refusal is printed back compactly in key order, then the wait line and a closing banner
    // that plain errors do not print.
    const std::string recusa =
        R"({"code":429,"limite_de_requisicoes":30,"message":"Too Many Requests","tempo_ate_permitir_novamente":7})";
    EXPECT_EQ(saida.str(),
              "________________\nException - Inicio\n" + recusa +
                  "\ntempo_ate_permitir_novamente: 7 segundos\nException - Fim\n________________\n");
}

TEST_F(TransportTest, RateRefusalsWithAZeroWaitOrAValidationStatus) {
    TComunicacao c;
    // A wait of 0 still waits two seconds; get clears the limit first and keeps the one the store named.
    config().LimiteDeRequisicoes = 99;
    // The refusal's limit of 12 replaces the 99 set just above.
    sim.rateRefusalOnce(0, 12, "GET");
    c.get(url("/web_api/categories?access_token=" + token), token);
    EXPECT_EQ(relogio.totalSleptMs(), 2000);
    EXPECT_EQ(config().LimiteDeRequisicoes, 12);

    // A 422 carrying the wait is a rate refusal, not a validation refusal; without a limit the field
    // keeps its value.
    sim.failNth("POST", "", 1, 422, R"({"tempo_ate_permitir_novamente":"3"})");
    c.post(url("/web_api/config/?access_token=" + token), "{}", token);
    EXPECT_EQ(relogio.totalSleptMs(), 2000 + 5000);
    EXPECT_EQ(config().TempoAtePermitirNovamente, 3);
    // This body names no limit, so the 12 from the first refusal remains.
    EXPECT_EQ(config().LimiteDeRequisicoes, 12);
    EXPECT_NE(saida.str().find("tempo_ate_permitir_novamente: 3 segundos\n"), std::string::npos);
}

// A fault answers the PUT with 429 five times. Each refusal except the last sleeps 4 + 2 = 6
// seconds, four sleeps in all for 24000 ms. The fifth refusal raises ETransportError with the
// count and the last wait instead of returning.
TEST_F(TransportTest, FiveRefusalsInARowRaiseATransportFailureAndNeverReturnZero) {
    TComunicacao c;
    sim::Fault recusa;
    recusa.method = "PUT";
    recusa.times = 5;
    recusa.status = 429;
    recusa.body = RateBody(4, 10);
    sim.addFault(recusa);
    // Created after the fault is armed, but straight in the store, so the fault does not touch it.
    const long long id = criaCategoria("A");
    try {
        c.put(url("/web_api/categories/" + std::to_string(id) + "?access_token=" + token), "{}", token);
        FAIL() << "a refused update was reported as done";
    } catch (const ETransportError& e) {
        EXPECT_EQ(e.message(),
                  "TComunicacao.put: a loja recusou a requisição pelo limite de requisições 5 vezes seguidas "
                  "(status 429, tempo_ate_permitir_novamente: 4 segundos)");
        EXPECT_EQ(e.statusCode(), 429);
    }
    EXPECT_EQ(sim.requests().size(), 5u);
    EXPECT_EQ(relogio.sleepCount(), 4);  // no wait after the last refusal
    EXPECT_EQ(relogio.totalSleptMs(), 4 * 6000);
    EXPECT_EQ(config().TempoAtePermitirNovamente, 4);

    // The attempts are counted per call: the next call starts afresh.
    sim.rateRefusalOnce(1, 10, "PUT");
    c.put(url("/web_api/categories/" + std::to_string(id) + "?access_token=" + token), "{}", token);
    // One refusal plus the successful resend make 5 + 2 = 7 requests; a count carried over from
    // the earlier call would have hit the limit of five instead.
    EXPECT_EQ(sim.requests().size(), 7u);
}

// The cap is the scheduler interval in minutes times 60, or 300 seconds when none is set. A wait
// equal to the cap is slept (300 or 600). One second more is refused at once: no sleep, the wait
// not stored, and no resend.
TEST_F(TransportTest, AWaitLongerThanTheIntervalBetweenRunsIsNotSlept) {
    TComunicacao c;
    struct Caso {
        int32_t tempo;  // the scheduler's interval in minutes (0: none set)
        int espera;
        bool dorme;
    };
    // A billion seconds is refused like any other wait over the cap, so no sleep is ever computed
    // for it.
    for (const Caso& caso : {Caso{0, 300, true}, Caso{0, 301, false}, Caso{0, 1000000000, false},
                             Caso{10, 600, true}, Caso{10, 601, false}}) {
        SCOPED_TRACE(std::to_string(caso.tempo) + " min, " + std::to_string(caso.espera) + " s");
        DataModule1().Tempo = caso.tempo;
        // Reset so the later check shows that a refused wait is never stored.
        config().TempoAtePermitirNovamente = 0;
        const long long dormiuAntes = relogio.totalSleptMs();
        // Cleared so the request count covers only this case's single GET.
        sim.clearRequests();
        sim.rateRefusalOnce(caso.espera, 10, "GET");
        if (caso.dorme) {
            c.get(url("/web_api/categories?access_token=" + token), token);
            // 1000LL keeps the product in long long.
            EXPECT_EQ(relogio.totalSleptMs() - dormiuAntes, (caso.espera + 2) * 1000LL);
            EXPECT_EQ(config().TempoAtePermitirNovamente, caso.espera);
            continue;
        }
        try {
            c.get(url("/web_api/categories?access_token=" + token), token);
            FAIL() << "no error";
        } catch (const ETransportError& e) {
            // Repeats the cap rule: 10 minutes gives 600 seconds, and no interval gives 300.
            const long long limite = caso.tempo > 0 ? caso.tempo * 60LL : 300;
            EXPECT_EQ(e.message(), "TComunicacao.get: a loja pediu uma espera de " + std::to_string(caso.espera) +
                                       " segundos pelo limite de requisições, mais que os " +
                                       std::to_string(limite) +
                                       " segundos entre duas execuções: a sincronização continua na "
                                       "próxima execução");
            EXPECT_EQ(e.statusCode(), 429);
        }
        EXPECT_EQ(relogio.totalSleptMs(), dormiuAntes);
        EXPECT_EQ(config().TempoAtePermitirNovamente, 0);
        EXPECT_EQ(sim.requests().size(), 1u);
    }
}

TEST_F(TransportTest, AStalledReplyOrAClosedPortFailsAsATransportFailure) {
    TransportOptions curtas;
    // A one-second stall limit makes the held reply fail quickly.
    curtas.stallTimeoutSeconds = 1;
    TComunicacao c(curtas);
    // The simulator keeps the next GET without answering it.
    sim.holdReplyOnce("GET");
    try {
        c.get(url("/web_api/categories?access_token=" + token), token);
        FAIL() << "a stalled reply did not fail";
    } catch (const ETransportError& e) {
        EXPECT_EQ(e.message().rfind("TComunicacao.get: ", 0), 0u) << e.message();
        // No answer reached the client, so the status is 0, yet the result is uncertain because
        // the request was sent.
        EXPECT_EQ(e.statusCode(), 0);
        EXPECT_TRUE(e.resultadoIncerto()) << "the request went out";
        // The console gets the message without its "TComunicacao.get: " prefix.
        EXPECT_EQ(saida.str(), e.message().substr(std::string("TComunicacao.get: ").size()) + "\n");
    }

    // An answer cut mid-body: the store acted on the request (the category exists), the outcome is
    // unknown to the client.
    const size_t antes = sim.records("categories").size();
    // The next POST to /web_api/categories gets a cut answer; the last argument is passed as
    // given.
    sim.cutAnswerOnce("POST", "/web_api/categories", 5);
    try {
        c.post(url("/web_api/categories?access_token=" + token), R"({"name":"Laticínios"})", token);
        FAIL() << "a cut answer did not fail";
    } catch (const ETransportError& e) {
        EXPECT_TRUE(e.resultadoIncerto()) << e.message();
        EXPECT_NE(e.message().find("TComunicacao.post: "), std::string::npos) << e.message();
    }
    // The store created the category even though the client saw a failure.
    EXPECT_EQ(sim.records("categories").size(), antes + 1);

    // The same client goes on working after the failure.
    EXPECT_NO_THROW(c.get(url("/web_api/categories?access_token=" + token), token));

    const std::string fechado = url("/web_api/config/");
    // Nothing listens on that port any more, so the connection is refused before any byte of the
    // request goes out.
    sim.stop();
    try {
        c.post(fechado, "{}", token);
        FAIL() << "a closed port did not fail";
    } catch (const ETransportError& e) {
        EXPECT_EQ(e.message().rfind("TComunicacao.post: ", 0), 0u) << e.message();
        EXPECT_EQ(e.statusCode(), 0);
        EXPECT_FALSE(e.resultadoIncerto()) << "a refused connection never carried the request";
    }
}

TEST(VerificaEnderecoSeguro, PlainHttpOnlyForALoopbackHost) {
    for (const std::string aceito :
         {"https://loja.example.com/web_api/auth", "HTTPS://loja.example.com",
          "http://127.0.0.1:8080/web_api/auth", "http://127.9.8.7/x", "http://localhost:3000/web_api",
          "http://LOCALHOST/x", "http://[::1]:8080/x"}) {
        EXPECT_NO_THROW(VerificaEnderecoSeguro(aceito)) << aceito;
    }
    for (const std::string recusado : {"http://loja.example.com/web_api/auth?refresh_token=segredo",
                                       "http://10.0.0.5/x", "http://127.0.0.1.example.com/x",
                                       "http://128.0.0.1/x", "ftp://127.0.0.1/x", "file:///etc/passwd"}) {
        try {
            VerificaEnderecoSeguro(recusado);
            ADD_FAILURE() << recusado << " accepted";
        } catch (const ETransportError& e) {
            // The refusal must not echo the query, which carries the refresh token, and must still
            // mention https.
            EXPECT_EQ(e.message().find("segredo"), std::string::npos);
            EXPECT_NE(e.message().find("https"), std::string::npos) << e.message();
        }
    }
}

TEST_F(TransportTest, AStoreAddressWithoutTlsOutsideLoopbackIsRefusedBeforeAnythingIsSent) {
    TComunicacao c;
    try {
        c.post("http://loja.example.com/web_api/products?access_token=" + token, "{}", token);
        FAIL() << "plain http accepted";
    } catch (const ETransportError& e) {
        // The message names only the scheme and host of the refused address, not its path or
        // query.
        EXPECT_EQ(
            e.message(),
            "TComunicacao.post: Endereço da loja recusado: http://loja.example.com não usa https (http só é "
            "aceito para 127.0.0.1, ::1 ou localhost).");
    }
    // The login's calls raise the same error without a prefix.
    EXPECT_THROW(c.autenticar("http://loja.example.com/web_api/auth", "k", "s", "c"), ETransportError);
    EXPECT_THROW(c.getSemToken("http://loja.example.com/web_api/auth?refresh_token=r"), ETransportError);
}

TEST_F(TransportTest, AutenticarPostsTheCredentialsWithoutAuthorization) {
    // Sets the credentials the simulator accepts, then clears the log so only the login is
    // counted.
    sim.setCredentials({"a1b2", "c3d4", "COD-9"});
    sim.clearRequests();
    TComunicacao c;
    const std::string resposta = c.autenticar(url("/web_api/auth"), "a1b2", "c3d4", "COD-9");
    EXPECT_TRUE(json::parse(resposta).contains("access_token"));
    // The answer comes back already trimmed.
    EXPECT_EQ(resposta, Trim(resposta));
    auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    // The body has a fixed layout, with a space after each colon and comma.
    EXPECT_EQ(reqs[0].body, R"({"consumer_key": "a1b2", "consumer_secret": "c3d4", "code": "COD-9"})");
    EXPECT_FALSE(reqs[0].hasHeader("Authorization"));
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
    EXPECT_EQ(reqs[0].header("User-Agent"), "RavikForcaVendaWeb;v9;C-77");

    // A value can not change the structure of the body.
    EXPECT_EQ(CorpoAutenticacao("k", "s", "x\", \"consumer_key\": \"outra"),
              R"({"consumer_key": "k", "consumer_secret": "s", "code": "x\", \"consumer_key\": \"outra"})");

    // Refusals reach the caller as the HTTP client's protocol error, nothing on the console.
    try {
        // A wrong secret makes the login fail with 401.
        c.autenticar(url("/web_api/auth"), "a1b2", "errado", "COD-9");
        FAIL() << "wrong credentials accepted";
    } catch (const EHttpProtocolError& e) {
        EXPECT_EQ(e.statusCode(), 401);
        EXPECT_EQ(e.message(), "HTTP/1.1 401 Unauthorized");
        EXPECT_NE(e.errorText().find("Credenciais"), std::string::npos);
    }
    try {
        // The space and the "ã" in the refresh token are percent-encoded in the target that is
        // sent.
        c.getSemToken(url("/web_api/auth?refresh_token=não existe"));
        FAIL() << "unknown refresh token accepted";
    } catch (const EHttpProtocolError& e) {
        EXPECT_EQ(e.statusCode(), 401);
    }
    reqs = sim.requests();
    EXPECT_EQ(reqs.back().target, "/web_api/auth?refresh_token=n%C3%A3o%20existe");
    EXPECT_FALSE(reqs.back().hasHeader("Authorization"));
    EXPECT_EQ(saida.str(), "");
}

// Answers that the store simulator does not give: cookies, redirects, odd headers.
class LocalServerTest : public TransportTest {
protected:
    // Adds an httplib server on a free loopback port with routes for a cookie, redirects and a
    // paging header that is not a number. Handlers run on server threads, so registra records each
    // request under mu.
    void SetUp() override {
        TransportTest::SetUp();
        server.Get("/cookie", [this](const httplib::Request& req, httplib::Response& res) {
            registra(req);
            res.set_header("Set-Cookie", "sessao=abc123; Path=/");
            res.set_content("{}", "application/json");
        });
        server.Get("/eco", [this](const httplib::Request& req, httplib::Response& res) {
            registra(req);
            res.set_content("{}", "application/json");
        });
        // Builds a handler that answers with the given status and a Location of /novo.
        const auto redireciona = [this](int status) {
            return [this, status](const httplib::Request& req, httplib::Response& res) {
                registra(req);
                res.status = status;
                res.set_header("Location", "/novo");
            };
        };
        // POST and PUT get 307, which keeps the method and body; GET gets 302.
        server.Post("/antigo", redireciona(307));
        server.Put("/antigo", redireciona(307));
        server.Get("/antigo", redireciona(302));
        const auto novo = [this](const httplib::Request& req, httplib::Response& res) {
            registra(req);
            // Echoes the method and body, so a test can see what reached the redirect target.
            res.set_content(req.method + " novo " + req.body, "text/plain");
        };
        server.Post("/novo", novo);
        server.Put("/novo", novo);
        server.Get("/novo", novo);
        server.Get("/paginas-ruins", [this](const httplib::Request& req, httplib::Response& res) {
            registra(req);
            // A "total" paging header whose value is not an integer.
            res.set_header("total", "muitos");
            res.set_content("[]", "application/json");
        });
        // bind_to_any_port returns the chosen port; if it is not positive, the ASSERT ends SetUp.
        porta = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(porta, 0);
        // listen runs on its own thread, and the loop waits until it is running so the first
        // request is not refused.
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::yield();
    }
    void TearDown() override {
        // stop() comes before join(); otherwise listen would never return.
        server.stop();
        thread.join();
        TransportTest::TearDown();
    }
    void registra(const httplib::Request& req) {
        std::lock_guard lock(mu);
        recebidos.push_back(
            {req.method, req.path, req.get_header_value("Cookie"), req.body, req.remote_port});
    }
    std::string local(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(porta) + path;
    }

    struct Recebido {
        std::string metodo, caminho, cookie, corpo;
        int portaRemota;
    };
    httplib::Server server;
    std::thread thread;
    int porta = 0;
    std::mutex mu;
    std::vector<Recebido> recebidos;
};

// The log holds five requests: cookie, eco, the /antigo POST, the /novo it was redirected to, and
// the other client's eco.
TEST_F(LocalServerTest, OneClientKeepsItsConnectionAndItsCookies) {
    TComunicacao c;
    TComunicacao outro;
    c.get(local("/cookie"), token);
    c.get(local("/eco"), token);
    c.post(local("/antigo"), "{}", token);
    outro.get(local("/eco"), token);
    std::lock_guard lock(mu);
    ASSERT_EQ(recebidos.size(), 5u);
    EXPECT_EQ(recebidos[0].cookie, "");
    EXPECT_EQ(recebidos[1].cookie, "sessao=abc123");
    // The redirected request to /novo still carries the cookie.
    EXPECT_EQ(recebidos[3].cookie, "sessao=abc123");
    EXPECT_EQ(recebidos[4].cookie, "");                             // cookies belong to one client
    EXPECT_EQ(recebidos[1].portaRemota, recebidos[0].portaRemota);  // the same connection
    // A second client opens its own connection.
    EXPECT_NE(recebidos[4].portaRemota, recebidos[0].portaRemota);
}

// The log holds five requests: POST /antigo and /novo, PUT /antigo and /novo, then GET /antigo,
// which is not followed and returns the empty 302 body.
TEST_F(LocalServerTest, PostAndPutFollowRedirectsAndGetDoesNot) {
    TComunicacao c;
    EXPECT_EQ(c.post(local("/antigo"), "corpo-post", token), "POST novo corpo-post");
    EXPECT_EQ(c.put(local("/antigo"), "corpo-put", token), "PUT novo corpo-put");
    EXPECT_EQ(c.get(local("/antigo"), token), "");
    std::lock_guard lock(mu);
    ASSERT_EQ(recebidos.size(), 5u);
    EXPECT_EQ(recebidos[4].caminho, "/antigo");
}

// The non-integer total fails the conversion. The error keeps the status of 200, the field keeps
// its 8, and the console shows the conversion message alone.
TEST_F(LocalServerTest, APagingHeaderThatIsNotAnIntegerFailsTheGet) {
    TComunicacao c;
    config().MeusPedidosQtdeTotalRegistros = 8;
    try {
        c.get(local("/paginas-ruins"), token);
        FAIL() << "no error";
    } catch (const ETransportError& e) {
        EXPECT_EQ(e.message(), "TComunicacao.get: 'muitos' is not a valid integer value");
        EXPECT_EQ(e.statusCode(), 200);
    }
    EXPECT_EQ(config().MeusPedidosQtdeTotalRegistros, 8);
    EXPECT_EQ(saida.str(), "'muitos' is not a valid integer value\n");
}

}  // namespace
}  // namespace orbelo
