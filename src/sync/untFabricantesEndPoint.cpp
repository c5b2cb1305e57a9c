/*
 * Sends manufacturers to the store's categories resource through the shared EnviaRegistro routine,
 * driven by one constant parameter row. The row gives the path, the body builder, how the returned
 * store id is written back to FABRICANTES, and the table, id and label used when the store refuses
 * a record. Both public methods reuse that same row.
 */
#include "sync/untFabricantesEndPoint.h"

#include "api/untJsonBodies.h"
#include "persistence/untFabricantesDAO.h"
#include "sync/TFluxoEnvio.h"

namespace orbelo {

namespace {

const TParametrosEnvio<TFabricantes> kEnvioFabricantes{
    "TFabricantesEndPoint.doEnviaFabricantes",
    [](const TFabricantes&) { return std::string("/web_api/categories"); },
    &montaJsonFabricante,
    true,
    [](TEndPointBase& endpoint, const TFabricantes& f, int32_t idLoja) {
        // Writes the store id into id_integracaoterceiros of the FABRICANTES row whose
        // id_fabricante matches the manufacturer just sent.
        return endpoint.daoDoEnvio<TFabricantesDAO>().updateFabricante("id_integracaoterceiros", idLoja,
                                                  "id_fabricante = " + std::to_string(f.Id_fabricante));
    },
    "FABRICANTES",
    {"causes", "Category"},
    [](const TFabricantes& f, const nlohmann::ordered_json&) { return f.Id_fabricante; },
    [](const TFabricantes& f, int32_t) { return "Categoria: " + f.Nome; },
    true,
    nullptr,
    "ID_FABRICANTE",
    [](const TFabricantes& f) { return f.Id_fabricante; },
};

}  // namespace

TFabricantesEndPoint::TFabricantesEndPoint(TransportOptions opcoes) : TEndPointBase(opcoes) {}

void TFabricantesEndPoint::doEnviaFabricantes(const TObjectList<TFabricantes>& fabricante) {
    EnviaRegistro(*this, kEnvioFabricantes, fabricante);
}

void TFabricantesEndPoint::doAtualizaFabricantes(const TObjectList<TFabricantes>& fabricante) {
    // Updates only: an empty list, a null first entry or a store id below 1 returns with no
    // request.
    if (fabricante.empty() || !fabricante.front() || fabricante.front()->Id_integracaoterceiros < 1) return;
    EnviaRegistro(*this, kEnvioFabricantes, fabricante);
}

}  // namespace orbelo
