#pragma once
// The table access object of TMarca that the flows create: the generic operations of its base, and
// the flow's own queries.
#include <memory>

#include "persistence/untMarcaBaseDAO.h"

namespace orbelo {

class TMarcaDAO : public TMarcaBaseDAO {
public:
    // The brands whose counter is above the watermark UltimaAtualizacaoMarcas (at or above it while it
    // is 0), in counter order; null when there is none. With the watermark at 0 an empty result raises
    // "Não há marcas vinculadas para cadastrar no Orbelo Corp.". Failures:
    // "TMarcaDAO.carregaListaObj(). " + message.
    std::unique_ptr<List> carregaListaObj() override;
    // The same records as a cursor.
    std::unique_ptr<TCursorRegistros<TMarca>> abreAlterados();
    // Brands have nothing to update apart from their send: always null.
    std::unique_ptr<List> getMarcas() { return nullptr; }
};

}  // namespace orbelo
