/*
 * Maps a category onto CATEGORIA: a fixed SELECT column list, the table name, and a property table
 * built once from them for the generic loaders and writers to read.
 */
#include "persistence/untCategoria.h"

namespace orbelo {

std::string TCategoria::getFields() {
    return "ID_CATEGORIA,DESCRICAO as NAME,ULTIMAATUALIZACAO";
}

std::string TCategoria::getNomeTabela() {
    return "CATEGORIA";
}

const EntityInfo& TCategoria::Info() {
    using Self = TCategoria;
    // Built on the first call and shared afterwards. Id_categoria is the key, DESCRICAO carries
    // the extra name "FDescricao", Contrato is marked not mapped, and NomeTabela and Fields are
    // read-only properties computed by the two static getters.
    static const EntityInfo info("TCategoria", "untCategoria", "CATEGORIA", getFields(),
                                 {
                                     ORBELO_PROP(Id_categoria, ChavePrimariaAttribute),
                                     ORBELO_PROP(DESCRICAO, SemAtributo, "FDescricao"),
                                     ORBELO_PROP(Ultimaatualizacao),
                                     ReadOnlyProp<&Self::getNomeTabela>("NomeTabela"),
                                     ReadOnlyProp<&Self::getFields>("Fields"),
                                     ORBELO_PROP(Contrato, NaoMapeadoAttribute),
                                 });
    return info;
}

}  // namespace orbelo
