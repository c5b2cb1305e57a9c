/*
 * Reads payment options for sending and for disabling, and writes store ids back. abreAlterados
 * filters with the watermark as a parameter. getOpcaoPagamento puts the watermark into the query
 * text.
 */
#include "persistence/untOpcaopagamentoDAO.h"

#include <exception>

#include "core/Errors.h"
#include "db/dm.h"
#include "persistence/AtualizacaoIntegracao.h"

namespace orbelo {

std::unique_ptr<TOpcaopagamentoDAO::List> TOpcaopagamentoDAO::carregaListaObj() {
    return abreAlterados()->restantes();
}

std::unique_ptr<TCursorRegistros<TOpcaopagamento>> TOpcaopagamentoDAO::abreAlterados() {
    try {
        // Unlike the invoice query, the condition stays ">" even at watermark 0, so options whose
        // counter is 0 are never selected.
        const int32_t marca = DataModule1().Config().UltimaAtualizacaoOpcaoPagamento;
        // The store id comes along: an option the store knows is sent as an update of it.
        carregaQuery("OPCAOPAGAMENTO",
                     "INATIVO <> 1 AND ULTIMAATUALIZACAO > :pUltimaAtualizacao and TIPO IN (1, 2) and "
                     "USARFORCAVENDAWEB = 1",
                     "ULTIMAATUALIZACAO",
                     " ID_OPCAO,NOME,DESCRICAO,NUM_PARCELAS,INTERVALO,PRIM_PARCELA,DIA,INATIVO,ULTIMAATUALIZACAO,"
                     "USARFORCAVENDAWEB,ID_INTEGRACAOTERCEIROS");
        qr().ParamByName("pUltimaAtualizacao").SetInteger(marca);
        auto cursor = abreCursor("TOpcaopagamentoDAO.carregaListaObj(). ");
        // Empty is an error only on a first run. Once the watermark is above 0, an empty cursor is
        // returned and carregaListaObj gives null.
        if (cursor->total() == 0 && marca == 0)
            throw Exception("Não há opções de pagamento vinculadas para venda no Ravik Força Venda Web.");
        return cursor;
    } catch (const std::exception& e) {
        throw Exception(std::string("TOpcaopagamentoDAO.carregaListaObj(). ") + e.what());
    }
}

std::unique_ptr<TOpcaopagamentoDAO::List> TOpcaopagamentoDAO::getOpcaoPagamento() {
    try {
        const int32_t marca = DataModule1().Config().UltimaAtualizacaoOpcaoPagamento;
        // With the watermark at 0 no option has been sent yet, so there is nothing to withdraw and
        // no query runs.
        if (marca == 0) return nullptr;
        // The watermark is an integer, so it is placed into the condition as its decimal text
        // instead of as a parameter.
        carregaQuery("OPCAOPAGAMENTO", "USARFORCAVENDAWEB = 0 AND ULTIMAATUALIZACAO > " + std::to_string(marca),
                     "ID_OPCAO", " ID_OPCAO,NOME,INATIVO,ULTIMAATUALIZACAO,USARFORCAVENDAWEB,ULTIMAATUALIZACAO");
        return leLista();
    } catch (const std::exception& e) {
        throw Exception(std::string("TOpcaopagamentoDAO.getOpcaoPagamento(). ") + e.what());
    }
}

// The campo and where texts are used as given.
bool TOpcaopagamentoDAO::updateOpcaoPagamento(const std::string& campo, int32_t valor, const std::string& where) {
    return AtualizaCampoIntegracao(qrGravaId(), "opcaopagamento", campo, valor, where,
                                   "TOpcaopagamentoDAO.updateOpcaoPagamento(). ");
}

}  // namespace orbelo
