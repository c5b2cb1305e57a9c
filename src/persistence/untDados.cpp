/*
 * Describes the DADOS settings row to the generic persistence layer through the column text used
 * by SELECTs, the table name, and one EntityInfo that ties each property and its attributes to the
 * class.
 */
#include "persistence/untDados.h"

namespace orbelo {

std::string TDados::getFields() {
    return "ID_DADO,USUARIOSMTP,SENHASMTP,DATAATUALIZACAO";
}

std::string TDados::getNomeTabela() {
    return "DADOS";
}

const EntityInfo& TDados::Info() {
    using Self = TDados;
    // Built on the first call and shared afterwards. The last list gives the properties in the
    // class's declaration order. The column text holds four columns, so Precisao and
    // Whatsappforcavendaweb are properties without a column in it.
    static const EntityInfo info("TDados", "untDados", "DADOS", getFields(),
                                 {
                                     ORBELO_PROP(Id_dado, ChavePrimariaAttribute),
                                     ORBELO_PROP(Usuariosmtp),
                                     ORBELO_PROP(Senhasmtp),
                                     ORBELO_PROP(Dataatualizacao),
                                     ORBELO_PROP(Contrato, NaoMapeadoAttribute),
                                     ORBELO_PROP(Precisao),
                                     ORBELO_PROP(Whatsappforcavendaweb),
                                     ReadOnlyProp<&Self::getNomeTabela>("NomeTabela"),
                                     ReadOnlyProp<&Self::getFields>("Fields"),
                                 },
                                 {"Id_dado", "Usuariosmtp", "Senhasmtp", "Precisao", "Whatsappforcavendaweb",
                                  "Dataatualizacao", "Contrato"});
    return info;
}

}  // namespace orbelo
