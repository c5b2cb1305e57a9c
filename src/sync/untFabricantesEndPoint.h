#pragma once
// The manufacturers' endpoint: publishes a manufacturer as a store category.
#include "api/untEndPointBase.h"
#include "persistence/untFabricantes.h"

namespace orbelo {

class TFabricantesEndPoint : public TEndPointBase {
public:
    explicit TFabricantesEndPoint(TransportOptions opcoes = {});

    // Sends the first manufacturer of the list: a POST to "/web_api/categories" when it has no store id
    // (the category's id is then written into FABRICANTES.ID_INTEGRACAOTERCEIROS), otherwise a PUT to
    // "/web_api/categories/<store id>"; the answer goes to the console. A refused token is renewed and
    // the same request repeated once. A refusal with 400, 412 or 422 becomes an ERROVALIDACAO row
    // ("FABRICANTES", Id_fabricante, "Categoria: " + Nome, the JSON of causes.Category) and is raised as
    // an EHttpProtocolError "TFabricantesEndPoint.doEnviaFabricantes: " carrying the store's answer.
    // Other failures are raised as "TFabricantesEndPoint.doEnviaFabricantes: " + message.
    void doEnviaFabricantes(const TObjectList<TFabricantes>& fabricante);
    // Updates the category of the first manufacturer of the list, when it has one in the store (a
    // manufacturer without a store id is left alone: there is nothing to update).
    void doAtualizaFabricantes(const TObjectList<TFabricantes>& fabricante);
};

}  // namespace orbelo
