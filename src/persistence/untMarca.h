#pragma once
// A brand (table MARCA).
#include <cstdint>
#include <string>

#include "persistence/EntityBase.h"

namespace orbelo {

class TMarca : public TEntityOf<TMarca> {
public:
    int32_t Id_marca = 0;  // key
    std::string Descricao;
    int32_t Ultimaatualizacao = 0;
    std::string Contrato;  // not a column
    // Not a column: the ERP keeps no store id for brands; the brands flow finds it in the store (by the
    // brand's slug) before it sends, so that a brand the store holds is updated, not created again.
    int32_t Id_integracaoterceiros = 0;

    // Column list text for SELECTs and the table name.
    static std::string getFields();
    static std::string getNomeTabela();
    static std::string Fields() { return getFields(); }
    static std::string NomeTabela() { return getNomeTabela(); }

    static const EntityInfo& Info();
};

}  // namespace orbelo
