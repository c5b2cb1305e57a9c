#pragma once
// A manufacturer (table FABRICANTES), published in the store as a category.
#include <cstdint>
#include <string>

#include "persistence/EntityBase.h"

namespace orbelo {

class TFabricantes : public TEntityOf<TFabricantes> {
public:
    int32_t Id_fabricante = 0;  // key
    std::string Nome;
    int32_t Ultimaatualizacao = 0;
    std::string Nomeforcavendaweb;
    int32_t Id_integracaoterceiros = 0;
    std::string Contrato;  // not a column

    // Column list text for SELECTs and the table name.
    static std::string getFields();
    static std::string getNomeTabela();
    static std::string Fields() { return getFields(); }
    static std::string NomeTabela() { return getNomeTabela(); }

    static const EntityInfo& Info();
};

}  // namespace orbelo
