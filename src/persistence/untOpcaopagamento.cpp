/*
 * Gives the payment option entity its SELECT column list, its table name and its property map.
 * Info builds the map once, on the first call.
 */
#include "persistence/untOpcaopagamento.h"

namespace orbelo {

std::string TOpcaopagamento::getFields() {
    // Id_formapagamentoloja, Id_pvintegracaoterceiros and ValorProdutos are mapped properties that
    // are absent from this list. A SELECT built from this list does not read them.
    return "ID_OPCAO,NOME,NUM_PARCELAS,PRIM_PARCELA,INTERVALO,DIA,DESCRICAO,ULTIMAATUALIZACAO,INATIVO,"
           "USARFORCAVENDAWEB, ID_INTEGRACAOTERCEIROS, ID_EMPRESAPDV";
}

std::string TOpcaopagamento::getNomeTabela() {
    return "OPCAOPAGAMENTO";
}

// Every property except Contrato is mapped as a column, and Id_opcao is the key.
const EntityInfo& TOpcaopagamento::Info() {
    using Self = TOpcaopagamento;
    static const EntityInfo info("TOpcaopagamento", "untOpcaopagamento", "OPCAOPAGAMENTO", getFields(),
                                 {
                                     ORBELO_PROP(Id_opcao, ChavePrimariaAttribute),
                                     ORBELO_PROP(Nome),
                                     ORBELO_PROP(Num_parcelas),
                                     ORBELO_PROP(Prim_parcela),
                                     ORBELO_PROP(Intervalo),
                                     ORBELO_PROP(Dia),
                                     ORBELO_PROP(Descricao),
                                     ORBELO_PROP(Ultimaatualizacao),
                                     ORBELO_PROP(Inativo),
                                     ORBELO_PROP(Usarforcavendaweb),
                                     ORBELO_PROP(Id_integracaoterceiros),
                                     ORBELO_PROP(Id_formapagamentoloja),
                                     ORBELO_PROP(Id_pvintegracaoterceiros),
                                     ORBELO_PROP(ValorProdutos),
                                     ORBELO_PROP(Id_Empresapdv),
                                     ORBELO_PROP(Contrato, NaoMapeadoAttribute),
                                     ReadOnlyProp<&Self::getNomeTabela>("NomeTabela"),
                                     ReadOnlyProp<&Self::getFields>("Fields"),
                                 });
    return info;
}

}  // namespace orbelo
