#pragma once
// The manufacturers flow: publishes the manufacturers that have web products as store categories, so
// that the products sent after them carry their category.
#include <memory>

#include "api/untComunicacao.h"
#include "api/untServiceBase.h"
#include "persistence/untFabricantesDAO.h"

namespace orbelo {

class TFabricantesService : public TServiceBase {
public:
    explicit TFabricantesService(TransportOptions opcoes = {});
    ~TFabricantesService() override;

    // Sends every changed manufacturer that has an active web product, once each, and advances
    // "UltimaAtualizacaoFabricantes" to the counter of the last one. True when everything went or
    // nothing had changed; false when the store refused one (recorded, key left alone). Any other
    // failure stamps "DataUltimaSincronizacao" (its key, "UltimaAtualizacaoCategorias", is not a
    // sync-state key) and is raised as "(UltimaAtualizacaoCategorias: <counter>: " + message.
    bool doEnviar();
    // Not part of the cycle: sends every manufacturer that has an active web product, whatever its
    // counter; no key after the pass; only 412 and 422 end it with false; other failures write
    // "UltimaAtualizacaoFabricantes" and raise "(UltimaAtualizacaoFabricantes: <counter>: " + message.
    bool doEnvia();
    // Not part of the cycle: updates in the store the categories of the manufacturers changed since the
    // watermark whose products all left the web. True; failures are raised.
    bool doAtualizar();

protected:
    std::unique_ptr<TFabricantesDAO> FFabricantesDao;

private:
    TransportOptions FOpcoes;
};

}  // namespace orbelo
