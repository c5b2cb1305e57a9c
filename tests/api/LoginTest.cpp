// The store login against the store simulator: keeping, renewing and obtaining the token pair, the
// [Acesso] keys, and the renew-and-repeat send after a refused token.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "api/TAuthorizedSender.h"
#include "api/untLoginEndPoint.h"
#include "core/Clock.h"
#include "core/Console.h"
#include "core/ProgramFolder.h"
#include "core/untConfigFile.h"
#include "store-simulator/StoreSimulator.h"
#include "support/TempDir.h"

namespace orbelo {
namespace {

using nlohmann::json;

// A store id, which the store writes as a number or as a text.
long long IdDe(const json& registro) {
    // at() throws if "id" is missing, and stoll throws on non-numeric text.
    const json& id = registro.at("id");
    return id.is_string() ? std::stoll(id.get<std::string>()) : id.get<long long>();
}

// These are the five [Acesso] keys the login writes; esperaParGravado compares each against the
// store's answer.
const char* const kChaves[] = {"access_token", "refresh_token", "date_activated",
                               "date_expiration_access_token", "date_expiration_refresh_token"};

// Each test runs with the program folder pointed at a temporary folder, so the settings file is
// created there. The consumer key, secret and application code given to the simulator match the
// environment and ApplicationToken, so a login succeeds.
class LoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        pastaAnterior = ProgramFolder();
        SetProgramFolder(pasta.str());
        CreateDataModule1();
        // ApplicationToken is sent as the "code" member of the login body, as the first test
        // checks.
        DataModule1().Config().ApplicationToken = "COD-APP";
        sim.setCredentials({"chave-consumidor", "segredo-consumidor", "COD-APP"});
        sim.start();
        // The login reaches the simulator through these variables; the key and secret reappear
        // verbatim in the POST body.
        setenv("ORBELO_STORE_URL", sim.baseUrl().c_str(), 1);
        setenv("ORBELO_CONSUMER_KEY", "chave-consumidor", 1);
        setenv("ORBELO_CONSUMER_SECRET", "segredo-consumidor", 1);
    }
    // The environment, simulator, data module and program folder are undone in reverse order of
    // SetUp.
    void TearDown() override {
        unsetenv("ORBELO_STORE_URL");
        unsetenv("ORBELO_CONSUMER_KEY");
        unsetenv("ORBELO_CONSUMER_SECRET");
        sim.stop();
        DestroyDataModule1();
        SetProgramFolder(pastaAnterior);
    }

    // A fresh IniFile is opened on each call, so reads see whatever the login last wrote to disk.
    IniFile ini() const { return IniFile(SettingsFilePath()); }
    std::string acesso(const std::string& chave) const { return ini().ReadString("Acesso", chave); }
    // A null expiry pointer leaves the expiry key unwritten, which lets the cases tell a missing
    // expiry apart from an empty one.
    void guarda(const std::string& access, const std::string& refresh, const std::string* expiracao) {
        IniFile f = ini();
        f.WriteString("Acesso", "access_token", access);
        f.WriteString("Acesso", "refresh_token", refresh);
        if (expiracao) f.WriteString("Acesso", "date_expiration_access_token", *expiracao);
    }
    // The stored pair equals the last pair the store answered with.
    void esperaParGravado(const TLoginEndPoint& login, const json& resposta) {
        for (const char* chave : kChaves)
            EXPECT_EQ(acesso(chave), resposta[chave].get<std::string>()) << chave;
        // The in-memory token must match the one on disk.
        EXPECT_EQ(login.Authentication(), resposta["access_token"].get<std::string>());
    }
    // The simulator keeps issued pairs in order, so back() is the newest pair.
    json ultimaResposta() const {
        // The simulator's token list: the newest pair is the last one.
        return sim.state()["tokens"].back();
    }

    test::TempDir pasta{"IntegracaoOrbelo"};
    std::string pastaAnterior;
    sim::StoreSimulator sim;
    // Every expiry case is judged against this fixed instant, 2024-05-10 12:00:00. relogio must be
    // declared before relogioGuard, which installs it for the fixture's lifetime.
    ManualClock relogio{EncodeDateTime(2024, 5, 10, 12, 0, 0)};
    ScopedClock relogioGuard{relogio};
    // Console output is captured; the first-run test expects none.
    std::ostringstream saida;
    ScopedConsole saidaGuard{saida};
};

TEST_F(LoginTest, FirstRunObtainsANewPairAndWritesTheFiveKeys) {
    TLoginEndPoint login;
    login.doLogar();
    const auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    // Logging in for the first time sends one POST to /web_api/auth, whose body is compared as
    // exact text.
    EXPECT_EQ(reqs[0].target, "/web_api/auth");
    EXPECT_EQ(
        reqs[0].body,
        R"({"consumer_key": "chave-consumidor", "consumer_secret": "segredo-consumidor", "code": "COD-APP"})");
    EXPECT_FALSE(login.Authentication().empty());
    esperaParGravado(login, ultimaResposta());
    // The raw file is expected to hold the key spelled "Access_token", even though it is read back
    // as "access_token".
    EXPECT_NE(test::ReadFile(pasta / "IntegracaoOrbelo.ini").find("Access_token"), std::string::npos);
    EXPECT_EQ(saida.str(), "");
}

// Each case writes a stored state, logs in once and checks which of three requests, if any,
// reached the store.
TEST_F(LoginTest, DecidesWhetherToKeepRenewOrObtainTheToken) {
    enum class Acao { Mantem, Renova, NovoPar };
    struct Caso {
        const char* nome;
        std::string access;
        bool comRefresh;
        std::optional<std::string> expiracao;
        Acao acao;
    };
    // Expiry is compared with the clock at 12:00:00. 11:59:59 and 12:00:00 both renew and only
    // 12:00:01 keeps, so a token expiring this very second counts as expired. A blank-only token
    // counts as none. An access token with no refresh token is kept even long after its expiry. A
    // missing or empty expiry forces a renewal.
    const std::vector<Caso> casos = {
        {"nothing stored", "", false, "", Acao::NovoPar},
        {"only blanks stored", "  ", false, "2030-01-01 00:00:00", Acao::NovoPar},
        {"expired pair", "A-velho", true, "2024-05-10 11:59:59", Acao::Renova},
        {"expiring this second", "A-velho", true, "2024-05-10 12:00:00", Acao::Renova},
        {"valid pair", "A-velho", true, "2024-05-10 12:00:01", Acao::Mantem},
        {"refresh token without access token", "", true, "2030-01-01 00:00:00", Acao::Renova},
        {"access token without refresh token, expired", "A-velho", false, "2020-01-01 00:00:00",
         Acao::Mantem},
        {"expiry missing", "A-velho", true, std::nullopt, Acao::Renova},
        {"expiry empty", "A-velho", true, "", Acao::Renova},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // The file is removed so keys from the previous case cannot leak into this one.
        std::filesystem::remove(pasta / "IntegracaoOrbelo.ini");
        // issueTokens gives a refresh token the simulator knows; any other value would make the
        // renewal fail with 401.
        const std::string refresh = caso.comRefresh ? sim.issueTokens().refreshToken : "";
        guarda(caso.access, refresh, caso.expiracao ? &*caso.expiracao : nullptr);
        // This snapshot lets the keep case prove the file is left byte for byte unchanged.
        const std::string antes = test::ReadFile(pasta / "IntegracaoOrbelo.ini");
        sim.clearRequests();

        TLoginEndPoint login;
        login.doLogar();
        const auto reqs = sim.requests();
        switch (caso.acao) {
            case Acao::Mantem:
                EXPECT_TRUE(reqs.empty());
                EXPECT_EQ(login.Authentication(), caso.access);
                EXPECT_EQ(test::ReadFile(pasta / "IntegracaoOrbelo.ini"), antes);
                break;
            case Acao::Renova:
                ASSERT_EQ(reqs.size(), 1u);
                EXPECT_EQ(reqs[0].method, "GET");
                // A renewal is a GET carrying the refresh token in the query and no Authorization
                // header.
                EXPECT_EQ(reqs[0].target, "/web_api/auth?refresh_token=" + refresh);
                EXPECT_FALSE(reqs[0].hasHeader("Authorization"));
                esperaParGravado(login, ultimaResposta());
                break;
            case Acao::NovoPar:
                ASSERT_EQ(reqs.size(), 1u);
                EXPECT_EQ(reqs[0].method, "POST");
                esperaParGravado(login, ultimaResposta());
                break;
        }
    }
}

TEST_F(LoginTest, ARenewalRefusedWith401StopsTheRunAndLeavesTheKeysUnchanged) {
    const std::string expirou = "2024-05-01 00:00:00";
    // The store does not know R-recusado, so the renewal gets 401 and the error carries the status
    // line.
    guarda("A-velho", "R-recusado", &expirou);
    const std::string antes = test::ReadFile(pasta / "IntegracaoOrbelo.ini");
    TLoginEndPoint login;
    try {
        login.doLogar();
        FAIL() << "a refused renewal passed";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "UntLoginEndPoint:HTTP/1.1 401 Unauthorized Code");
    }
    // A failed renewal must not touch any stored key.
    EXPECT_EQ(test::ReadFile(pasta / "IntegracaoOrbelo.ini"), antes);
}

TEST_F(LoginTest, AnAnswerThatDoesNotFitWritesNothingAndKeepsTheStoredPair) {
    const std::string bom = R"("access_token": "A-novo", "refresh_token": "R-novo",
        "date_activated": "2024-05-10 12:00:00", "date_expiration_access_token": "2024-05-10 13:00:00",
        "date_expiration_refresh_token": "2024-06-09 12:00:00")";
    // com returns a valid answer in which one member is replaced by the given JSON text.
    const auto com = [&](const std::string& membro, const std::string& valor) {
        json j = json::parse("{" + bom + "}");
        j[membro] = json::parse(valor);
        return j.dump();
    };
    struct Caso {
        std::string resposta;
        std::string mensagem;
    };
    const std::string recusa = "UntLoginEndPoint:A resposta de autenticação da loja foi recusada: o membro ";
    const std::string fim = "; nada foi gravado em [Acesso]. Code";
    const std::string naoToken = " não tem a forma de um token (até 4096 letras, dígitos e -._~+/=)";
    // The cases cover: a wrong JSON type for each member, a date not in aaaa-mm-dd hh:mm:ss form,
    // a token of 1 << 20 = 1048576 characters (over 4096), tokens with CR LF, ':' or '&', an empty
    // access token, a 65-character date, a repeated member, a missing member, and non-object
    // answers.
    const std::vector<Caso> casos = {
        {com("access_token", "31337"), recusa + "\"access_token\" é um número onde se espera um texto" + fim},
        {com("refresh_token", R"(["rt"])"), recusa + "\"refresh_token\" é uma lista onde se espera um texto" + fim},
        {com("date_activated", R"({"d":1})"), recusa + "\"date_activated\" é um objeto onde se espera um texto" + fim},
        {com("date_expiration_access_token", "true"),
         recusa + "\"date_expiration_access_token\" é um valor lógico onde se espera um texto" + fim},
        {com("date_expiration_access_token", R"("2024-5-10 13:00")"),
         recusa + "\"date_expiration_access_token\" não tem a forma aaaa-mm-dd hh:mm:ss" + fim},
        {com("access_token", json(std::string(1 << 20, 'a')).dump()), recusa + "\"access_token\"" + naoToken + fim},
        {com("access_token", R"("A\r\nX-Outro: 1")"), recusa + "\"access_token\"" + naoToken + fim},
        {com("refresh_token", R"("R&access_token=x")"), recusa + "\"refresh_token\"" + naoToken + fim},
        {com("access_token", R"("")"), recusa + "\"access_token\" está vazio" + fim},
        {com("date_activated", json(std::string(65, '1')).dump()),
         recusa + "\"date_activated\" não é um texto de até 64 caracteres sem caracteres de controle" + fim},
        {"{" + bom + R"(, "access_token": "A-outro"})",
         "UntLoginEndPoint:A resposta de autenticação da loja tem o membro \"access_token\" mais de uma vez Code"},
        {R"({"access_token":"A-novo","refresh_token":"R-novo"})",
         "UntLoginEndPoint:Value 'date_activated' not found Code"},
        {"<html>manutenção</html>", "UntLoginEndPoint:A resposta de autenticação da loja não é um objeto JSON. Code"},
        {R"(["A-novo"])", "UntLoginEndPoint:A resposta de autenticação da loja não é um objeto JSON. Code"},
    };
    // The stored pair expired at 11:00 while the clock reads 12:00, so each doLogar renews with a
    // GET, and failNth answers that GET.
    const std::string expirou = "2024-05-10 11:00:00";
    guarda("A-guardado", "R-guardado", &expirou);
    const std::string antes = test::ReadFile(pasta / "IntegracaoOrbelo.ini");
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.resposta.substr(0, 200));
        // The first GET to /web_api/auth is answered with status 200 and the case's body, so only
        // the content of the answer is at fault.
        sim.failNth("GET", "/web_api/auth", 1, 200, caso.resposta);
        TLoginEndPoint login;
        try {
            login.doLogar();
            ADD_FAILURE() << "an answer that does not fit passed";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), caso.mensagem);
        }
        // After every refused answer the file must be identical to the snapshot.
        EXPECT_EQ(test::ReadFile(pasta / "IntegracaoOrbelo.ini"), antes);
    }

    // A refresh token may be empty; the answer is written whole.
    sim.failNth("GET", "/web_api/auth", 1, 200, com("refresh_token", R"("")"));
    // An empty refresh token is accepted, unlike an empty access token, and every other member is
    // still written.
    TLoginEndPoint login;
    login.doLogar();
    EXPECT_EQ(login.Authentication(), "A-novo");
    EXPECT_EQ(acesso("refresh_token"), "");
    EXPECT_EQ(acesso("date_expiration_refresh_token"), "2024-06-09 12:00:00");
}

TEST_F(LoginTest, RenovarTokenRenewsOnDemand) {
    TLoginEndPoint login;
    login.doLogar();  // first pair
    const std::string primeiro = login.Authentication();
    sim.clearRequests();

    // renovarToken renews whenever a refresh token is stored, even though the pair just obtained
    // is still valid.
    login.renovarToken();  // a refresh token is stored: renewal, whatever the expiry
    auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_NE(login.Authentication(), primeiro);
    esperaParGravado(login, ultimaResposta());

    // Without a refresh token: a new pair.
    ini().WriteString("Acesso", "refresh_token", "");
    // renovarToken reads the file again, so the cleared refresh token makes it ask for a new pair
    // with POST.
    sim.clearRequests();
    login.renovarToken();
    reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    esperaParGravado(login, ultimaResposta());
}

// Only the value of the parameter named exactly access_token is replaced. my_access_token is left
// alone, the fragment is kept, and a URL without the parameter comes back unchanged rather than
// gaining one.
TEST(SubstituiAccessToken, ReplacesOnlyTheAccessTokenParameter) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"https://h/web_api/products/57?access_token=velho",
         "https://h/web_api/products/57?access_token=NOVO"},
        {"https://h/web_api/customers?access_token=velho&created=2024-01-01",
         "https://h/web_api/customers?access_token=NOVO&created=2024-01-01"},
        {"https://h/x?a=1&access_token=velho#f", "https://h/x?a=1&access_token=NOVO#f"},
        {"https://h/x?my_access_token=v&access_token=", "https://h/x?my_access_token=v&access_token=NOVO"},
        {"https://h/web_api/products", "https://h/web_api/products"},
        {"https://h/x?a=1", "https://h/x?a=1"},
    };
    for (const auto& [entrada, esperado] : casos)
        EXPECT_EQ(SubstituiAccessToken(entrada, "NOVO"), esperado) << entrada;
}

// Each test starts logged in, with one category in the store and an empty request log, so the
// counts below cover only the test's own requests.
class AuthorizedSenderTest : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        login.doLogar();
        id = IdDe(sim.addRecord("categories", {{"name", "Ferramentas"}}));
        sim.clearRequests();
    }
    std::string urlItem(const std::string& token) const {
        return sim.baseUrl() + "/web_api/categories/" + std::to_string(id) + "?access_token=" + token;
    }
    TLoginEndPoint login;
    TComunicacao transporte;
    long long id = 0;
};

TEST_F(AuthorizedSenderTest, A401RenewsTheTokenOnceAndRepeatsTheSameRequest) {
    const std::string velho = login.Authentication();
    const std::string corpo = R"({"Category":{"name":"Elétrica"}})";
    // Only the next PUT is refused with 401.
    sim.unauthorizedOnce("PUT");
    TAuthorizedSender envio(transporte, login);
    const std::string resposta = envio.put(urlItem(velho), corpo);
    EXPECT_EQ(json::parse(resposta)["message"], "Updated");

    const std::string novo = login.Authentication();
    EXPECT_NE(novo, velho);
    EXPECT_EQ(acesso("access_token"), novo);
    const auto reqs = sim.requests();
    // The three requests are the refused PUT, the renewal, and the repeated PUT.
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].method, "PUT");
    EXPECT_EQ(reqs[0].status, 401);
    EXPECT_EQ(reqs[1].path, "/web_api/auth");
    // The repeat goes to the same path, so the store still holds exactly one category.
    EXPECT_EQ(reqs[2].method, "PUT");  // not a POST to the collection: no duplicate record
    EXPECT_EQ(reqs[2].path, reqs[0].path);
    EXPECT_EQ(reqs[2].body, corpo);
    // The repeated request carries the new token both in the query, through SubstituiAccessToken,
    // and as the bearer.
    EXPECT_EQ(reqs[2].param("access_token"), novo);
    EXPECT_EQ(reqs[2].header("Authorization"), "Bearer " + novo);
    EXPECT_EQ(reqs[2].status, 200);
    EXPECT_EQ(sim.records("categories").size(), 1u);
    EXPECT_EQ(sim.record("categories", id)->at("name"), "Elétrica");
}

TEST_F(AuthorizedSenderTest, ASecondRefusalReachesTheCallerAfterOneRenewal) {
    // This fault refuses two POSTs in a row. The sender renews only once, so the second 401
    // reaches the caller as TExceptionComunicacao.
    sim::Fault recusa;
    recusa.method = "POST";
    recusa.pathPattern = "/web_api/categories";
    recusa.times = 2;
    recusa.status = 401;
    sim.addFault(recusa);
    TAuthorizedSender envio(transporte, login);
    EXPECT_THROW(
        envio.post(sim.baseUrl() + "/web_api/categories?access_token=" + login.Authentication(), "{}"),
        TExceptionComunicacao);
    const auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 3u);  // POST, renewal, POST
    EXPECT_EQ(reqs[1].path, "/web_api/auth");
    EXPECT_EQ(reqs[2].method, "POST");
}

TEST_F(AuthorizedSenderTest, AFailedRenewalIsTheLoginsError) {
    sim.unauthorizedOnce("PUT");
    // Replacing the stored refresh token with one the store does not know makes the renewal after
    // the 401 fail.
    ini().WriteString("Acesso", "refresh_token", "R-desconhecido");
    TAuthorizedSender envio(transporte, login);
    // TExceptionComunicacao is caught first so that it is told apart from the login's Exception.
    try {
        envio.put(urlItem(login.Authentication()), "{}");
        FAIL() << "no error";
    } catch (const TExceptionComunicacao&) {
        FAIL() << "the refused token reached the caller instead of the renewal's failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "UntLoginEndPoint:HTTP/1.1 401 Unauthorized Code");
    }
    EXPECT_EQ(sim.requests().size(), 2u);  // PUT, refused renewal; the PUT is not repeated
}

TEST_F(AuthorizedSenderTest, UsesTheContextsLogin) {
    // LoginDoContexto throws while DataModule1().Login is empty, and returns that very object once
    // it is set.
    EXPECT_THROW(LoginDoContexto(), Exception);
    DataModule1().Login = std::make_unique<TLoginEndPoint>();
    EXPECT_EQ(&LoginDoContexto(), DataModule1().Login.get());
}

}  // namespace
}  // namespace orbelo
