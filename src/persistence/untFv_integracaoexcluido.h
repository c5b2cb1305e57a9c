#pragma once
// A deletion to be sent to the store (FV_INTEGRACAOEXCLUIDO): the deleted row's key and the table it
// was deleted from.
#include <cstdint>
#include <string>

#include "persistence/EntityBase.h"

namespace orbelo {

class TFv_integracaoexcluido : public TEntityOf<TFv_integracaoexcluido> {
public:
    int32_t Id_fv_integracaoexcluido = 0;  // key
    int32_t Id_operacao = 0;
    std::string Nometabela;
    std::string Contrato;  // not a column

    // Column list text for SELECTs and the table name.
    static std::string getFields();
    static std::string getNomeTabela();
    static std::string Fields() { return getFields(); }
    static std::string TableName() { return getNomeTabela(); }

    static const EntityInfo& Info();
};

}  // namespace orbelo
