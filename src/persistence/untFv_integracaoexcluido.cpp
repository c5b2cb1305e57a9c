/*
 * Describes FV_INTEGRACAOEXCLUIDO, the queue of deletions for the store, to the generic
 * persistence layer. It supplies the column text, the table name and the property table.
 */
#include "persistence/untFv_integracaoexcluido.h"

namespace orbelo {

std::string TFv_integracaoexcluido::getFields() {
    return "ID_FV_INTEGRACAOEXCLUIDO,ID_OPERACAO,NOMETABELA";
}

std::string TFv_integracaoexcluido::getNomeTabela() {
    return "FV_INTEGRACAOEXCLUIDO";
}

const EntityInfo& TFv_integracaoexcluido::Info() {
    using Self = TFv_integracaoexcluido;
    // Built once on the first call. The table name is exposed under "TableName" rather than the
    // "NomeTabela" its siblings use, matching the class's TableName accessor.
    static const EntityInfo info("TFv_integracaoexcluido", "untFv_integracaoexcluido",
                                 "FV_INTEGRACAOEXCLUIDO", getFields(),
                                 {
                                     ORBELO_PROP(Id_fv_integracaoexcluido, ChavePrimariaAttribute),
                                     ORBELO_PROP(Id_operacao),
                                     ORBELO_PROP(Nometabela),
                                     ORBELO_PROP(Contrato, NaoMapeadoAttribute),
                                     ReadOnlyProp<&Self::getNomeTabela>("TableName"),
                                     ReadOnlyProp<&Self::getFields>("Fields"),
                                 });
    return info;
}

}  // namespace orbelo
