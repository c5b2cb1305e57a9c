#pragma once
// A validation error reported by the store (table ERROVALIDACAO), kept for the ERP's users.
#include <cstdint>
#include <string>

#include "persistence/EntityBase.h"

namespace orbelo {

class TErrovalidacao : public TEntityOf<TErrovalidacao> {
public:
    int32_t Id_errovalidacao = 0;  // key
    std::string Tabela;
    int32_t Id_tabela = 0;
    std::string Identificacao;
    std::string Mensagem;
    TDateTime data = 0;

    // Column list text for SELECTs and the table name.
    static std::string getFields();
    static std::string getNomeTabela();
    static std::string Fields() { return getFields(); }
    static std::string NomeTabela() { return getNomeTabela(); }

    static const EntityInfo& Info();
};

}  // namespace orbelo
