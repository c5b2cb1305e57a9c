/*
 * Describes the TStatuspedido entity to the persistence layer: its column list, its table name,
 * and a metadata record built from the two that lists every property with its attributes.
 */
#include "persistence/untStatuspedido.h"

namespace orbelo {

std::string TStatuspedido::getFields() {
    // The list ends with a space and is handed unchanged to the EntityInfo below.
    return "ID_STATUSPEDIDO,CODIGO,NOME,ULTIMAATUALIZACAO,ID_INTEGRACAOTERCEIROS ";
}

std::string TStatuspedido::getNomeTabela() {
    return "STATUSPEDIDO";
}

const EntityInfo& TStatuspedido::Info() {
    using Self = TStatuspedido;
    // Built once, on the first call, and shared by every later call. Id_statuspedido is marked as
    // the primary key and Contrato as not mapped. NomeTabela and Fields become read-only
    // properties read through the two getters above.
    static const EntityInfo info("TStatuspedido", "untStatuspedido", "STATUSPEDIDO", getFields(),
                                 {
                                     ORBELO_PROP(Id_statuspedido, ChavePrimariaAttribute),
                                     ORBELO_PROP(Codigo),
                                     ORBELO_PROP(Nome),
                                     ORBELO_PROP(Ultimaatualizacao),
                                     ORBELO_PROP(Id_integracaoterceiros),
                                     ORBELO_PROP(Contrato, NaoMapeadoAttribute),
                                     ReadOnlyProp<&Self::getNomeTabela>("NomeTabela"),
                                     ReadOnlyProp<&Self::getFields>("Fields"),
                                 });
    return info;
}

}  // namespace orbelo
