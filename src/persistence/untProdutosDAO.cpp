#include "persistence/untProdutosDAO.h"

#include <exception>

#include "core/Errors.h"
#include "db/dm.h"
#include "persistence/AtualizacaoIntegracao.h"

namespace orbelo {

namespace {

// The manufacturer is joined on the right of an outer join: the products stay the outer side, so that
// the rows come in counter order straight from the counter's index, one at a time, instead of being
// sorted all together first; its primary key finds the manufacturer of each.
constexpr const char* kTabelaAlterados =
    "PRODUTOS P left join FABRICANTES F on F.ID_FABRICANTE = P.ID_FABRICANTE";
constexpr const char* kCamposAlterados =
    " P.ID_PRODUTO,P.ID_LINHA,P.POSSUIBENEFICIOCOMPRA,P.CODIGO,P.NOME,P.EAN,P.COMISSAO,P.USARPALM,"
    "P.PCOMINIMOVENDA,P.IPI,P.UNIDADE,P.OBSERVACAO,P.INATIVO,P.PRECOVENDA,P.CNM,P.ID_FABRICANTE,"
    "P.CONVERSAOBRUTO,P.CONVERSAO,P.PECASPORCAIXA,P.REFERENCIACAIXAPECA,P.PRECOVENDAFORA,P.USARFORCAVENDAWEB,"
    "P.DESCRICAOFORCAVENDAWEB,P.ID_INTEGRACAOTERCEIROS,P.ULTIMAATUALIZACAO,"
    "F.ID_INTEGRACAOTERCEIROS as id_categoriaintegracao";
// Active web products, and the products the store knows that were made inactive or taken off the web
// since: the store must hear that they are no longer available.
// Only products with a manufacturer row.
constexpr const char* kCondicaoAlterados =
    "P.ULTIMAATUALIZACAO > :pUltimaAtualizacao and ((P.INATIVO <> 1 and P.USARFORCAVENDAWEB = 1) or "
    "P.ID_INTEGRACAOTERCEIROS > 0) and F.ID_FABRICANTE is not null ";

constexpr const char* kCamposWeb =
    " ID_PRODUTO,ID_LINHA,POSSUIBENEFICIOCOMPRA,CODIGO,EAN,NOME,COMISSAO,USARPALM,PCOMINIMOVENDA,IPI,UNIDADE,"
    "OBSERVACAO,INATIVO,ULTIMAATUALIZACAO,PRECOVENDA,CNM,ID_FABRICANTE,CONVERSAOBRUTO,CONVERSAO,"
    "PECASPORCAIXA,"
    "REFERENCIACAIXAPECA,PRECOVENDAFORA,DESCRICAOFORCAVENDAWEB,UNIDADE,ID_INTEGRACAOTERCEIROS";
constexpr const char* kCondicaoWeb =
    "INATIVO <> 1 AND ULTIMAATUALIZACAO > :pUltimaAtualizacao and USARFORCAVENDAWEB = 1 ";

// The two columns whose properties have other names: the bar code, and the NCM that the ERP keeps in
// CNM (the product body sends it as ncm).
void CompletaProduto(TProdutos& produto, const db::TFDRavikQuery& linha) {
    produto.CodigoEan = linha.FieldByName("EAN").AsString();
    produto.NCM = produto.Cnm;
}

}  // namespace

std::unique_ptr<TProdutosDAO::List> TProdutosDAO::carregaListaObj() {
    return abreAlterados()->restantes();
}

std::unique_ptr<TCursorRegistros<TProdutos>> TProdutosDAO::abreAlterados() {
    try {
        const int32_t marca = DataModule1().Config().UltimaAtualizacaoProdutos;
        carregaQuery(kTabelaAlterados, kCondicaoAlterados, "P.ULTIMAATUALIZACAO", kCamposAlterados);
        qr().ParamByName("pUltimaAtualizacao").SetInteger(marca);
        auto cursor = abreCursor("TProdutosDAO.carregaListaObj(). ", CompletaProduto);
        if (cursor->total() == 0 && marca == 0)
            throw ESemRegistrosVinculados("Não há produtos vinculados para venda no Orbelo Web.");
        return cursor;
    } catch (const std::exception& e) {
        RelancaComPrefixo("TProdutosDAO.carregaListaObj(). ", e);
    }
}

bool TProdutosDAO::updateProdutosIntegracao(const std::string& campo, int32_t valor,
                                            const std::string& where) {
    return AtualizaCampoIntegracao(qrGravaId(), "PRODUTOS", campo, valor, where, "TProdutosDAO.update Produtos(). ");
}

std::unique_ptr<TProdutosDAO::List> TProdutosDAO::getProdutos() {
    try {
        const int32_t marca = DataModule1().Config().UltimaAtualizacaoProdutos;
        if (marca == 0) return nullptr;
        carregaQuery("PRODUTOS", kCondicaoWeb, "ID_PRODUTO", kCamposWeb);
        qr().ParamByName("pUltimaAtualizacao").SetInteger(marca);
        auto lista = leLista();
        if (lista) {
            qr().First();
            for (auto& produto : *lista) {
                produto->CodigoEan = qr().FieldByName("EAN").AsString();
                qr().Next();
            }
        }
        return lista;
    } catch (const std::exception& e) {
        throw Exception(std::string("TProdutosDAO.getProdutos(). ") + e.what());
    }
}

}  // namespace orbelo
