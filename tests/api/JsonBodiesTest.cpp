// The request bodies: key order, JSON types and values of each body, the conditional keys, escaping,
// and the generic serialisation of every field of a record.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "api/untJsonBodies.h"
#include "db/dm.h"
#include "persistence/untDados.h"
#include "persistence/untListapedidovenda.h"

namespace orbelo {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Wraps one object in a one-element list, the shape the body builders take.
template <class E>
TObjectList<E> Lista(std::unique_ptr<E> obj) {
    TObjectList<E> lista;
    lista.push_back(std::move(obj));
    return lista;
}

// Starts from empty text because each builder appends to what it is given.
template <class E, class Builder>
std::string Corpo(std::unique_ptr<E> obj, Builder builder) {
    std::string texto;
    builder(Lista(std::move(obj)), texto);
    return texto;
}

// Text fields carry surrounding spaces so each test shows which fields the body trims.
std::unique_ptr<TProdutos> Produto() {
    auto p = std::make_unique<TProdutos>();
    p->Id_produto = 5;
    p->CodigoEan = " 7891234567895 ";
    p->Nome = "  Queijo Minas  ";
    p->Descricaoforcavendaweb = " Queijo fresco ";
    p->Precovenda = Currency::FromDouble(1234.5);
    p->NCM = " 04061010 ";
    p->Usarforcavendaweb = 1;
    p->Id_categoriaintegracao = 201;
    return p;
}

// The address fields carry spaces on one side to show they go out as stored, while the name,
// e-mail and complement are trimmed.
std::unique_ptr<TClientes> Cliente() {
    auto c = std::make_unique<TClientes>();
    c->Nome = " Ana Souza ";
    c->Rg = " 12.345.678-9 ";
    c->Cpf = " 111.222.333-44 ";
    c->Telefone = " (11) 5555-0000 ";
    c->DataNasc = EncodeDate(1990, 3, 7);
    c->Email = " ana@exemplo.com ";
    c->EmailContato1 = "contato@exemplo.com";
    c->Cgc = "";
    c->Razaosocial = " ";
    c->PessoaFisica = 1;
    c->Endereco = "Rua A ";
    c->Cep = "01000-000";
    c->Bairro = " Centro";
    c->Cidade = "São Paulo";
    c->Estado = "SP";
    c->Numeroendereco = " 10";
    c->Complementoendereco = " ap 3 ";
    c->Pais = "BRASIL";
    return c;
}

class JsonBodiesTest : public ::testing::Test {
protected:
    // The contract is padded so the deletion body shows that it is sent trimmed.
    void SetUp() override { CreateDataModule1().Config().ContratoRavikForcaVenda = " C123 "; }
    void TearDown() override { DestroyDataModule1(); }
};

TEST_F(JsonBodiesTest, ProductBodyHasTheKeysInOrderWithTheirTypes) {
    // Price and category_id go as strings, stock and available as numbers; description_small
    // repeats the trimmed name, and EAN and NCM are trimmed.
    EXPECT_EQ(Corpo(Produto(), montaJsonProduto),
              R"({"ean":"7891234567895","name":"Queijo Minas","description":"Queijo fresco",)"
              R"("description_small":"Queijo Minas","price":"1234.50","ncm":"04061010","stock":10000,)"
              R"("available":1,"category_id":"201"})");
}

TEST_F(JsonBodiesTest, ProductAvailabilityFollowsTheWebFlagAndTheInactiveFlag) {
    // Any positive web flag gives 1; zero or negative gives 0.
    for (const auto& [flag, esperado] : std::vector<std::pair<int, int>>{{-3, 0}, {0, 0}, {1, 1}, {7, 1}}) {
        auto p = Produto();
        p->Usarforcavendaweb = flag;
        EXPECT_EQ(json::parse(Corpo(std::move(p), montaJsonProduto))["available"], esperado) << flag;
    }
    auto inativo = Produto();
    inativo->Inativo = 1;
    // An inactive product is unavailable even with the web flag set.
    EXPECT_EQ(json::parse(Corpo(std::move(inativo), montaJsonProduto))["available"], 0);
}

TEST_F(JsonBodiesTest, ProductPriceHasTwoDecimalsRoundedWithoutGrouping) {
    // Rounded to two decimals, e.g. 12.345 becomes "12.35", with a dot, no thousands grouping and
    // the minus sign kept.
    const std::vector<std::pair<double, std::string>> casos = {
        {0, "0.00"}, {12.345, "12.35"}, {1000000, "1000000.00"}, {0.1, "0.10"}, {-2.5, "-2.50"}};
    for (const auto& [preco, esperado] : casos) {
        auto p = Produto();
        p->Precovenda = Currency::FromDouble(preco);
        EXPECT_EQ(json::parse(Corpo(std::move(p), montaJsonProduto))["price"], esperado) << preco;
    }
}

TEST_F(JsonBodiesTest, TextsThatLookLikeJsonAreEscaped) {
    // The name holds quotes, a backslash, a newline, a tab and text that, unescaped, would add a
    // key and override stock.
    auto p = Produto();
    p->Nome = R"(Queijo "Minas" \ meia-cura)"
              "\n\t"
              R"(", "stock": 0, "x": ")";
    const std::string texto = Corpo(std::move(p), montaJsonProduto);
    const json corpo = json::parse(texto);  // a valid body
    EXPECT_EQ(corpo["name"], R"(Queijo "Minas" \ meia-cura)"
                             "\n\t"
                             R"(", "stock": 0, "x": ")");
    // stock keeps its value and the body still has its 9 keys, so nothing was injected.
    EXPECT_EQ(corpo["stock"], 10000);
    EXPECT_EQ(corpo.size(), 9u);
    EXPECT_NE(texto.find(R"(Queijo \"Minas\" \\ meia-cura\n\t)"), std::string::npos);
}

TEST_F(JsonBodiesTest, BytesThatAreNotUtf8DoNotFailTheBody) {
    auto p = Produto();
    p->Nome = "Caf\xE9";  // a stray code-page byte
    // The lone byte, not valid UTF-8, is replaced by the Unicode replacement character instead of
    // failing the body.
    EXPECT_EQ(json::parse(Corpo(std::move(p), montaJsonProduto))["name"], "Caf\xEF\xBF\xBD");
}

// The trimmed name fills name, description and title, wrapped in a Category object.
TEST_F(JsonBodiesTest, ManufacturerBodyWrapsTheTrimmedNameThreeTimes) {
    auto f = std::make_unique<TFabricantes>();
    f->Nome = "  Laticínios Serra Azul ";
    EXPECT_EQ(Corpo(std::move(f), montaJsonFabricante),
              R"({"Category":{"name":"Laticínios Serra Azul","description":"Laticínios Serra Azul",)"
              R"("title":"Laticínios Serra Azul"}})");
}

TEST_F(JsonBodiesTest, CustomerBodySendsDigitsOfDocumentsAndPhonesAndKeepsTheAddressAsStored) {
    // cpf and phone keep only digits, rg is trimmed with punctuation kept, a blank company name
    // becomes "", PessoaFisica 1 gives type "0", and country BRASIL becomes "BRA".
    EXPECT_EQ(Corpo(Cliente(), montaJsonCliente),
              R"({"name":"Ana Souza","rg":"12.345.678-9","cpf":"11122233344","phone":"1155550000",)"
              R"("birth_date":"1990-03-07","email":"ana@exemplo.com","cnpj":"","company_name":"","type":"0",)"
              R"("CustomerAddress":[{"address":"Rua A ","zip_code":"01000-000","neighborhood":" Centro",)"
              R"("city":"São Paulo","state":"SP","number":" 10","complement":"ap 3","country":"BRA"}]})");
}

TEST_F(JsonBodiesTest, CustomerEmailFallsBackToTheContactAddress) {
    struct Caso {
        std::string email, contato, esperado;
    };
    // The e-mail is trimmed; when that leaves it empty the trimmed contact address is used, and
    // when both are empty the value is "".
    const std::vector<Caso> casos = {
        {"ana@x.com", " contato@x.com ", "ana@x.com"},
        {"", " contato@x.com ", "contato@x.com"},
        {"   ", "contato@x.com", "contato@x.com"},
        {"", "", ""},
    };
    for (const auto& caso : casos) {
        auto c = Cliente();
        c->Email = caso.email;
        c->EmailContato1 = caso.contato;
        EXPECT_EQ(json::parse(Corpo(std::move(c), montaJsonCliente))["email"], caso.esperado) << caso.email;
    }
}

TEST_F(JsonBodiesTest, CustomerCountryIsBraOnlyForTheExactWord) {
    // Only the exact uppercase word maps to "BRA"; other casing, a trailing space or any other
    // country passes through unchanged.
    const std::vector<std::pair<std::string, std::string>> casos = {{"BRASIL", "BRA"},
                                                                    {"Brasil", "Brasil"},
                                                                    {"BRASIL ", "BRASIL "},
                                                                    {"ARGENTINA", "ARGENTINA"},
                                                                    {"", ""}};
    for (const auto& [pais, esperado] : casos) {
        auto c = Cliente();
        c->Pais = pais;
        EXPECT_EQ(json::parse(Corpo(std::move(c), montaJsonCliente))["CustomerAddress"][0]["country"],
                  esperado)
            << pais;
    }
}

TEST_F(JsonBodiesTest, CustomerTypeAndBirthDate) {
    // PessoaFisica 1 gives "0" and any other value gives "1"; a zero birth date gives "".
    for (const auto& [pessoaFisica, tipo] :
         std::vector<std::pair<int, std::string>>{{1, "0"}, {0, "1"}, {2, "1"}}) {
        auto c = Cliente();
        c->PessoaFisica = pessoaFisica;
        EXPECT_EQ(json::parse(Corpo(std::move(c), montaJsonCliente))["type"], tipo) << pessoaFisica;
    }
    auto semData = Cliente();
    semData->DataNasc = 0;
    EXPECT_EQ(json::parse(Corpo(std::move(semData), montaJsonCliente))["birth_date"], "");
}

TEST_F(JsonBodiesTest, CustomerPhoneAndCnpjGoAsTheDigitsTheStoreSent) {
    struct Caso {
        std::string telefone, esperado;
    };
    // The phone as the import stores it, or as the ERP's users type it.
    const std::vector<Caso> casos = {
        {"011 4004-1234", "1140041234"}, {"011 98765-4321", "11987654321"}, {"(11) 3456-7890", "1134567890"},
        {"3456-7890", "34567890"},       {"", ""},
    };
    for (const auto& caso : casos) {
        auto c = Cliente();
        c->Telefone = caso.telefone;
        EXPECT_EQ(json::parse(Corpo(std::move(c), montaJsonCliente))["phone"], caso.esperado) << caso.telefone;
    }
    auto empresa = Cliente();
    empresa->Cgc = "11.444.777/0001-61";
    EXPECT_EQ(json::parse(Corpo(std::move(empresa), montaJsonCliente))["cnpj"], "11444777000161");
}

TEST_F(JsonBodiesTest, BrandPaymentAndOrderStatusUpdateBodies) {
    auto m = std::make_unique<TMarca>();
    m->Descricao = " Serra Azul ";
    // Both slug and brand carry the trimmed description.
    EXPECT_EQ(Corpo(std::move(m), montaJsonMarca), R"({"slug":"Serra Azul","brand":"Serra Azul"})");

    auto pg = std::make_unique<TOpcaopagamento>();
    pg->Id_pvintegracaoterceiros = 9001;
    pg->Nome = " Boleto ";
    pg->ValorProdutos = Currency::FromDouble(99.999);
    // order_id is a string, the method goes untrimmed, 99.999 rounds to "100.00", and the note is
    // fixed text.
    EXPECT_EQ(Corpo(std::move(pg), montaJsonPagamento),
              R"({"order_id":"9001","method":" Boleto ","value":"100.00",)"
              R"("note":"Pagamento realizado pelo Ravik TI"})");

    TPedidovendas pedido;
    pedido.StatusPedido_id_integracao = 12;
    pedido.Transportador = " Transportes Rápidos ";
    pedido.Frete = Currency::FromDouble(15.5);
    pedido.Observacao = "Entregar à tarde";
    std::string texto = "";
    montaJsonStatusPedidoVenda(pedido, texto);
    // status_id is a string, shipment is untrimmed and shipment_value has two decimals.
    EXPECT_EQ(texto, R"({"status_id":"12","shipment":" Transportes Rápidos ","shipment_value":"15.50",)"
                     R"("store_note":"Entregar à tarde"})");
}

TEST_F(JsonBodiesTest, OrderStatusCarriesItsNameOnlyWithoutAStoreId) {
    // The status name is sent, untrimmed, only when Id_integracaoterceiros is 0; any other value,
    // negative included, omits it.
    const std::vector<std::pair<int, std::string>> casos = {
        {0, R"({"status":" Em separação ","default":"0","type":"open"})"},
        {8, R"({"default":"0","type":"open"})"},
        {-1, R"({"default":"0","type":"open"})"},
    };
    for (const auto& [id, esperado] : casos) {
        auto s = std::make_unique<TStatuspedido>();
        s->Nome = " Em separação ";
        s->Id_integracaoterceiros = id;
        EXPECT_EQ(Corpo(std::move(s), montaJsonStatusPedido), esperado) << id;
    }
}

// Each record is one invoice item; the header fields are equal on every item.
std::unique_ptr<TNotafiscal> ItemDeNota(int idProduto, const std::string& cfop) {
    auto n = std::make_unique<TNotafiscal>();
    n->DataEmissao = EncodeDateTime(2020, 3, 7, 14, 5, 9);
    n->Numeronota = "000123";
    n->Serie = "1";
    n->ValorNota = Currency::FromDouble(250);
    n->Chavenfe = "35200312345678000199550010000001231000001234";
    n->Id_produtointegracao = idProduto;
    n->Cfopproduto = cfop;
    return n;
}

TEST_F(JsonBodiesTest, InvoiceBodyHasOneProductCfopEntryPerRecord) {
    // issue_date keeps only the date, value has two decimals, and link and xml_danfe are empty.
    const std::string cabecalho =
        R"({"issue_date":"2020-03-07","number":"000123","serie":"1","value":"250.00",)"
        R"("key":"35200312345678000199550010000001231000001234","link":"","xml_danfe":"",)";
    EXPECT_EQ(Corpo(ItemDeNota(1001, "5102"), montaJsonNotaFiscal),
              cabecalho + R"("ProductCfop":[{"product_id":"1001","variation_id":"","cfop":"5102"}]})");

    // The header appears once and ProductCfop has one entry per record, in list order, each with
    // an empty variation_id.
    TObjectList<TNotafiscal> itens;
    itens.push_back(ItemDeNota(1001, "5102"));
    itens.push_back(ItemDeNota(1002, "5405"));
    std::string texto;
    montaJsonNotaFiscal(itens, texto);
    EXPECT_EQ(texto, cabecalho + R"("ProductCfop":[{"product_id":"1001","variation_id":"","cfop":"5102"},)"
                                 R"({"product_id":"1002","variation_id":"","cfop":"5405"}]})");
}

TEST_F(JsonBodiesTest, DeletedRecordsBodyListsEveryOperationIdAsANumber) {
    TObjectList<TFv_integracaoexcluido> excluidos;
    const std::vector<std::pair<int, const char*>> linhas = {
        {7, " PRODUTOS "}, {9, "CLIENTES"}, {12, "MARCA"}};
    for (const auto& [id, tabela] : linhas) {
        auto e = std::make_unique<TFv_integracaoexcluido>();
        e->Id_operacao = id;
        e->Nometabela = tabela;
        excluidos.push_back(std::move(e));
    }
    std::string texto = "anterior";  // replaced, not appended to
    montaJsonExcluidos(excluidos, texto);
    // nome_tabela is the first row's table, trimmed, the contract is trimmed, and the operation
    // ids go as JSON numbers.
    EXPECT_EQ(texto, R"({"nome_tabela":"PRODUTOS","contrato":"C123","excluidos":[7,9,12]})");
}

TEST_F(JsonBodiesTest, BuildersAppendToTheTextAndRefuseAnEmptyList) {
    std::string texto = "[";
    auto m = std::make_unique<TMarca>();
    m->Descricao = "X";
    // The builder appended after the existing "[" rather than replacing it.
    montaJsonMarca(Lista(std::move(m)), texto);
    EXPECT_EQ(texto, R"([{"slug":"X","brand":"X"})");

    std::string vazio;
    // An empty list raises instead of producing a body.
    EXPECT_THROW(montaJsonProduto({}, vazio), Exception);
    EXPECT_THROW(montaJsonExcluidos({}, vazio), Exception);
}

TEST_F(JsonBodiesTest, SerializaObjetoWritesEveryFieldInDeclarationOrder) {
    TDados dados;
    dados.Id_dado = 1;
    dados.Usuariosmtp = "loja@serraazul.com.br";
    dados.Senhasmtp = "se\"nha";
    dados.Precisao = 2;
    dados.Whatsappforcavendaweb = "+55 11 99999-0000";
    dados.Dataatualizacao = EncodeDateTime(2020, 3, 7, 14, 5, 9, 250);
    dados.Contrato = "C123";
    // Each key is the field name with a lowercase first letter; the date-time is ISO 8601 with
    // milliseconds and a trailing Z.
    EXPECT_EQ(serializaObjeto(dados),
              R"({"id_dado":1,"usuariosmtp":"loja@serraazul.com.br","senhasmtp":"se\"nha","precisao":2,)"
              R"("whatsappforcavendaweb":"+55 11 99999-0000","dataatualizacao":"2020-03-07T14:05:09.250Z",)"
              R"("contrato":"C123"})");

    TDados vazio;
    // A zero date-time is written as the date-time epoch at midnight.
    EXPECT_EQ(json::parse(serializaObjeto(vazio))["dataatualizacao"], "1899-12-30T00:00:00.000Z");
}

TEST_F(JsonBodiesTest, SerializaObjetoWritesAmountsBooleansAndOwnedLists) {
    TOpcaopagamento opcao;
    opcao.ValorProdutos = Currency::FromDouble(12.5);
    // A currency amount goes as a JSON number, not a string.
    EXPECT_EQ(json::parse(serializaObjeto(opcao))["valorProdutos"], 12.5);

    TPedidovendas pedido;
    auto item = std::make_unique<TListapedidovenda>();
    item->Id_listapedidovenda = 3;
    item->Excluir = true;
    pedido.ColecaoListapedidovenda.push_back(std::move(item));
    // An owned list is written as an array of objects, and a bool as JSON true.
    const ordered_json corpo = ordered_json::parse(serializaObjeto(pedido));
    ASSERT_EQ(corpo["colecaoListapedidovenda"].size(), 1u);
    EXPECT_EQ(corpo["colecaoListapedidovenda"][0]["id_listapedidovenda"], 3);
    EXPECT_EQ(corpo["colecaoListapedidovenda"][0]["excluir"], true);
    EXPECT_EQ(corpo["statuspedido_id_integracao"], 0);  // the field's own name, FStatuspedido_id_integracao
}

}  // namespace
}  // namespace orbelo
