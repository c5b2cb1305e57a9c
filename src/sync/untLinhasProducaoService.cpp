/*
 * Feeds production lines, one per call, to the endpoint's console output through mostraCada.
 * doEnviar takes the DAO's full object list, and doAtualizar takes the list from
 * getLinhasProducao.
 */
#include "sync/untLinhasProducaoService.h"

#include "sync/untLinhasProducaoEndPoint.h"

namespace orbelo {

namespace {

template <class Envio>
bool mostraCada(std::unique_ptr<TObjectList<TLinhasproducao>> linhas, Envio envio) {
    // A null list means nothing to show and still returns true.
    if (!linhas) return true;
    for (auto& linha : *linhas) {
        TObjectList<TLinhasproducao> lote;
        // Each batch holds one line, because the endpoint prints only the front of each list.
        lote.push_back(std::move(linha));
        envio(lote);
    }
    return true;
}

}  // namespace

TLinhasProducaoService::TLinhasProducaoService(TransportOptions opcoes)
    : FLinhasProducaoDao(std::make_unique<TLinhasproducaoDAO>()), FOpcoes(opcoes) {}

TLinhasProducaoService::~TLinhasProducaoService() = default;

bool TLinhasProducaoService::doEnviar() {
    TLinhasProducaoEndPoint endpoint(FOpcoes);
    return mostraCada(FLinhasProducaoDao->carregaListaObj(),
                      [&](const TObjectList<TLinhasproducao>& l) { endpoint.doEnviaLinhasProducao(l); });
}

bool TLinhasProducaoService::doAtualizar() {
    TLinhasProducaoEndPoint endpoint(FOpcoes);
    return mostraCada(FLinhasProducaoDao->getLinhasProducao(),
                      [&](const TObjectList<TLinhasproducao>& l) { endpoint.doAtualizaLinhasProducao(l); });
}

void TLinhasProducaoService::doEnviarLinhasProducaoExcluidos() {}

}  // namespace orbelo
