/*
 * Reads invoices joined to their sales, their store orders and their sold items, and writes store
 * ids back. abreAlterados builds the joined query with the watermark as a parameter.
 * carregaListaObj drains that query into a list. The two update methods write a store id outside
 * the context's transaction.
 */
#include "persistence/untNotafiscalDAO.h"

#include <exception>

#include "core/Errors.h"
#include "core/Format.h"
#include "db/dm.h"
#include "persistence/AtualizacaoIntegracao.h"

namespace orbelo {

namespace {

// The joins give one row per sale item on each sale that carries the invoice number. An invoice
// whose sales hold three items yields three rows.
constexpr const char* kTabela =
    "notafiscal nf inner join vendas v on v.notafiscal = nf.NUMERONOTA inner join pedidovendas pv on "
    "pv.id_pedidovenda = v.id_pedidovenda inner join listavenda lv on lv.id_venda = v.id_venda inner join "
    "produtos p on p.id_produto = lv.id_item";
// The aliases cfopproduto and Id_produtointegracao let these columns fill the entity properties of
// those names.
constexpr const char* kCampos =
    "nf.DATAEMISSAO,nf.ID_NOTAFISCAL,nf.SERIE,nf.NATUREZA,nf.NUMERONOTA,nf.valornota,nf.ID_EMPRESA,nf."
    "CHAVENFE,"
    "nf.ID_DESTINATARIO,lv.id_item,lv.cfop as cfopproduto,p.id_integracaoterceiros as Id_produtointegracao,"
    "nf.TIPOPESSOA,nf.NUMEROPEDIDO,nf.NUMEROPEDIDOCLIENTE,"
    // The store id of the invoice of this order, kept on the sale that joins the two. An invoice sent
    // before that (its store id on the invoice itself) keeps it when it covers one order only.
    "coalesce(v.id_integracaoterceiros, iif(not exists(select 1 from vendas v2 where v2.notafiscal = "
    "nf.NUMERONOTA and v2.id_pedidovenda <> v.id_pedidovenda), nf.id_integracaoterceiros, null)) as "
    "id_integracaoterceiros, "
    "pv.id_integracaoterceiros as Id_pvterceiros,nf.ULTIMAATUALIZACAO";
// The empty text literal is written with double quotes, a text literal in SQL dialect 1.
constexpr const char* kCondicaoAcima =
    "nf.ULTIMAATUALIZACAO > :pUltimaAtualizacao and pv.id_integracaoterceiros > 0 and "
    "nf.numeropedido <> \"\"";
// Used only while the watermark is 0, so that on a first run the rows whose counter is still 0 are
// included.
constexpr const char* kCondicaoDesde =
    "nf.ULTIMAATUALIZACAO >= :pUltimaAtualizacao and pv.id_integracaoterceiros > 0 and "
    "nf.numeropedido <> \"\"";

}  // namespace

std::unique_ptr<TNotafiscalDAO::List> TNotafiscalDAO::carregaListaObj() {
    return abreAlterados()->restantes();
}

std::unique_ptr<TCursorRegistros<TNotafiscal>> TNotafiscalDAO::abreAlterados() {
    try {
        const int32_t marca = DataModule1().Config().UltimaAtualizacaoNotaFiscal;
        // The query text has to be loaded before its parameter can be set on the next line.
        carregaQuery(kTabela, marca != 0 ? kCondicaoAcima : kCondicaoDesde, "ULTIMAATUALIZACAO", kCampos);
        qr().ParamByName("pUltimaAtualizacao").SetInteger(marca);
        return abreCursor("TNotafiscalDAO.carregaListaObj(). ");
    } catch (const std::exception& e) {
        throw Exception(std::string("TNotafiscalDAO.carregaListaObj(). ") + e.what());
    }
}

// Both texts must parse as integers, or the method throws before any write. For example,
// Numeronota "01045" and Id_pvterceiros "88" give "notafiscal = 1045 and id_pedidovenda in (...
// where id_integracaoterceiros = 88)".
bool TNotafiscalDAO::updateVendasIntegracao(const TNotafiscal& nota, int32_t valor) {
    int32_t numero = 0;
    int32_t pedidoLoja = 0;
    if (!TryStrToInt(nota.Numeronota, numero) || !TryStrToInt(nota.Id_pvterceiros, pedidoLoja))
        throw Exception("TNotafiscalDAO.updateVendasIntegracao(). A nota " + nota.Numeronota +
                        " do pedido " + nota.Id_pvterceiros + " não tem número ou pedido da loja.");
    return AtualizaCampoIntegracao(
        qrGravaId(), "vendas", "id_integracaoterceiros", valor,
        "notafiscal = " + std::to_string(numero) +
            " and id_pedidovenda in (select id_pedidovenda from pedidovendas where id_integracaoterceiros = " +
            std::to_string(pedidoLoja) + ")",
        "TNotafiscalDAO.updateVendasIntegracao(). ", false);
}

// The campo and where texts go into the statement as given.
bool TNotafiscalDAO::updateNotaFiscal(const std::string& campo, int32_t valor, const std::string& where) {
    return AtualizaCampoIntegracao(qrGravaId(), "notafiscal", campo, valor, where, "TNotafiscalDAO.updateNotaFiscal(). ");
}

}  // namespace orbelo
