#pragma once
// The categories' endpoint: the store's categories come from the manufacturers, so the ERP's own
// categories are only shown, never sent.
#include "api/untEndPointBase.h"
#include "persistence/untCategoria.h"

namespace orbelo {

class TCategoriaEndPoint : public TEndPointBase {
public:
    explicit TCategoriaEndPoint(TransportOptions opcoes = {});

    // Write the first category of the list on a console line (its object serialisation); no request.
    void doEnviaCategorias(const TObjectList<TCategoria>& categorias);
    void doAtualizaCategorias(const TObjectList<TCategoria>& categorias);
};

}  // namespace orbelo
