#pragma once
// A payment option (table OPCAOPAGAMENTO).
#include <cstdint>
#include <string>

#include "persistence/EntityBase.h"

namespace orbelo {

class TOpcaopagamento : public TEntityOf<TOpcaopagamento> {
public:
    int32_t Id_opcao = 0;  // key
    std::string Nome;
    int32_t Num_parcelas = 0;
    int32_t Prim_parcela = 0;
    int32_t Intervalo = 0;
    int32_t Dia = 0;
    std::string Descricao;
    int32_t Ultimaatualizacao = 0;
    int32_t Inativo = 0;
    int32_t Usarforcavendaweb = 0;
    int32_t Id_integracaoterceiros = 0;
    int32_t Id_pvintegracaoterceiros = 0;
    Currency ValorProdutos;
    int32_t Id_Empresapdv = 0;
    std::string Contrato;  // not a column

    // Column list text for SELECTs and the table name.
    static std::string getFields();
    static std::string getNomeTabela();
    static std::string Fields() { return getFields(); }
    static std::string NomeTabela() { return getNomeTabela(); }

    static const EntityInfo& Info();
};

}  // namespace orbelo
