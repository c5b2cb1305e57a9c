// Entity records: column list texts, property order, types, keys, not-mapped properties and fields as
// the mapping, the column lists and the JSON bodies rely on them; clearing; ownership of order items.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/Format.h"
#include "persistence/untCategoria.h"
#include "persistence/untClientes.h"
#include "persistence/untContasreceber.h"
#include "persistence/untDados.h"
#include "persistence/untDados2.h"
#include "persistence/untDados3.h"
#include "persistence/untErrovalidacao.h"
#include "persistence/untFabricantes.h"
#include "persistence/untFv_integracaoexcluido.h"
#include "persistence/untLinhasproducao.h"
#include "persistence/untListapedidovenda.h"
#include "persistence/untMarca.h"
#include "persistence/untNotafiscal.h"
#include "persistence/untOpcaopagamento.h"
#include "persistence/untPedidovendas.h"
#include "persistence/untProdutos.h"
#include "persistence/untStatuspedido.h"

namespace orbelo {
namespace {

// "Name T" per property, K for the key, N for not mapped, R for read-only (no type letter then).
std::string Describe(const EntityInfo& info) {
    // Builds one comma-separated entry per property, in the order info.properties() gives them, so
    // the expected texts in Cases() also fix the declaration order. For example, a key integer
    // named Id_marca becomes "Id_marca I K" and a read-only Fields becomes "Fields R".
    std::string out;
    for (const auto& p : info.properties()) {
        // The separator goes before every entry except the first, so the text never ends with a
        // comma, and an entity with no properties gives an empty string.
        if (!out.empty()) out += ", ";
        out += p.name;
        // Read-only properties stop here: the continue skips the type letter and the K and N
        // flags, which is why the expected texts show "NomeTabela R" with no type.
        if (p.isReadOnly()) {
            out += " R";
            continue;
        }
        out += ' ';
        // The PropType value itself is written as a character, so these texts rely on each
        // enumerator's value being its letter (I, S, C, D, B or L as they appear in Cases()).
        out += static_cast<char>(p.type);
        // K is written before N, so a property that was both would read "Name T K N".
        if (p.isKey()) out += " K";
        if (p.isNotMapped()) out += " N";
    }
    return out;
}

// One expected row per entity class: the class name, the table, the column list and the Describe
// text that the table-driven tests compare against the class's EntityInfo.
struct EntityCase {
    const EntityInfo& info;
    std::string className;
    std::string table;
    // Compared byte for byte with fields(), so the spaces after some commas, the trailing space in
    // the STATUSPEDIDO list and the "as NAME" alias in CATEGORIA are all part of what is expected.
    std::string fields;
    // The Describe text, which also lists not-mapped properties (N) and read-only ones (R);
    // neither kind has an entry in fields.
    std::string properties;
};

// Built afresh on each call and shared by three tests; its 17 entries must match the 17 instances
// that ClearEmptiesEveryField creates, and that test asserts the sizes agree.
std::vector<EntityCase> Cases() {
    // Adjacent string literals join at compile time, so the breaks inside words in the
    // TLinhasproducao row leave no gap in the compared text.
    return {
        {TProdutos::Info(), "TProdutos", "PRODUTOS",
         "ID_PRODUTO,ID_LINHA,NOME,PRECOVENDA,UNIDADE,CONVERSAO,INATIVO,IPI,CODIGO,OBSERVACAO,CONVERSAOBRUTO,"
         "COMISSAO,USARPALM,PECASPORCAIXA,REFERENCIACAIXAPECA,CNM,ID_FABRICANTE,PRECOVENDAFORA,"
         "POSSUIBENEFICIOCOMPRA,ULTIMAATUALIZACAO,PCOMINIMOVENDA, USARFORCAVENDAWEB, DESCRICAOFORCAVENDAWEB, "
         "EAN, "
         "ID_CATEGORIA,CNM, MARCA",
         "Id_produto I K, Id_linha I, Nome S, Precovenda C, Unidade S, Conversao C, Inativo I, Ipi C, Codigo "
         "S, "
         "Observacao S, Conversaobruto C, Comissao C, Usarpalm I, Pecasporcaixa C, Referenciacaixapeca C, "
         "Cnm S, "
         "Id_fabricante I, Precovendafora C, Possuibeneficiocompra I, Ultimaatualizacao I, Pcominimovenda C, "
         "Usarforcavendaweb I, Descricaoforcavendaweb S, CodigoEan S, Id_categoria I, NCM S, Marca S, "
         "Id_integracaoterceiros I, Id_categoriaintegracao I, Contrato S N"},
        {TClientes::Info(), "TClientes", "CLIENTES",
         "ID_CLIENTE,NOME,RG, CPF, FONECONTATO1, FONECONTATO2, DATANASC,EMAIL, EMAILCONTATO1, PESSOAFISICA, "
         "CGC,CODIGO, BLOQUEADO, LIMITECREDITO, ID_INTEGRACAOTERCEIROS,ENDERECO, CEP, NUMEROENDERECO, "
         "COMPLEMENTOENDERECO, BAIRRO, CIDADE, ESTADO, RAZAOSOCIAL, ENDERECO2, BAIRRO2, CIDADE2, ESTADO2,"
         "DATACADASTRO, CEP2, PAIS, ULTIMAATUALIZACAO",
         "Id_cliente I K, Nome S, Razaosocial S, InscricaoEstadual S, Cgc S, Endereco S, Cidade S, Estado S, "
         "Cep S, Endereco2 S, Cidade2 S, Estado2 S, Cep2 S, Pais S, Telefone S, Email S, EmailContato1 S, Rg "
         "S, "
         "Cpf S, Bairro S, Bairro2 S, Id_vendedor I, Id_opcaopagamento I, Id_banco I, Inativo I, Banco S, "
         "Id_rota I, Bloqueado I, Databloqueado D, DataNasc D, DataCadastro D, DataUltimaAtualizacao D, "
         "Numeroendereco S, Sexo S, Complementoendereco S, Ultimaatualizacao I, Id_transportador I, "
         "Id_tabela I, "
         "Tipotabela S, Id_derivada I, Id_empresa I, PessoaFisica I, Id_integracaoterceiros I, "
         "UltimaAlteracaoIntegracao D, Codigo S, Contrato S N, TipoCliente S N, NomeTabela R, Fields R"},
        {TPedidovendas::Info(), "TPedidovendas", "PEDIDOVENDAS",
         "ID_PEDIDOVENDA,ID_CLIENTE,TOTAL,DATA,TIPOPEDIDOVENDA,TRANSPORTADOR,OBSERVACAO,NUMPEDIDOCLIENTE,"
         "CANCELADA,TIPOCLIENTE,ID_VENDEDOR,ID_OPCAOPAGAMENTO,ID_BANCO,ORIGEM,ID_VENDA,ID_EMPRESA,ID_ROTA,"
         "ID_TRANSPORTADOR,STATUS,DATAENTREGA,LOGRADOURO,NUMERO,COMPLEMENTO,BAIRRO,CEP,CIDADE,ESTADO,"
         "TIPOPEDIDO,"
         "ULTIMAATUALIZACAO,DATACADASTRO,DATACRIACAOANDROID,ID_INTEGRACAOTERCEIROS, NUM_CAIXAS",
         "Id_pedidovenda I K, Id_cliente I, Data D, Tipopedidovenda S, Total C, Observacao S, "
         "Numpedidocliente S, "
         "Cancelada I, Tipocliente S, Id_vendedor I, Id_opcaopagamento I, Id_banco I, Origem S, Id_venda I, "
         "Id_empresa I, Id_rota I, Id_transportador I, Status S, Dataentrega D, Logradouro S, Numero S, "
         "Complemento S, Bairro S, Cep S, Cidade S, Estado S, Tipopedido S, Ultimaatualizacao I, "
         "Datacadastro D, "
         "Datacriacaoandroid D, Frete C, Id_integracaoterceiros I, Id_integracaopedidofaturado I, Num_caixas "
         "I, "
         "Transportador S, ColecaoListapedidovenda L N, Contrato S N, StatusPedido_id_integracao I N, "
         "Cliente_id_integracao I N, Vendedor_id_integracao I N, OpcaoPagto_id_integracao I N, "
         "UltimaAlteracaoIntegracao D N, Rota_id_integracao I N, Transportador_id_integracao I N, "
         "Valor_faturamento C N, Data_faturamento D N, Numero_nf S N, NomeTabela R, Fields R"},
        {TListapedidovenda::Info(), "TListapedidovenda", "LISTAPEDIDOVENDA",
         "ID_LISTAPEDIDOVENDA,ID_PEDIDOVENDA,TIPOPEDIDOVENDA,PRECO,ID_ITEM,NUM_PECAS,SUBTOTAL,QUANTIDADE,"
         "INFORMACAOADICIONAL,ID_INTEGRACAOTERCEIROS,ULTIMAATUALIZACAO",
         "Id_listapedidovenda I K, Id_pedidovenda I, Tipopedidovenda S, Quantidade I, Preco C, Id_item I, "
         "Desconto C, Num_caixas C, Num_pecas I, Subtotal C, Valortotalitem C, Informacaoadicional S, "
         "Id_integracaoterceiros I, Ultimaatualizacao I, Excluir B N, Contrato S N, NomeTabela R, Fields R"},
        {TContasreceber::Info(), "TContasreceber", "CONTASRECEBER",
         "ID_CONTARECEBER,TOTAL,QUITADO,DATAQUITACAO,NUMERONOTA,DATAEMISSAO,OBSERVACAO,VENCIMENTO,CANCELADA,"
         "DATACANCELAMENTO,ULTIMAATUALIZACAO,ID_EMPRESA,ID_CLIENTE, ID_INTEGRACAOTERCEIROS",
         "Id_contareceber I K, Total C, Quitado I, Dataquitacao D, Historico S, Numeronota S, Dataemissao D, "
         "Observacao S, Vencimento D, Cancelada I, Datacancelamento D, Ultimaatualizacao I, Id_empresa I, "
         "Id_cliente I, Id_opcaopagamento I, Id_integracaoterceiros I, Id_pvintegracaoterceiros I, "
         "Id_opintegracaoterceiros I, UltimaAlteracaoIntegracao D, Id_parcela I N, Valorreceber C N, "
         "Valorrecebido C N, Abatimento C N, Vencimentoparcela D N, Dataquitacaoparcela D N, Quitadoparcela "
         "I N, "
         "Numeroparcela I N, Documento S N, Observacaoparcela S N, Quitadoparcial I N, "
         "Ultimaatualizacaoparcela I N, Contrato S N"},
        {TOpcaopagamento::Info(), "TOpcaopagamento", "OPCAOPAGAMENTO",
         "ID_OPCAO,NOME,NUM_PARCELAS,PRIM_PARCELA,INTERVALO,DIA,DESCRICAO,ULTIMAATUALIZACAO,INATIVO,"
         "USARFORCAVENDAWEB, ID_INTEGRACAOTERCEIROS, ID_EMPRESAPDV",
         "Id_opcao I K, Nome S, Num_parcelas I, Prim_parcela I, Intervalo I, Dia I, Descricao S, "
         "Ultimaatualizacao I, Inativo I, Usarforcavendaweb I, Id_integracaoterceiros I, "
         "Id_formapagamentoloja I, Id_pvintegracaoterceiros I, ValorProdutos C, Id_Empresapdv I, Contrato S N, "
         "NomeTabela R, Fields R"},
        {TStatuspedido::Info(), "TStatuspedido", "STATUSPEDIDO",
         "ID_STATUSPEDIDO,CODIGO,NOME,ULTIMAATUALIZACAO,ID_INTEGRACAOTERCEIROS ",
         "Id_statuspedido I K, Codigo S, Nome S, Ultimaatualizacao I, Id_integracaoterceiros I, Contrato S "
         "N, "
         "NomeTabela R, Fields R"},
        {TNotafiscal::Info(), "TNotafiscal", "NOTAFISCAL",
         "ID_NOTAFISCAL,NATUREZA,NUMERONOTA,ID_EMPRESA,CHAVENFE,ID_DESTINATARIO,TIPOPESSOA,NUMEROPEDIDO,"
         "NUMEROPEDIDOCLIENTE,SERIE, VALORNOTA, DATAEMISSAO,ULTIMAATUALIZACAO",
         "Id_notafiscal I K, Natureza S, Chavenfe S, Numeronota S, Id_empresa I, Id_destinatario I, "
         "Tipopessoa S, "
         "Numeropedido S, Numeropedidocliente S, Serie S, ValorNota C, DataEmissao D, Id_produtointegracao "
         "I, "
         "Cfopproduto S, Id_pvterceiros S, Id_integracaoterceiros I, Ultimaatualizacao I, NomeTabela R, "
         "Fields R, "
         "Contrato S N"},
        {TCategoria::Info(), "TCategoria", "CATEGORIA", "ID_CATEGORIA,DESCRICAO as NAME,ULTIMAATUALIZACAO",
         "Id_categoria I K, DESCRICAO S, Ultimaatualizacao I, NomeTabela R, Fields R, Contrato S N"},
        {TMarca::Info(), "TMarca", "MARCA", "ID_MARCA,DESCRICAO, ULTIMAATUALIZACAO",
         "Id_marca I K, Descricao S, Ultimaatualizacao I, NomeTabela R, Fields R, Contrato S N, "
         "Id_integracaoterceiros I N"},
        {TFabricantes::Info(), "TFabricantes", "FABRICANTES",
         "ID_FABRICANTE, NOME, ULTIMAATUALIZACAO,ID_INTEGRACAOTERCEIROS, NOMEFORCAVENDAWEB",
         "Id_fabricante I K, Nome S, Ultimaatualizacao I, Nomeforcavendaweb S, Id_integracaoterceiros I, "
         "Contrato S N, NomeTabela R, Fields R"},
        {TLinhasproducao::Info(), "TLinhasproducao", "LINHASPRODUCAO",
         "ID_LINHA,NOME,BASE,VALORREFERENCIA,UNIDADEREFERENCIA,PERCENTUALSORO,CODIGO,PARIDADE,GORDURABASE,ID_"
         "I"
         "NSUMO,SOLICITAQUANTIDADE,SOLICITAVALOR,USARCOMOINGREDIENTE,USARNAPRODUCAO,NAOUSARVENDA,"
         "USARSUGCOMPRA"
         ",COMISSAO,ID_SUBCENTRO,CONSUMOINTERNO,TIPOITEM,PRODSORO,USARARBITRAMENTO,IGNORARCONFIGPRECOS,"
         "TIPOITE"
         "MSPED,QUEBRAPRODUCAO,RENDIMENTOLEITE,RENDIMENTOSORO,RENDIMENTOCREME,RENDIMENTOOUTRO,GBLEITE,"
         "GBCREME,"
         "SOLICITAPRECO,NAOUSARBRINDE,CONTROLAESTOQUEDINCASH,VARIACAOA,VARIACAOB,SERVICO,EXIGIRNCM,"
         "TIPOALUGUEL"
         ",ALUGUEL,LINHACAIXAPLASTICA,ID_EMPRESA,TRAVARPRODUTONCM,DATAATUALIZACAO,USARCOMOMATERIABASE,"
         "EXPORTAR"
         "TOLEDO,ISFRETE,PERDAQUEBRALEITE,PERDAQUEBRASORO,PERDAQUEBRACREME,PERDAQUEBRAOUTROS,"
         "NAOBAIXARDISTRIBU"
         "ICAO,TIPOMATERIAPRIMABASE,NAOUSARDEVVENDA,USARPRODUTOCONTRATO,ULTIMAATUALIZACAO, NOMEFORCAVENDAWEB",
         "Id_linha I K, Nome S, Base S, Valorreferencia C, Unidadereferencia S, Percentualsoro C, Codigo S, "
         "Pa"
         "ridade C, Gordurabase C, Id_insumo I, Solicitaquantidade I, Solicitavalor I, Usarcomoingrediente "
         "I, "
         "Usarnaproducao I, Naousarvenda I, Usarsugcompra I, Comissao C, Id_subcentro I, Consumointerno I, "
         "Tip"
         "oitem S, Prodsoro C, Usararbitramento I, Ignorarconfigprecos I, Tipoitemsped I, Quebraproducao I, "
         "Re"
         "ndimentoleite C, Rendimentosoro C, Rendimentocreme C, Rendimentooutro C, Gbleite C, Gbcreme C, "
         "Solic"
         "itapreco I, Naousarbrinde I, Controlaestoquedincash I, Variacaoa C, Variacaob C, Servico I, "
         "Exigirnc"
         "m I, Tipoaluguel I, Aluguel I, Linhacaixaplastica I, Id_empresa I, Travarprodutoncm I, "
         "Dataatualizac"
         "ao D, Usarcomomateriabase I, Exportartoledo I, Isfrete I, Perdaquebraleite C, Perdaquebrasoro C, "
         "Per"
         "daquebracreme C, Perdaquebraoutros C, Naobaixardistribuicao I, Tipomateriaprimabase I, "
         "Naousardevven"
         "da I, Usarprodutocontrato I, Ultimaatualizacao I, Nomeforcavendaweb S, Contrato S N, NomeTabela R, "
         "F"
         "ields R"},
        {TDados::Info(), "TDados", "DADOS", "ID_DADO,USUARIOSMTP,SENHASMTP,DATAATUALIZACAO",
         "Id_dado I K, Usuariosmtp S, Senhasmtp S, Dataatualizacao D, Contrato S N, Precisao I, "
         "Whatsappforcavendaweb S, NomeTabela R, Fields R"},
        {TDados2::Info(), "TDados2", "DADOS2", "ID_DADO,PRECISAO",
         "Id_dado I K, Precisao I, Contrato S N, NomeTabela R, Fields R"},
        {TDados3::Info(), "TDados3", "DADOS3",
         "ID_DADO,ID_VENDEDORMAGENTO,ID_ROTAMAGENTO,ID_TRANSPORTADORAMAGENTO, WHATSAPPFORCAVENDAWEB",
         "Id_dado I K, Id_vendedormagento I, Id_rotamagento I, Id_transportadoramagento I, "
         "Whatsappforcavendaweb S, Contrato S N, NomeTabela R, Fields R"},
        {TFv_integracaoexcluido::Info(), "TFv_integracaoexcluido", "FV_INTEGRACAOEXCLUIDO",
         "ID_FV_INTEGRACAOEXCLUIDO,ID_OPERACAO,NOMETABELA",
         "Id_fv_integracaoexcluido I K, Id_operacao I, Nometabela S, Contrato S N, TableName R, Fields R"},
        {TErrovalidacao::Info(), "TErrovalidacao", "ERROVALIDACAO",
         "ID_ERROVALIDACAO,TABELA,ID_TABELA,IDENTIFICACAO,MENSAGEM, DATA",
         "Id_errovalidacao I K, Tabela S, Id_tabela I, Identificacao S, Mensagem S, data D, NomeTabela R, "
         "Fields R"},
    };
}

// Every row of Cases() goes through the same five checks, so adding an entity means adding one row
// with all five expectations.
TEST(Entities, ColumnListsTablesAndPropertiesInDeclarationOrder) {
    for (const auto& c : Cases()) {
        // Labels any failure in this iteration with the class name, since the loop body is the
        // same for all entities.
        SCOPED_TRACE(c.className);
        EXPECT_EQ(c.info.className(), c.className);
        // The unit name is "unt" followed by the class name without its leading T, so "TMarca"
        // gives "untMarca".
        EXPECT_EQ(c.info.unitName(), "unt" + c.className.substr(1));
        EXPECT_EQ(c.info.tableName(), c.table);
        EXPECT_EQ(c.info.fields(), c.fields);
        // One comparison covers property order, types and flags; a reordered declaration fails
        // here even when nothing else changes.
        EXPECT_EQ(Describe(c.info), c.properties);
    }
}

TEST(Entities, ClassFunctionsGiveTheColumnListAndTheTableName) {
    // The classes expose the table name under different static names, so each spelling is checked
    // on the class that uses it.
    EXPECT_EQ(TProdutos::Fields(), TProdutos::Info().fields());
    EXPECT_EQ(TContasreceber::Fields(), TContasreceber::Info().fields());
    EXPECT_EQ(TClientes::getNomeTabela(), "CLIENTES");
    EXPECT_EQ(TFv_integracaoexcluido::TableName(), "FV_INTEGRACAOEXCLUIDO");
    EXPECT_EQ(TErrovalidacao::NomeTabela(), "ERROVALIDACAO");
    TMarca marca;
    // find is given "fields" in lower case while Describe lists the property as Fields, so the
    // lookup must ignore case; the read-only property, read through getProperty, holds the column
    // list as a string.
    const PropertyInfo* fields = marca.entityInfo().find("fields");
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(std::get<std::string>(marca.getProperty(*fields)), "ID_MARCA,DESCRICAO, ULTIMAATUALIZACAO");
}

TEST(Entities, LinhasproducaoHasOnePropertyPerColumnNamedWithAFirstCapital) {
    const EntityInfo& info = TLinhasproducao::Info();
    std::string names, types;
    for (const auto& p : info.properties()) {
        // Read-only properties and the not-mapped Contrato have no column, so they are left out
        // before comparing with fields().
        if (p.isReadOnly() || p.name == "Contrato") continue;
        // Names are upper-cased and joined with commas, with no spaces, to match the column list's
        // form; for example, Id_linha becomes ID_LINHA.
        names += (names.empty() ? "" : ",") + UpperCase(p.name);
        types += static_cast<char>(p.type);
    }
    std::string columns = info.fields();
    // Removes every space, since the column list has one before NOMEFORCAVENDAWEB; after this both
    // sides are plain comma-joined upper-case names and must agree in order.
    columns.erase(std::remove(columns.begin(), columns.end(), ' '), columns.end());
    EXPECT_EQ(names, columns);
    // Index 3, because Id_linha, Nome and Base come first; this fixes the position of the first
    // Currency property.
    EXPECT_EQ(info.properties()[3].name, "Valorreferencia");
    EXPECT_EQ(info.find("Dataatualizacao")->type, PropType::DateTime);
    EXPECT_EQ(info.find("Tipoitem")->type, PropType::String);
    EXPECT_EQ(info.find("Perdaquebraoutros")->type, PropType::Currency);
    EXPECT_EQ(info.find("Id_empresa")->type, PropType::Integer);
    // Counted over the same filtered properties: 6 strings, 18 currencies and 1 date leave every
    // other mapped property an integer, matching the letters in the TLinhasproducao row of
    // Cases().
    EXPECT_EQ(std::count(types.begin(), types.end(), 'S'), 6);
    EXPECT_EQ(std::count(types.begin(), types.end(), 'C'), 18);
    EXPECT_EQ(std::count(types.begin(), types.end(), 'D'), 1);
    // key() is the property flagged K, here the first one declared.
    EXPECT_EQ(info.key().name, "Id_linha");
}

TEST(Entities, FieldNamesAreFPlusThePropertyNameSaveTheDeclaredExceptions) {
    // The backing field name is usually F followed by the property name, and these rows fix the
    // exceptions: the case differs for DataNasc and DESCRICAO, DataEmissao maps to FData_emissao,
    // and the lower-case property data maps to FData.
    const struct {
        const EntityInfo& info;
        const char* property;
        const char* field;
    } cases[] = {
        {TClientes::Info(), "DataNasc", "FDatanasc"},
        {TClientes::Info(), "DataCadastro", "FDataCadastro"},
        {TNotafiscal::Info(), "DataEmissao", "FData_emissao"},
        {TPedidovendas::Info(), "StatusPedido_id_integracao", "FStatuspedido_id_integracao"},
        {TCategoria::Info(), "DESCRICAO", "FDescricao"},
        {TErrovalidacao::Info(), "data", "FData"},
        {TDados::Info(), "Whatsappforcavendaweb", "FWhatsappforcavendaweb"},
    };
    // Streaming the property name after the check identifies the row in a failure, since all rows
    // share this one line.
    for (const auto& c : cases) EXPECT_EQ(c.info.find(c.property)->fieldName, c.field) << c.property;
}

TEST(Entities, DataFieldsFollowTheClassDeclarationNotThePropertyOrder) {
    std::string dados;
    // dataFields lists the field entries in the order the class declares its members; each name is
    // followed by a space, so both expected texts end with one.
    for (const auto* f : TDados::Info().dataFields()) dados += f->fieldName + " ";
    // For TDados, Precisao and Whatsappforcavendaweb come before FDataatualizacao here, although
    // Dataatualizacao is the fourth property. FContrato is included although Contrato is not
    // mapped, while the read-only NomeTabela and Fields have no field entry.
    EXPECT_EQ(
        dados,
        "FId_dado FUsuariosmtp FSenhasmtp FPrecisao FWhatsappforcavendaweb FDataatualizacao FContrato ");
    std::string categoria;
    for (const auto* f : TCategoria::Info().dataFields()) categoria += f->fieldName + " ";
    // The property spelled DESCRICAO still has the field FDescricao, as the previous test also
    // checks.
    EXPECT_EQ(categoria, "FId_categoria FDescricao FUltimaatualizacao FContrato ");
}

TEST(Entities, OnlyErrovalidacaoLacksContrato) {
    for (const auto& c : Cases()) {
        // find returns nullptr when no property has the name.
        const PropertyInfo* contrato = c.info.find("Contrato");
        // TErrovalidacao is the only row of Cases() whose Describe text lacks Contrato.
        if (c.className == "TErrovalidacao") {
            EXPECT_EQ(contrato, nullptr);
        } else {
            // ASSERT ends the test here, before the next line would dereference a null pointer.
            ASSERT_NE(contrato, nullptr) << c.className;
            // Every Contrato that exists is not mapped, which is why none of them appears in a
            // column list.
            EXPECT_TRUE(contrato->isNotMapped());
        }
    }
}

// Every writable property gets a value that is not its empty value; clear brings all back.
TEST(Entities, ClearEmptiesEveryField) {
    // One instance of each entity class, held through the TEntity base, so setProperty,
    // getProperty and clear are reached through each class's own entityInfo().
    std::vector<std::unique_ptr<TEntity>> all;
    all.push_back(std::make_unique<TProdutos>());
    all.push_back(std::make_unique<TClientes>());
    all.push_back(std::make_unique<TPedidovendas>());
    all.push_back(std::make_unique<TListapedidovenda>());
    all.push_back(std::make_unique<TContasreceber>());
    all.push_back(std::make_unique<TOpcaopagamento>());
    all.push_back(std::make_unique<TStatuspedido>());
    all.push_back(std::make_unique<TNotafiscal>());
    all.push_back(std::make_unique<TCategoria>());
    all.push_back(std::make_unique<TMarca>());
    all.push_back(std::make_unique<TFabricantes>());
    all.push_back(std::make_unique<TLinhasproducao>());
    all.push_back(std::make_unique<TDados>());
    all.push_back(std::make_unique<TDados2>());
    all.push_back(std::make_unique<TDados3>());
    all.push_back(std::make_unique<TFv_integracaoexcluido>());
    all.push_back(std::make_unique<TErrovalidacao>());
    // Keeps this list in step with Cases(): an entity added there but not here fails this
    // assertion.
    ASSERT_EQ(all.size(), Cases().size());
    for (auto& e : all) {
        SCOPED_TRACE(e->ClassName());
        // n counts every property, read-only ones included, so each writable property gets its
        // 1-based position and never 0. For example, the third property of TProdutos, Nome,
        // receives "x3".
        int n = 0;
        for (const auto& p : e->entityInfo().properties()) {
            ++n;
            // Read-only properties are skipped both here and in the checks below, because
            // setProperty refuses them, as SettingAPropertyChecksTheValueTypeAndReadOnly shows.
            if (p.isReadOnly()) continue;
            switch (p.type) {
                case PropType::Integer:
                    e->setProperty(p, int32_t{n});
                    break;
                case PropType::String:
                    e->setProperty(p, std::string("x") + std::to_string(n));
                    break;
                case PropType::Currency:
                    e->setProperty(p, Currency::FromInt(n));
                    break;
                case PropType::DateTime:
                    // n + 0.5 is at least 1.5, so the stored date-time always differs from 0.
                    e->setProperty(p, TDateTime{n + 0.5});
                    break;
                case PropType::Boolean:
                    e->setProperty(p, true);
                    break;
                // List properties, such as an order's ColecaoListapedidovenda, get no value and
                // are not checked after clear.
                case PropType::List:
                    break;
            }
        }
        // Confirms the integers were really stored, so the zero checks after clear cannot pass
        // merely because nothing was written.
        for (const auto& p : e->entityInfo().properties()) {
            if (p.type == PropType::Integer && !p.isReadOnly()) {
                EXPECT_NE(std::get<int32_t>(e->getProperty(p)), 0) << p.name;
            }
        }
        // clear must reset every writable property, mapped or not, to its type's empty value: 0,
        // "", Currency(), a date-time of 0 or false.
        e->clear();
        for (const auto& p : e->entityInfo().properties()) {
            if (p.isReadOnly()) continue;
            // std::get throws if the variant holds an alternative other than the declared type, so
            // these checks also fix the type each property reports.
            const PropValue v = e->getProperty(p);
            switch (p.type) {
                case PropType::Integer:
                    EXPECT_EQ(std::get<int32_t>(v), 0) << p.name;
                    break;
                case PropType::String:
                    EXPECT_EQ(std::get<std::string>(v), "") << p.name;
                    break;
                case PropType::Currency:
                    EXPECT_EQ(std::get<Currency>(v), Currency()) << p.name;
                    break;
                case PropType::DateTime:
                    EXPECT_EQ(std::get<TDateTime>(v), 0) << p.name;
                    break;
                case PropType::Boolean:
                    EXPECT_FALSE(std::get<bool>(v)) << p.name;
                    break;
                case PropType::List:
                    break;
            }
        }
    }
}

TEST(Entities, SettingAPropertyChecksTheValueTypeAndReadOnly) {
    // Tabela is a string property and NomeTabela is read-only, which gives one case for each
    // refusal.
    TErrovalidacao e;
    const EntityInfo& info = e.entityInfo();
    // An int32_t for a string property is refused with an Exception rather than converted.
    EXPECT_THROW(e.setProperty(*info.find("Tabela"), int32_t{3}), Exception);
    // A read-only property is refused even when the value's type fits.
    EXPECT_THROW(e.setProperty(*info.find("NomeTabela"), std::string("X")), Exception);
    // The lower-case name still finds Mensagem, and the value lands in the public member the
    // property is bound to.
    e.setProperty(*info.find("mensagem"), std::string("texto"));
    EXPECT_EQ(e.Mensagem, "texto");
}

TEST(Entities, AnOrderOwnsItsItems) {
    TPedidovendas pedido;
    // A new order starts with no items.
    EXPECT_TRUE(pedido.ColecaoListapedidovenda.empty());
    for (int i = 1; i <= 3; ++i) {
        // Each item is created as a unique_ptr and moved in, so the order's collection becomes its
        // only owner.
        auto item = std::make_unique<TListapedidovenda>();
        item->Id_listapedidovenda = i;
        pedido.ColecaoListapedidovenda.push_back(std::move(item));
    }
    pedido.clear();  // frees the items; the sanitizer reports any leak
    // Besides resetting the scalar fields, clear empties the item collection.
    EXPECT_TRUE(pedido.ColecaoListapedidovenda.empty());

    // TObjectList also takes unique_ptr elements, so ownership runs from list to order to item.
    auto lista = std::make_unique<TObjectList<TPedidovendas>>();
    lista->push_back(std::make_unique<TPedidovendas>());
    lista->back()->ColecaoListapedidovenda.push_back(std::make_unique<TListapedidovenda>());
    lista.reset();  // freeing the list frees the orders and their items
}

}  // namespace
}  // namespace orbelo
