/*
 * Both operations print the first line of the list through mostraPrimeira, and no request leaves
 * this endpoint.
 */
#include "sync/untLinhasProducaoEndPoint.h"

#include "api/untJsonBodies.h"
#include "core/Console.h"

namespace orbelo {

namespace {

void mostraPrimeira(const TObjectList<TLinhasproducao>& linhas) {
    // An empty list or a null first entry prints nothing.
    if (!linhas.empty() && linhas.front()) WriteLine(serializaObjeto(*linhas.front()));
}

}  // namespace

TLinhasProducaoEndPoint::TLinhasProducaoEndPoint(TransportOptions opcoes) : TEndPointBase(opcoes) {}

void TLinhasProducaoEndPoint::doEnviaLinhasProducao(const TObjectList<TLinhasproducao>& linhas) {
    mostraPrimeira(linhas);
}

void TLinhasProducaoEndPoint::doAtualizaLinhasProducao(const TObjectList<TLinhasproducao>& linhas) {
    mostraPrimeira(linhas);
}

}  // namespace orbelo
