#pragma once
// An order item (table LISTAPEDIDOVENDA). Id_item is the product's key; an item read from the store
// carries the store's product id in Id_integracaoterceiros until the item writer resolves it.
#include <cstdint>
#include <string>

#include "persistence/EntityBase.h"

namespace orbelo {

class TListapedidovenda : public TEntityOf<TListapedidovenda> {
public:
    int32_t Id_listapedidovenda = 0;  // key
    int32_t Id_pedidovenda = 0;
    std::string Tipopedidovenda;
    int32_t Quantidade = 0;
    Currency Preco;
    int32_t Id_item = 0;
    Currency Desconto;
    Currency Num_caixas;
    int32_t Num_pecas = 0;
    Currency Subtotal;
    Currency Valortotalitem;
    std::string Informacaoadicional;
    int32_t Id_integracaoterceiros = 0;
    int32_t Ultimaatualizacao = 0;
    bool Excluir = false;  // not a column
    std::string Contrato;  // not a column

    // Column list text for SELECTs and the table name.
    static std::string getFields();
    static std::string getNomeTabela();
    static std::string Fields() { return getFields(); }
    static std::string NomeTabela() { return getNomeTabela(); }

    static const EntityInfo& Info();
};

}  // namespace orbelo
