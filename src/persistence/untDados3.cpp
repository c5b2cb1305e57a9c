/*
 * Describes DADOS3 to the generic persistence layer. DADOS3 holds the defaults given to store
 * orders and the WhatsApp number. The file supplies its column text, its table name and its
 * property table, with Id_dado as the key.
 */
#include "persistence/untDados3.h"

namespace orbelo {

std::string TDados3::getFields() {
    return "ID_DADO,ID_VENDEDORMAGENTO,ID_ROTAMAGENTO,ID_TRANSPORTADORAMAGENTO, WHATSAPPFORCAVENDAWEB";
}

std::string TDados3::getNomeTabela() {
    return "DADOS3";
}

const EntityInfo& TDados3::Info() {
    using Self = TDados3;
    // Built once on the first call and reused. The mapped properties follow the order of the
    // column text. Contrato is excluded from mapping. NomeTabela and Fields expose the two static
    // functions as read-only properties.
    static const EntityInfo info("TDados3", "untDados3", "DADOS3", getFields(),
                                 {
                                     ORBELO_PROP(Id_dado, ChavePrimariaAttribute),
                                     ORBELO_PROP(Id_vendedormagento),
                                     ORBELO_PROP(Id_rotamagento),
                                     ORBELO_PROP(Id_transportadoramagento),
                                     ORBELO_PROP(Whatsappforcavendaweb),
                                     ORBELO_PROP(Contrato, NaoMapeadoAttribute),
                                     ReadOnlyProp<&Self::getNomeTabela>("NomeTabela"),
                                     ReadOnlyProp<&Self::getFields>("Fields"),
                                 });
    return info;
}

}  // namespace orbelo
