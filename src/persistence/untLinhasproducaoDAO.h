#pragma once
// The table access object of TLinhasproducao that the flows create: the generic operations of its base, and
// the flow's own queries.
#include <memory>

#include "persistence/untLinhasproducaoBaseDAO.h"

namespace orbelo {

class TLinhasproducaoDAO : public TLinhasproducaoBaseDAO {
public:
    // Each production line that has an active web-enabled product and whose counter is above the
    // watermark UltimaAtualizacaoLinhasProducao, once; null when there is none. Failures:
    // "TLinhasproducaoDAO.carregaListaObj(). " + message.
    std::unique_ptr<List> carregaListaObj() override;
    // The lines changed since the watermark whose products left the web; null when the watermark is 0
    // or there is none. Failures: "TLinhasproducaoDAO.getLinhasProducao(). " + message.
    std::unique_ptr<List> getLinhasProducao();
};

}  // namespace orbelo
