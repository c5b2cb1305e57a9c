#include "sync/untStatusPedidoEndPoint.h"

#include "api/untJsonBodies.h"
#include "persistence/untStatuspedidoDAO.h"
#include "sync/TFluxoEnvio.h"

namespace orbelo {

namespace {

// A status the store does not know yet is created with its name, whatever value below 1 its store id
// holds: the body builder names only a status whose id is exactly 0, and the store refuses a status
// without a name.
void corpoStatus(const TObjectList<TStatuspedido>& status, std::string& json) {
    if (status.front()->Id_integracaoterceiros >= 0) {
        montaJsonStatusPedido(status, json);
        return;
    }
    TObjectList<TStatuspedido> novo;
    novo.push_back(std::make_unique<TStatuspedido>(*status.front()));
    novo.front()->Id_integracaoterceiros = 0;
    montaJsonStatusPedido(novo, json);
}

const TParametrosEnvio<TStatuspedido> kEnvioStatusPedido{
    "TStatusPedidoEndPoint.doEnviaStatusPedido",
    [](const TStatuspedido&) { return std::string("/web_api/orders/statuses"); },
    &corpoStatus,
    true,
    [](TEndPointBase& endpoint, const TStatuspedido& s, int32_t idLoja) {
        return endpoint.daoDoEnvio<TStatuspedidoDAO>().updateStatusPedido(
            "id_integracaoterceiros", idLoja, "id_statuspedido = " + std::to_string(s.Id_statuspedido));
    },
    "STATUSPEDIDO",
    {"causes", "OrderStatus"},
    [](const TStatuspedido& s, const nlohmann::ordered_json&) { return s.Id_statuspedido; },
    [](const TStatuspedido& s, int32_t) { return "StatusPedido: " + s.Nome; },
    false,
    nullptr,
    "ID_STATUSPEDIDO",
    [](const TStatuspedido& s) { return s.Id_statuspedido; },
};

}  // namespace

TStatusPedidoEndPoint::TStatusPedidoEndPoint(TransportOptions opcoes) : TEndPointBase(opcoes) {}

void TStatusPedidoEndPoint::doEnviaStatusPedido(const TObjectList<TStatuspedido>& statuspedido) {
    EnviaRegistro(*this, kEnvioStatusPedido, statuspedido);
}

void TStatusPedidoEndPoint::doEnviaStatusPedidoExcluidos() {}

}  // namespace orbelo
