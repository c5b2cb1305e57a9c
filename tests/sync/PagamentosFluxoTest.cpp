// Payment options and payments against the upgraded ERP fixture and the store simulator: the store's
// payment methods imported once, the web payment options sent by create and update, the options that
// left the web posted in a batch, and the store's payments written as receivables of their orders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Format.h"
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

    // 12 is already option 2's method; 41's name is cut to its column; 44 does not read: recorded, and
    // the others still saved, with no store payment of their own.
    EXPECT_EQ(erp->rows("select ID_OPCAO, NOME, DESCRICAO, NUM_PARCELAS, ID_EMPRESAPDV, ID_FORMAPAGAMENTOLOJA, "
                        "ID_INTEGRACAOTERCEIROS from OPCAOPAGAMENTO where ID_OPCAO > 5 order by ID_OPCAO"),
              (Linhas{{"6", "Cartão Visa", "Cielo", "6", "1", "40", "<null>"},
                      {"7", std::string(60, 'x'), "Longo", "1", "1", "41", "<null>"},
                      {"8", "Pix", "Banco", "1", "1", "42", "<null>"}}));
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

// The store's payment methods (imported, named by orders and payments) and the store's payments that
// options are sent as are two kinds of id: one of each with the same number live side by side.
TEST_F(FluxoTeste, AStoreMethodWithTheIdOfAPaymentSentIsImportedAndNeverUpdatesThatPayment) {
    sim.setExtras({false, false, false, true});  // a payment option is updated by a PUT on its payment, an extra
    sim.addRecord("payments", {{"id", 12}, {"method", "Boleto"}});
    config().UltimaAtualizacaoOpcaoPagamento = 0;
    EXPECT_TRUE(TOpcaoPagamentoService().doEnviar());
    ASSERT_EQ(valor("select ID_INTEGRACAOTERCEIROS from OPCAOPAGAMENTO where ID_OPCAO = 1"), "8001");
    config().UltimaAtualizacaoOpcaoPagamento = std::stoi(chave("UltimaAtualizacaoOpcaoPagamento"));

    // The store has a payment method 8001 as well: imported, since no option stands for it.
    sim.addRecord("payment_methods", {{"id", 8001}, {"group", "order"}, {"display_name", "Pix"},
                                      {"operator_name", "Banco"}, {"max_plots", 1}});
    config().Id_empresapalm = 1;
    EXPECT_TRUE(TOpcaoPagamentoService().doGetOpcaoPagamento());
    EXPECT_EQ(erp->rows("select ID_OPCAO, ID_FORMAPAGAMENTOLOJA, ID_INTEGRACAOTERCEIROS from OPCAOPAGAMENTO "
                        "where ID_OPCAO in (1, 6) order by 1"),
              (Linhas{{"1", "0", "8001"}, {"6", "8001", "<null>"}}));

    // Enabled for the web in the ERP, the imported option becomes a store payment of its own: created,
    // and the payment that option 1 was sent as is left alone.
    erp->exec({"update OPCAOPAGAMENTO set TIPO = 1, USARFORCAVENDAWEB = 1 where ID_OPCAO = 6"});
    sim.clearRequests();
    EXPECT_TRUE(TOpcaoPagamentoService().doEnviar());
    const auto reqs = pedidos("/web_api/payments");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(corpo(reqs[0])["method"], "Pix");
    const auto pagamentoEnviado = sim.record("payments", 8001);
    ASSERT_TRUE(pagamentoEnviado);
    EXPECT_EQ((*pagamentoEnviado)["method"], "Dinheiro");
    EXPECT_EQ(valor("select ID_INTEGRACAOTERCEIROS || '|' || ID_FORMAPAGAMENTOLOJA from OPCAOPAGAMENTO where "
                    "ID_OPCAO = 6"),
              "8002|8001");

    // A store payment made with method 8001 is received under option 6, not under option 1.
    sim.addRecord("payments", {{"id", 8500}, {"order_id", 4713}, {"payment_method_id", 8001}, {"value", "1.00"},
                               {"created", "2026-12-13 10:00:00"}});
    config().UltimaAlteracaoPagamentos = EncodeDateTime(2026, 12, 13, 9, 59, 59);
    EXPECT_TRUE(TContasReceberService().doGetPagamentos());
    EXPECT_EQ(valor("select ID_OPCAOPAGAMENTO from CONTASRECEBER where ID_INTEGRACAOTERCEIROS = 8500"), "6");
}

TEST_F(FluxoTeste, StorePaymentsBecomeReceivablesOfTheirOrders) {
    // Receivable 1 of order 202 was made by the store's payment 8100 in an earlier import.
    erp->exec({"update CONTASRECEBER set ID_INTEGRACAOTERCEIROS = 8100 where ID_CONTARECEBER = 1"});
    const Linhas recebivel1 = erp->rows("select * from CONTASRECEBER where ID_CONTARECEBER = 1");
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
    // One whose value does not read is set aside by itself.
    sim.addRecord("payments", {{"id", 8104}, {"order_id", 4713}, {"value", "dois reais"},
                               {"created", "2026-12-12 12:30:00"}});
    config().Id_empresapalm = 1;
    config().UsarEmpresaCliente = 0;
    config().DataInicioSincronizacao = EncodeDate(2026, 12, 12);
    const std::string integracao = chave("UltimaAlteracaoIntegracao");

    EXPECT_TRUE(TContasReceberService().doGetPagamentos());

    // A first import lists from the configured start date.
    const auto listas = pedidos("/web_api/payments");
    ASSERT_EQ(listas.size(), 1u);
    EXPECT_EQ(listas[0].param("created"), "2026-12-12 00:00:00");
    // The payment the ERP already holds is left as the ERP keeps it.
    EXPECT_EQ(erp->rows("select * from CONTASRECEBER where ID_CONTARECEBER = 1"), recebivel1);
    EXPECT_EQ(erp->rows("select ID_CONTARECEBER, OBSERVACAO, ID_CLIENTE, ID_OPCAOPAGAMENTO, QUITADO, "
                        "ID_INTEGRACAOTERCEIROS from CONTASRECEBER where ID_CONTARECEBER > 1 order by 1"),
              (Linhas{{"2", "Venda ref. Nº Pedido: 204", "2", "2", "1", "8101"},
                      // Key 3 was drawn for the payment set aside.
                      {"4", "Venda ref. Nº Pedido: 204", "2", "<null>", "<null>", "8103"}}));
    const auto erros = errosValidacao();
    ASSERT_EQ(erros.size(), 2u);
    EXPECT_EQ(erros[0], (std::vector<std::string>{"CONTASRECEBER", "8104", "Pagamento da loja: 8104", erros[0][3]}));
    EXPECT_NE(erros[0][3].find("value"), std::string::npos) << erros[0][3];
    EXPECT_EQ(erros[1], (std::vector<std::string>{"CONTASRECEBER", "8102", "Pagamento da loja: 8102",
                                                  "o pedido 203 do ERP (4712 da loja) ainda não tem venda"}));
    EXPECT_NE(saida.str().find("PagamentosOrbeloCorpList: 4"), std::string::npos) << saida.str();
    // The payments' own key, held below the payment set aside; no other flow's key is written.
    EXPECT_EQ(chave("UltimaAlteracaoPagamentos"), "12/12/2026 11:29:59");
    EXPECT_EQ(chave("UltimaAlteracaoIntegracao"), integracao);
}

// The payments list from their own time: what the customers' and orders' imports of the same run read
// up to (later, in the shared in-memory change time) skips no payment, and finds its time as it left it.
TEST_F(FluxoTeste, PaymentsListFromTheirOwnTimeNotFromTheCustomersOrOrders) {
    const TDateTime clientes = EncodeDateTime(2026, 12, 12, 12, 0, 0);
    config().UltimaAlteracaoIntegracao = clientes;
    config().UltimaAlteracaoPagamentos = EncodeDateTime(2026, 12, 12, 9, 59, 59);
    erp->exec({"update OPCAOPAGAMENTO set ID_FORMAPAGAMENTOLOJA = 61 where ID_OPCAO = 1"});
    sim.addRecord("payments", {{"id", 8100}, {"order_id", 4713}, {"payment_method_id", 61}, {"value", "5.00"},
                               {"created", "2026-12-12 10:00:00"}});
    sim.addRecord("payments", {{"id", 8101}, {"order_id", 4713}, {"value", "6.00"},
                               {"created", "2026-12-12 11:00:00"}});

    EXPECT_TRUE(TContasReceberService().doGetPagamentos());

    ASSERT_EQ(pedidos("/web_api/payments").size(), 1u);
    EXPECT_EQ(pedidos("/web_api/payments")[0].param("created"), "2026-12-12 10:00:00");
    EXPECT_EQ(erp->rows("select ID_INTEGRACAOTERCEIROS, ID_OPCAOPAGAMENTO from CONTASRECEBER where "
                        "ID_INTEGRACAOTERCEIROS > 0 order by 1"),
              (Linhas{{"8100", "1"}, {"8101", "<null>"}}));
    EXPECT_EQ(chave("UltimaAlteracaoPagamentos"), "12/12/2026 10:59:59");
    EXPECT_DOUBLE_EQ(config().UltimaAlteracaoIntegracao, clientes);
}

// The normal order of events: the store takes the payment before the ERP makes the order's sale. The
// payment is set aside, listed again by every run (recorded once) and imported, once, by the first run
// after the sale exists; a payment whose sale never comes is given up 30 days after its creation.
TEST_F(FluxoTeste, APaymentWhoseSaleComesLaterIsImportedThenOnce) {
    sim.addRecord("payments", {{"id", 8100}, {"order_id", 4712}, {"value", "9.00"},
                               {"created", "2026-12-13 10:00:00"}});
    sim.addRecord("payments", {{"id", 8101}, {"order_id", 4713}, {"value", "6.00"},
                               {"created", "2026-12-13 11:00:00"}});
    sim.addRecord("payments", {{"id", 8102}, {"order_id", 4712}, {"value", "1.00"},
                               {"created", "2026-12-13 12:00:00"}});
    config().UltimaAlteracaoPagamentos = EncodeDateTime(2026, 12, 13, 9, 59, 59);
    // One run; the later ones start from the watermark as the central database keeps it.
    bool primeira = true;
    const auto executa = [&] {
        if (!primeira) config().UltimaAlteracaoPagamentos = StrToDateTime(chave("UltimaAlteracaoPagamentos"));
        primeira = false;
        sim.clearRequests();
        EXPECT_TRUE(TContasReceberService().doGetPagamentos());
        const auto r = pedidos("/web_api/payments");
        return r.empty() ? std::string("<none>") : r[0].param("created");
    };
    const auto recebiveis = [&] {
        return erp->rows("select ID_INTEGRACAOTERCEIROS from CONTASRECEBER where ID_INTEGRACAOTERCEIROS > 0 "
                         "order by 1");
    };
    EXPECT_EQ(executa(), "2026-12-13 10:00:00");
    EXPECT_EQ(recebiveis(), (Linhas{{"8101"}}));
    EXPECT_EQ(chave("UltimaAlteracaoPagamentos"), "13/12/2026 09:59:59");
    EXPECT_EQ(executa(), "2026-12-13 10:00:00");
    EXPECT_EQ(recebiveis(), (Linhas{{"8101"}}));
    EXPECT_EQ(errosValidacao().size(), 2u) << "each payment set aside is recorded once";

    // The ERP makes the sale of order 203.
    erp->exec({"insert into VENDAS (ID_VENDA, ID_PEDIDOVENDA, ID_CLIENTE, ID_EMPRESA, TOTAL) values (203, 203, 5, "
               "1, 10.00)"});
    EXPECT_EQ(executa(), "2026-12-13 10:00:00");
    EXPECT_EQ(recebiveis(), (Linhas{{"8100"}, {"8101"}, {"8102"}}));
    EXPECT_EQ(chave("UltimaAlteracaoPagamentos"), "13/12/2026 11:59:59");
    EXPECT_EQ(executa(), "2026-12-13 12:00:00");
    EXPECT_EQ(recebiveis(), (Linhas{{"8100"}, {"8101"}, {"8102"}}));
    EXPECT_EQ(valor("select count(*) from CONTASRECEBER where ID_INTEGRACAOTERCEIROS = 8100"), "1");
    EXPECT_EQ(errosValidacao().size(), 2u);

    // A payment whose order never gets its sale: given up after 30 days, with one line that says so.
    test::WriteFile(pasta / "log.txt", "");
    sim.addRecord("payments", {{"id", 8103}, {"order_id", 4712}, {"value", "2.00"},
                               {"created", "2026-12-13 13:00:00"}});
    erp->exec({"delete from VENDAS where ID_VENDA = 203"});
    EXPECT_EQ(executa(), "2026-12-13 12:00:00");
    EXPECT_EQ(chave("UltimaAlteracaoPagamentos"), "13/12/2026 12:59:59");
    relogio.advanceSeconds(31 * 86400.0);
    EXPECT_EQ(executa(), "2026-12-13 13:00:00");
    EXPECT_EQ(chave("UltimaAlteracaoPagamentos"), "13/12/2026 12:59:59");
    const std::string desistencia =
        "O pagamento 8103 da loja (pedido 4712 da loja) não foi importado e não será tentado de novo: foi "
        "criado há mais de 30 dias ou sem data. O motivo está no registro anterior deste pagamento em "
        "ERROVALIDACAO; lance-o no contas a receber do ERP.";
    const auto erros = errosValidacao();
    ASSERT_EQ(erros.size(), 4u);
    EXPECT_EQ(erros[2][1], "8103");
    EXPECT_EQ(erros[3], (std::vector<std::string>{"CONTASRECEBER", "8103", "Pagamento da loja: 8103", desistencia}));
    // Listed again (the newest payment the list gives), it is neither tried nor recorded again.
    EXPECT_EQ(executa(), "2026-12-13 13:00:00");
    EXPECT_EQ(errosValidacao().size(), 4u);
    const std::string log = test::ReadFile(pasta / "log.txt");
    EXPECT_NE(log.find(desistencia), std::string::npos) << log;
    EXPECT_EQ(log.find(desistencia), log.rfind(desistencia)) << "one log entry";
}

}  // namespace
}  // namespace orbelo
