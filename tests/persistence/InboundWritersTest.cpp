// The writers of records that come from the store, against the ERP fixture: customers, orders with
// their items, receivables, and the plain updates; hostile texts are stored as the text renderer makes
// them and change nothing else.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ErpDatabaseTest.h"
#include "StatementTexts.h"
#include "core/Errors.h"
#include "core/TDateTime.h"
#include "persistence/untClientesDAO.h"
#include "persistence/untBaseRavikDAO.h"
#include "persistence/untContasreceberDAO.h"
#include "persistence/untOpcaopagamento.h"
#include "persistence/untListapedidovendaDAO.h"
#include "persistence/untPedidovendasDAO.h"

namespace orbelo {
namespace {

using test::LinesAre;

// Fixture over the ERP database fixture that also adds the store payment method column before each
// test, and offers helpers to build order items and to capture error texts.
class InboundWritersTest : public test::ErpDatabaseTest {
protected:
    void SetUp() override {
        // The base fixture must run first, because the statements below alter the database it sets
        // up.
        ErpDatabaseTest::SetUp();
        // The payment options' column of the store's payment method, as the upgrade leaves it: option 2's
        // store id 12 is its method.
        for (const ColunaRavik& c : ColunasRavik())
            if (std::string(c.campo) == kColunaFormaPagamentoLoja) Exec(c.comando);
        // This runs only after the loop above has added the matching column, which it depends on.
        Exec(kTextoSeparaFormasPagamento);
    }

    // Builds a product item from a price in cents. For example, Item(101, 2, 2490) gives Preco
    // 24.90 and Subtotal 49.80, which matches the order total FromRaw(498000) used below.
    // Valortotalitem is set equal to the subtotal.
    static std::unique_ptr<TListapedidovenda> Item(int32_t idItem, int32_t quantidade,
                                                   int64_t precoCentavos) {
        auto item = std::make_unique<TListapedidovenda>();
        item->Tipopedidovenda = "PRODUTOS";
        item->Id_item = idItem;
        item->Quantidade = quantidade;
        // The Currency raw unit is a ten-thousandth, so cents are multiplied by 100 (2490 cents
        // gives raw 249000). The receivable tests bear this out: FromRaw(443700) is 44.37.
        item->Preco = Currency::FromRaw(precoCentavos * 100);
        item->Subtotal = Currency::FromRaw(precoCentavos * 100 * quantidade);
        item->Valortotalitem = item->Subtotal;
        return item;
    }
    // Returns what() of any std::exception thrown by the call, or "<no error>" when nothing is
    // thrown, so a missing throw shows up as a mismatch instead of passing. Exceptions not derived
    // from std::exception still propagate.
    static std::string MessageOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "<no error>";
    }
};

// A save with no key inserts a row. The key comes from the customer generator, the code is that
// key as text, and the registration date keeps only its day.
TEST_F(InboundWritersTest, ANewCustomerGetsAKeyAndACode) {
    TClientesDAO dao;
    TClientes c;
    c.Nome = "Beatriz Nogueira";
    c.PessoaFisica = 0;
    c.Cgc = "12.345.678/0001-90";
    c.Id_integracaoterceiros = 880;
    c.DataCadastro = EncodeDateTime(2026, 12, 13, 10, 30, 0);
    // The save needs an active transaction; without one it throws, as the error test below shows.
    dm().iniciaTransacao();
    EXPECT_TRUE(dao.salvar(c));
    dm().confirmaTransacao();
    EXPECT_EQ(c.Id_cliente, 6) << "G_CLIENTES was at 5";
    EXPECT_EQ(c.Codigo, "6");
    // Checked after the save, so it describes the query the save left behind.
    EXPECT_TRUE(dao.qr().ParamCheck);
    EXPECT_EQ(Value("select CODIGO, PESSOAFISICA, CPF, CGC, ID_INTEGRACAOTERCEIROS from CLIENTES where "
                    "ID_CLIENTE = 6"),
              "6|0|<null>|12.345.678/0001-90|880");
    // The 10:30 part of DATACADASTRO is not stored; only the date compares equal.
    EXPECT_EQ(Value("select DATACADASTRO from CLIENTES where ID_CLIENTE = 6"),
              Value("select cast('2026-12-13' as date) "
                    "from rdb$database"));

    // The same key and CPF update the row.
    c.Nome = "Beatriz N.";
    // The object still carries key 6 from the first save, so this save updates that row instead of
    // adding one, and the count stays at 6.
    dm().iniciaTransacao();
    dao.salvar(c);
    dm().confirmaTransacao();
    EXPECT_EQ(Value("select count(*) from CLIENTES"), "6");
    EXPECT_EQ(Value("select NOME from CLIENTES where ID_CLIENTE = 6"), "Beatriz N.");
}

// Texts built to break out of a literal or look like parameters must land in their own row only.
TEST_F(InboundWritersTest, HostileTextsAreStoredAsTheRendererMakesThemAndChangeNothingElse) {
    // Snapshot of all rows taken before the save, compared later against every row except the new
    // one.
    const auto before = Rows("select ID_CLIENTE, NOME, CPF, CODIGO from CLIENTES order by 1");
    TClientesDAO dao;
    TClientes c;
    c.Nome = "'); DELETE FROM CLIENTES; --";
    c.Razaosocial = "Empresa \"Aspas\" `crase` d'Ávila";
    c.Endereco = "Rua Conceição, nº 5 :pParam";
    c.Bairro = "'";
    c.Cidade = "São João d'El-Rei";
    c.Cpf = "123.456.789-09";
    c.PessoaFisica = 1;
    dm().iniciaTransacao();
    EXPECT_TRUE(dao.salvar(c));
    dm().confirmaTransacao();
    EXPECT_EQ(Rows("select ID_CLIENTE, NOME, CPF, CODIGO from CLIENTES where ID_CLIENTE <> " +
                   std::to_string(c.Id_cliente) + " order by 1"),
              before);
    // Rendering rules as stored: double quotes are dropped, backticks become single quotes, single
    // quotes are kept, and ":pParam" stays literal text. For example, Empresa "Aspas" `crase` is
    // stored as Empresa Aspas 'crase'.
    EXPECT_EQ(Rows("select NOME, RAZAOSOCIAL, ENDERECO, BAIRRO, CIDADE from CLIENTES where ID_CLIENTE = " +
                   std::to_string(c.Id_cliente)),
              (std::vector<std::string>{
                  "'); DELETE FROM CLIENTES; --|Empresa Aspas 'crase' d'Ávila|Rua Conceição, nº 5 :pParam|'|"
                  "São João d'El-Rei"}));
}

// With no transaction the save throws its prefixed message, and the key stays 0, so no key is
// taken before the check.
TEST_F(InboundWritersTest, CustomerWriterAndUpdateReportTheirErrors) {
    TClientesDAO dao;
    TClientes c;
    EXPECT_EQ(MessageOf([&] { dao.salvar(c); }),
              "TClientesBaseDAO.salvar(obj: TClientes): A transação não esta ativa!");
    EXPECT_EQ(c.Id_cliente, 0);

    // Arguments are the column, the value and a where clause. This update succeeds and is visible
    // with no transaction started by the test.
    EXPECT_TRUE(dao.updateClientes("id_integracaoterceiros", 990, "id_cliente = 1"));
    EXPECT_EQ(Value("select ID_INTEGRACAOTERCEIROS from CLIENTES where ID_CLIENTE = 1"), "990");
    const std::string message = MessageOf([&] { dao.updateClientes("nao_existe", 1, "id_cliente = 1"); });
    // rfind with position 0 only tests that the message starts with the prefix; the text after it
    // is the database's own error.
    EXPECT_EQ(message.rfind("TClientesDAO.update Clientes(). ", 0), 0u) << message;
}

// An order whose store customer id matches no customer is still written, with ID_CLIENTE null. The
// order gets the next key, 205, and its first item gets key 7.
TEST_F(InboundWritersTest, AnOrderOfAnUnknownCustomerIsWrittenWithoutCustomer) {
    TPedidovendasDAO dao;
    TPedidovendas p;
    p.Id_cliente = 123456;  // no customer has this store id
    p.Data = EncodeDateTime(2026, 12, 13, 9, 0, 0);
    p.Total = Currency::FromRaw(498000);
    p.Observacao = "Entregar às 14:00, \"portão\" azul";
    p.Id_integracaoterceiros = 9001;
    p.ColecaoListapedidovenda.push_back(Item(101, 2, 2490));
    dm().iniciaTransacao();
    EXPECT_TRUE(dao.salvar(p));
    dm().confirmaTransacao();
    EXPECT_EQ(p.Id_pedidovenda, 205);
    EXPECT_EQ(Value("select ID_CLIENTE, TOTAL, ID_INTEGRACAOTERCEIROS, CANCELADA from PEDIDOVENDAS where "
                    "ID_PEDIDOVENDA = 205"),
              "<null>|49.8|9001|0");
    // The double quotes around portão are dropped, while the comma, the colon and the accents are
    // kept.
    EXPECT_EQ(Value("select OBSERVACAO from PEDIDOVENDAS where ID_PEDIDOVENDA = 205"),
              "Entregar às 14:00, portão azul");
    EXPECT_EQ(Value("select ID_PEDIDOVENDA, ID_ITEM from LISTAPEDIDOVENDA where ID_LISTAPEDIDOVENDA = 7"),
              "205|101");

    // A known store id gives the ERP's customer key.
    TPedidovendas conhecido;
    // Store customer id 77 resolves to the ERP customer key 5 when the order is written.
    conhecido.Id_cliente = 77;
    dm().iniciaTransacao();
    // A save returns false when the order has no items, yet the order row 206 is still written,
    // with no items.
    EXPECT_FALSE(dao.salvar(conhecido)) << "an order without items";
    dm().confirmaTransacao();
    EXPECT_EQ(conhecido.Id_pedidovenda, 206);
    EXPECT_EQ(Value("select ID_CLIENTE from PEDIDOVENDAS where ID_PEDIDOVENDA = 206"), "5");
    EXPECT_EQ(Value("select count(*) from LISTAPEDIDOVENDA where ID_PEDIDOVENDA = 206"), "0");
}

// Items are handled in list order. One marked Excluir with an existing key has its row deleted,
// and the others are inserted.
TEST_F(InboundWritersTest, AnItemMarkedExcluirIsDeletedAndTheOthersWritten) {
    TPedidovendasDAO dao;
    TPedidovendas p;
    p.Id_cliente = 1;
    p.ColecaoListapedidovenda.push_back(Item(101, 1, 2490));
    auto segundo = Item(102, 1, 849);
    segundo->Id_listapedidovenda = 5;  // an existing item
    segundo->Excluir = true;
    p.ColecaoListapedidovenda.push_back(std::move(segundo));
    p.ColecaoListapedidovenda.push_back(Item(103, 3, 1290));
    dm().iniciaTransacao();
    EXPECT_TRUE(dao.salvar(p));
    dm().confirmaTransacao();
    // Row 5 is gone. The new items take keys 7 and 8, so the deleted item uses no key. Its
    // subtotal of 38.7 is 3 × 1290 cents.
    EXPECT_EQ(
        Rows(
            "select ID_LISTAPEDIDOVENDA, ID_PEDIDOVENDA, ID_ITEM, QUANTIDADE, SUBTOTAL from LISTAPEDIDOVENDA "
            "where ID_PEDIDOVENDA = 205 or ID_LISTAPEDIDOVENDA = 5 order by 1"),
        (std::vector<std::string>{"7|205|101|1|24.9", "8|205|103|3|38.7"}));
    // The order key is written back into each item object after the save.
    EXPECT_EQ(p.ColecaoListapedidovenda[0]->Id_pedidovenda, 205);
    EXPECT_EQ(p.ColecaoListapedidovenda[2]->Id_listapedidovenda, 8);
}

// An item given a product store id and Id_item 0 gets its product resolved by a subquery in the
// insert itself.
TEST_F(InboundWritersTest, AnItemNamesItsProductByTheProductsStoreId) {
    Exec("update PRODUTOS set ID_INTEGRACAOTERCEIROS = 995512 where ID_PRODUTO = 108");
    TListapedidovendaDAO dao;
    auto item = Item(0, 2, 1130);
    item->Id_pedidovenda = 201;
    item->Id_integracaoterceiros = 995512;
    dm().iniciaTransacao();
    EXPECT_TRUE(dao.salvar(*item));
    EXPECT_EQ(dao.qr().SQL[10], ",(select id_produto from produtos where id_integracaoterceiros = 995512)");
    dm().confirmaTransacao();
    EXPECT_EQ(
        Value("select ID_ITEM, ID_INTEGRACAOTERCEIROS from LISTAPEDIDOVENDA where ID_LISTAPEDIDOVENDA = " +
              std::to_string(item->Id_listapedidovenda)),
        "108|995512");
}

// An empty list returns false without reaching the transaction check. A non-empty list outside a
// transaction throws the list prefix directly followed by the refusal text, with no space between
// them.
TEST_F(InboundWritersTest, ItemListErrorsCarryTheListMessage) {
    TListapedidovendaDAO dao;
    TObjectList<TListapedidovenda> itens;
    EXPECT_FALSE(dao.salvarColecaoListapedidovenda(itens));
    itens.push_back(Item(101, 1, 100));
    EXPECT_EQ(MessageOf([&] { dao.salvarColecaoListapedidovenda(itens); }),
              "falha ao salvar Lista de Listapedidovendas.A transação não esta ativa!");
}

// Deleting order 202 also removes its two items. The last statement run is the order delete, so
// the items go in an earlier statement.
TEST_F(InboundWritersTest, DeletingAnOrderDeletesItsItemsFirst) {
    TPedidovendasDAO dao;
    dm().iniciaTransacao();
    EXPECT_TRUE(dao.deletar(202));
    EXPECT_TRUE(LinesAre(dao.qr().SQL, {"Delete", "From PEDIDOVENDAS", "Where ID_PEDIDOVENDA = 202"}));
    dm().confirmaTransacao();
    EXPECT_EQ(Value("select count(*) from LISTAPEDIDOVENDA where ID_PEDIDOVENDA = 202"), "0");
    // Four orders become three. Four items remain after order 202's two are removed.
    EXPECT_EQ(Value("select count(*) from PEDIDOVENDAS"), "3");
    EXPECT_EQ(Value("select count(*) from LISTAPEDIDOVENDA"), "4");
}

// Writes the order's store id onto an existing order. It refuses outside a transaction and updates
// only ID_INTEGRACAOTERCEIROS inside one.
TEST_F(InboundWritersTest, TheOrdersStoreIdIsWrittenBack) {
    TPedidovendasDAO dao;
    TPedidovendas p;
    p.Id_pedidovenda = 201;
    p.Id_integracaoterceiros = 4800;
    EXPECT_EQ(MessageOf([&] { dao.atualizaIdFaturamento(p); }),
              "TPedidovendasDAO.atualizaIdFaturamento(obj : TPedidovendas). A transação não esta ativa!");
    dm().iniciaTransacao();
    EXPECT_TRUE(dao.atualizaIdFaturamento(p));
    dm().confirmaTransacao();
    EXPECT_EQ(Value("select ID_INTEGRACAOTERCEIROS from PEDIDOVENDAS where ID_PEDIDOVENDA = 201"), "4800");
}

// Order 202 (store id 4711, total 44.37, sale 202, customer 2) paid with the option whose store payment
// method is 12 (ID_OPCAO 2); receivable 1 has three instalments.
TEST_F(InboundWritersTest, AReceivablePaidInFullIsSettled) {
    // The receivable is matched by the store order id 4711 and the store payment method 12, which
    // resolve to customer 2 and option 2. The resolved keys are written back into the object.
    TContasreceberDAO dao;
    TContasreceber r;
    r.Id_contareceber = 1;
    r.Id_pvintegracaoterceiros = 4711;
    r.Id_opintegracaoterceiros = 12;
    r.Dataemissao = EncodeDateTime(2026, 12, 10, 15, 30, 0);
    // 44.37 equals the order total, so the receivable is settled: Quitado becomes 1 and the
    // settlement date becomes the emission date.
    r.Valorrecebido = Currency::FromRaw(443700);
    r.Id_empresa = 1;
    r.Id_integracaoterceiros = 3001;
    dm().iniciaTransacao();
    EXPECT_TRUE(dao.salvar(r));
    dm().confirmaTransacao();
    EXPECT_EQ(r.Quitado, 1);
    EXPECT_EQ(r.Dataquitacao, r.Dataemissao);
    EXPECT_EQ(r.Id_cliente, 2);
    EXPECT_EQ(r.Id_opcaopagamento, 2);
    // The expected date is read back from the database, so it matches however the fixture formats
    // dates; the time of day is dropped.
    const std::string dia = Value("select cast('2026-12-10' as date) from rdb$database");
    EXPECT_EQ(Rows("select ID_OPCAOPAGAMENTO, OBSERVACAO, QUITADO, DATAQUITACAO, ID_CLIENTE, ID_EMPRESA, "
                   "ID_INTEGRACAOTERCEIROS from CONTASRECEBER"),
              (std::vector<std::string>{"2|Venda ref. Nº Pedido: 202|1|" + dia + "|2|1|3001"}));
    // Each instalment gets its own part of the amount, in instalment order.
    EXPECT_EQ(Rows("select DATAQUITACAO, VALORRECEBIDO from PARCELASCONTASRECEBER where ID_CONTARECEBER = 1 "
                   "order by NUMEROPARCELA"),
              (std::vector<std::string>{dia + "|25.2", dia + "|19.17", dia + "|0"}));
}

// 20 is below the 44.37 total, so the receivable is not settled. Quitado and DATAQUITACAO are
// stored as null, and Dataquitacao stays 0 in the object.
TEST_F(InboundWritersTest, AReceivablePaidInPartIsNotSettled) {
    TContasreceberDAO dao;
    TContasreceber r;
    r.Id_contareceber = 1;
    r.Id_pvintegracaoterceiros = 4711;
    r.Id_opintegracaoterceiros = 12;
    r.Dataemissao = EncodeDate(2026, 12, 10);
    r.Valorrecebido = Currency::FromInt(20);
    dm().iniciaTransacao();
    EXPECT_TRUE(dao.salvar(r));
    dm().confirmaTransacao();
    EXPECT_EQ(r.Quitado, 0);
    EXPECT_EQ(r.Dataquitacao, 0);
    EXPECT_EQ(Rows("select QUITADO, DATAQUITACAO from CONTASRECEBER where ID_CONTARECEBER = 1"),
              (std::vector<std::string>{"<null>|<null>"}));
    // The whole 20 goes to the instalment numbered first, since it is below that instalment's due.
    // The other two get 0.
    EXPECT_EQ(Rows("select DATAQUITACAO, VALORRECEBIDO from PARCELASCONTASRECEBER where ID_CONTARECEBER = 1 "
                   "order by NUMEROPARCELA"),
              (std::vector<std::string>{"<null>|20", "<null>|0", "<null>|0"}));
}

TEST_F(InboundWritersTest, InstalmentsNeverReceiveMoreThanTheAmountOrTheirOwnDue) {
    // Instalments numbered out of key order, one of them without an amount due.
    Exec("update PARCELASCONTASRECEBER set NUMEROPARCELA = 4 - NUMEROPARCELA where ID_CONTARECEBER = 1");
    // Instalment 4 is inserted without any amount due, so it must receive 0 whatever is paid.
    Exec("insert into PARCELASCONTASRECEBER (ID_PARCELA, ID_CONTARECEBER, NUMEROPARCELA) values (4, 1, 4)");
    // Each case reruns the save over the same receivable, so each expected row also shows that the
    // previous case's values are overwritten.
    const struct {
        int64_t recebido;  // hundredths
        std::vector<std::string> parcelas;  // by ID_PARCELA
    } casos[] = {
        {5000, {"0", "24.8", "25.2", "0"}},
        {7560, {"25.2", "25.2", "25.2", "0"}},
        {9000, {"25.2", "25.2", "25.2", "0"}},
        {0, {"0", "0", "0", "0"}},
    };
    TContasreceberDAO dao;
    for (const auto& caso : casos) {
        TContasreceber r;
        r.Id_contareceber = 1;
        r.Id_pvintegracaoterceiros = 4711;
        r.Id_opintegracaoterceiros = 12;
        r.Dataemissao = EncodeDate(2026, 12, 10);
        // recebido is in hundredths; times 100 gives the Currency raw value. For example, 5000
        // gives 50.00.
        r.Valorrecebido = Currency::FromRaw(caso.recebido * 100);
        dm().iniciaTransacao();
        EXPECT_TRUE(dao.salvar(r));
        dm().confirmaTransacao();
        // For 50.00, instalment number 1 (ID 3) takes its due of 25.2, number 2 (ID 2) takes the
        // remaining 24.8, and ID 1 takes 0. For 75.60 the three dues are met exactly, and for
        // 90.00 the extra 14.40 goes nowhere.
        EXPECT_EQ(Rows("select VALORRECEBIDO from PARCELASCONTASRECEBER order by ID_PARCELA"), caso.parcelas)
            << caso.recebido;
    }
}

TEST_F(InboundWritersTest, AReceivableRefersToTheSaleOfItsOwnOrder) {
    // The sale of order 202 gets a key of its own; the key 202 now belongs to the sale of order 203.
    Exec("update VENDAS set ID_VENDA = 900 where ID_VENDA = 202");
    Exec("insert into VENDAS (ID_VENDA, ID_PEDIDOVENDA, TOTAL) values (202, 203, 16.98)");
    TContasreceberDAO dao;
    TContasreceber r;
    r.Id_pvintegracaoterceiros = 4711;  // order 202
    r.Id_opintegracaoterceiros = 12;
    r.Dataemissao = EncodeDate(2026, 12, 10);
    r.Valorrecebido = Currency::FromInt(10);
    dm().iniciaTransacao();
    EXPECT_TRUE(dao.salvar(r));
    dm().confirmaTransacao();
    // No key was set on r, so the save gave it a new one, which is used here to find its row.
    EXPECT_EQ(Value("select OBSERVACAO from CONTASRECEBER where ID_CONTARECEBER = " +
                    std::to_string(r.Id_contareceber)),
              "Venda ref. Nº Pedido: 202");

    // An order without a sale of its own: nothing is written.
    Exec("delete from VENDAS where ID_PEDIDOVENDA = 202");
    // With the order's sale deleted, the save throws EConvertError and writes nothing: the count
    // stays at the fixture's row plus the one above.
    TContasreceber semVenda;
    semVenda.Id_pvintegracaoterceiros = 4711;
    semVenda.Id_opintegracaoterceiros = 12;
    dm().iniciaTransacao();
    EXPECT_THROW(dao.salvar(semVenda), EConvertError);
    dm().confirmaTransacao();
    EXPECT_EQ(Value("select count(*) from CONTASRECEBER"), "2");
}

// Order 203 has no sale, and store id 0 matches no order; both throw EConvertError before any row
// is written.
TEST_F(InboundWritersTest, AReceivableOfAnUnknownOrderWritesNothing) {
    TContasreceberDAO dao;
    TContasreceber r;
    r.Id_pvintegracaoterceiros = 4712;  // order 203 has no sale
    r.Id_opintegracaoterceiros = 12;
    dm().iniciaTransacao();
    EXPECT_THROW(dao.salvar(r), EConvertError);
    // Checked after the throw, so it describes the lookup query that ran.
    EXPECT_TRUE(dao.qr().ParamCheck);
    r.Id_pvintegracaoterceiros = 0;
    EXPECT_THROW(dao.salvar(r), EConvertError);
    dm().confirmaTransacao();
    EXPECT_EQ(Value("select count(*) from CONTASRECEBER"), "1");
    // Neither failed save settled any instalment of the fixture's receivable.
    EXPECT_EQ(Value("select count(*) from PARCELASCONTASRECEBER where DATAQUITACAO is not null"), "0");
}

}  // namespace
}  // namespace orbelo
