#pragma once
// The brands flow: publishes the changed brands of the ERP as store brands. No step of the cycle calls it.
#include <memory>

#include "api/untComunicacao.h"
#include "api/untServiceBase.h"
#include "persistence/untMarcaDAO.h"

namespace orbelo {

class TMarcaService : public TServiceBase {
public:
    explicit TMarcaService(TransportOptions opcoes = {});
    ~TMarcaService() override;

    // Sends every changed brand, one request each in counter order (an update of the store's brand of
    // the same slug, or a create), and advances "UltimaAtualizacaoMarcas" past the last one. True when
    // everything went or nothing had changed; false when the store refused a brand (recorded, the
    // others still sent). A failure of the store or the connection writes the key with the counter of
    // the last brand handled and is raised as "(UltimaAtualizacaoMarca: <counter>: " + message.
    bool doEnviar();
    // Brands have nothing to update apart from their send: sends nothing; true.
    bool doAtualizar();
    // The pending deletions of MARCA posted to "/web_api/products/brands/excluir".
    void doEnviarMarcasExcluidas();

protected:
    std::unique_ptr<TMarcaDAO> FMarcaDao;

private:
    TransportOptions FOpcoes;
};

}  // namespace orbelo
