/*
 * Builds and runs the writes of order items. montaSalvar turns one TListapedidovenda into an
 * UPDATE OR INSERT keyed on ID_LISTAPEDIDOVENDA, and escreve hands that statement to salvar.
 * salvarColecaoListapedidovenda walks an order's item list and, for each item, calls deletar or
 * salvar.
 */
#include "persistence/untListapedidovendaBaseDAO.h"

#include <string>

#include "core/Format.h"

namespace orbelo {

// The two column strings join into one list of thirteen names, matched in order by the thirteen
// values. Ultimaatualizacao is not written. Quantidade is an integer but is written as a value
// with two decimals.
void TListapedidovendaBaseDAO::montaSalvar(const TListapedidovenda& obj, db::SqlLines& sql) {
    // With no product key, the product is looked up by its store id inside the statement. For
    // example, Id_item 0 and Id_integracaoterceiros 123 write "(select id_produto from produtos
    // where id_integracaoterceiros = 123)" into ID_ITEM.
    const std::string produto = obj.Id_item > 0
                                    ? InteiroSQL(obj.Id_item)
                                    : "(select id_produto from produtos where id_integracaoterceiros = " +
                                          std::to_string(obj.Id_integracaoterceiros) + ")";
    // clang-format off
    static const std::vector<std::string> colunas = {
        "ID_LISTAPEDIDOVENDA,ID_PEDIDOVENDA,TIPOPEDIDOVENDA,QUANTIDADE",
        ",PRECO,ID_ITEM,DESCONTO,NUM_CAIXAS,NUM_PECAS,SUBTOTAL,INFORMACAOADICIONAL,ID_INTEGRACAOTERCEIROS,Valortotalitem",
    };
    // clang-format on
    MontaUpdateOrInsert(sql, "LISTAPEDIDOVENDA", colunas,
                        {
                            InteiroSQL(obj.Id_listapedidovenda),
                            InteiroSQL(obj.Id_pedidovenda),
                            TextoSQL(obj.Tipopedidovenda),
                            FormataValor(2, static_cast<double>(obj.Quantidade)),
                            FormataValor(2, obj.Preco),
                            produto,
                            FormataValor(2, obj.Desconto),
                            FormataValor(2, obj.Num_caixas),
                            InteiroSQL(obj.Num_pecas),
                            FormataValor(2, obj.Subtotal),
                            TextoSQL(obj.Informacaoadicional),
                            InteiroSQL(obj.Id_integracaoterceiros),
                            FormataValor(2, obj.Valortotalitem),
                        },
                        "ID_LISTAPEDIDOVENDA");
}

bool TListapedidovendaBaseDAO::salvarColecaoListapedidovenda(TObjectList<TListapedidovenda>& objList) {
    bool resultado = false;
    try {
        for (auto& item : objList) {
            resultado = item->Excluir ? deletar(item->Id_listapedidovenda) : salvar(*item);
            // The first item that fails stops the walk, so the items after it are not touched.
            // This method does not undo the items already written.
            if (!resultado) throw EAbort();
        }
    } catch (const std::exception& e) {
        // Any std::exception from the loop is rethrown with this prefix and its message joined
        // with no space between them.
        throw Exception(std::string("falha ao salvar Lista de Listapedidovendas.") + e.what());
    }
    return resultado;
}

}  // namespace orbelo
