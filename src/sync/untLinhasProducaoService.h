#pragma once
// The production lines: read like the manufacturers, but the store has no counterpart, so no operation
// sends anything and no sync-state key moves. No step of the cycle calls this service.
#include <memory>

#include "api/untComunicacao.h"
#include "api/untServiceBase.h"
#include "persistence/untLinhasproducaoDAO.h"

namespace orbelo {

class TLinhasProducaoService : public TServiceBase {
public:
    explicit TLinhasProducaoService(TransportOptions opcoes = {});
    ~TLinhasProducaoService() override;

    // Shows each changed line with an active web product on the console; true. A failure of the query
    // is raised unchanged.
    bool doEnviar();
    // Shows each line changed since the watermark whose products left the web; true.
    bool doAtualizar();
    // Production lines have no deletions in the store: does nothing.
    void doEnviarLinhasProducaoExcluidos();

protected:
    std::unique_ptr<TLinhasproducaoDAO> FLinhasProducaoDao;

private:
    TransportOptions FOpcoes;
};

}  // namespace orbelo
