/*
 * Runs the products' send loop: the changed products come from the DAO's query, each batch goes to
 * one endpoint built per call, and deletions go through the shared per-kind push.
 */
#include "sync/untProdutoService.h"

#include "sync/TFluxoEnvio.h"
#include "sync/untProdutoEndPoint.h"

namespace orbelo {

TProdutoService::TProdutoService(TransportOptions opcoes)
    : FProdutoDao(std::make_unique<TProdutosDAO>()), FOpcoes(opcoes) {}

TProdutoService::~TProdutoService() = default;

bool TProdutoService::doEnviar() {
    TProdutoEndPoint endpoint(FOpcoes);
    return ExecutaLoopEnvio<TProdutos>(
        *this, kLoopProdutos, [&] { return FProdutoDao->abreAlterados(); },
        [&](const TObjectList<TProdutos>& lote) { endpoint.doEnviaProdutos(lote); });
}

void TProdutoService::doEnviarProdutosExcluidos() {
    enviarExcluidosDoTipo(kExcluidosProdutos);
}

}  // namespace orbelo
