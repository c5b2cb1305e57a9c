// The statements of the writers, to the character, built without a database: the support-table
// writers and the writers of records that come from the store.
#include <gtest/gtest.h>

#include "StatementTexts.h"
#include "core/TDateTime.h"
#include "persistence/untCategoriaBaseDAO.h"
#include "persistence/untClientesBaseDAO.h"
#include "persistence/untContasreceberBaseDAO.h"
#include "persistence/untErrovalidacaoBaseDAO.h"
#include "persistence/untFv_integracaoexcluidoBaseDAO.h"
#include "persistence/untListapedidovendaBaseDAO.h"
#include "persistence/untMarcaBaseDAO.h"
#include "persistence/untPedidovendasBaseDAO.h"

namespace orbelo {
namespace {

using test::LinesAre;

// montaSalvar fills SqlLines one piece per line: a header, the column list, ")", "VALUES (", the
// key with no leading comma, then each later value prefixed by a comma, and a matching clause on
// the key. A single quote in text is doubled (O'Brien becomes O''Brien), a string of only spaces
// becomes null, and a date with a time is written month/day/year hh:mm:ss.
TEST(WriterStatements, Errovalidacao) {
    TErrovalidacao e;
    e.Id_errovalidacao = 7;
    e.Tabela = "PRODUTOS";
    e.Identificacao = "Produto: O'Brien";
    e.Mensagem = "   ";
    e.data = EncodeDateTime(2026, 12, 31, 14, 5, 0);
    db::SqlLines sql;
    TErrovalidacaoBaseDAO::montaSalvar(e, sql);
    EXPECT_TRUE(LinesAre(sql, {"UPDATE OR INSERT INTO ERROVALIDACAO(",
                               "ID_ERROVALIDACAO,TABELA,ID_TABELA,IDENTIFICACAO,MENSAGEM, DATA", ")",
                               "VALUES (", "7", ",'PRODUTOS'", ",null", ",'Produto: O''Brien'", ",null",
                               ",'12/31/2026 14:05:00'", ")", "matching(ID_ERROVALIDACAO);"}));
    // A zero date becomes null, and a nonzero Id_tabela replaces the null written while it was
    // unset. Counting the header as 0, index 6 holds ID_TABELA's value and index 9 holds DATA's.
    e.data = 0;
    e.Id_tabela = 12;
    sql.Clear();
    TErrovalidacaoBaseDAO::montaSalvar(e, sql);
    EXPECT_EQ(sql[6], ",12");
    EXPECT_EQ(sql[9], ",null");
}

// The three support-table writers share one layout, and a field left unset, such as ID_OPERACAO,
// comes out as null.
TEST(WriterStatements, FvIntegracaoexcluidoCategoriaAndMarca) {
    TFv_integracaoexcluido f;
    f.Id_fv_integracaoexcluido = 3;
    f.Nometabela = "PRODUTOS";
    db::SqlLines sql;
    TFv_integracaoexcluidoBaseDAO::montaSalvar(f, sql);
    EXPECT_TRUE(LinesAre(sql, {"UPDATE OR INSERT INTO FV_INTEGRACAOEXCLUIDO(",
                               "ID_FV_INTEGRACAOEXCLUIDO,ID_OPERACAO,NOMETABELA", ")", "VALUES (", "3",
                               ",null", ",'PRODUTOS'", ")", "matching(ID_FV_INTEGRACAOEXCLUIDO);"}));

    TCategoria c;
    c.Id_categoria = 4;
    c.DESCRICAO = "Bebidas";
    sql.Clear();
    TCategoriaBaseDAO::montaSalvar(c, sql);
    EXPECT_TRUE(
        LinesAre(sql, {"UPDATE OR INSERT INTO CATEGORIA(", "ID_CATEGORIA,DESCRICAO as NAME,ULTIMAATUALIZACAO",
                       ")", "VALUES (", "4", ",'Bebidas'", ")", "matching(ID_CATEGORIA);"}));

    TMarca m;
    m.Id_marca = 5;
    m.Descricao = "Acme";
    sql.Clear();
    TMarcaBaseDAO::montaSalvar(m, sql);
    EXPECT_TRUE(LinesAre(sql, {"UPDATE OR INSERT INTO MARCA(", "ID_MARCA,DESCRICAO, ULTIMAATUALIZACAO", ")",
                               "VALUES (", "5", ",'Acme'", ")", "matching(ID_MARCA);"}));
}

// Empty strings (Razaosocial, Cpf) become null, while PessoaFisica 0 stays 0. In Nome the double
// quotes are dropped and the backtick is written as a doubled single quote, giving 'Ana A
// d''Ávila'. DataCadastro loses its 10:00 and is written as a date only. DATAULTIMAATUALIZACAO,
// with nothing set for it, is null. The upsert matches on ID_CLIENTE and CPF together.
TEST(WriterStatements, Clientes) {
    TClientes c;
    c.Id_cliente = 31;
    c.Codigo = "12";
    c.Nome = "Ana \"A\" d`Ávila";
    c.Razaosocial = "";
    c.PessoaFisica = 0;
    c.Cpf = "";
    c.Cgc = "12.345.678/0001-90";
    c.InscricaoEstadual = "ISENTO";
    c.Telefone = "1199";
    c.DataCadastro = EncodeDateTime(2026, 3, 7, 10, 0, 0);
    c.DataNasc = EncodeDate(1980, 1, 2);
    c.Endereco = "Rua 1";
    c.Complementoendereco = "ap 2";
    c.Bairro = "Centro";
    c.Pais = "BRASIL";
    c.Numeroendereco = "10";
    c.Cidade = "Sao Paulo";
    c.Estado = "SP";
    c.Cep = "01000-000";
    c.Email = "a@b.c";
    c.Id_integracaoterceiros = 900;
    db::SqlLines sql;
    TClientesBaseDAO::montaSalvar(c, sql);
    EXPECT_TRUE(LinesAre(sql, {"UPDATE OR INSERT INTO CLIENTES(",
                               "ID_CLIENTE,CODIGO, NOME, RAZAOSOCIAL, PESSOAFISICA, CPF, "
                               "CGC,INSCRICAOESTADUAL, TELEFONE, DATACADASTRO,",
                               "DATAULTIMAATUALIZACAO, DATANASC, ENDERECO, COMPLEMENTOENDERECO, BAIRRO,",
                               "PAIS, NUMEROENDERECO, CIDADE, ESTADO,CEP, EMAIL,ID_INTEGRACAOTERCEIROS",
                               ")",
                               "VALUES (",
                               "31",
                               ",'12'",
                               ",'Ana A d''Ávila'",
                               ",null",
                               ",0",
                               ",null",
                               ",'12.345.678/0001-90'",
                               ",'ISENTO'",
                               ",'1199'",
                               ",'03/07/2026'",
                               ",null",
                               ",'01/02/1980'",
                               ",'Rua 1'",
                               ",'ap 2'",
                               ",'Centro'",
                               ",'BRASIL'",
                               ",'10'",
                               ",'Sao Paulo'",
                               ",'SP'",
                               ",'01000-000'",
                               ",'a@b.c'",
                               ",900",
                               ")",
                               "matching(ID_CLIENTE,CPF);"}));
    // Index 10 holds PESSOAFISICA's value and index 27 holds ID_INTEGRACAOTERCEIROS's, after the
    // header, three column-list lines, ")" and "VALUES (". A store id of 0 is written as null, but
    // a PessoaFisica of 0 is not.
    c.PessoaFisica = 1;
    c.Id_integracaoterceiros = 0;
    sql.Clear();
    TClientesBaseDAO::montaSalvar(c, sql);
    EXPECT_EQ(sql[10], ",1");
    EXPECT_EQ(sql[27], ",null");
}

// ID_CLIENTE is not the order's own number but a subselect that finds the customer by its store
// id, so that customer row must already hold that Id_integracaoterceiros. Currency is printed with
// two decimals (1234.5 as 1234.50), Data loses its time, Cancelada 0 stays 0, and each column with
// no field set is null.
TEST(WriterStatements, PedidovendasAndItsStoreIdUpdate) {
    TPedidovendas p;
    p.Id_pedidovenda = 50;
    p.Id_cliente = 0;  // store customer id unknown: ID_CLIENTE ends up null
    p.Data = EncodeDateTime(2026, 12, 13, 9, 30, 0);
    p.Tipopedidovenda = "V";
    p.Total = Currency::FromRaw(12345000);  // 1234.5
    p.Observacao = "entregar: 14:00";
    p.Cancelada = 0;
    p.Id_vendedor = 2;
    p.Origem = "LOJA";
    p.Id_empresa = 1;
    p.Status = "A";
    p.Logradouro = "Rua X";
    p.Numero = "5";
    p.Cidade = "Rio";
    p.Estado = "RJ";
    p.Datacadastro = EncodeDate(2026, 12, 13);
    p.Id_integracaoterceiros = 777;
    db::SqlLines sql;
    TPedidovendasBaseDAO::montaSalvar(p, sql);
    EXPECT_TRUE(
        LinesAre(sql, {"UPDATE OR INSERT INTO PEDIDOVENDAS(",
                       "ID_PEDIDOVENDA,ID_CLIENTE,DATA,TIPOPEDIDOVENDA,TOTAL,OBSERVACAO",
                       ",NUMPEDIDOCLIENTE,CANCELADA,TIPOCLIENTE,ID_VENDEDOR,ID_OPCAOPAGAMENTO,ID_BANCO",
                       ",ORIGEM,ID_EMPRESA,ID_ROTA,ID_TRANSPORTADOR,STATUS,DATAENTREGA",
                       ",LOGRADOURO,NUMERO,COMPLEMENTO,BAIRRO,CEP,CIDADE,ESTADO",
                       ",TIPOPEDIDO,DATACADASTRO",
                       ",ID_INTEGRACAOTERCEIROS",
                       ")",
                       "VALUES (",
                       "50",
                       ",(select id_cliente from clientes where id_integracaoterceiros = null)",
                       ",'12/13/2026'",
                       ",'V'",
                       ",1234.50",
                       ",'entregar: 14:00'",
                       ",null",
                       ",0",
                       ",null",
                       ",2",
                       ",null",
                       ",null",
                       ",'LOJA'",
                       ",1",
                       ",null",
                       ",null",
                       ",'A'",
                       ",null",
                       ",'Rua X'",
                       ",'5'",
                       ",null",
                       ",null",
                       ",null",
                       ",'Rio'",
                       ",'RJ'",
                       ",null",
                       ",'12/13/2026'",
                       ",777",
                       ")",
                       "matching(ID_PEDIDOVENDA);"}));
    // Index 10 holds ID_CLIENTE's value, after the header, six column-list lines, ")", "VALUES ("
    // and the key. With a nonzero store id, the subselect carries that number.
    p.Id_cliente = 4321;
    sql.Clear();
    TPedidovendasBaseDAO::montaSalvar(p, sql);
    EXPECT_EQ(sql[10], ",(select id_cliente from clientes where id_integracaoterceiros = 4321)");

    // This writes only the order's Id_integracaoterceiros back onto the row found by
    // Id_pedidovenda, and it is a plain UPDATE, not an upsert.
    sql.Clear();
    TPedidovendasBaseDAO::montaAtualizaIdFaturamento(p, sql);
    EXPECT_TRUE(LinesAre(
        sql, {"UPDATE PEDIDOVENDAS", "set Id_integracaoterceiros = 777", "where Id_pedidovenda = 50"}));
}

// Currency raw values carry four implied decimals: 105000 is 10.50, 15000 is 1.50 and 315000 is
// 31.50. The integer Quantidade is also printed with two decimals. Num_pecas 0 and an empty
// Informacaoadicional become null, but a default Currency Desconto is written 0.00. With Id_item
// 0, the product is found by a subselect on its store id.
TEST(WriterStatements, ListapedidovendaNamesItsProductByKeyOrByStoreId) {
    TListapedidovenda i;
    i.Id_listapedidovenda = 8;
    i.Id_pedidovenda = 50;
    i.Tipopedidovenda = "V";
    i.Quantidade = 3;
    i.Preco = Currency::FromRaw(105000);
    i.Id_item = 0;
    i.Desconto = Currency();
    i.Num_caixas = Currency::FromRaw(15000);
    i.Num_pecas = 0;
    i.Subtotal = Currency::FromRaw(315000);
    i.Informacaoadicional = "";
    i.Id_integracaoterceiros = 5512;
    i.Valortotalitem = Currency::FromRaw(315000);
    db::SqlLines sql;
    TListapedidovendaBaseDAO::montaSalvar(i, sql);
    EXPECT_TRUE(LinesAre(sql, {"UPDATE OR INSERT INTO LISTAPEDIDOVENDA(",
                               "ID_LISTAPEDIDOVENDA,ID_PEDIDOVENDA,TIPOPEDIDOVENDA,QUANTIDADE",
                               ",PRECO,ID_ITEM,DESCONTO,NUM_CAIXAS,NUM_PECAS,SUBTOTAL,INFORMACAOADICIONAL,ID_"
                               "INTEGRACAOTERCEIROS,Valortotalitem",
                               ")",
                               "VALUES (",
                               "8",
                               ",50",
                               ",'V'",
                               ",3.00",
                               ",10.50",
                               ",(select id_produto from produtos where id_integracaoterceiros = 5512)",
                               ",0.00",
                               ",1.50",
                               ",null",
                               ",31.50",
                               ",null",
                               ",5512",
                               ",31.50",
                               ")",
                               "matching(ID_LISTAPEDIDOVENDA);"}));
    // Index 10 holds ID_ITEM's value, after the header, two column-list lines, ")", "VALUES (",
    // the key and three values. A store id of 0 still goes into the subselect as 0, and a nonzero
    // Id_item, 9 here, is written as the value itself.
    i.Id_integracaoterceiros = 0;
    sql.Clear();
    TListapedidovendaBaseDAO::montaSalvar(i, sql);
    EXPECT_EQ(sql[10], ",(select id_produto from produtos where id_integracaoterceiros = 0)");
    i.Id_item = 9;
    sql.Clear();
    TListapedidovendaBaseDAO::montaSalvar(i, sql);
    EXPECT_EQ(sql[10], ",9");
}

// The second argument, 88, shows up only in the OBSERVACAO text. Valorrecebido is not part of this
// statement, Ultimaatualizacao 0 becomes null, and both dates lose their time.
TEST(WriterStatements, ContasreceberAndItsInstalments) {
    TContasreceber r;
    r.Id_contareceber = 60;
    r.Dataemissao = EncodeDateTime(2026, 12, 1, 8, 0, 0);
    r.Id_opcaopagamento = 3;
    r.Quitado = 1;
    r.Dataquitacao = r.Dataemissao;
    r.Id_cliente = 31;
    r.Id_empresa = 1;
    r.Ultimaatualizacao = 0;
    r.Id_integracaoterceiros = 4001;
    r.Valorrecebido = Currency::FromInt(150);
    db::SqlLines sql;
    TContasreceberBaseDAO::montaSalvar(r, 88, sql);
    EXPECT_TRUE(
        LinesAre(sql, {"UPDATE OR INSERT INTO CONTASRECEBER(",
                       "Id_contareceber, dataemissao, id_opcaopagamento ,observacao, quitado,  dataquitacao, "
                       "id_cliente, id_empresa, ultimaatualizacao, id_integracaoterceiros ",
                       ")", "VALUES (", "60", ",'12/01/2026'", ",3", ",'Venda ref. Nº Pedido: 88'", ",1",
                       ",'12/01/2026'", ",31", ",1", ",null", ",4001", ")", "matching(ID_CONTARECEBER);"}));
    // The instalment update spreads the received amount over the account's instalments, ordered by
    // NUMEROPARCELA (null counted as 0) and then by ID_PARCELA. Each instalment gets min(its
    // VALORRECEBER, max(0, received minus the VALORRECEBER of every instalment before it)). With
    // instalments of 100 and 100 and 150.00 received, the first gets min(100, 150) = 100 and the
    // second gets min(100, 150 - 100) = 50. Every instalment also gets the account's settlement
    // date.
    sql.Clear();
    TContasreceberBaseDAO::montaSalvarParcela(r, sql);
    EXPECT_TRUE(LinesAre(
        sql, {"UPDATE PARCELASCONTASRECEBER p", "SET ", "ID_CONTARECEBER = 60", ", DATAQUITACAO = '12/01/2026'",
              ", VALORRECEBIDO = MINVALUE(COALESCE(p.VALORRECEBER, 0), MAXVALUE(0, 150.00 - "
              "COALESCE((select sum(a.VALORRECEBER)",
              "    from PARCELASCONTASRECEBER a where a.ID_CONTARECEBER = p.ID_CONTARECEBER",
              "    and (COALESCE(a.NUMEROPARCELA, 0) < COALESCE(p.NUMEROPARCELA, 0)",
              "    or (COALESCE(a.NUMEROPARCELA, 0) = COALESCE(p.NUMEROPARCELA, 0) and a.ID_PARCELA < "
              "p.ID_PARCELA))), 0)))",
              " where p.id_contareceber = 60"}));

    // Not settled: no settlement flag, no settlement date.
    r.Quitado = 0;
    r.Dataquitacao = 0;
    r.Valorrecebido = Currency::FromInt(100);
    sql.Clear();
    // Quitado 0 is written as null, not 0, so index 8 (QUITADO) and index 9 (DATAQUITACAO) are
    // both null. The instalment update then writes a null DATAQUITACAO and starts its formula from
    // 100.00.
    TContasreceberBaseDAO::montaSalvar(r, 88, sql);
    EXPECT_EQ(sql[8], ",null");
    EXPECT_EQ(sql[9], ",null");
    sql.Clear();
    TContasreceberBaseDAO::montaSalvarParcela(r, sql);
    EXPECT_EQ(sql[3], ", DATAQUITACAO = null");
    // rfind at position 0 matches only at the start, so this checks the formula's opening up to
    // the amount without spelling out the rest.
    EXPECT_EQ(sql[4].rfind(", VALORRECEBIDO = MINVALUE(COALESCE(p.VALORRECEBER, 0), MAXVALUE(0, 100.00 - ", 0), 0u);
}

}  // namespace
}  // namespace orbelo
