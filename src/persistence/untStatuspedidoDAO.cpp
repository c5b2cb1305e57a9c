/*
 * Queries of the STATUSPEDIDO table. abreAlterados opens the incremental load above the configured
 * watermark, and carregaListaObj drains that cursor into a list. getStatusPedidos reads the id and
 * name of every status, and updateStatusPedido hands one column update to the shared integration
 * helper.
 */
#include "persistence/untStatuspedidoDAO.h"

#include <exception>

#include "core/Errors.h"
#include "db/dm.h"
#include "persistence/AtualizacaoIntegracao.h"

namespace orbelo {

std::unique_ptr<TStatuspedidoDAO::List> TStatuspedidoDAO::carregaListaObj() {
    return abreAlterados()->restantes();
}

std::unique_ptr<TCursorRegistros<TStatuspedido>> TStatuspedidoDAO::abreAlterados() {
    try {
        const int32_t marca = DataModule1().Config().UltimaAtualizacaoStatusPedido;
        // With the watermark at 500, only counters from 501 upward are read. At 0 the comparison
        // is inclusive, so rows whose counter is still 0 are loaded too.
        const char* condicao = marca != 0 ? "ULTIMAATUALIZACAO > :pUltimaAtualizacao"
                                          : "ULTIMAATUALIZACAO >= :pUltimaAtualizacao ";
        // Rows are ordered by ULTIMAATUALIZACAO, so the cursor returns them oldest change first.
        carregaQuery("STATUSPEDIDO", condicao, "ULTIMAATUALIZACAO",
                     " ID_STATUSPEDIDO,NOME,CODIGO,ULTIMAATUALIZACAO,ID_INTEGRACAOTERCEIROS");
        qr().ParamByName("pUltimaAtualizacao").SetInteger(marca);
        auto cursor = abreCursor("TStatuspedidoDAO.carregaListaObj(). ");
        // Only the first load, with the watermark at 0, treats an empty result as an error. Later
        // loads with nothing new return the empty cursor.
        if (cursor->total() == 0 && marca == 0)
            throw ESemRegistrosVinculados("Não há status de pedidos vinculados para venda no OrbeloCorp.");
        return cursor;
    } catch (const std::exception& e) {
        // Errors from this method are reported under the carregaListaObj prefix, the same one the
        // cursor is opened with.
        RelancaComPrefixo("TStatuspedidoDAO.carregaListaObj(). ", e);
    }
}

std::unique_ptr<TStatuspedidoDAO::List> TStatuspedidoDAO::getStatusPedidos() {
    try {
        novoTexto();
        qr().SQL.Add("select s.ID_STATUSPEDIDO, s.NOME");
        qr().SQL.Add("from STATUSPEDIDO s");
        return leLista();
    } catch (const std::exception& e) {
        throw Exception(std::string("TStatuspedidoDAO.getStatusPedidos(). ") + e.what());
    }
}

// The write goes through the qrGravaId query.
bool TStatuspedidoDAO::updateStatusPedido(const std::string& campo, int32_t valor, const std::string& where) {
    return AtualizaCampoIntegracao(qrGravaId(), "statuspedido", campo, valor, where,
                                   "TStatuspedidoDAO.updateStatusPedido(). ");
}

}  // namespace orbelo
