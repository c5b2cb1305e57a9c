/*
 * Drives the category flows. doEnviar loads the changed categories, stamps each with the context's
 * contract code and then writes the UltimaAtualizacaoCategorias key. doAtualizar moves the
 * categories into batches of kLote and hands each batch to
 * TCategoriaEndPoint::doAtualizaCategorias. doEnviarCategoriasExcluidos has an empty body.
 */
#include "sync/untCategoriaService.h"

#include <string>
#include <utility>

#include "db/dm.h"
#include "sync/TFluxoEnvio.h"
#include "sync/untCategoriaEndPoint.h"

namespace orbelo {

namespace {

// The batch size of doAtualizar: 1203 categories go out as batches of 500, 500 and 203.
constexpr size_t kLote = 500;

}  // namespace

TcategoriaService::TcategoriaService(TransportOptions opcoes)
    : FCategoriaDao(std::make_unique<TCategoriaDAO>()), FOpcoes(opcoes) {}

TcategoriaService::~TcategoriaService() = default;

bool TcategoriaService::doEnviar() {
    auto categorias = FCategoriaDao->carregaListaObj();
    // A null list skips the stamping, but the key is still written below.
    if (categorias) {
        const std::string contrato = ContratoDoContexto();
        for (auto& categoria : *categorias) categoria->Contrato = contrato;
    }
    // The value written is the configuration's current UltimaAtualizacaoCategorias as text, so
    // this step reports the watermark and does not advance it.
    AtualizaBaseCelRavikForcaVenda("UltimaAtualizacaoCategorias",
                                   std::to_string(DataModule1().Config().UltimaAtualizacaoCategorias));
    return true;
}

bool TcategoriaService::doAtualizar() {
    TCategoriaEndPoint endpoint(FOpcoes);
    auto categorias = FCategoriaDao->getCategorias();
    // A null result from the DAO ends the step with true and no batch.
    if (!categorias) return true;
    TObjectList<TCategoria> lote;
    for (size_t i = 0; i < categorias->size(); ++i) {
        // Each category is moved out of the DAO's list, which leaves that list holding empty
        // pointers once the loop has passed.
        lote.push_back(std::move((*categorias)[i]));
        // The second test flushes the last, shorter batch: with 3 categories and kLote 500 it
        // fires at i = 2, and the batch holds 3.
        if (lote.size() == kLote || i + 1 == categorias->size()) {
            endpoint.doAtualizaCategorias(lote);
            lote.clear();
        }
    }
    return true;
}

// Empty on purpose: the header states that categories have no deletions in the store.
void TcategoriaService::doEnviarCategoriasExcluidos() {}

}  // namespace orbelo
