#pragma once
// The production lines' endpoint. The store has no counterpart of production lines: nothing is sent,
// the lines are only shown on the console.
#include "api/untEndPointBase.h"
#include "persistence/untLinhasproducao.h"

namespace orbelo {

class TLinhasProducaoEndPoint : public TEndPointBase {
public:
    explicit TLinhasProducaoEndPoint(TransportOptions opcoes = {});

    // Each writes the object serialisation of the first line of the list on a console line; no request.
    void doEnviaLinhasProducao(const TObjectList<TLinhasproducao>& linhas);
    void doAtualizaLinhasProducao(const TObjectList<TLinhasproducao>& linhas);
};

}  // namespace orbelo
