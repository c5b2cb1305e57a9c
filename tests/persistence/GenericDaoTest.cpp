// The mapper: SELECT building, filling a record by column name, deletes, existence tests and lookups,
// loads by key, the mandatory-field rules, and rendering values as text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ErpDatabaseTest.h"
#include "StatementTexts.h"
#include "core/Console.h"
#include "core/Errors.h"
#include "core/TDateTime.h"
#include "persistence/untClientes.h"
#include "persistence/untContasreceber.h"
#include "persistence/untDados2.h"
#include "persistence/untGenericDao.h"
#include "persistence/untListapedidovenda.h"
#include "persistence/untProdutos.h"
#include "persistence/untRTTIUtils.h"

namespace orbelo {
namespace {

using test::LinesAre;

// Each test gets its own copy of the fixture database with the connection already open; OpenRow
// adds a way to place one row on a dao's own query.
class GenericDaoTest : public test::ErpDatabaseTest {
protected:
    // Opens `sql` on the object's query, ready for preencheObjeto.
    void OpenRow(TGenericDao& dao, const std::string& sql) {
        // preencheObjeto reads the current row of the dao's qr(), so the SELECT is set and opened
        // on that query rather than on a separate one.
        dao.qr().SQL.SetText(sql);
        dao.qr().Open();
        // The row must exist, since preencheObjeto fills from the current record.
        ASSERT_FALSE(dao.qr().Eof());
    }
};

TEST_F(GenericDaoTest, CarregaQueryBuildsTheSelectLineByLine) {
    TGenericDao dao;
    // Empty columns become " * ", and an empty filter or order adds no line; each piece of the SQL
    // stays its own line, which LinesAre compares one by one.
    dao.carregaQuery("MARCA", "", "", "");
    EXPECT_TRUE(LinesAre(dao.qr().SQL, {"Select ", " * ", "From ", "MARCA"}));
    // The arguments are table, filter, order and columns; the filter and the order each get their
    // own line, led by " where " and " order by ".
    dao.carregaQuery("MARCA", "ID_MARCA > 1", "DESCRICAO", "ID_MARCA,DESCRICAO");
    EXPECT_TRUE(LinesAre(dao.qr().SQL, {"Select ", "ID_MARCA,DESCRICAO", "From ", "MARCA",
                                        " where ID_MARCA > 1", " order by DESCRICAO"}));
    // carregaQuery only builds the text and Open runs it; the fixture has two MARCA rows with
    // ID_MARCA above 1, and DESCRICAO order puts "Boa Esperança" first.
    dao.qr().Open();
    EXPECT_EQ(dao.qr().RecordCount(), 2);
    EXPECT_EQ(dao.qr().FieldByName("DESCRICAO").AsString(), "Boa Esperança");
}

TEST_F(GenericDaoTest, PreencheObjetoMatchesColumnsByNameWithoutRegardToCase) {
    TGenericDao dao;
    TProdutos p;
    // The preset texts show that the row overwrites them: Nome is replaced even by a null column.
    p.Nome = "antes";
    p.Codigo = "antes";
    // The column names vary in case, one (sem_propriedade) matches no property, and CODIGO appears
    // twice.
    OpenRow(dao,
            "select 7 as id_produto, cast(null as varchar(10)) as NOME, 12.5 as Precovenda, 'x' as "
            "sem_propriedade, "
            "'1001' as codigo, 'ignored' as CODIGO from rdb$database");
    dao.preencheObjeto(p);
    EXPECT_EQ(p.Id_produto, 7);
    EXPECT_EQ(p.Nome, "");  // a null column arrives as empty text
    // Currency keeps four decimal places in its raw value: 12.5 × 10000 = 125000.
    EXPECT_EQ(p.Precovenda, Currency::FromRaw(125000));
    EXPECT_EQ(p.Codigo, "1001");  // the first column of the name wins
    EXPECT_EQ(p.Contrato, "");
}

TEST_F(GenericDaoTest, PreencheObjetoNeverFillsBooleansOrReadOnlyPropertiesAndSkipsFailures) {
    TGenericDao dao;
    TListapedidovenda item;
    item.Id_pedidovenda = 9;
    // Each column covers one rule: a boolean column, a text that is not an integer, read-only
    // names, a null integer and a decimal.
    OpenRow(dao,
            "select 1 as excluir, 5 as id_item, 'abc' as id_pedidovenda, 'ok' as informacaoadicional, "
            "'X' as nometabela, 'Y' as fields, cast(null as integer) as num_pecas, 2.5 as preco from "
            "rdb$database");
    dao.preencheObjeto(item);
    // Excluir is a Boolean property, so the column holding 1 leaves it false.
    EXPECT_FALSE(item.Excluir);
    EXPECT_EQ(item.Id_item, 5);
    EXPECT_EQ(item.Id_pedidovenda, 9);  // 'abc' is no integer
    EXPECT_EQ(item.Informacaoadicional, "ok");
    // A null integer column gives 0, just as a null text gives "".
    EXPECT_EQ(item.Num_pecas, 0);
    // 2.5 × 10000 = 25000 raw.
    EXPECT_EQ(item.Preco, Currency::FromRaw(25000));

    TClientes c;
    OpenRow(dao,
            "select cast('2024-05-02 09:15:00' as date) as datanasc, 'C1' as contrato from rdb$database");
    dao.preencheObjeto(c);
    EXPECT_EQ(c.DataNasc, EncodeDateTime(2024, 5, 2, 9, 15, 0));
    EXPECT_EQ(c.Contrato, "C1");  // not-mapped properties are filled when the result names them
}

TEST_F(GenericDaoTest, WritesAndExistenceTestsNeedTheTransaction) {
    TGenericDao dao;
    // Set beforehand so the test can show that a refused call leaves the SQL text as it was.
    dao.qr().SQL.SetText("select 1 from rdb$database");
    const std::string message = "A transação não esta ativa!";
    // Runs one call, which must throw an Exception with exactly this message, and then checks that
    // the query text is unchanged.
    auto expectRefused = [&](auto call) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), message);
        }
        EXPECT_TRUE(LinesAre(dao.qr().SQL, {"select 1 from rdb$database"})) << "the query is not touched";
    };
    // iniciaTransacao has not been called, so each of these four calls is refused.
    expectRefused([&] { dao.deletarPorId("MARCA", "ID_MARCA", 1); });
    expectRefused([&] { dao.deletarPorLista("MARCA", "ID_MARCA", {"1", "2"}); });
    expectRefused([&] { dao.ExisteCPFCNPJ("Clientes", "CPF", "529.982.247-25", "ID_CLIENTE"); });
    expectRefused([&] { dao.ExisteCadastro("Opcaopagamento", "Id_integracaoterceiros", "Id_opcao", 12); });
    // MARCA still has its 3 rows, so nothing was deleted.
    EXPECT_EQ(Value("select count(*) from MARCA"), "3");
}

TEST_F(GenericDaoTest, DeletarPorListaDeletesTheListedKeys) {
    Exec("insert into INTEGRACAOEXCLUIDO (ID_INTEGRACAOEXCLUIDO, ID_OPERACAO, NAMETABLE) values (5, 1, 'X')");
    Exec("insert into INTEGRACAOEXCLUIDO (ID_INTEGRACAOEXCLUIDO, ID_OPERACAO, NAMETABLE) values (9, 1, 'X')");
    Exec(
        "insert into INTEGRACAOEXCLUIDO (ID_INTEGRACAOEXCLUIDO, ID_OPERACAO, NAMETABLE) values (10, 1, 'X')");
    TGenericDao dao;
    dm().iniciaTransacao();
    // The listed key texts are joined with commas into a single IN clause.
    EXPECT_TRUE(dao.deletarPorLista("INTEGRACAOEXCLUIDO", "ID_INTEGRACAOEXCLUIDO", {"3", "5", "9"}));
    EXPECT_TRUE(LinesAre(dao.qr().SQL,
                         {"Delete", "From INTEGRACAOEXCLUIDO", "Where ID_INTEGRACAOEXCLUIDO in(3,5,9)"}));
    // ParamCheck is on after the delete.
    EXPECT_TRUE(dao.qr().ParamCheck);
    EXPECT_TRUE(dao.deletarPorId("INTEGRACAOEXCLUIDO", "ID_INTEGRACAOEXCLUIDO", 1));
    EXPECT_TRUE(
        LinesAre(dao.qr().SQL, {"Delete", "From INTEGRACAOEXCLUIDO", "Where ID_INTEGRACAOEXCLUIDO = 1"}));
    // The commit makes both deletes visible to the query Rows opens: 5, 9 and 1 are gone, while 10
    // was not listed and stays.
    dm().confirmaTransacao();
    EXPECT_EQ(Rows("select ID_INTEGRACAOEXCLUIDO from INTEGRACAOEXCLUIDO order by 1"),
              (std::vector<std::string>{"2", "10"}));
}

TEST_F(GenericDaoTest, AFailedDeleteStillSwitchesParameterParsingBackOn) {
    TGenericDao dao;
    dm().iniciaTransacao();
    // The table does not exist, so the database error reaches the caller as an Exception.
    EXPECT_THROW(dao.deletarPorId("NAO_EXISTE", "ID", 1), Exception);
    EXPECT_TRUE(dao.qr().ParamCheck);
    // Rolls back the transaction this test opened.
    dm().cancelaTransacao();
}

TEST_F(GenericDaoTest, ExisteCadastroAndBuscaValorFindNothingForKeyZero) {
    TGenericDao dao;
    dm().iniciaTransacao();
    EXPECT_TRUE(dao.ExisteCadastro("Opcaopagamento", "Id_integracaoterceiros", "Id_opcao", 12));
    // A key of 0 is written as "= null" in the WHERE clause, which matches no row, so the result
    // is false with no error.
    EXPECT_FALSE(dao.ExisteCadastro("Opcaopagamento", "Id_integracaoterceiros", "Id_opcao", 0));
    EXPECT_TRUE(LinesAre(dao.qr().SQL,
                         {"select Id_opcao", " From Opcaopagamento", "Where Id_integracaoterceiros= null"}));
    dm().confirmaTransacao();

    // BuscaValor returns the column's value as text, and it works here after the commit, with no
    // transaction open.
    EXPECT_EQ(dao.BuscaValor("opcaopagamento", "id_integracaoterceiros", "id_opcao", 12), "2");
    // A decimal comes back with a dot: "44.37".
    EXPECT_EQ(dao.BuscaValor("pedidovendas", "id_integracaoterceiros", "total", 4711), "44.37");
    // Key 0 produces the same "= null" filter, so the result is empty text.
    EXPECT_EQ(dao.BuscaValor("opcaopagamento", "id_integracaoterceiros", "id_opcao", 0), "");
    EXPECT_TRUE(LinesAre(dao.qr().SQL,
                         {"select id_opcao", " From opcaopagamento", "Where id_integracaoterceiros= null"}));
    // The last row wins.
    EXPECT_EQ(dao.BuscaValor("listapedidovenda", "id_pedidovenda", "id_listapedidovenda", 201), "2");
}

TEST_F(GenericDaoTest, ExisteCPFCNPJBindsTheValue) {
    TGenericDao dao;
    dm().iniciaTransacao();
    // The value is bound as a parameter, so texts holding quotes are compared literally and match
    // no row.
    EXPECT_TRUE(dao.ExisteCPFCNPJ("Clientes", "CPF", "529.982.247-25", "ID_CLIENTE"));
    EXPECT_FALSE(dao.ExisteCPFCNPJ("Clientes", "CPF", "' or '1'='1", "ID_CLIENTE"));
    EXPECT_FALSE(dao.ExisteCPFCNPJ("Clientes", "CGC", "'; DELETE FROM X--", "ID_CLIENTE"));
    EXPECT_TRUE(dao.ExisteCPFCNPJ("Clientes", "CGC", "11.222.333/0001-81", "ID_CLIENTE"));
    dm().confirmaTransacao();
    // CLIENTES still holds 5 rows after the calls with quote-bearing values.
    EXPECT_EQ(Value("select count(*) from CLIENTES"), "5");
}

TEST_F(GenericDaoTest, CarregaObjSelectsTheMappedPropertiesFromTheClassTable) {
    // colunasCarregaObj joins property names, not column names, of the writable mapped properties
    // in property order; Contrato, NomeTabela and Fields are dropped.
    EXPECT_EQ(
        TGenericDao::colunasCarregaObj(TProdutos::Info()),
        "Id_produto,Id_linha,Nome,Precovenda,Unidade,Conversao,Inativo,Ipi,Codigo,Observacao,Conversaobruto,"
        "Comissao,Usarpalm,Pecasporcaixa,Referenciacaixapeca,Cnm,Id_fabricante,Precovendafora,"
        "Possuibeneficiocompra,Ultimaatualizacao,Pcominimovenda,Usarforcavendaweb,Descricaoforcavendaweb,"
        "CodigoEan,Id_categoria,NCM,Marca,Id_integracaoterceiros,Id_categoriaintegracao");
    EXPECT_EQ(TGenericDao::colunasCarregaObj(TDados2::Info()), "Id_dado,Precisao");

    TGenericDao dao;
    TDados2 d;
    // The From line uses the class name without its T ("Dados2"), and the WHERE clause uses the
    // key column and value given.
    dao.carregaObj(d, "ID_DADO", 1);
    EXPECT_TRUE(LinesAre(dao.qr().SQL, {"Select", "Id_dado,Precisao", "From Dados2", "Where ID_DADO = 1"}));
    EXPECT_EQ(d.Id_dado, 1);
    EXPECT_EQ(d.Precisao, std::stoi(Value("select PRECISAO from DADOS2 where ID_DADO = 1")));

    TDados2 none;
    none.Precisao = -1;
    // No row has ID_DADO 999, so the object keeps its values and Precisao stays -1.
    dao.carregaObj(none, "ID_DADO", 999);
    EXPECT_EQ(none.Precisao, -1);

    // Products name columns the table lacks (CodigoEan, NCM, ...): the database's error reaches the caller.
    TProdutos p;
    EXPECT_THROW(dao.carregaObj(p, "ID_PRODUTO", 101), Exception);
    // The statement was already built when the database refused it.
    EXPECT_EQ(dao.qr().SQL[2], "From Produtos");
}

TEST_F(GenericDaoTest, TableFieldsAndListar) {
    TGenericDao dao;
    // Column names come back upper-case and in table order, though the table was named in lower
    // case.
    EXPECT_EQ(dao.GetTableFields("marca"), (std::vector<std::string>{"ID_MARCA", "DESCRICAO"}));

    db::TFDRavikQuery q(dm().FDConnection);
    // Listar builds and opens the query; true as the fourth argument adds " desc", so the first
    // row holds the highest ID_MARCA, 3.
    TGenericDao::Listar("MARCA", {"ID_MARCA", "DESCRICAO"}, "ID_MARCA", true, q, false);
    EXPECT_TRUE(LinesAre(q.SQL, {"Select ID_MARCA,DESCRICAO", " from MARCA", "order by ID_MARCA desc"}));
    EXPECT_EQ(q.FieldByName("ID_MARCA").AsInteger(), 3);

    // An empty column list gives "Select * ", and true as the last argument adds the "where 0 = 0
    // " and "and inativo <> 1 " lines, leaving 4 rows.
    TGenericDao::Listar("OPCAOPAGAMENTO", {}, "ID_OPCAO", false, q, true);
    EXPECT_TRUE(LinesAre(q.SQL, {"Select * ", " from OPCAOPAGAMENTO", "where 0 = 0 ", "and inativo <> 1 ",
                                 "order by ID_OPCAO"}));
    EXPECT_EQ(q.RecordCount(), 4);

    // This overload opens the given select as it stands.
    TGenericDao::Listar(q, "select count(*) as n from MARCA");
    EXPECT_EQ(q.FieldByName("n").AsInteger(), 3);
}

TEST_F(GenericDaoTest, MandatoryFieldRules) {
    TGenericDao dao;
    db::TFDRavikQuery q(dm().FDConnection);
    // The static form upper-cases the table name into the literal; the instance form below leaves
    // that to UPPER() in the SQL and adds an order by line.
    TGenericDao::CarregaCamposObrigatorios(q, "clientes");
    EXPECT_TRUE(
        LinesAre(q.SQL, {"select CAMPO, OBRIGATORIO", "from CAMPOOBRIGATORIO", "where TABELA='CLIENTES'"}));
    EXPECT_EQ(q.RecordCount(), 3);

    dao.carregaCamposObrigatorios("clientes");
    EXPECT_TRUE(LinesAre(dao.qr().SQL,
                         {"Select ", " * ", "From ", "CAMPOOBRIGATORIO", " where TABELA = UPPER('clientes')",
                          " order by CAMPO, DESCRICAO, OBRIGATORIO"}));

    TClientes c;  // no name, no CEP; CPF is not mandatory
    std::ostringstream out;
    std::string mensagem;
    {
        // Console output goes to out only until this block ends.
        ScopedConsole console(out);
        // The message is a header followed by one " - " line per missing mandatory field, and the
        // same text plus a newline is written to the console.
        EXPECT_FALSE(dao.ValidaCamposObrigatorios(c, "CLIENTES", &mensagem));
    }
    EXPECT_EQ(mensagem, "As informações a seguir são obrigatórias:\n - Nome do cliente\n - CEP do endereço");
    EXPECT_EQ(out.str(), mensagem + "\n");

    c.Nome = "Ana";
    c.Cep = "01000-000";
    mensagem.clear();
    // With both fields filled, the call returns true and leaves the message empty.
    EXPECT_TRUE(dao.ValidaCamposObrigatorios(c, "CLIENTES", &mensagem));
    EXPECT_EQ(mensagem, "");

    // Without the rules table the call throws; rfind at position 0 checks only that the message
    // starts with the chain of method names.
    Exec("drop table CAMPOOBRIGATORIO");
    try {
        // The message pointer may be left out.
        dao.ValidaCamposObrigatorios(c, "CLIENTES");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message().rfind(
                      "TGenericDAO.validaCamposObrigatorios(). TGenericDAO.carregaCamposObrigatorios(). ", 0),
                  0u)
            << e.message();
    }
}

TEST(TValueAsString, RendersEachKindOfValue) {
    TContasreceber r;
    const TDateTime when = EncodeDateTime(2026, 12, 13, 14, 5, 9);
    // Each row gives a value, a type text and a format: the type text chooses how bools and
    // date-times render, and the format shapes dates and numbers.
    const struct {
        TValue value;
        std::string type, format, expected;
    } cases[] = {
        {std::monostate{}, "", "", ""},
        {int32_t{-42}, "", "", "-42"},
        {int64_t{9000000000}, "", "", "9000000000"},
        {std::string("texto"), "string", "", "texto"},
        {true, "boolean", "", "True"},
        {false, "Boolean", "", "False"},
        {true, "", "", "(enumeration)"},
        {when, "datetime", "dd/mm/yyyy hh:mm:ss", "13/12/2026 14:05:09"},
        {when, "datetime", "", "13/12/2026 14:05:09"},
        {DateOf(when), "datetime", "", "13/12/2026"},
        {when, "date", "yyyy-mm-dd", "2026-12-13"},
        {when, "date", "", "13/12/2026"},
        {when, "time", "hh:nn", "14:05"},
        {when, "time", "", "14:05:09"},
        {1234.5, "", "", "1234,5"},
        {1234.5, "", "#,##0.00", "1.234,50"},
        {Currency::FromRaw(-25000), "", "0.000", "-2,500"},
        {static_cast<const TEntity*>(&r), "", "", "untContasreceber.TContasreceber"},
    };
    // A bool with an empty type renders as "(enumeration)". A date-time with no format shows time
    // only when it is not zero, as DateOf shows. Numbers use a comma for decimals and a dot for
    // thousands: 1234.5 with "#,##0.00" gives "1.234,50", and raw -25000 is -2.5, which "0.000"
    // renders as "-2,500".
    for (const auto& c : cases)
        EXPECT_EQ(TRTTIUtils::TValueAsString(c.value, c.type, c.format), c.expected) << c.expected;
    const PropertyInfo* quitado = TContasreceber::Info().find("Quitado");
    r.Quitado = 3;
    // PropertyValue reads Quitado from r as the integer 3, and the two-argument call renders it as
    // "3".
    EXPECT_EQ(TRTTIUtils::TValueAsString(TRTTIUtils::PropertyValue(r, *quitado), ""), "3");
}

}  // namespace
}  // namespace orbelo
