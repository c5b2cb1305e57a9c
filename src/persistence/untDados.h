#pragma once
// The company's e-mail and WhatsApp settings (table DADOS, one row). The class declares its fields
// in another order than its properties: the generic serialisation follows the fields.
#include <cstdint>
#include <string>

#include "persistence/EntityBase.h"

namespace orbelo {

class TDados : public TEntityOf<TDados> {
public:
    int32_t Id_dado = 0;  // key
    std::string Usuariosmtp;
    std::string Senhasmtp;
    int32_t Precisao = 0;
    std::string Whatsappforcavendaweb;
    TDateTime Dataatualizacao = 0;
    std::string Contrato;  // not a column

    // Column list text for SELECTs and the table name.
    static std::string getFields();
    static std::string getNomeTabela();
    static std::string Fields() { return getFields(); }
    static std::string NomeTabela() { return getNomeTabela(); }

    static const EntityInfo& Info();
};

}  // namespace orbelo
