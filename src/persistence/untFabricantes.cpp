/*
 * Describes FABRICANTES to the generic persistence layer through its column text, its table name
 * and its property table. Ultimaatualizacao is an integer change counter that the DAO compares
 * against a watermark.
 */
#include "persistence/untFabricantes.h"

namespace orbelo {

std::string TFabricantes::getFields() {
    return "ID_FABRICANTE, NOME, ULTIMAATUALIZACAO,ID_INTEGRACAOTERCEIROS, NOMEFORCAVENDAWEB";
}

std::string TFabricantes::getNomeTabela() {
    return "FABRICANTES";
}

const EntityInfo& TFabricantes::Info() {
    using Self = TFabricantes;
    // Built once on the first call. The property order differs from the column text, where
    // Id_integracaoterceiros comes before Nomeforcavendaweb. Contrato is not mapped.
    static const EntityInfo info("TFabricantes", "untFabricantes", "FABRICANTES", getFields(),
                                 {
                                     ORBELO_PROP(Id_fabricante, ChavePrimariaAttribute),
                                     ORBELO_PROP(Nome),
                                     ORBELO_PROP(Ultimaatualizacao),
                                     ORBELO_PROP(Nomeforcavendaweb),
                                     ORBELO_PROP(Id_integracaoterceiros),
                                     ORBELO_PROP(Contrato, NaoMapeadoAttribute),
                                     ReadOnlyProp<&Self::getNomeTabela>("NomeTabela"),
                                     ReadOnlyProp<&Self::getFields>("Fields"),
                                 });
    return info;
}

}  // namespace orbelo
