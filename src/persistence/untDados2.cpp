/*
 * Describes DADOS2, which holds the ERP's decimal precision, to the generic persistence layer
 * through its two-column text, its table name and its property table.
 */
#include "persistence/untDados2.h"

namespace orbelo {

std::string TDados2::getFields() {
    return "ID_DADO,PRECISAO";
}

std::string TDados2::getNomeTabela() {
    return "DADOS2";
}

const EntityInfo& TDados2::Info() {
    using Self = TDados2;
    // Built once on the first call. Id_dado is the key and Contrato is kept out of the mapping. No
    // ordering list is passed here.
    static const EntityInfo info("TDados2", "untDados2", "DADOS2", getFields(),
                                 {
                                     ORBELO_PROP(Id_dado, ChavePrimariaAttribute),
                                     ORBELO_PROP(Precisao),
                                     ORBELO_PROP(Contrato, NaoMapeadoAttribute),
                                     ReadOnlyProp<&Self::getNomeTabela>("NomeTabela"),
                                     ReadOnlyProp<&Self::getFields>("Fields"),
                                 });
    return info;
}

}  // namespace orbelo
