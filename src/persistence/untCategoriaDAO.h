#pragma once
// The table access object of TCategoria that the flows create: the generic operations of its base, and
// the flow's own queries.
#include <memory>

#include "persistence/untCategoriaBaseDAO.h"

namespace orbelo {

class TCategoriaDAO : public TCategoriaBaseDAO {
public:
    // The categories whose counter is above the watermark UltimaAtualizacaoCategorias (at or above it
    // while it is 0), in counter order; null when there is none. With the watermark at 0 an empty result
    // raises "Não há categorias vinculados para o Orbelo corp.". Failures:
    // "TCategoriaDAO.carregaListaObj(). " + message.
    std::unique_ptr<List> carregaListaObj() override;
    // The categories changed since the watermark, by id; null while the watermark is 0 (nothing run) or
    // when nothing changed. Failures: "TCategoriaDAO.getCateforias(). " + message.
    std::unique_ptr<List> getCategorias();
};

}  // namespace orbelo
