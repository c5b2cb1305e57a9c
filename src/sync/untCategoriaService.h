#pragma once
// The ERP's own product categories. The store's categories are fed by the manufacturers, so this
// service reads the changed categories and sends nothing. No step of the cycle calls it.
#include <memory>

#include "api/untComunicacao.h"
#include "api/untServiceBase.h"
#include "persistence/untCategoriaDAO.h"

namespace orbelo {

class TcategoriaService : public TServiceBase {
public:
    explicit TcategoriaService(TransportOptions opcoes = {});
    ~TcategoriaService() override;

    // Reads the changed categories (each carries the contract code) and sends none of them; then writes
    // the key "UltimaAtualizacaoCategorias" with the unchanged watermark (not a sync-state key, so only
    // "DataUltimaSincronizacao" moves). True. A failure of the query (among them the first run's
    // "Não há categorias vinculados para o Orbelo corp.") is raised unchanged.
    bool doEnviar();
    // Walks the categories changed since the watermark in batches of 500 through
    // TCategoriaEndPoint::doAtualizaCategorias, which sends nothing; with the watermark at 0 there is
    // none. True.
    bool doAtualizar();
    // Categories have no deletions in the store: does nothing.
    void doEnviarCategoriasExcluidos();

protected:
    std::unique_ptr<TCategoriaDAO> FCategoriaDao;

private:
    TransportOptions FOpcoes;
};

}  // namespace orbelo
