#pragma once
// A payment option (table OPCAOPAGAMENTO). Two store ids, kept apart: Id_integracaoterceiros is the
// store's payment that the option was sent as, Id_formapagamentoloja the store's payment method that it
// stands for (imported from the store, or linked before the two had columns of their own); orders and
// payments of the store name their option by the latter.
#include <cstdint>
#include <string>

#include "persistence/EntityBase.h"

namespace orbelo {

// The column of the store's payment method of an option.
inline constexpr const char* kColunaFormaPagamentoLoja = "ID_FORMAPAGAMENTOLOJA";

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
    int32_t Id_formapagamentoloja = 0;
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
