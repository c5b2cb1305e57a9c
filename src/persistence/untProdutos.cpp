/*
 * Supplies the product entity's column text and its property metadata. Info builds an EntityInfo
 * from the class name, the unit name, the table PRODUTOS, the Fields text and one descriptor per
 * property. It marks Id_produto as the key and Contrato as not mapped.
 */
#include "persistence/untProdutos.h"

namespace orbelo {

// Column names do not all match property names. For example, EAN corresponds to the property
// CodigoEan, and Id_integracaoterceiros and Id_categoriaintegracao have no entry in this text.
std::string TProdutos::Fields() {
    return "ID_PRODUTO,ID_LINHA,NOME,PRECOVENDA,UNIDADE,CONVERSAO,INATIVO,IPI,CODIGO,OBSERVACAO,"
           "CONVERSAOBRUTO,COMISSAO,USARPALM,PECASPORCAIXA,REFERENCIACAIXAPECA,CNM,ID_FABRICANTE,"
           "PRECOVENDAFORA,POSSUIBENEFICIOCOMPRA,ULTIMAATUALIZACAO,PCOMINIMOVENDA, USARFORCAVENDAWEB, "
           "DESCRICAOFORCAVENDAWEB, EAN, ID_CATEGORIA,CNM, MARCA";
}

// The static local is built on the first call, and C++ makes that initialization happen once even
// with concurrent callers. Every call returns a reference to the same object.
const EntityInfo& TProdutos::Info() {
    using Self = TProdutos;
    // Properties are listed in declaration order. Attributes mark the key and the field kept out
    // of the columns.
    static const EntityInfo info("TProdutos", "untProdutos", "PRODUTOS", Fields(),
                                 {
                                     ORBELO_PROP(Id_produto, ChavePrimariaAttribute),
                                     ORBELO_PROP(Id_linha),
                                     ORBELO_PROP(Nome),
                                     ORBELO_PROP(Precovenda),
                                     ORBELO_PROP(Unidade),
                                     ORBELO_PROP(Conversao),
                                     ORBELO_PROP(Inativo),
                                     ORBELO_PROP(Ipi),
                                     ORBELO_PROP(Codigo),
                                     ORBELO_PROP(Observacao),
                                     ORBELO_PROP(Conversaobruto),
                                     ORBELO_PROP(Comissao),
                                     ORBELO_PROP(Usarpalm),
                                     ORBELO_PROP(Pecasporcaixa),
                                     ORBELO_PROP(Referenciacaixapeca),
                                     ORBELO_PROP(Cnm),
                                     ORBELO_PROP(Id_fabricante),
                                     ORBELO_PROP(Precovendafora),
                                     ORBELO_PROP(Possuibeneficiocompra),
                                     ORBELO_PROP(Ultimaatualizacao),
                                     ORBELO_PROP(Pcominimovenda),
                                     ORBELO_PROP(Usarforcavendaweb),
                                     ORBELO_PROP(Descricaoforcavendaweb),
                                     ORBELO_PROP(CodigoEan),
                                     ORBELO_PROP(Id_categoria),
                                     ORBELO_PROP(NCM),
                                     ORBELO_PROP(Marca),
                                     ORBELO_PROP(Id_integracaoterceiros),
                                     ORBELO_PROP(Id_categoriaintegracao),
                                     ORBELO_PROP(Contrato, NaoMapeadoAttribute),
                                 });
    return info;
}

}  // namespace orbelo
