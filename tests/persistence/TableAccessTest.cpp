// Table access objects: the shared save frame (transaction check, plain and wrapped errors), deletes,
// list loads and loads by foreign key, the support-table writers, and the pending-deletion queries.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ErpDatabaseTest.h"
#include "StatementTexts.h"
#include "core/Errors.h"
#include "core/TDateTime.h"
#include "persistence/untCategoriaDAO.h"
#include "persistence/untClientesDAO.h"
#include "persistence/untContasreceberDAO.h"
#include "persistence/untDados2DAO.h"
#include "persistence/untDados3DAO.h"
#include "persistence/untDadosDAO.h"
#include "persistence/untErrovalidacaoDAO.h"
#include "persistence/untFabricantesDAO.h"
#include "persistence/untFv_integracaoexcluidoDAO.h"
#include "persistence/untLinhasproducaoDAO.h"
#include "persistence/untListapedidovendaDAO.h"
#include "persistence/untMarcaDAO.h"
#include "persistence/untNotafiscalDAO.h"
#include "persistence/untBaseRavikDAO.h"
#include "persistence/untOpcaopagamentoDAO.h"
#include "persistence/untPedidovendasDAO.h"
#include "persistence/untProdutosDAO.h"
#include "persistence/untStatuspedidoDAO.h"

namespace orbelo {
namespace {

using test::LinesAre;

// Adds nothing to the ERP database fixture; each test gets the fixture's data.
class TableAccessTest : public test::ErpDatabaseTest {};

// Returns the std::exception text, or "<no error>" when the call does not throw. Other exception
// types propagate.
std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

TEST_F(TableAccessTest, EveryEntityHasItsPairAndItsRow) {
    // The member table holds 17 rows, the same number as the access objects listed below.
    EXPECT_EQ(memberTable().size(), 17u);
    const std::vector<std::string> tables = {
        TProdutosDAO().row().table,
        TFabricantesDAO().row().table,
        TLinhasproducaoDAO().row().table,
        TCategoriaDAO().row().table,
        TMarcaDAO().row().table,
        TClientesDAO().row().table,
        TOpcaopagamentoDAO().row().table,
        TListapedidovendaDAO().row().table,
        TPedidovendasDAO().row().table,
        TStatuspedidoDAO().row().table,
        TNotafiscalDAO().row().table,
        TDadosDAO().row().table,
        TDados2DAO().row().table,
        TDados3DAO().row().table,
        TFv_integracaoexcluidoDAO().row().table,
        TErrovalidacaoDAO().row().table,
        TContasreceberDAO().row().table,
    };
    for (const auto& row : memberTable()) {
        // Each member row's table must belong to one of the listed access objects, and its load
        // prefix is the entity name followed by "BaseDAO.carregaListaObj(). ".
        EXPECT_NE(std::find(tables.begin(), tables.end(), row.table), tables.end()) << row.entity;
        EXPECT_EQ(row.loadPrefix, row.entity + "BaseDAO.carregaListaObj(). ");
    }
}

// Some members throw the bare refusal and others wrap it with their own prefix. The wrapping
// prefixes differ in whether a ". " or a ": " comes before the refusal.
TEST_F(TableAccessTest, OutsideATransactionNothingIsWrittenAndWrappedMembersPrefixTheMessage) {
    const std::string refused = "A transação não esta ativa!";
    TErrovalidacao erro;
    TFabricantes fabricante;
    TClientes cliente;
    TFv_integracaoexcluido excluido;
    TPedidovendas pedido;
    const struct {
        std::function<void()> call;
        std::string expected;
    } cases[] = {
        {[&] { TErrovalidacaoDAO().salvar(erro); }, refused},
        {[&] { TErrovalidacaoDAO().deletar(1); }, refused},
        {[&] { TProdutosDAO().deletar(101); }, refused},
        {[&] { TFabricantesDAO().deletar(1); }, "TFabricantesBaseDAO.deletar(obj: TFabricantes). " + refused},
        {[&] { TFabricantesDAO().salvar(fabricante); },
         "TFabricantesBaseDAO.salvar(obj: TFabricantes). " + refused},
        {[&] { TLinhasproducaoDAO().deletar(1); },
         "TLinhasproducaoBaseDAO.deletar(obj: TLinhasproducao). " + refused},
        {[&] { TClientesDAO().salvar(cliente); }, "TClientesBaseDAO.salvar(obj: TClientes): " + refused},
        {[&] { TClientesDAO().deletar(1); }, "TClientesBaseDAO.deletar(obj: TClientes): " + refused},
        {[&] { TFv_integracaoexcluidoDAO().salvar(excluido); },
         "TFv_integracaoexcluidoBaseDAO.salvar(obj: TFv_integracaoexcluido). " + refused},
        {[&] { TPedidovendasDAO().salvar(pedido); }, refused},
        {[&] { TPedidovendasDAO().deletar(201); }, refused},
        {[&] { TErrovalidacaoDAO().deleteAll(); }, refused},
    };
    for (const auto& c : cases) EXPECT_EQ(MessageOf(c.call), c.expected);
    // The refused save leaves the error record's key at 0, so for this member the transaction
    // check comes before taking a key.
    EXPECT_EQ(erro.Id_errovalidacao, 0) << "no key is taken before the transaction check";
    EXPECT_EQ(Value("select count(*) from PEDIDOVENDAS"), "4");
    EXPECT_EQ(Value("select count(*) from FABRICANTES"), "4");
}

// Keys for ERROVALIDACAO come from max + 1. A blank message is stored as null, and a zero date is
// stored as null.
TEST_F(TableAccessTest, SavingAnErrorRecordTakesANewKeyAndRendersEveryValue) {
    TErrovalidacaoDAO dao;
    TErrovalidacao e;
    e.Tabela = "PRODUTOS";
    e.Id_tabela = 101;
    e.Identificacao = "Produto: D'Ávila";
    e.Mensagem = "  ";
    e.data = EncodeDateTime(2026, 12, 31, 14, 5, 0);
    dm().iniciaTransacao();
    EXPECT_TRUE(dao.salvar(e));
    EXPECT_EQ(e.Id_errovalidacao, 1) << "empty table without a generator: max + 1";
    EXPECT_EQ(dao.qr().SQL[4], "1");
    EXPECT_TRUE(dao.qr().ParamCheck);
    // Resetting the key to 0 makes the next save insert again, taking max + 1 = 2.
    e.Id_errovalidacao = 0;
    e.data = 0;
    EXPECT_TRUE(dao.salvar(e));
    EXPECT_EQ(e.Id_errovalidacao, 2);
    dm().confirmaTransacao();
    EXPECT_EQ(
        Rows("select ID_ERROVALIDACAO, TABELA, ID_TABELA, IDENTIFICACAO, MENSAGEM, DATA from ERROVALIDACAO "
             "order by 1"),
        (std::vector<std::string>{"1|PRODUTOS|101|Produto: D'Ávila|<null>|31/12/2026 14:05:00",
                                  "2|PRODUTOS|101|Produto: D'Ávila|<null>|<null>"}));

    // The same key updates the row.
    e.Id_errovalidacao = 1;
    e.Mensagem = "outra";
    dm().iniciaTransacao();
    dao.salvar(e);
    dm().confirmaTransacao();
    EXPECT_EQ(Value("select count(*) from ERROVALIDACAO"), "2");
    EXPECT_EQ(Value("select MENSAGEM from ERROVALIDACAO where ID_ERROVALIDACAO = 1"), "outra");

    dm().iniciaTransacao();
    EXPECT_TRUE(dao.deleteAll());
    // deleteAll is a two-line statement with no Where, removing every row.
    EXPECT_TRUE(LinesAre(dao.qr().SQL, {"Delete", "From ERROVALIDACAO"}));
    dm().confirmaTransacao();
    EXPECT_EQ(Value("select count(*) from ERROVALIDACAO"), "0");
}

// Product and manufacturer saves throw inside a transaction. The product's error is plain, while
// the manufacturer's carries its prefix followed by the underlying text. The transaction is
// cancelled so nothing stays written.
TEST_F(TableAccessTest, MembersWithoutAStatementFailToSave) {
    TProdutos produto;
    produto.Id_produto = 101;
    TFabricantes fabricante;
    fabricante.Id_fabricante = 1;
    dm().iniciaTransacao();
    TProdutosDAO produtos;
    EXPECT_THROW(produtos.salvar(produto), Exception);
    // Checked after the failed save, so it describes the query the save prepared.
    EXPECT_TRUE(produtos.qr().ParamCheck);
    const std::string wrapped = MessageOf([&] { TFabricantesDAO().salvar(fabricante); });
    EXPECT_EQ(wrapped.rfind("TFabricantesBaseDAO.salvar(obj: TFabricantes). ", 0), 0u) << wrapped;
    EXPECT_GT(wrapped.size(), std::string("TFabricantesBaseDAO.salvar(obj: TFabricantes). ").size());
    dm().cancelaTransacao();
}

// The payment option save needs the store payment method column, which is added first here as the
// other fixture does.
TEST_F(TableAccessTest, APaymentOptionIsSavedWithANewKey) {
    TOpcaopagamento opcao;
    opcao.Nome = "Pix";
    opcao.Descricao = "Banco 'X'";
    opcao.Num_parcelas = 0;
    opcao.Id_Empresapdv = 1;
    opcao.Id_formapagamentoloja = 40;
    opcao.Id_integracaoterceiros = 8001;  // a store payment: never written by the import's save
    for (const ColunaRavik& c : ColunasRavik())
        if (std::string(c.campo) == kColunaFormaPagamentoLoja) Exec(c.comando);
    dm().iniciaTransacao();
    EXPECT_TRUE(TOpcaopagamentoDAO().salvar(opcao));
    dm().confirmaTransacao();
    // The new option takes key 6.
    EXPECT_EQ(opcao.Id_opcao, 6);
    // coalesce turns a null store id into 0. The row shows 0 although the object had 8001, so the
    // save does not write that field. The quote in the description is kept.
    EXPECT_EQ(Value("select NOME || '|' || DESCRICAO || '|' || NUM_PARCELAS || '|' || ID_EMPRESAPDV || '|' || "
                    "ID_FORMAPAGAMENTOLOJA || '|' || coalesce(ID_INTEGRACAOTERCEIROS, 0) from OPCAOPAGAMENTO "
                    "where ID_OPCAO = 6"),
              "Pix|Banco 'X'|0|1|40|0");
}

// Both saves throw inside the transaction. The cancel then leaves each table at its fixture count
// of 3.
TEST_F(TableAccessTest, CategoryAndBrandWritersAreRefusedByTheDatabase) {
    TCategoria categoria;
    categoria.DESCRICAO = "Bebidas";
    TMarca marca;
    marca.Descricao = "Acme";
    dm().iniciaTransacao();
    TCategoriaDAO categorias;
    EXPECT_THROW(categorias.salvar(categoria), Exception);
    // Unlike the error record above, this member takes key 4 before the statement runs, so the key
    // survives the failure in the object.
    EXPECT_EQ(categoria.Id_categoria, 4) << "the key was taken before the statement ran";
    EXPECT_EQ(categorias.qr().SQL[1], "ID_CATEGORIA,DESCRICAO as NAME,ULTIMAATUALIZACAO");
    EXPECT_THROW(TMarcaDAO().salvar(marca), Exception);
    dm().cancelaTransacao();
    EXPECT_EQ(Value("select count(*) from CATEGORIA"), "3");
    EXPECT_EQ(Value("select count(*) from MARCA"), "3");
}

// deletar builds a three-line delete on the table's key column.
TEST_F(TableAccessTest, DeletarRemovesTheRowByItsKey) {
    dm().iniciaTransacao();
    TStatuspedidoDAO dao;
    EXPECT_TRUE(dao.deletar(4));
    EXPECT_TRUE(LinesAre(dao.qr().SQL, {"Delete", "From STATUSPEDIDO", "Where ID_STATUSPEDIDO = 4"}));
    dm().confirmaTransacao();
    EXPECT_EQ(Value("select count(*) from STATUSPEDIDO"), "3");
}

// The base class query selects every column of every row, with no where clause.
TEST_F(TableAccessTest, CarregaListaObjLoadsEveryRowOrNoList) {
    // The base load of every row (the derived class narrows it to the changed rows).
    TStatuspedidoBaseDAO status;
    auto lista = status.carregaListaObj();
    ASSERT_NE(lista, nullptr);
    EXPECT_TRUE(LinesAre(status.qr().SQL,
                         {"Select ", "ID_STATUSPEDIDO,CODIGO,NOME,ULTIMAATUALIZACAO,ID_INTEGRACAOTERCEIROS ",
                          "From ", "STATUSPEDIDO"}));
    ASSERT_EQ(lista->size(), 4u);
    EXPECT_EQ((*lista)[1]->Id_statuspedido, 2);
    EXPECT_EQ((*lista)[1]->Nome, "Em Separação");
    EXPECT_EQ((*lista)[1]->Id_integracaoterceiros, 8);
    // A null store id reads as 0 in the object.
    EXPECT_EQ((*lista)[0]->Id_integracaoterceiros, 0);

    // An empty table gives nullptr, not an empty list.
    EXPECT_EQ(TErrovalidacaoDAO().carregaListaObj(), nullptr);

    TObjectList<TStatuspedido> todos;
    todos.push_back(std::make_unique<TStatuspedido>());
    // carregaObjs appends to the list it is given: 1 existing entry plus 4 rows makes 5.
    status.carregaObjs(todos);
    EXPECT_EQ(todos.size(), 5u);

    Exec("drop table ERROVALIDACAO");
    // With the table gone, the load error carries the member's carregaListaObj prefix.
    const std::string message = MessageOf([] { TErrovalidacaoDAO().carregaListaObj(); });
    EXPECT_EQ(message.rfind("TErrovalidacaoBaseDAO.carregaListaObj(). ", 0), 0u) << message;
}

// Each load by foreign key appends a where clause on that column as the last line, and returns
// nullptr when no row matches.
TEST_F(TableAccessTest, LoadsByForeignKey) {
    TListapedidovendaDAO itens;
    auto lista = itens.carregaListaPorPedidovenda(202);
    ASSERT_NE(lista, nullptr);
    EXPECT_EQ(itens.qr().SQL.lines().back(), " where Id_pedidovenda = 202");
    ASSERT_EQ(lista->size(), 2u);
    EXPECT_EQ((*lista)[0]->Informacaoadicional, "Embalar para presente");
    EXPECT_EQ((*lista)[1]->Preco, Currency::FromRaw(84900));
    EXPECT_EQ(itens.carregaListaPorPedidovenda(999), nullptr);
    auto porItem = itens.carregaListaPorItem(107);
    ASSERT_NE(porItem, nullptr);
    EXPECT_EQ(porItem->size(), 2u);

    // Errors of these loads reach the caller unchanged.
    TProdutosDAO produtos;
    // The manufacturer load may fail or not; either way its message does not carry the
    // carregaListaObj prefix.
    const std::string message = MessageOf([&] { produtos.carregaListaPorFabricante(7); });
    EXPECT_EQ(produtos.qr().SQL.lines().back(), " where Id_fabricante = 7");
    EXPECT_EQ(message.find("carregaListaObj"), std::string::npos) << message;
    TClientesDAO clientes;
    auto porRota = clientes.carregaListaPorRota(1);
    ASSERT_NE(porRota, nullptr);
    EXPECT_EQ(porRota->size(), 1u);
    EXPECT_EQ((*porRota)[0]->Nome, "Padaria São João");
}

// The pending-deletion query reads at most 500 rows per call, filtered by table name as a quoted
// literal.
TEST_F(TableAccessTest, PendingDeletions) {
    TFv_integracaoexcluidoDAO dao;
    auto produtos = dao.carregaListaObjPorTabela("PRODUTOS");
    EXPECT_TRUE(
        LinesAre(dao.qr().SQL, {"Select ", "first 500 ID_FV_INTEGRACAOEXCLUIDO,ID_OPERACAO,NOMETABELA",
                                "From ", "FV_INTEGRACAOEXCLUIDO", " where NOMETABELA = 'PRODUTOS'"}));
    ASSERT_NE(produtos, nullptr);
    ASSERT_EQ(produtos->size(), 2u);
    EXPECT_EQ((*produtos)[0]->Nometabela, "PRODUTOS");
    // A name containing a quote yields nullptr, meaning no rows, rather than an error.
    EXPECT_EQ(dao.carregaListaObjPorTabela("O'BRIEN"), nullptr);

    // A new pending row through the view, its key max + 1.
    TFv_integracaoexcluido novo;
    novo.Id_operacao = 555;
    novo.Nometabela = "MARCA";
    dm().iniciaTransacao();
    EXPECT_TRUE(dao.salvar(novo));
    dm().confirmaTransacao();
    EXPECT_EQ(novo.Id_fv_integracaoexcluido, 4);
    EXPECT_EQ(Value("select ID_OPERACAO, NAMETABLE from INTEGRACAOEXCLUIDO where ID_INTEGRACAOEXCLUIDO = 4"),
              "555|MARCA");

    // 1200 more rows, deleted in batches of 500.
    Exec(
        "execute block as declare i integer = 10; begin while (i < 1210) do begin "
        "insert into INTEGRACAOEXCLUIDO (ID_INTEGRACAOEXCLUIDO, ID_OPERACAO, NAMETABLE) values (:i, :i, "
        "'X'); "
        "i = i + 1; end end");
    std::vector<std::string> ids;
    for (int i = 10; i < 1210; ++i) ids.push_back(std::to_string(i));
    // Outside a transaction the list delete throws the single-delete message before anything is
    // removed.
    EXPECT_EQ(MessageOf([&] { dao.deletarLista(ids); }),
              "TFv_integracaoexcluidoDAO.deletar(obj: Tfv_Integracaoexcluido): A transação não esta ativa!");
    dm().iniciaTransacao();
    EXPECT_TRUE(dao.deletarLista(ids));
    // 1200 ids are sent in batches of 500, 500 and 200. The last batch starts at id 1010 and holds
    // 200 ids, so its list has 199 commas.
    const std::string last = dao.qr().SQL[2];
    EXPECT_EQ(last.rfind("Where ID_INTEGRACAOEXCLUIDO in(1010,1011,", 0), 0u);
    EXPECT_EQ(std::count(last.begin(), last.end(), ','), 199);
    dm().confirmaTransacao();
    // Only the four rows that existed before the bulk insert remain.
    EXPECT_EQ(Value("select count(*) from INTEGRACAOEXCLUIDO"), "4");
}

// The manufacturers with active web products changed since the watermark: the same as joining every
// product, and a watermark above every manufacturer reads no product at all.
TEST_F(TableAccessTest, ChangedManufacturersAreFoundWithoutReadingEveryProduct) {
    // Adds the columns the manufacturer query uses, then copies USARPALM so some products count as
    // web products.
    Exec("alter table PRODUTOS add USARFORCAVENDAWEB integer default 0");
    Exec("alter table FABRICANTES add NOMEFORCAVENDAWEB varchar(100)");
    Exec("update PRODUTOS set USARFORCAVENDAWEB = USARPALM");
    Exec("update FABRICANTES set NOME = NOME");  // every manufacturer gets a counter
    // The reference count is computed by joining every product, under the same filter the query is
    // expected to use.
    const std::string comWeb = Value(
        "select count(distinct l.ID_FABRICANTE) from FABRICANTES l inner join PRODUTOS p on p.ID_FABRICANTE = "
        "l.ID_FABRICANTE where p.USARFORCAVENDAWEB = 1 and p.INATIVO <> 1 and l.ID_FABRICANTE > 0");
    // Sums sequential and indexed reads of PRODUTOS by this connection, taken from the monitoring
    // tables. Comparing two readings shows whether a call read any product.
    const auto leiturasDeProdutos = [&] {
        return std::stoll(Value(
            "select coalesce(sum(r.MON$RECORD_SEQ_READS + r.MON$RECORD_IDX_READS), 0) from MON$TABLE_STATS t "
            "join MON$RECORD_STATS r on r.MON$STAT_ID = t.MON$RECORD_STAT_ID "
            "join MON$ATTACHMENTS a on a.MON$STAT_ID = t.MON$STAT_ID "
            "where a.MON$ATTACHMENT_ID = current_connection and t.MON$TABLE_NAME = 'PRODUTOS'"));
    };
    TFabricantesDAO dao;
    // A watermark of 1 lies below every counter, so every manufacturer with an active web product
    // is listed.
    dm().Config().UltimaAtualizacaoFabricantes = 1;
    auto lista = dao.carregaListaObj();
    ASSERT_NE(lista, nullptr);
    EXPECT_EQ(std::to_string(lista->size()), comWeb);
    EXPECT_GT(lista->size(), 0u);
    // At the highest counter no manufacturer is newer, so the load returns nullptr, and the read
    // count of PRODUTOS does not move.
    dm().Config().UltimaAtualizacaoFabricantes =
        std::stoi(Value("select max(ULTIMAATUALIZACAO) from FABRICANTES"));
    const long long antes = leiturasDeProdutos();
    EXPECT_EQ(dao.carregaListaObj(), nullptr);
    EXPECT_EQ(leiturasDeProdutos(), antes);
}

TEST_F(TableAccessTest, PaymentOptionsNotForTheWebChangedSinceTheirWatermark) {
    Exec("update OPCAOPAGAMENTO set NOME = NOME");  // every option gets a counter
    // Option 4's counter after the touch above is used to place the watermark just below it and
    // exactly at it.
    const int32_t contador = std::stoi(Value("select ULTIMAATUALIZACAO from OPCAOPAGAMENTO where ID_OPCAO = 4"));
    TOpcaopagamentoDAO dao;
    // While the watermark is 0 nothing is read.
    dm().Config().UltimaAtualizacaoOpcaoPagamento = 0;
    EXPECT_EQ(dao.getOpcaoPagamento(), nullptr);
    // Option 4 is the only one not enabled for the web; it is listed while its counter is above the mark.
    dm().Config().UltimaAtualizacaoOpcaoPagamento = contador - 1;
    auto lista = dao.getOpcaoPagamento();
    ASSERT_NE(lista, nullptr);
    ASSERT_EQ(lista->size(), 1u);
    EXPECT_EQ((*lista)[0]->Id_opcao, 4);
    EXPECT_EQ((*lista)[0]->Nome, "Cheque Pré-datado");
    // With the watermark equal to the counter nothing is listed, so a counter must be strictly
    // above the mark.
    dm().Config().UltimaAtualizacaoOpcaoPagamento = contador;
    EXPECT_EQ(dao.getOpcaoPagamento(), nullptr);
    Exec("drop table OPCAOPAGAMENTO");
    // With the table gone, the error carries the getOpcaoPagamento prefix.
    const std::string message = MessageOf([&dao] { dao.getOpcaoPagamento(); });
    EXPECT_EQ(message.rfind("TOpcaopagamentoDAO.getOpcaoPagamento(). ", 0), 0u) << message;
}

}  // namespace
}  // namespace orbelo
