#pragma once
// A category (table CATEGORIA). Its column list selects the description under the name NAME, which
// no property has, so a load by that list leaves DESCRICAO empty.
#include <cstdint>
#include <string>

#include "persistence/EntityBase.h"

namespace orbelo {

class TCategoria : public TEntityOf<TCategoria> {
public:
    int32_t Id_categoria = 0;  // key
    std::string DESCRICAO;
    int32_t Ultimaatualizacao = 0;
    std::string Contrato;  // not a column

    // Column list text for SELECTs and the table name.
    static std::string getFields();
    static std::string getNomeTabela();
    static std::string Fields() { return getFields(); }
    static std::string NomeTabela() { return getNomeTabela(); }

    static const EntityInfo& Info();
};

}  // namespace orbelo
