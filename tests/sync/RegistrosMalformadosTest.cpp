// Customers and orders of the store whose members do not have their shape: every such record fails
// with a message naming the member, never stored as JSON text; values sent in another JSON type that
// still read as what they are (a phone as a number, an id as a text) are taken; control characters go.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sync/untClientesEndPoint.h"
#include "sync/untPedidoVendasEndPoint.h"

namespace orbelo {
namespace {

using nlohmann::json;

std::string Falha(const std::function<void()>& acao) {
    try {
        acao();
    } catch (const ERespostaMalformada& e) {
        return e.message();
    }
    return "<no error>";
}

TEST(RegistrosMalformadosTest, ACustomerWithAMemberOfTheWrongShapeFails) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {R"({"name": ["Ana"]})", "o membro \"name\" é uma lista onde se espera um texto"},
        {R"({"company_name": {"first": "Ana", "last": "Simões"}})",
         "o membro \"company_name\" é um objeto onde se espera um texto"},
        {R"({"cpf": {"n": "987.654.321-65"}})", "o membro \"cpf\" é um objeto onde se espera um texto"},
        {R"({"phone": true})", "o membro \"phone\" é um valor lógico onde se espera um texto"},
        {R"({"phone": "", "cellphone": [11987654321]})", "o membro \"cellphone\" é uma lista onde se espera um texto"},
        {R"({"email": false})", "o membro \"email\" é um valor lógico onde se espera um texto"},
        {R"({"name": "Ana", "name": {"x": 1}})", "o objeto Customer tem o membro \"name\" mais de uma vez"},
        {R"(["Ana"])", "o objeto Customer não é um objeto JSON (é uma lista)"},
        {"{\"name\": \"" + std::string(kMaiorTextoDaLoja + 1, 'A') + "\"}",
         "o membro \"name\" tem 65537 bytes, mais que os 65536 aceitos"},
    };
    for (const auto& [loja, mensagem] : casos) {
        SCOPED_TRACE(loja.substr(0, 80));
        TClientes c;
        EXPECT_EQ(Falha([&] { PreencheClienteDaLoja(LeRespostaDaLoja(loja), c); }), mensagem);
    }

    // Another JSON type that reads as the value it is; control characters removed.
    TClientes c;
    PreencheClienteDaLoja(json::parse(R"({"name": "Ana\u0000 Maria\u001b\r\nSilva", "phone": 1134567890,
        "number": 12, "city": "Três\tCorações", "email": "ana@exemplo.com\u007f", "type": 0})"),
                          c);
    EXPECT_EQ(c.Nome, "Ana MariaSilva");
    EXPECT_EQ(c.Telefone, "011 3456-7890");
    EXPECT_EQ(c.Numeroendereco, "12");
    EXPECT_EQ(c.Cidade, "TrêsCorações");
    EXPECT_EQ(c.Email, "ana@exemplo.com");
    EXPECT_EQ(c.PessoaFisica, 1);
}

TEST(RegistrosMalformadosTest, AnOrderWithJunkItemsOrAMemberOfTheWrongShapeFails) {
    const std::string bom = R"({"ProductsSold": {"product_id": "57", "quantity": "1", "price": "1.00"}})";
    const auto itens = [&](const std::string& extra) {
        return R"({"id": "9001", "ProductsSold": [)" + bom + (extra.empty() ? "" : ", " + extra) + "]}";
    };
    const std::vector<std::pair<std::string, std::string>> casos = {
        {itens("7"), "o item 2 de \"ProductsSold\" não é um objeto JSON (é um número)"},
        {itens("null"), "o item 2 de \"ProductsSold\" não é um objeto JSON (é nulo)"},
        {itens(R"("x")"), "o item 2 de \"ProductsSold\" não é um objeto JSON (é um texto)"},
        {itens("[]"), "o item 2 de \"ProductsSold\" não é um objeto JSON (é uma lista)"},
        {itens("{}"), "o item 2 de \"ProductsSold\" não tem produto (\"product_id\")"},
        {itens(R"({"ProductsSold": {"quantity": "1", "price": "2.00"}})"),
         "o item 2 de \"ProductsSold\" não tem produto (\"product_id\")"},
        {itens(R"({"ProductsSold": {"product_id": "57", "quantity": "-2", "price": "12.35"}})"),
         "o item 2 de \"ProductsSold\" tem a quantidade -2: só uma quantidade positiva é importada"},
        {itens(R"({"ProductsSold": {"product_id": "57", "price": "12.35"}})"),
         "o item 2 de \"ProductsSold\" tem a quantidade 0: só uma quantidade positiva é importada"},
        {itens(R"({"ProductsSold": {"product_id": "57", "quantity": "2", "price": "-12.35"}})"),
         "o item 2 de \"ProductsSold\" tem o preço -12.35: um preço negativo não é importado"},
        {itens(R"({"ProductsSold": {"product_id": "57", "quantity": 2147483647, "price": "99999999999999"}})"),
         "o item 2 de \"ProductsSold\": o valor total (quantidade vezes preço) é grande demais"},
        {itens(R"({"ProductsSold": {"product_id": {"id": 57}, "quantity": "1"}})"),
         "o membro \"product_id\" é um objeto onde se espera um número inteiro"},
        {itens(R"({"ProductsSold": {"product_id": "57", "quantity": "1", "quantity": "9"}})"),
         "o item 2 de \"ProductsSold\" tem o membro \"quantity\" mais de uma vez"},
        {R"({"ProductsSold": {"product_id": "57"}})",
         "o membro \"ProductsSold\" é um objeto onde se espera uma lista"},
        {R"({"total": {"value": "10.00"}})", "o membro \"total\" é um objeto onde se espera um valor"},
        {R"({"customer_id": "abc"})", "o membro \"customer_id\" não é um número inteiro: \"abc\""},
        {R"({"Customer": {"address": ["Rua A"], "number": "1", "complement": "", "neighborhood": "",
             "zip_code": "", "city": "", "state": ""}})",
         "o membro \"address\" é uma lista onde se espera um texto"},
        {R"({"id": "9001", "id": "9002"})", "o objeto Order tem o membro \"id\" mais de uma vez"},
    };
    for (const auto& [loja, mensagem] : casos) {
        SCOPED_TRACE(loja);
        TPedidovendas p;
        EXPECT_EQ(Falha([&] { PreenchePedidoDaLoja(LeRespostaDaLoja(loja), p); }), mensagem);
    }

    // Numbers where the store writes texts, a note that keeps its line breaks, texts without control
    // characters.
    TPedidovendas p;
    PreenchePedidoDaLoja(json::parse(R"({"id": 9001, "customer_id": 5001, "total": 31.5,
        "ProductsSold": [{"ProductsSold": {"product_id": 57, "quantity": 3, "price": 10.5,
                                           "additional_information": "Sem\r\ncebola\u0007"}}],
        "Customer": {"address": "Rua\u0000 A", "number": 7, "complement": "", "neighborhood": "Centro",
                     "zip_code": "01010-000", "city": "São\nPaulo", "state": "SP"}})"),
                         p);
    EXPECT_EQ(p.Id_integracaoterceiros, 9001);
    EXPECT_EQ(p.Id_cliente, 5001);
    EXPECT_EQ(p.Total.raw(), 315000);
    ASSERT_EQ(p.ColecaoListapedidovenda.size(), 1u);
    const TListapedidovenda& item = *p.ColecaoListapedidovenda[0];
    EXPECT_EQ(item.Quantidade, 3);
    EXPECT_EQ(item.Valortotalitem.raw(), 315000);
    EXPECT_EQ(item.Informacaoadicional, "Sem\r\ncebola");
    EXPECT_EQ(p.Logradouro + "|" + p.Numero + "|" + p.Cidade, "Rua A|7|SãoPaulo");
}

}  // namespace
}  // namespace orbelo
