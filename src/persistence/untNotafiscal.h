#pragma once
// An invoice (table NOTAFISCAL). Id_produtointegracao and Cfopproduto are filled through column
// aliases of the invoice flow's query.
#include <cstdint>
#include <string>

#include "persistence/EntityBase.h"

namespace orbelo {

class TNotafiscal : public TEntityOf<TNotafiscal> {
public:
    int32_t Id_notafiscal = 0;  // key
    std::string Natureza;
    std::string Chavenfe;
    std::string Numeronota;
    int32_t Id_empresa = 0;
    int32_t Id_destinatario = 0;
    std::string Tipopessoa;
    std::string Numeropedido;
    std::string Numeropedidocliente;
    std::string Serie;
    Currency ValorNota;
    TDateTime DataEmissao = 0;
    int32_t Id_produtointegracao = 0;
    std::string Cfopproduto;
    std::string Id_pvterceiros;
    int32_t Id_integracaoterceiros = 0;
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
