/*
 * Describes TListapedidovenda, a LISTAPEDIDOVENDA row, to the generic persistence code. It gives
 * the column list text, the table name and the property table, built the same way as for the other
 * entities.
 */
#include "persistence/untListapedidovenda.h"

namespace orbelo {

// Used as the column list of the SELECTs built from it. A property read from a row is filled only
// where a column of its name is in the result.
std::string TListapedidovenda::getFields() {
    return "ID_LISTAPEDIDOVENDA,ID_PEDIDOVENDA,TIPOPEDIDOVENDA,PRECO,ID_ITEM,NUM_PECAS,SUBTOTAL,QUANTIDADE,"
           "INFORMACAOADICIONAL,ID_INTEGRACAOTERCEIROS,ULTIMAATUALIZACAO";
}

std::string TListapedidovenda::getNomeTabela() {
    return "LISTAPEDIDOVENDA";
}

const EntityInfo& TListapedidovenda::Info() {
    using Self = TListapedidovenda;
    // The property order differs from the column text; this has no effect on filling, which
    // matches columns by name. Excluir and Contrato are not mapped, so carregaObj's SELECT leaves
    // them out.
    static const EntityInfo info("TListapedidovenda", "untListapedidovenda", "LISTAPEDIDOVENDA", getFields(),
                                 {
                                     ORBELO_PROP(Id_listapedidovenda, ChavePrimariaAttribute),
                                     ORBELO_PROP(Id_pedidovenda),
                                     ORBELO_PROP(Tipopedidovenda),
                                     ORBELO_PROP(Quantidade),
                                     ORBELO_PROP(Preco),
                                     ORBELO_PROP(Id_item),
                                     ORBELO_PROP(Desconto),
                                     ORBELO_PROP(Num_caixas),
                                     ORBELO_PROP(Num_pecas),
                                     ORBELO_PROP(Subtotal),
                                     ORBELO_PROP(Valortotalitem),
                                     ORBELO_PROP(Informacaoadicional),
                                     ORBELO_PROP(Id_integracaoterceiros),
                                     ORBELO_PROP(Ultimaatualizacao),
                                     ORBELO_PROP(Excluir, NaoMapeadoAttribute),
                                     ORBELO_PROP(Contrato, NaoMapeadoAttribute),
                                     ReadOnlyProp<&Self::getNomeTabela>("NomeTabela"),
                                     ReadOnlyProp<&Self::getFields>("Fields"),
                                 });
    return info;
}

}  // namespace orbelo
