#pragma once
// The order statuses flow: publishes the ERP's order statuses as store order statuses, whose ids the
// order status updates rely on.
#include <memory>

#include "api/untComunicacao.h"
#include "api/untServiceBase.h"
#include "persistence/untStatuspedidoDAO.h"

namespace orbelo {

class TStatusPedidoService : public TServiceBase {
public:
    explicit TStatusPedidoService(TransportOptions opcoes = {});
    ~TStatusPedidoService() override;

    // Sends every changed status, one request each in counter order, and advances
    // "UltimaAtualizacaoStatusPedido" to the last one. True when everything went or nothing had changed;
    // false when the store refused one (recorded, key left alone). Any other failure writes the key with
    // the counter of the last status sent and is raised as "(UltimaAtualizacaoStatusPedido: <counter>: "
    // + message; a failure of the change query (the first-run message included) is raised unchanged.
    bool doEnviar();

protected:
    std::unique_ptr<TStatuspedidoDAO> FStatuspedidoDao;

private:
    TransportOptions FOpcoes;
};

}  // namespace orbelo
