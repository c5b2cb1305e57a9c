#pragma once
// A sales order (table PEDIDOVENDAS) with its owned item list. For an order read from the store,
// Id_cliente holds the store's customer id until the order writer resolves it; the properties ending
// in _id_integracao hold the store's ids of related records and are not columns.
#include <cstdint>
#include <string>

#include "persistence/EntityBase.h"
#include "persistence/untListapedidovenda.h"

namespace orbelo {

class TPedidovendas : public TEntityOf<TPedidovendas> {
public:
    int32_t Id_pedidovenda = 0;  // key
    int32_t Id_cliente = 0;
    TDateTime Data = 0;
    std::string Tipopedidovenda;
    Currency Total;
    std::string Observacao;
    std::string Numpedidocliente;
    int32_t Cancelada = 0;
    std::string Tipocliente;
    int32_t Id_vendedor = 0;
    int32_t Id_opcaopagamento = 0;
    int32_t Id_banco = 0;
    std::string Origem;
    int32_t Id_venda = 0;
    int32_t Id_empresa = 0;
    int32_t Id_rota = 0;
    int32_t Id_transportador = 0;
    std::string Status;
    TDateTime Dataentrega = 0;
    std::string Logradouro;
    std::string Numero;
    std::string Complemento;
    std::string Bairro;
    std::string Cep;
    std::string Cidade;
    std::string Estado;
    std::string Tipopedido;
    int32_t Ultimaatualizacao = 0;
    TDateTime Datacadastro = 0;
    TDateTime Datacriacaoandroid = 0;
    Currency Frete;
    int32_t Id_integracaoterceiros = 0;
    int32_t Id_integracaopedidofaturado = 0;
    int32_t Num_caixas = 0;
    std::string Transportador;
    TObjectList<TListapedidovenda> ColecaoListapedidovenda;  // not a column
    std::string Contrato;                                    // not a column
    int32_t StatusPedido_id_integracao = 0;                  // not a column
    int32_t Cliente_id_integracao = 0;                       // not a column
    int32_t Vendedor_id_integracao = 0;                      // not a column
    int32_t OpcaoPagto_id_integracao = 0;                    // not a column
    TDateTime UltimaAlteracaoIntegracao = 0;                 // not a column
    // The store's modification time of an order read from the store, "yyyy-mm-dd hh:mm:ss" as its list
    // gave it (empty when the list gave none): kept in INTEGRACAOPEDIDOLOJA, not in PEDIDOVENDAS.
    std::string AlteracaoLoja;
    // The store's status text of an order read from the store (kept in INTEGRACAOPEDIDOLOJA too).
    std::string StatusLoja;
    int32_t Rota_id_integracao = 0;                          // not a column
    int32_t Transportador_id_integracao = 0;                 // not a column
    Currency Valor_faturamento;                              // not a column
    TDateTime Data_faturamento = 0;                          // not a column
    std::string Numero_nf;                                   // not a column

    // Column list text for SELECTs and the table name.
    static std::string getFields();
    static std::string getNomeTabela();
    static std::string Fields() { return getFields(); }
    static std::string NomeTabela() { return getNomeTabela(); }

    static const EntityInfo& Info();
};

}  // namespace orbelo
