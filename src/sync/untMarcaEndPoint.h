#pragma once
// The brands' endpoint: publishes an ERP brand as a store brand.
#include <cstdint>
#include <string>

#include "api/untEndPointBase.h"
#include "persistence/untMarca.h"

namespace orbelo {

class TMarcaEndPoint : public TEndPointBase {
public:
    explicit TMarcaEndPoint(TransportOptions opcoes = {});

    // Sends the first brand of the list, its body written on a console line first. The ERP keeps no
    // store id for brands, so the store is asked for a brand with the same slug (a probe: a store that
    // does not offer that search gets every brand created, said once in the log): when it has one, that
    // brand is updated (PUT "/web_api/products/brands/<id>"); otherwise it is created (POST
    // "/web_api/products/brands"), and the answer goes to the console. A refused token is renewed and
    // the same request repeated once. A refusal of the brand (400, 412 or 422, 404 to the update)
    // becomes an ERROVALIDACAO row ("MARCA", Id_marca, "Marca: " + Id_marca, the store's msg) and is
    // raised as ERegistroIgnorado; other failures unchanged.
    void doEnviaMarcas(const TObjectList<TMarca>& marcas);

    // The id of the store's brand whose slug is `slug`; 0 when the store has none or does not offer the
    // search (AnotaRecursoAusente: asked no more in this run).
    int32_t idDaMarcaNaLoja(const std::string& slug);
};

}  // namespace orbelo
