#pragma once
// The table access object of TOpcaopagamento that the flows create: the generic operations of its base,
// and the flow's own queries.
#include <cstdint>
#include <memory>
#include <string>

#include "persistence/untOpcaopagamentoBaseDAO.h"

namespace orbelo {

class TOpcaopagamentoDAO : public TOpcaopagamentoBaseDAO {
public:
    // The active web-enabled options of TIPO 1 or 2 whose counter is above the watermark
    // UltimaAtualizacaoOpcaoPagamento, in counter order, with their store id; null when there is none.
    // With the watermark at 0 an empty result raises "Não há opções de pagamento vinculadas para venda
    // no Ravik Força Venda Web.". Failures: "TOpcaopagamentoDAO.carregaListaObj(). " + message.
    std::unique_ptr<List> carregaListaObj() override;
    // The same records as a cursor.
    std::unique_ptr<TCursorRegistros<TOpcaopagamento>> abreAlterados();
    // The options changed since the watermark that are not enabled for the web, by id; null while the
    // watermark is 0 (nothing run) or when nothing changed. Failures:
    // "TOpcaopagamentoDAO.getOpcaoPagamento(). " + message.
    std::unique_ptr<List> getOpcaoPagamento();
    // "update opcaopagamento set <campo> = <valor> where <where>", outside the context's transaction.
    // Failures: "TOpcaopagamentoDAO.updateOpcaoPagamento(). " + message.
    bool updateOpcaoPagamento(const std::string& campo, int32_t valor, const std::string& where);
};

}  // namespace orbelo
