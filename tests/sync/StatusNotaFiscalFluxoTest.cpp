// The order statuses and invoices flows against the upgraded ERP fixture and the store simulator, and
// the validation refusals of the manufacturers, statuses and invoices.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "persistence/untProdutosDAO.h"
#include "persistence/untStatuspedidoDAO.h"
#include "sync/FluxoTeste.h"
#include "sync/untFabricantesService.h"
#include "sync/untNotaFiscalService.h"
#include "sync/untStatusPedidoService.h"

namespace orbelo {
namespace {

using nlohmann::json;
using test::FluxoTeste;

TEST_F(FluxoTeste, StatusesAreCreatedWithTheirNameAndUpdatedWithoutIt) {
    // 1 and 4 are new (store id null), 2 is the store's status 8, 3 carries a negative store id.
    erp->exec({"update STATUSPEDIDO set ID_INTEGRACAOTERCEIROS = -1 where ID_STATUSPEDIDO = 3"});
    contadores("STATUSPEDIDO", "ID_STATUSPEDIDO", {{1, 11}, {2, 12}, {3, 13}, {4, 14}});
    config().UltimaAtualizacaoStatusPedido = 0;  // the first run takes every status from counter 0 on

    EXPECT_TRUE(TStatusPedidoService().doEnviar());

    const auto enviados = pedidos("/web_api/orders/statuses");
    ASSERT_EQ(enviados.size(), 4u);
    const std::string consulta = "?access_token=" + token();
    EXPECT_EQ(enviados[0].method + " " + enviados[0].target, "POST /web_api/orders/statuses" + consulta);
    EXPECT_EQ(corpo(enviados[0]),
              (json{{"status", "Pedido Confirmado"}, {"default", "0"}, {"type", "open"}}));
    EXPECT_EQ(enviados[1].method + " " + enviados[1].target, "PUT /web_api/orders/statuses/8" + consulta);
    EXPECT_EQ(corpo(enviados[1]), (json{{"default", "0"}, {"type", "open"}}));
    // A negative store id is no store id: the status is created, and with its name.
    EXPECT_EQ(enviados[2].method + " " + enviados[2].target, "POST /web_api/orders/statuses" + consulta);
    EXPECT_EQ(corpo(enviados[2]), (json{{"status", "Faturado"}, {"default", "0"}, {"type", "open"}}));
    EXPECT_EQ(enviados[2].status, 201);
    EXPECT_EQ(erp->rows("select ID_STATUSPEDIDO, ID_INTEGRACAOTERCEIROS from STATUSPEDIDO order by 1"),
              (std::vector<std::vector<std::string>>{{"1", "11"}, {"2", "8"}, {"3", "12"}, {"4", "13"}}));
    EXPECT_EQ(chave("UltimaAtualizacaoStatusPedido"), "14");
    EXPECT_NE(saida.str().find("\rEnviando 4 StatusPedido de 4 (100%)..."), std::string::npos);

    // Later runs take only the counters above the watermark.
    sim.clearRequests();
    config().UltimaAtualizacaoStatusPedido = 1000000;
    EXPECT_TRUE(TStatusPedidoService().doEnviar());
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(FluxoTeste, AnInvoiceGoesAsOneRequestWithOneEntryPerItem) {
    // 301 is the invoice of store order 4711 with two items; 302 belongs to an order typed in the ERP
    // and 303 has no order number: neither is sent.
    config().UltimaAtualizacaoNotaFiscal = 0;
    const std::string contador = valor("select ULTIMAATUALIZACAO from NOTAFISCAL where ID_NOTAFISCAL = 301");

    EXPECT_TRUE(TNotaFiscalService().doEnviar());

    auto enviados = pedidos("/web_api/orders");
    ASSERT_EQ(enviados.size(), 1u);
    EXPECT_EQ(enviados[0].method + " " + enviados[0].target,
              "POST /web_api/orders/4711/invoices?access_token=" + token());
    const json nota = corpo(enviados[0]);
    EXPECT_EQ(nota["issue_date"], "2024-05-03");
    EXPECT_EQ(nota["number"], "1001");
    EXPECT_EQ(nota["value"], "44.37");
    EXPECT_EQ(nota["key"], "35240512345678000195550010000010011000010015");
    const std::set<json> itens(nota["ProductCfop"].begin(), nota["ProductCfop"].end());
    EXPECT_EQ(itens, (std::set<json>{{{"product_id", "5512"}, {"variation_id", ""}, {"cfop", "6102"}},
                                     {{"product_id", "57"}, {"variation_id", ""}, {"cfop", "6405"}}}));
    EXPECT_EQ(sim.records("invoices").size(), 1u);
    // The store's invoice is kept on the sale of the order it was posted to.
    EXPECT_EQ(valor("select ID_INTEGRACAOTERCEIROS from VENDAS where ID_VENDA = 202"), "701");
    EXPECT_EQ(chave("UltimaAtualizacaoNotaFiscal"), contador) << "the counter after the invoice's last item";
    EXPECT_NE(saida.str().find("\rEnviando 1 NotaFiscal de 1 (100%)..."), std::string::npos);

    // The invoice changes again: one update of the store's invoice.
    erp->exec({"update NOTAFISCAL set NATUREZA = 'Venda' where ID_NOTAFISCAL = 301"});
    config().UltimaAtualizacaoNotaFiscal = std::stoi(contador);
    sim.clearRequests();
    EXPECT_TRUE(TNotaFiscalService().doEnviar());
    enviados = pedidos("/web_api/orders");
    ASSERT_EQ(enviados.size(), 1u);
    EXPECT_EQ(enviados[0].method + " " + enviados[0].target,
              "PUT /web_api/orders/4711/invoices/701?access_token=" + token());
    EXPECT_EQ(enviados[0].status, 200);
    EXPECT_EQ(corpo(enviados[0])["ProductCfop"].size(), 2u);
}

// An ERP order whose store id is 0 is no store order: its invoice is not posted to "/orders/0", which
// the store would answer with 404 and so end the step before the invoices after it.
TEST_F(FluxoTeste, AnInvoiceOfAnOrderWithStoreIdZeroIsNotSent) {
    erp->exec({"update PEDIDOVENDAS set ID_INTEGRACAOTERCEIROS = 0 where ID_PEDIDOVENDA in (select v.ID_PEDIDOVENDA "
               "from VENDAS v join NOTAFISCAL nf on v.NOTAFISCAL = nf.NUMERONOTA where nf.ID_NOTAFISCAL = 302)",
               "update NOTAFISCAL set NUMEROPEDIDO = '88' where ID_NOTAFISCAL = 302"});
    config().UltimaAtualizacaoNotaFiscal = 0;
    EXPECT_TRUE(TNotaFiscalService().doEnviar());
    const auto enviados = pedidos("/web_api/orders");
    ASSERT_EQ(enviados.size(), 1u);
    EXPECT_EQ(enviados[0].method + " " + enviados[0].target,
              "POST /web_api/orders/4711/invoices?access_token=" + token());
}

TEST_F(FluxoTeste, AnInvoiceOfTwoStoreOrdersGoesToEachOrderWithItsOwnItems) {
    // Invoice 301 (number 1001) also covers the sale of store order 4713.
    sim.addRecord("orders", {{"id", 4713}});
    erp->exec({"update VENDAS set NOTAFISCAL = 1001 where ID_VENDA = 204"});
    config().UltimaAtualizacaoNotaFiscal = 0;

    EXPECT_TRUE(TNotaFiscalService().doEnviar());
    auto enviados = pedidos("/web_api/orders");
    ASSERT_EQ(enviados.size(), 2u);
    std::map<std::string, std::set<json>> itens;
    for (const auto& r : enviados) {
        EXPECT_EQ(r.method, "POST");
        const json nota = corpo(r);
        itens[r.path] = std::set<json>(nota["ProductCfop"].begin(), nota["ProductCfop"].end());
    }
    EXPECT_EQ(itens, (std::map<std::string, std::set<json>>{
                         {"/web_api/orders/4711/invoices",
                          {{{"product_id", "5512"}, {"variation_id", ""}, {"cfop", "6102"}},
                           {{"product_id", "57"}, {"variation_id", ""}, {"cfop", "6405"}}}},
                         {"/web_api/orders/4713/invoices",
                          {{{"product_id", "5512"}, {"variation_id", ""}, {"cfop", "6102"}}}}}));
    const auto ids = erp->rows("select ID_VENDA, ID_INTEGRACAOTERCEIROS from VENDAS where ID_VENDA in (202, 204) order by 1");
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0][1], ids[1][1]);
    EXPECT_EQ(sim.records("invoices").size(), 2u);

    // A change of the invoice updates each order's own store invoice.
    const std::string contador = valor("select ULTIMAATUALIZACAO from NOTAFISCAL where ID_NOTAFISCAL = 301");
    erp->exec({"update NOTAFISCAL set NATUREZA = 'Venda' where ID_NOTAFISCAL = 301"});
    config().UltimaAtualizacaoNotaFiscal = std::stoi(contador);
    sim.clearRequests();
    EXPECT_TRUE(TNotaFiscalService().doEnviar());
    std::set<std::string> alvos;
    for (const auto& r : pedidos("/web_api/orders")) alvos.insert(r.method + " " + r.path);
    EXPECT_EQ(alvos, (std::set<std::string>{"PUT /web_api/orders/4711/invoices/" + ids[0][1],
                                            "PUT /web_api/orders/4713/invoices/" + ids[1][1]}));
}

TEST_F(FluxoTeste, AnInvoiceSentBeforeWithItsStoreIdOnTheInvoiceIsUpdatedThere) {
    // Sent by an earlier version, which kept the store's invoice 12 on the invoice row itself.
    sim.addRecord("invoices", {{"id", 12}, {"order_id", 4711}, {"number", "1001"}});
    erp->exec({"update NOTAFISCAL set ID_INTEGRACAOTERCEIROS = 12 where ID_NOTAFISCAL = 301"});
    config().UltimaAtualizacaoNotaFiscal = 0;
    EXPECT_TRUE(TNotaFiscalService().doEnviar());
    const auto enviados = pedidos("/web_api/orders");
    ASSERT_EQ(enviados.size(), 1u);
    EXPECT_EQ(enviados[0].method + " " + enviados[0].target,
              "PUT /web_api/orders/4711/invoices/12?access_token=" + token());
}

TEST_F(FluxoTeste, TheConfigurationWindowQueries) {
    config().UltimaAtualizacaoProdutos = 0;
    EXPECT_EQ(TProdutosDAO().getProdutos(), nullptr) << "nothing before the first products pass";
    config().UltimaAtualizacaoProdutos = 1;
    const auto produtos = TProdutosDAO().getProdutos();
    ASSERT_NE(produtos, nullptr);
    std::vector<int32_t> ids;
    for (const auto& p : *produtos) ids.push_back(p->Id_produto);
    // Active and web-enabled, by id, with or without a manufacturer row.
    EXPECT_EQ(ids, (std::vector<int32_t>{101, 102, 103, 106, 107, 108, 109}));
    EXPECT_EQ(produtos->front()->CodigoEan, "7891234560012");

    const auto status = TStatuspedidoDAO().getStatusPedidos();
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(status->size(), 4u);
    EXPECT_EQ(status->at(1)->Nome, "Em Separação");
}

// A create that the store refuses becomes one ERROVALIDACAO row; the pass goes on, returns false and
// its key passes the refused record. The message is the compact JSON of the store's causes as the error
// writer keeps it: its SQL text rendering drops double quotes.
struct CasoRecusa {
    const char* nome;
    std::function<void(FluxoTeste&)> prepara;
    std::function<bool()> executa;
    const char* chave;
    std::vector<std::string> linha;  // TABELA, ID_TABELA, IDENTIFICACAO, MENSAGEM
};

void PrintTo(const CasoRecusa& caso, std::ostream* os) {
    *os << caso.nome;
}

class RecusaTest : public FluxoTeste, public ::testing::WithParamInterface<CasoRecusa> {};

TEST_P(RecusaTest, IsRecordedAndThePassReturnsFalse) {
    const CasoRecusa& caso = GetParam();
    config().UltimaAtualizacaoFabricantes = 100;
    config().UltimaAtualizacaoStatusPedido = 0;
    config().UltimaAtualizacaoNotaFiscal = 0;
    caso.prepara(*this);
    const std::string antes = chave(caso.chave);

    EXPECT_FALSE(caso.executa());

    EXPECT_EQ(errosValidacao(), (std::vector<std::vector<std::string>>{caso.linha}));
    EXPECT_NE(chave(caso.chave), antes);
    EXPECT_FALSE(DataModule1().transacaoAtiva());
}

void refusaPrimeiraCategoria(FluxoTeste& t, const std::string& corpoRecusa) {
    t.erp->exec({"update FABRICANTES set ID_INTEGRACAOTERCEIROS = null"});
    t.contadores("FABRICANTES", "ID_FABRICANTE", {{1, 101}, {2, 102}}, 1);
    if (!corpoRecusa.empty()) t.sim.failNth("POST", "/web_api/categories/?", 1, 422, corpoRecusa);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, RecusaTest,
    ::testing::Values(
        CasoRecusa{"ManufacturerWithoutName",
                   [](FluxoTeste& t) {
                       t.erp->exec({"update FABRICANTES set NOME = '' where ID_FABRICANTE = 1"});
                       refusaPrimeiraCategoria(t, "");
                   },
                   [] { return TFabricantesService().doEnviar(); },
                   "UltimaAtualizacaoFabricantes",
                   {"FABRICANTES", "1", "Categoria: ", "{name:[O campo name é obrigatório.]}"}},
        CasoRecusa{"ManufacturerRefusedWithoutCauses",
                   [](FluxoTeste& t) { refusaPrimeiraCategoria(t, R"({"msg": "Recusado", "code": 422})"); },
                   [] { return TFabricantesService().doEnviar(); },
                   "UltimaAtualizacaoFabricantes",
                   {"FABRICANTES", "1", "Categoria: Laticínios Serra Azul Ltda", "<null>"}},
        CasoRecusa{"StatusWithoutName",
                   [](FluxoTeste& t) {
                       t.erp->exec({"update STATUSPEDIDO set NOME = '' where ID_STATUSPEDIDO = 1"});
                       t.contadores("STATUSPEDIDO", "ID_STATUSPEDIDO", {{1, 11}, {2, 12}});
                   },
                   [] { return TStatusPedidoService().doEnviar(); },
                   "UltimaAtualizacaoStatusPedido",
                   {"STATUSPEDIDO", "1", "StatusPedido: ", "{status:[O campo status é obrigatório.]}"}},
        CasoRecusa{
            "InvoiceRefused",
            [](FluxoTeste& t) {
                t.sim.failNth(
                    "POST", "/web_api/orders/4711/invoices/?", 1, 422,
                    R"({"causes": {"OrderInvoice": {"key": ["Chave inválida."]}}, "id": 0, "code": 422})");
            },
            [] { return TNotaFiscalService().doEnviar(); },
            "UltimaAtualizacaoNotaFiscal",
            {"NOTAFISCAL", "301", "Nota Fiscal nº: 1001", "{OrderInvoice:{key:[Chave inválida.]}}"}}),
    [](const ::testing::TestParamInfo<CasoRecusa>& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace orbelo
