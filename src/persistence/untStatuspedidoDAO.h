#pragma once
// The table access object of TStatuspedido that the flows create: the generic operations of its base, and
// the flow's own queries.
#include <cstdint>
#include <memory>
#include <string>

#include "persistence/untStatuspedidoBaseDAO.h"

namespace orbelo {

class TStatuspedidoDAO : public TStatuspedidoBaseDAO {
public:
    // The statuses whose counter is above the watermark UltimaAtualizacaoStatusPedido (at or above it
    // while it is 0), in counter order; null when there is none. With the watermark at 0 an empty result
    // raises "Não há status de pedidos vinculados para venda no OrbeloCorp.". Failures:
    // "TStatuspedidoDAO.carregaListaObj(). " + message.
    std::unique_ptr<List> carregaListaObj() override;
    // The same records as a cursor.
    std::unique_ptr<TCursorRegistros<TStatuspedido>> abreAlterados();
    // Every status with its id and name, for the configuration window; null when there is none.
    // Failures: "TStatuspedidoDAO.getStatusPedidos(). " + message.
    std::unique_ptr<List> getStatusPedidos();
    // "update statuspedido set <campo> = <valor> where <where>", outside the context's transaction.
    // Failures: "TStatuspedidoDAO.updateStatusPedido(). " + message.
    bool updateStatusPedido(const std::string& campo, int32_t valor, const std::string& where);
};

}  // namespace orbelo
