#pragma once
// The products flow: publishes the changed web products of the ERP in the store.
#include <memory>

#include "api/untComunicacao.h"
#include "api/untServiceBase.h"
#include "persistence/untProdutosDAO.h"

namespace orbelo {

class TProdutoService : public TServiceBase {
public:
    // Needs the run-time context. `opcoes` are the limits of the endpoints' HTTP clients.
    explicit TProdutoService(TransportOptions opcoes = {});
    ~TProdutoService() override;

    // Sends every changed product, one request each in counter order, and advances
    // "UltimaAtualizacaoProdutos" to the last one. True when everything went or nothing had changed;
    // false when the store refused a product (recorded in ERROVALIDACAO, key left alone). Any other
    // failure writes the key with the counter of the last product sent and is raised as
    // "(UltimaAtualizacaoProduto: <counter>: " + message; a failure of the change query is raised
    // unchanged.
    bool doEnviar();
    // The pending deletions of PRODUTOS posted to "/web_api/productsexcluir" (not part of the cycle).
    void doEnviarProdutosExcluidos();

protected:
    std::unique_ptr<TProdutosDAO> FProdutoDao;

private:
    TransportOptions FOpcoes;
};

}  // namespace orbelo
