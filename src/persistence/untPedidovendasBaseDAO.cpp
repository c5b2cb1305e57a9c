/*
 * Builds and runs the SQL that writes a sales order, the statement that writes only the order's
 * store id, and the deletion of an order together with its items. montaSalvar hands a column list
 * and a value list to MontaUpdateOrInsert, keyed on ID_PEDIDOVENDA. Once the order row is written,
 * aposEscrever passes the order's item collection to the owned item table access object. deletar
 * removes the items before the order.
 */
#include "persistence/untPedidovendasBaseDAO.h"

#include <string>
#include <vector>

#include "core/Format.h"

namespace orbelo {

// The item table access object lives as long as this object, and aposEscrever writes every order's
// items through it.
TPedidovendasBaseDAO::TPedidovendasBaseDAO()
    : FListapedidovendaBaseDAO(std::make_unique<TListapedidovendaBaseDAO>()) {}

TPedidovendasBaseDAO::~TPedidovendasBaseDAO() = default;

// The value list below follows these column names in the same order, 28 entries in each. A new
// column needs a name here and a value at the same position there.
void TPedidovendasBaseDAO::montaSalvar(const TPedidovendas& obj, db::SqlLines& sql) {
    // clang-format off
    static const std::vector<std::string> colunas = {
        "ID_PEDIDOVENDA,ID_CLIENTE,DATA,TIPOPEDIDOVENDA,TOTAL,OBSERVACAO",
        ",NUMPEDIDOCLIENTE,CANCELADA,TIPOCLIENTE,ID_VENDEDOR,ID_OPCAOPAGAMENTO,ID_BANCO",
        ",ORIGEM,ID_EMPRESA,ID_ROTA,ID_TRANSPORTADOR,STATUS,DATAENTREGA",
        ",LOGRADOURO,NUMERO,COMPLEMENTO,BAIRRO,CEP,CIDADE,ESTADO",
        ",TIPOPEDIDO,DATACADASTRO",
        ",ID_INTEGRACAOTERCEIROS",
    };
    // clang-format on
    MontaUpdateOrInsert(sql, "PEDIDOVENDAS", colunas,
                        {
                            InteiroSQL(obj.Id_pedidovenda),
                            "(select id_cliente from clientes where id_integracaoterceiros = " +
                                InteiroSQL(obj.Id_cliente) + ")",
                            DataSQL(obj.Data),
                            TextoSQL(obj.Tipopedidovenda),
                            FormataValor(2, obj.Total),
                            TextoSQL(obj.Observacao),
                            TextoSQL(obj.Numpedidocliente),
                            InteiroSQL(obj.Cancelada, true),
                            TextoSQL(obj.Tipocliente),
                            InteiroSQL(obj.Id_vendedor),
                            InteiroSQL(obj.Id_opcaopagamento),
                            InteiroSQL(obj.Id_banco),
                            TextoSQL(obj.Origem),
                            InteiroSQL(obj.Id_empresa),
                            InteiroSQL(obj.Id_rota),
                            InteiroSQL(obj.Id_transportador),
                            TextoSQL(obj.Status),
                            DataSQL(obj.Dataentrega),
                            TextoSQL(obj.Logradouro),
                            TextoSQL(obj.Numero),
                            TextoSQL(obj.Complemento),
                            TextoSQL(obj.Bairro),
                            TextoSQL(obj.Cep),
                            TextoSQL(obj.Cidade),
                            TextoSQL(obj.Estado),
                            TextoSQL(obj.Tipopedido),
                            DataSQL(obj.Datacadastro),
                            InteiroSQL(obj.Id_integracaoterceiros),
                        },
                        "ID_PEDIDOVENDA");
}

// Builds one UPDATE that touches only Id_integracaoterceiros. The rest of the row is left
// unchanged, and the row is found by the order's own key.
void TPedidovendasBaseDAO::montaAtualizaIdFaturamento(const TPedidovendas& obj, db::SqlLines& sql) {
    sql.Add("UPDATE PEDIDOVENDAS");
    sql.Add("set Id_integracaoterceiros = " + InteiroSQL(obj.Id_integracaoterceiros));
    sql.Add("where Id_pedidovenda = " + InteiroSQL(obj.Id_pedidovenda));
}

// Items still at key 0 are new to this order and take the key the order row was just written with.
// Items that already carry a key keep it.
bool TPedidovendasBaseDAO::aposEscrever(TPedidovendas& obj) {
    for (auto& item : obj.ColecaoListapedidovenda)
        if (item->Id_pedidovenda == 0) item->Id_pedidovenda = obj.Id_pedidovenda;
    return FListapedidovendaBaseDAO->salvarColecaoListapedidovenda(obj.ColecaoListapedidovenda);
}

// Items are deleted before the order. Because of the &&, the order row is deleted only when the
// item delete returned true.
bool TPedidovendasBaseDAO::deletar(int32_t idObj) {
    return comErros(row().deletarPrefix, [&] {
        return deletarPorId("Listapedidovenda", "Id_pedidovenda", idObj) &&
               deletarPorId("PEDIDOVENDAS", "ID_PEDIDOVENDA", idObj);
    });
}

}  // namespace orbelo
