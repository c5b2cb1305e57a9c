/*
 * Both category methods only print the first category of the list on one console line, serialised
 * as an object. A shared helper skips an empty list or a null first entry, and no request is made.
 */
#include "sync/untCategoriaEndPoint.h"

#include "api/untJsonBodies.h"
#include "core/Console.h"

namespace orbelo {

namespace {

void mostraPrimeira(const TObjectList<TCategoria>& categorias) {
    if (!categorias.empty() && categorias.front()) WriteLine(serializaObjeto(*categorias.front()));
}

}  // namespace

TCategoriaEndPoint::TCategoriaEndPoint(TransportOptions opcoes) : TEndPointBase(opcoes) {}

void TCategoriaEndPoint::doEnviaCategorias(const TObjectList<TCategoria>& categorias) {
    mostraPrimeira(categorias);
}

void TCategoriaEndPoint::doAtualizaCategorias(const TObjectList<TCategoria>& categorias) {
    mostraPrimeira(categorias);
}

}  // namespace orbelo
