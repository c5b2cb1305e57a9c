/*
 * Describes TLinhasproducao to the persistence layer: its column list text, its table name and the
 * property table that the generic DAO code walks. PreencheDe and ValidaCamposObrigatorios go
 * through the properties in the order listed in Info. colunasCarregaObj filters them by their
 * attributes. getFields feeds the SELECTs the DAOs build, such as the column list that
 * TLinhasproducaoDAO::carregaListaObj passes through QualificaColunas.
 */
#include "persistence/untLinhasproducao.h"

namespace orbelo {

// This text is pasted into SELECT statements as the column list, so each name must be a column of
// LINHASPRODUCAO. It is also the Fields text given to EntityInfo.
std::string TLinhasproducao::getFields() {
    return "ID_LINHA,NOME,BASE,VALORREFERENCIA,UNIDADEREFERENCIA,PERCENTUALSORO,CODIGO,PARIDADE,GORDURABASE,"
           "ID_INSUMO,SOLICITAQUANTIDADE,SOLICITAVALOR,USARCOMOINGREDIENTE,USARNAPRODUCAO,NAOUSARVENDA,"
           "USARSUGCOMPRA,COMISSAO,ID_SUBCENTRO,CONSUMOINTERNO,TIPOITEM,PRODSORO,USARARBITRAMENTO,"
           "IGNORARCONFIGPRECOS,TIPOITEMSPED,QUEBRAPRODUCAO,RENDIMENTOLEITE,RENDIMENTOSORO,RENDIMENTOCREME,"
           "RENDIMENTOOUTRO,GBLEITE,GBCREME,SOLICITAPRECO,NAOUSARBRINDE,CONTROLAESTOQUEDINCASH,VARIACAOA,"
           "VARIACAOB,SERVICO,EXIGIRNCM,TIPOALUGUEL,ALUGUEL,LINHACAIXAPLASTICA,ID_EMPRESA,TRAVARPRODUTONCM,"
           "DATAATUALIZACAO,USARCOMOMATERIABASE,EXPORTARTOLEDO,ISFRETE,PERDAQUEBRALEITE,PERDAQUEBRASORO,"
           "PERDAQUEBRACREME,PERDAQUEBRAOUTROS,NAOBAIXARDISTRIBUICAO,TIPOMATERIAPRIMABASE,NAOUSARDEVVENDA,"
           "USARPRODUTOCONTRATO,ULTIMAATUALIZACAO, NOMEFORCAVENDAWEB";
}

// The table name in upper case, also exposed as the NomeTabela property. carregaObj does not use
// it and derives "Linhasproducao" from the class name instead.
std::string TLinhasproducao::getNomeTabela() {
    return "LINHASPRODUCAO";
}

// Built once, on the first call, as a function-local static. Later calls return the same object,
// whose address PreencheDe keeps to tell entity kinds apart.
const EntityInfo& TLinhasproducao::Info() {
    using Self = TLinhasproducao;
    // Each ORBELO_PROP names a member, and matching to result columns is by name without regard to
    // case. The order here therefore only decides the order of filling and of the missing-field
    // list. Id_linha carries the key attribute. Contrato is not mapped, so carregaObj does not
    // select it. The two ReadOnlyProp entries expose getNomeTabela and getFields and are never
    // filled or selected.
    static const EntityInfo info("TLinhasproducao", "untLinhasproducao", "LINHASPRODUCAO", getFields(),
                                 {
                                     ORBELO_PROP(Id_linha, ChavePrimariaAttribute),
                                     ORBELO_PROP(Nome),
                                     ORBELO_PROP(Base),
                                     ORBELO_PROP(Valorreferencia),
                                     ORBELO_PROP(Unidadereferencia),
                                     ORBELO_PROP(Percentualsoro),
                                     ORBELO_PROP(Codigo),
                                     ORBELO_PROP(Paridade),
                                     ORBELO_PROP(Gordurabase),
                                     ORBELO_PROP(Id_insumo),
                                     ORBELO_PROP(Solicitaquantidade),
                                     ORBELO_PROP(Solicitavalor),
                                     ORBELO_PROP(Usarcomoingrediente),
                                     ORBELO_PROP(Usarnaproducao),
                                     ORBELO_PROP(Naousarvenda),
                                     ORBELO_PROP(Usarsugcompra),
                                     ORBELO_PROP(Comissao),
                                     ORBELO_PROP(Id_subcentro),
                                     ORBELO_PROP(Consumointerno),
                                     ORBELO_PROP(Tipoitem),
                                     ORBELO_PROP(Prodsoro),
                                     ORBELO_PROP(Usararbitramento),
                                     ORBELO_PROP(Ignorarconfigprecos),
                                     ORBELO_PROP(Tipoitemsped),
                                     ORBELO_PROP(Quebraproducao),
                                     ORBELO_PROP(Rendimentoleite),
                                     ORBELO_PROP(Rendimentosoro),
                                     ORBELO_PROP(Rendimentocreme),
                                     ORBELO_PROP(Rendimentooutro),
                                     ORBELO_PROP(Gbleite),
                                     ORBELO_PROP(Gbcreme),
                                     ORBELO_PROP(Solicitapreco),
                                     ORBELO_PROP(Naousarbrinde),
                                     ORBELO_PROP(Controlaestoquedincash),
                                     ORBELO_PROP(Variacaoa),
                                     ORBELO_PROP(Variacaob),
                                     ORBELO_PROP(Servico),
                                     ORBELO_PROP(Exigirncm),
                                     ORBELO_PROP(Tipoaluguel),
                                     ORBELO_PROP(Aluguel),
                                     ORBELO_PROP(Linhacaixaplastica),
                                     ORBELO_PROP(Id_empresa),
                                     ORBELO_PROP(Travarprodutoncm),
                                     ORBELO_PROP(Dataatualizacao),
                                     ORBELO_PROP(Usarcomomateriabase),
                                     ORBELO_PROP(Exportartoledo),
                                     ORBELO_PROP(Isfrete),
                                     ORBELO_PROP(Perdaquebraleite),
                                     ORBELO_PROP(Perdaquebrasoro),
                                     ORBELO_PROP(Perdaquebracreme),
                                     ORBELO_PROP(Perdaquebraoutros),
                                     ORBELO_PROP(Naobaixardistribuicao),
                                     ORBELO_PROP(Tipomateriaprimabase),
                                     ORBELO_PROP(Naousardevvenda),
                                     ORBELO_PROP(Usarprodutocontrato),
                                     ORBELO_PROP(Ultimaatualizacao),
                                     ORBELO_PROP(Nomeforcavendaweb),
                                     ORBELO_PROP(Contrato, NaoMapeadoAttribute),
                                     ReadOnlyProp<&Self::getNomeTabela>("NomeTabela"),
                                     ReadOnlyProp<&Self::getFields>("Fields"),
                                 });
    // A reference to the static, valid for the rest of the run.
    return info;
}

}  // namespace orbelo
