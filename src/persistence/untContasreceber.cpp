/*
 * Maps a receivable onto CONTASRECEBER: a SELECT column list and a property table built once from
 * it. Unlike the category and customer mappings, it has no table-name getter and no read-only
 * NomeTabela or Fields properties. The table name therefore appears only as the literal passed to
 * Info. Its instalment properties are marked not mapped. Even so, TContasreceberBaseDAO reads
 * Valorrecebido to decide whether the receivable is settled, and spreads it over the
 * PARCELASCONTASRECEBER rows.
 */
#include "persistence/untContasreceber.h"

namespace orbelo {

std::string TContasreceber::Fields() {
    // The list reads 14 columns. The mapped properties Historico, Id_opcaopagamento,
    // Id_pvintegracaoterceiros, Id_opintegracaoterceiros and UltimaAlteracaoIntegracao are not
    // among them.
    return "ID_CONTARECEBER,TOTAL,QUITADO,DATAQUITACAO,NUMERONOTA,DATAEMISSAO,OBSERVACAO,VENCIMENTO,"
           "CANCELADA,DATACANCELAMENTO,ULTIMAATUALIZACAO,ID_EMPRESA,ID_CLIENTE, ID_INTEGRACAOTERCEIROS";
}

const EntityInfo& TContasreceber::Info() {
    using Self = TContasreceber;
    // Built on the first call and shared afterwards. Id_contareceber is the key, and every
    // property after UltimaAlteracaoIntegracao is marked not mapped, Contrato included.
    static const EntityInfo info("TContasreceber", "untContasreceber", "CONTASRECEBER", Fields(),
                                 {
                                     ORBELO_PROP(Id_contareceber, ChavePrimariaAttribute),
                                     ORBELO_PROP(Total),
                                     ORBELO_PROP(Quitado),
                                     ORBELO_PROP(Dataquitacao),
                                     ORBELO_PROP(Historico),
                                     ORBELO_PROP(Numeronota),
                                     ORBELO_PROP(Dataemissao),
                                     ORBELO_PROP(Observacao),
                                     ORBELO_PROP(Vencimento),
                                     ORBELO_PROP(Cancelada),
                                     ORBELO_PROP(Datacancelamento),
                                     ORBELO_PROP(Ultimaatualizacao),
                                     ORBELO_PROP(Id_empresa),
                                     ORBELO_PROP(Id_cliente),
                                     ORBELO_PROP(Id_opcaopagamento),
                                     ORBELO_PROP(Id_integracaoterceiros),
                                     ORBELO_PROP(Id_pvintegracaoterceiros),
                                     ORBELO_PROP(Id_opintegracaoterceiros),
                                     ORBELO_PROP(UltimaAlteracaoIntegracao),
                                     ORBELO_PROP(Id_parcela, NaoMapeadoAttribute),
                                     ORBELO_PROP(Valorreceber, NaoMapeadoAttribute),
                                     ORBELO_PROP(Valorrecebido, NaoMapeadoAttribute),
                                     ORBELO_PROP(Abatimento, NaoMapeadoAttribute),
                                     ORBELO_PROP(Vencimentoparcela, NaoMapeadoAttribute),
                                     ORBELO_PROP(Dataquitacaoparcela, NaoMapeadoAttribute),
                                     ORBELO_PROP(Quitadoparcela, NaoMapeadoAttribute),
                                     ORBELO_PROP(Numeroparcela, NaoMapeadoAttribute),
                                     ORBELO_PROP(Documento, NaoMapeadoAttribute),
                                     ORBELO_PROP(Observacaoparcela, NaoMapeadoAttribute),
                                     ORBELO_PROP(Quitadoparcial, NaoMapeadoAttribute),
                                     ORBELO_PROP(Ultimaatualizacaoparcela, NaoMapeadoAttribute),
                                     ORBELO_PROP(Contrato, NaoMapeadoAttribute),
                                 });
    return info;
}

}  // namespace orbelo
