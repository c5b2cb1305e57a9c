/*
 * Reads the pending deletions recorded under one table name, and deletes the ones already sent by
 * id. carregaListaObjPorTabela builds its SELECT on the shared query and hands the reading to
 * leLista. deletarLista runs one DELETE per batch through deletarPorLista, and each batch needs an
 * active transaction.
 */
#include "persistence/untFv_integracaoexcluidoDAO.h"

#include "core/Format.h"

namespace orbelo {

std::unique_ptr<TFv_integracaoexcluidoDAO::List> TFv_integracaoexcluidoDAO::carregaListaObjPorTabela(
    const std::string& nomeTabela) {
    try {
        carregaQuery("FV_INTEGRACAOEXCLUIDO", "NOMETABELA = " + QuotedStr(nomeTabela), "",
                     "first 500 " + TFv_integracaoexcluido::getFields());
        return leLista();
    } catch (const std::exception& e) {
        throw Exception(std::string("TFv_integracaoexcluidoDAO.carregaListaObjPorTabela(). ") + e.what());
    }
}

bool TFv_integracaoexcluidoDAO::deletarLista(const std::vector<std::string>& ids) {
    try {
        std::vector<std::string> lote;
        for (const auto& id : ids) {
            lote.push_back(id);
            // A batch is sent as soon as it holds kLote ids. With 1234 ids, two statements of 500
            // run inside the loop and the remaining 234 go after it.
            if (lote.size() == kLote) {
                deletarPorLista("INTEGRACAOEXCLUIDO", "ID_INTEGRACAOEXCLUIDO", lote);
                lote.clear();
            }
        }
        // What remains after the full batches; an empty "in()" would be refused by the database.
        if (!lote.empty()) deletarPorLista("INTEGRACAOEXCLUIDO", "ID_INTEGRACAOEXCLUIDO", lote);
        return true;
    } catch (const std::exception& e) {
        throw Exception(std::string("TFv_integracaoexcluidoDAO.deletar(obj: Tfv_Integracaoexcluido): ") +
                        e.what());
    }
}

}  // namespace orbelo
