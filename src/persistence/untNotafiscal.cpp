/*
 * Gives the invoice entity its SELECT column list, its table name and its property map. Info
 * builds the map once, on the first call.
 */
#include "persistence/untNotafiscal.h"

namespace orbelo {

std::string TNotafiscal::getFields() {
    // Id_produtointegracao, Cfopproduto, Id_pvterceiros and Id_integracaoterceiros are mapped
    // properties that are not in this list. They are filled only by the aliased columns of the
    // invoice flow's query.
    return "ID_NOTAFISCAL,NATUREZA,NUMERONOTA,ID_EMPRESA,CHAVENFE,ID_DESTINATARIO,TIPOPESSOA,NUMEROPEDIDO,"
           "NUMEROPEDIDOCLIENTE,SERIE, VALORNOTA, DATAEMISSAO,ULTIMAATUALIZACAO";
}

std::string TNotafiscal::getNomeTabela() {
    return "NOTAFISCAL";
}

const EntityInfo& TNotafiscal::Info() {
    using Self = TNotafiscal;
    // DataEmissao is registered with SemAtributo and with the extra name "FData_emissao". Contrato
    // is the only property here marked NaoMapeado.
    static const EntityInfo info("TNotafiscal", "untNotafiscal", "NOTAFISCAL", getFields(),
                                 {
                                     ORBELO_PROP(Id_notafiscal, ChavePrimariaAttribute),
                                     ORBELO_PROP(Natureza),
                                     ORBELO_PROP(Chavenfe),
                                     ORBELO_PROP(Numeronota),
                                     ORBELO_PROP(Id_empresa),
                                     ORBELO_PROP(Id_destinatario),
                                     ORBELO_PROP(Tipopessoa),
                                     ORBELO_PROP(Numeropedido),
                                     ORBELO_PROP(Numeropedidocliente),
                                     ORBELO_PROP(Serie),
                                     ORBELO_PROP(ValorNota),
                                     ORBELO_PROP(DataEmissao, SemAtributo, "FData_emissao"),
                                     ORBELO_PROP(Id_produtointegracao),
                                     ORBELO_PROP(Cfopproduto),
                                     ORBELO_PROP(Id_pvterceiros),
                                     ORBELO_PROP(Id_integracaoterceiros),
                                     ORBELO_PROP(Ultimaatualizacao),
                                     ReadOnlyProp<&Self::getNomeTabela>("NomeTabela"),
                                     ReadOnlyProp<&Self::getFields>("Fields"),
                                     ORBELO_PROP(Contrato, NaoMapeadoAttribute),
                                 });
    return info;
}

}  // namespace orbelo
