#pragma once
// Company settings, table DADOS3 (one row).
#include <cstdint>
#include <string>

#include "persistence/EntityBase.h"

namespace orbelo {

class TDados3 : public TEntityOf<TDados3> {
public:
    int32_t Id_dado = 0;  // key
    int32_t Id_vendedormagento = 0;
    int32_t Id_rotamagento = 0;
    int32_t Id_transportadoramagento = 0;
    std::string Whatsappforcavendaweb;
    std::string Contrato;  // not a column

    // Column list text for SELECTs and the table name.
    static std::string getFields();
    static std::string getNomeTabela();
    static std::string Fields() { return getFields(); }
    static std::string NomeTabela() { return getNomeTabela(); }

    static const EntityInfo& Info();
};

}  // namespace orbelo
