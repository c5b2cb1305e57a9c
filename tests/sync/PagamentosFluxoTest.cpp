// Payment options and payments against the upgraded ERP fixture and the store simulator: the store's
// payment methods imported once, the web payment options sent by create and update, the options that
// left the web posted in a batch, and the store's payments written as receivables of their orders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync/FluxoTeste.h"
#include "sync/untContasReceberService.h"
#include "sync/untOpcaoPagamentoService.h"

namespace orbelo {
namespace {

using nlohmann::json;
using test::FluxoTeste;
using Linhas = std::vector<std::vector<std::string>>;

TEST_F(FluxoTeste, StorePaymentMethodsBecomePaymentOptionsOnce) {
    sim.addRecord("payment_methods", {{"id", 12}, {"group", "order"}, {"display_name", "Boleto"},
                                      {"operator_name", "Banco"}, {"max_plots", 3}});
    sim.addRecord("payment_methods", {{"id", 40}, {"group", "credit"}, {"display_name", "Cartão Visa"},
                                      {"operator_name", "Cielo"}, {"max_plots", "6"}});
    sim.addRecord("payment_methods", {{"id", 41}, {"group", "order"}, {"display_name", std::string(70, 'x')},
                                      {"operator_name", "Longo"}, {"max_plots", 1}});
    sim.addRecord("payment_methods", {{"id", 42}, {"group", "order"}, {"display_name", "Pix"},
                                      {"operator_name", "Banco"}, {"max_plots", 1}});
    sim.addRecord("payment_methods", {{"id", 43}, {"group", "order"}, {"active", 0}, {"display_name", "Velho"},
                                      {"operator_name", "Banco"}, {"max_plots", 1}});
    sim.addRecord("payment_methods", {{"id", 44}, {"group", "order"}, {"display_name", "Cheque"},
                                      {"operator_name", "Banco"}, {"max_plots", "seis"}});
    config().Id_empresapalm = 1;
    config().UsarEmpresaCliente = 0;

    EXPECT_TRUE(TOpcaoPagamentoService().doGetOpcaoPagamento());

    // 12 is already option 2's; 41's name is cut to its column; 44 does not read: recorded, and the
    // others still saved.
    EXPECT_EQ(erp->rows("select ID_OPCAO, NOME, DESCRICAO, NUM_PARCELAS, ID_EMPRESAPDV, ID_INTEGRACAOTERCEIROS "
                        "from OPCAOPAGAMENTO where ID_OPCAO > 5 order by ID_OPCAO"),
              (Linhas{{"6", "Cartão Visa", "Cielo", "6", "1", "40"},
                      {"7", std::string(60, 'x'), "Longo", "1", "1", "41"},
                      {"8", "Pix", "Banco", "1", "1", "42"}}));
    const auto erros = errosValidacao();
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_EQ(erros[0][0], "OPCAOPAGAMENTO");
    EXPECT_EQ(erros[0][1], "44");
    EXPECT_EQ(erros[0][2], "Forma de pagamento da loja: 44");
    EXPECT_NE(saida.str().find("OpcaoPagamentoOrbeloCorpList: 4"), std::string::npos) << saida.str();

    // A second import saves nothing again.
    EXPECT_TRUE(TOpcaoPagamentoService().doGetOpcaoPagamento());
    EXPECT_EQ(valor("select count(*) from OPCAOPAGAMENTO"), "8");
}

TEST_F(FluxoTeste, WebPaymentOptionsGoOutByCreateAndUpdate) {
    // The update goes to the payment's own address, which the store does not publish (it publishes a PUT
    // on the collection): the simulator's writes extra.
    sim.setExtras({false, false, false, true});
    sim.addRecord("payments", {{"id", 12}, {"method", "Boleto"}});
    config().UltimaAtualizacaoOpcaoPagamento = 0;

    EXPECT_TRUE(TOpcaoPagamentoService().doEnviar());

    const auto reqs = pedidos("/web_api/payments");
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].target, "/web_api/payments?access_token=" + token());
    EXPECT_EQ(corpo(reqs[0])["method"], "Dinheiro");
    EXPECT_EQ(reqs[1].method, "PUT");
    EXPECT_EQ(reqs[1].path, "/web_api/payments/12");
    EXPECT_EQ(valor("select ID_INTEGRACAOTERCEIROS from OPCAOPAGAMENTO where ID_OPCAO = 1"), "8001");
    EXPECT_EQ(chave("UltimaAtualizacaoOpcaoPagamento"),
              valor("select ULTIMAATUALIZACAO from OPCAOPAGAMENTO where ID_OPCAO = 2"));
    EXPECT_EQ(sim.records("payments").size(), 2u);
}

TEST_F(FluxoTeste, PaymentOptionsThatLeftTheWebArePostedInOneBatchWithoutMovingTheKey) {
    config().UltimaAtualizacaoOpcaoPagamento = 0;
    EXPECT_TRUE(TOpcaoPagamentoService().doAtualizar());
    EXPECT_TRUE(sim.requests().empty());

    config().UltimaAtualizacaoOpcaoPagamento = 1;
    const std::string antes = chave("UltimaAtualizacaoOpcaoPagamento");
    EXPECT_TRUE(TOpcaoPagamentoService().doAtualizar());
    const auto reqs = pedidos("/web_api/payments");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].target, "/web_api/payments//atualizarOpcaoPagamento");
    const json lote = corpo(reqs[0]);
    ASSERT_TRUE(lote.is_array());
    ASSERT_EQ(lote.size(), 1u);
    EXPECT_EQ(lote[0]["id_opcao"], 4);
    EXPECT_EQ(chave("UltimaAtualizacaoOpcaoPagamento"), antes);

    // A batch the store refuses is recorded under the option it names; the pass ends with false.
    sim.failNth("POST", "/web_api/payments//atualizarOpcaoPagamento", 1, 422, R"({"id": 4, "msg": "inválida"})");
    EXPECT_FALSE(TOpcaoPagamentoService().doAtualizar());
    EXPECT_EQ(errosValidacao(), (Linhas{{"OPCAOPAGAMENTO", "4", "OpcaoPagamento: 4", "inválida"}}));
    EXPECT_EQ(chave("UltimaAtualizacaoOpcaoPagamento"), antes);
}

TEST_F(FluxoTeste, StorePaymentsBecomeReceivablesOfTheirOrders) {
    // Receivable 1 of order 202 was made by the store's payment 8100 in an earlier import.
    erp->exec({"update CONTASRECEBER set ID_INTEGRACAOTERCEIROS = 8100 where ID_CONTARECEBER = 1"});
    sim.addRecord("payments", {{"id", 8100}, {"order_id", 4711}, {"payment_method_id", 12}, {"value", "50.00"},
                               {"payment_place", "Loja"}, {"date", "2026-12-12"},
                               {"created", "2026-12-12 10:00:00"}});
    sim.addRecord("payments", {{"id", 8101}, {"order_id", 4713}, {"payment_method_id", "12"}, {"value", "37.80"},
                               {"created", "2026-12-12 11:00:00"}});
    // Order 203 has no sale yet: recorded with what the ERP lacks, and the others still imported.
    sim.addRecord("payments", {{"id", 8102}, {"order_id", 4712}, {"payment_method_id", 12}, {"value", "1.00"},
                               {"created", "2026-12-12 11:30:00"}});
    // A payment that names no payment method is imported without one.
    sim.addRecord("payments", {{"id", 8103}, {"order_id", 4713}, {"value", "2.00"},
                               {"created", "2026-12-12 12:00:00"}});
    config().Id_empresapalm = 1;
    config().UsarEmpresaCliente = 0;

    EXPECT_TRUE(TContasReceberService().doGetPagamentos());

    EXPECT_EQ(erp->rows("select ID_CONTARECEBER, OBSERVACAO, ID_CLIENTE, ID_OPCAOPAGAMENTO, QUITADO, "
                        "ID_INTEGRACAOTERCEIROS from CONTASRECEBER order by ID_CONTARECEBER"),
              (Linhas{{"1", "Venda ref. Nº Pedido: 202", "2", "2", "<null>", "8100"},
                      {"2", "Venda ref. Nº Pedido: 204", "2", "2", "1", "8101"},
                      // Key 3 was drawn for the payment set aside.
                      {"4", "Venda ref. Nº Pedido: 204", "2", "<null>", "<null>", "8103"}}));
    EXPECT_EQ(errosValidacao(), (Linhas{{"CONTASRECEBER", "8102", "Pagamento da loja: 8102",
                                         "o pedido 203 do ERP (4712 da loja) ainda não tem venda"}}));
    EXPECT_EQ(erp->rows("select VALORRECEBIDO from PARCELASCONTASRECEBER order by NUMEROPARCELA"),
              (Linhas{{"25.2"}, {"24.8"}, {"0"}}));
    EXPECT_NE(saida.str().find("PagamentosOrbeloCorpList: 4"), std::string::npos) << saida.str();
    EXPECT_NE(chave("UltimaAlteracaoInformacaoPag"), "");

    // Listed again, the payments update their own receivables.
    config().UltimaAlteracaoInformacaoPag = 0;
    config().UltimaAlteracaoIntegracao = 0;
    EXPECT_TRUE(TContasReceberService().doGetPagamentos());
    EXPECT_EQ(valor("select count(*) from CONTASRECEBER"), "3");
}

}  // namespace
}  // namespace orbelo
