/*
 * Describes ERROVALIDACAO to the generic persistence layer through its six-column text, its table
 * name and its property table. The generic loads and the UPDATE OR INSERT of its base DAO both
 * rely on that column text.
 */
#include "persistence/untErrovalidacao.h"

namespace orbelo {

std::string TErrovalidacao::getFields() {
    return "ID_ERROVALIDACAO,TABELA,ID_TABELA,IDENTIFICACAO,MENSAGEM, DATA";
}

std::string TErrovalidacao::getNomeTabela() {
    return "ERROVALIDACAO";
}

const EntityInfo& TErrovalidacao::Info() {
    using Self = TErrovalidacao;
    // Built once on the first call. Unlike its siblings, this table registers no Contrato
    // property. The lower-case data property is the only one given SemAtributo and the extra name
    // "FData".
    static const EntityInfo info("TErrovalidacao", "untErrovalidacao", "ERROVALIDACAO", getFields(),
                                 {
                                     ORBELO_PROP(Id_errovalidacao, ChavePrimariaAttribute),
                                     ORBELO_PROP(Tabela),
                                     ORBELO_PROP(Id_tabela),
                                     ORBELO_PROP(Identificacao),
                                     ORBELO_PROP(Mensagem),
                                     ORBELO_PROP(data, SemAtributo, "FData"),
                                     ReadOnlyProp<&Self::getNomeTabela>("NomeTabela"),
                                     ReadOnlyProp<&Self::getFields>("Fields"),
                                 });
    return info;
}

}  // namespace orbelo
