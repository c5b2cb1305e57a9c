/*
 * Gives the sales order entity its SELECT column list, its table name and its property map. Info
 * builds the map once, on the first call. The map includes the order's item list as a property
 * that is not a column.
 */
#include "persistence/untPedidovendas.h"

namespace orbelo {

std::string TPedidovendas::getFields() {
    // Frete and Id_integracaopedidofaturado are mapped properties that are not in this list. A
    // SELECT built from it does not read them.
    return "ID_PEDIDOVENDA,ID_CLIENTE,TOTAL,DATA,TIPOPEDIDOVENDA,TRANSPORTADOR,OBSERVACAO,NUMPEDIDOCLIENTE,"
           "CANCELADA,TIPOCLIENTE,ID_VENDEDOR,ID_OPCAOPAGAMENTO,ID_BANCO,ORIGEM,ID_VENDA,ID_EMPRESA,ID_ROTA,"
           "ID_TRANSPORTADOR,STATUS,DATAENTREGA,LOGRADOURO,NUMERO,COMPLEMENTO,BAIRRO,CEP,CIDADE,ESTADO,"
           "TIPOPEDIDO,ULTIMAATUALIZACAO,DATACADASTRO,DATACRIACAOANDROID,ID_INTEGRACAOTERCEIROS, NUM_CAIXAS";
}

std::string TPedidovendas::getNomeTabela() {
    return "PEDIDOVENDAS";
}

const EntityInfo& TPedidovendas::Info() {
    using Self = TPedidovendas;
    // The item collection and the store-side ids, dates and values are marked NaoMapeado, so they
    // never map to columns. AlteracaoLoja and StatusLoja are not in this property list at all.
    // StatusPedido_id_integracao is registered with the extra name "FStatuspedido_id_integracao".
    static const EntityInfo info(
        "TPedidovendas", "untPedidovendas", "PEDIDOVENDAS", getFields(),
        {
            ORBELO_PROP(Id_pedidovenda, ChavePrimariaAttribute),
            ORBELO_PROP(Id_cliente),
            ORBELO_PROP(Data),
            ORBELO_PROP(Tipopedidovenda),
            ORBELO_PROP(Total),
            ORBELO_PROP(Observacao),
            ORBELO_PROP(Numpedidocliente),
            ORBELO_PROP(Cancelada),
            ORBELO_PROP(Tipocliente),
            ORBELO_PROP(Id_vendedor),
            ORBELO_PROP(Id_opcaopagamento),
            ORBELO_PROP(Id_banco),
            ORBELO_PROP(Origem),
            ORBELO_PROP(Id_venda),
            ORBELO_PROP(Id_empresa),
            ORBELO_PROP(Id_rota),
            ORBELO_PROP(Id_transportador),
            ORBELO_PROP(Status),
            ORBELO_PROP(Dataentrega),
            ORBELO_PROP(Logradouro),
            ORBELO_PROP(Numero),
            ORBELO_PROP(Complemento),
            ORBELO_PROP(Bairro),
            ORBELO_PROP(Cep),
            ORBELO_PROP(Cidade),
            ORBELO_PROP(Estado),
            ORBELO_PROP(Tipopedido),
            ORBELO_PROP(Ultimaatualizacao),
            ORBELO_PROP(Datacadastro),
            ORBELO_PROP(Datacriacaoandroid),
            ORBELO_PROP(Frete),
            ORBELO_PROP(Id_integracaoterceiros),
            ORBELO_PROP(Id_integracaopedidofaturado),
            ORBELO_PROP(Num_caixas),
            ORBELO_PROP(Transportador),
            ORBELO_PROP(ColecaoListapedidovenda, NaoMapeadoAttribute),
            ORBELO_PROP(Contrato, NaoMapeadoAttribute),
            ORBELO_PROP(StatusPedido_id_integracao, NaoMapeadoAttribute, "FStatuspedido_id_integracao"),
            ORBELO_PROP(Cliente_id_integracao, NaoMapeadoAttribute),
            ORBELO_PROP(Vendedor_id_integracao, NaoMapeadoAttribute),
            ORBELO_PROP(OpcaoPagto_id_integracao, NaoMapeadoAttribute),
            ORBELO_PROP(UltimaAlteracaoIntegracao, NaoMapeadoAttribute),
            ORBELO_PROP(Rota_id_integracao, NaoMapeadoAttribute),
            ORBELO_PROP(Transportador_id_integracao, NaoMapeadoAttribute),
            ORBELO_PROP(Valor_faturamento, NaoMapeadoAttribute),
            ORBELO_PROP(Data_faturamento, NaoMapeadoAttribute),
            ORBELO_PROP(Numero_nf, NaoMapeadoAttribute),
            ReadOnlyProp<&Self::getNomeTabela>("NomeTabela"),
            ReadOnlyProp<&Self::getFields>("Fields"),
        });
    return info;
}

}  // namespace orbelo
