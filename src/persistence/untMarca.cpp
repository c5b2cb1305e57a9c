/*
 * Gives the brand entity its SELECT column list, its table name and its property map. Info builds
 * the map once, on the first call, and returns that same object after that.
 */
#include "persistence/untMarca.h"

namespace orbelo {

std::string TMarca::getFields() {
    return "ID_MARCA,DESCRICAO, ULTIMAATUALIZACAO";
}

std::string TMarca::getNomeTabela() {
    return "MARCA";
}

const EntityInfo& TMarca::Info() {
    using Self = TMarca;
    // Id_marca is the key. Contrato and Id_integracaoterceiros are marked NaoMapeado, so they are
    // not read as columns. NomeTabela and Fields are read-only properties served by the static
    // getters.
    static const EntityInfo info("TMarca", "untMarca", "MARCA", getFields(),
                                 {
                                     ORBELO_PROP(Id_marca, ChavePrimariaAttribute),
                                     ORBELO_PROP(Descricao),
                                     ORBELO_PROP(Ultimaatualizacao),
                                     ReadOnlyProp<&Self::getNomeTabela>("NomeTabela"),
                                     ReadOnlyProp<&Self::getFields>("Fields"),
                                     ORBELO_PROP(Contrato, NaoMapeadoAttribute),
                                     ORBELO_PROP(Id_integracaoterceiros, NaoMapeadoAttribute),
                                 });
    return info;
}

}  // namespace orbelo
