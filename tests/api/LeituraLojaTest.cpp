// Reading the store's answers: members given twice, typed members against every JSON type, control
// characters, bounds, and the store's dates and amounts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "api/untLeituraLoja.h"

namespace orbelo {
namespace {

using nlohmann::json;

// The message of the ERespostaMalformada that `acao` raises ("<no error>" when it raises none).
std::string Recusa(const std::function<void()>& acao) {
    // Only ERespostaMalformada is caught, so any other exception type escapes and fails the test
    // instead of passing as the expected refusal.
    try {
        acao();
    } catch (const ERespostaMalformada& e) {
        return e.message();
    }
    return "<no error>";
}

// Duplicate members do not stop the parse; the refusal comes only when ComoObjeto reads the very
// object that holds the repeat, so its siblings, its parent and its nested objects stay readable.
TEST(LeituraLoja, AMemberGivenTwiceMakesOnlyItsOwnObjectUnreadable) {
    // LeRespostaDaLoja accepts the whole text even though two of its objects repeat a member; the
    // root, the list and customer 1 have no repeats.
    const json doc = LeRespostaDaLoja(R"({"Customers": [
        {"Customer": {"id": "1", "name": "Ana"}},
        {"Customer": {"id": "2", "name": "Bia", "name": {"first": "Bia"}}},
        {"Customer": {"id": "3", "x": [{"a": 1, "a": 2}]}}
    ], "paging": {}})");
    const json& lista = ComoObjeto(doc, "a lista")["Customers"];
    EXPECT_EQ(ComoObjeto(lista[0]["Customer"], "o cliente")["name"], "Ana");
    // Customer 2 repeats "name" with two different JSON types, and the message names the member
    // and uses the caller's label "o cliente 2".
    EXPECT_EQ(Recusa([&] { ComoObjeto(lista[1]["Customer"], "o cliente 2"); }),
              "o cliente 2 tem o membro \"name\" mais de uma vez");
    // The repeated member inside a nested object leaves the customer itself readable.
    EXPECT_EQ(ComoObjeto(lista[2]["Customer"], "o cliente")["id"], "3");
    // Here the repeat sits two levels down, in the first element of the array "x", so only that
    // element is refused.
    EXPECT_EQ(Recusa([&] { ComoObjeto(lista[2]["Customer"]["x"][0], "x"); }), "x tem o membro \"a\" mais de uma vez");
    // Even two equal values for the same member are refused, and this holds at the top level too.
    EXPECT_EQ(Recusa([&] { ComoObjeto(LeRespostaDaLoja(R"({"a": 1, "a": 1})"), "a resposta"); }),
              "a resposta tem o membro \"a\" mais de uma vez");

    // The message gives the failing character and the text's length: "<html>proxy</html>" has 18
    // characters and already fails at the first.
    EXPECT_EQ(Recusa([] { LeRespostaDaLoja("<html>proxy</html>"); }),
              "a resposta da loja não é JSON (erro no caractere 1 de 18)");
    // Text after a complete object is refused too: `{"a": 1} x` has 10 characters and the stray
    // "x" is the 10th.
    EXPECT_EQ(Recusa([] { LeRespostaDaLoja(R"({"a": 1} x)"); }),
              "a resposta da loja não é JSON (erro no caractere 10 de 10)");
    // A well-formed answer that is not an object is refused, with the message naming the JSON type
    // it found ("lista" for an array).
    EXPECT_EQ(Recusa([] { ComoObjeto(LeRespostaDaLoja("[1]"), "a resposta"); }),
              "a resposta não é um objeto JSON (é uma lista)");
}

// Each reader takes the member name and gives nullopt for a missing or empty value; a wrong shape
// raises an error that names the member and what was found.
TEST(LeituraLoja, TypedMembersAcceptTheirShapeAndNameTheMemberOtherwise) {
    const json o = json::parse(R"({
        "texto": "Ana", "numero": 11987654321, "decimal": 12.5, "nulo": null, "vazio": "",
        "objeto": {"first": "Ana"}, "lista": ["Ana"], "logico": true,
        "digitos": " 0042 ", "negativo": "-2", "grande": "2147483648", "fracao": "2.5",
        "inteiroDecimal": 3.0, "valor": "12.35", "valorNegativo": -12.35, "expoente": "1e5"
    })");
    EXPECT_EQ(LeTexto(o, "texto"), "Ana");
    // LeTexto turns a JSON number back into its text: 11987654321 comes out as "11987654321".
    EXPECT_EQ(LeTexto(o, "numero"), "11987654321");  // a phone sent as a number
    EXPECT_EQ(LeTexto(o, "decimal"), "12.5");
    // null and an absent member both read as nullopt, while an empty string stays "".
    EXPECT_EQ(LeTexto(o, "nulo"), std::nullopt);
    EXPECT_EQ(LeTexto(o, "ausente"), std::nullopt);
    EXPECT_EQ(LeTexto(o, "vazio"), "");
    // Surrounding spaces and leading zeros are accepted, so " 0042 " gives 42, and a number with a
    // zero fraction such as 3.0 gives 3.
    EXPECT_EQ(LeInteiro(o, "digitos"), 42);
    EXPECT_EQ(LeInteiro(o, "negativo"), -2);
    EXPECT_EQ(LeInteiro(o, "inteiroDecimal"), 3);
    EXPECT_EQ(LeInteiro(o, "vazio"), std::nullopt);
    // raw() holds the amount scaled by 10000: 12.35 gives 123500, and the phone number 11987654321
    // gives 119876543210000.
    EXPECT_EQ(LeValor(o, "valor")->raw(), 123500);
    EXPECT_EQ(LeValor(o, "valorNegativo")->raw(), -123500);
    EXPECT_EQ(LeValor(o, "numero")->raw(), 119876543210000);
    EXPECT_EQ(LeValor(o, "vazio"), std::nullopt);

    // A type mismatch names the JSON type found, while unparsable text quotes the text. For
    // example "decimal" (the number 12.5) gets a type message, but "fracao" (the text "2.5") gets
    // a quoted one. "grande" is 2147483648, one past the largest 32-bit int.
    const std::vector<std::pair<std::function<void()>, std::string>> recusas = {
        {[&] { LeTexto(o, "objeto"); }, "o membro \"objeto\" é um objeto onde se espera um texto"},
        {[&] { LeTexto(o, "lista"); }, "o membro \"lista\" é uma lista onde se espera um texto"},
        {[&] { LeTexto(o, "logico"); }, "o membro \"logico\" é um valor lógico onde se espera um texto"},
        {[&] { LeInteiro(o, "texto"); }, "o membro \"texto\" não é um número inteiro: \"Ana\""},
        {[&] { LeInteiro(o, "fracao"); }, "o membro \"fracao\" não é um número inteiro: \"2.5\""},
        {[&] { LeInteiro(o, "decimal"); }, "o membro \"decimal\" é um número onde se espera um número inteiro"},
        {[&] { LeInteiro(o, "grande"); }, "o membro \"grande\" não cabe num inteiro de 32 bits"},
        {[&] { LeInteiro(o, "numero"); }, "o membro \"numero\" não cabe num inteiro de 32 bits"},
        {[&] { LeInteiro(o, "objeto"); }, "o membro \"objeto\" é um objeto onde se espera um número inteiro"},
        {[&] { LeInteiro(o, "logico"); }, "o membro \"logico\" é um valor lógico onde se espera um número inteiro"},
        {[&] { LeValor(o, "lista"); }, "o membro \"lista\" é uma lista onde se espera um valor"},
        {[&] { LeValor(o, "expoente"); }, "o membro \"expoente\" não é um valor: \"1e5\""},
        {[&] { LeValor(o, "texto"); }, "o membro \"texto\" não é um valor: \"Ana\""},
    };
    for (const auto& [acao, mensagem] : recusas) EXPECT_EQ(Recusa(acao), mensagem);

    // Listed records without a usable id read as 0.
    const std::vector<std::pair<const char*, int32_t>> ids = {
        {R"({"id": "5001"})", 5001}, {R"({"id": 5001})", 5001}, {R"({"id": "x"})", 0}, {R"({"id": {}})", 0},
        {R"({"id": "-3"})", 0},      {R"({})", 0},               {R"([])", 0}};
    // IdDaLoja never throws: a non-numeric, object or negative id, a missing id and a non-object
    // element all give 0.
    for (const auto& [elemento, id] : ids) EXPECT_EQ(IdDaLoja(json::parse(elemento)), id) << elemento;
}

TEST(LeituraLoja, TextsLoseTheirControlCharactersAndHaveABound) {
    // The name is built with an explicit length of 18 because the embedded NUL would end a plain
    // char literal. The 18 bytes are "Ana", NUL, ESC, "[31m Silva", CR, LF and DEL.
    const json o = {{"nome", std::string("Ana\0\x1B[31m Silva\r\n\x7F", 18)},
                    {"nota", "linha 1\r\nlinha 2\tfim"},
                    {"longo", std::string(kMaiorTextoDaLoja + 1, 'a')},
                    {"noLimite", std::string(kMaiorTextoDaLoja, 'a')},
                    {"acentos", "Conceição Araújo"}};
    // NUL, ESC, CR, LF and DEL are removed while the printable "[31m" stays, so only the control
    // bytes are dropped.
    EXPECT_EQ(LeTexto(o, "nome"), "Ana[31m Silva");
    // Quebras::Mantem keeps CR LF but still drops the tab; by default the line breaks go as well.
    EXPECT_EQ(LeTexto(o, "nota", Quebras::Mantem), "linha 1\r\nlinha 2fim");
    EXPECT_EQ(LeTexto(o, "nota"), "linha 1linha 2fim");
    // Multibyte UTF-8 letters pass through untouched.
    EXPECT_EQ(LeTexto(o, "acentos"), "Conceição Araújo");
    EXPECT_EQ(LeTexto(o, "noLimite")->size(), kMaiorTextoDaLoja);
    // The bound is inclusive: exactly kMaiorTextoDaLoja bytes (65536) is read, and one more byte
    // is refused.
    EXPECT_EQ(Recusa([&] { LeTexto(o, "longo"); }), "o membro \"longo\" tem 65537 bytes, mais que os 65536 aceitos");
    // A value cut for a message keeps whole characters.
    const json v = {{"valor", std::string(39, '9') + "ção"}};
    // The quoted value ends after the 39 nines with an ellipsis, with no stray byte of the
    // two-byte "ç".
    EXPECT_EQ(Recusa([&] { LeValor(v, "valor"); }),
              "o membro \"valor\" não é um valor: \"" + std::string(39, '9') + "…\"");
}

// The store's clock from an answer's Date header: the one form a server may send, read as this
// machine's local time; anything else is no time at all.
TEST(LeituraLoja, TheDateHeaderReadsAsLocalTime) {
    // TZ is saved so it can be restored, and tzset makes the C library reread it after setenv.
    const char* antes = std::getenv("TZ");
    const std::string tzAntes = antes ? antes : "";
    setenv("TZ", "America/Sao_Paulo", 1);
    tzset();
    // In December 2026 São Paulo is 3 hours behind GMT, so 14:05:33 GMT reads as 11:05:33 local
    // time.
    EXPECT_EQ(LeDataHttp("Sun, 13 Dec 2026 14:05:33 GMT"), EncodeDateTime(2026, 12, 13, 11, 5, 33));
    // The shift crosses a day and a year: 01:00 GMT on 1 January 2027 is 22:00 on 31 December
    // 2026.
    EXPECT_EQ(LeDataHttp("Fri, 01 Jan 2027 01:00:00 GMT"), EncodeDateTime(2026, 12, 31, 22, 0, 0));
    // Refused forms: empty text, a missing weekday, a Portuguese month, 31 February, hour 24, the
    // two-digit-year dashed form, and a zone other than GMT.
    for (const char* ruim : {"", "13 Dec 2026 14:05:33 GMT", "Sun, 13 Dez 2026 14:05:33 GMT",
                             "Sun, 31 Feb 2026 14:05:33 GMT", "Sun, 13 Dec 2026 24:05:33 GMT",
                             "Sunday, 13-Dec-26 14:05:33 GMT", "Sun, 13 Dec 2026 14:05:33 UTC"})
        EXPECT_EQ(LeDataHttp(ruim), std::nullopt) << ruim;
    // The zone is restored to what it was, or unset if it was unset, so later tests see the
    // original local time.
    if (antes)
        setenv("TZ", tzAntes.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace orbelo
