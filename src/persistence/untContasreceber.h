#pragma once
// A receivable together with one of its instalments (table CONTASRECEBER; the instalment part,
// not mapped, goes to PARCELASCONTASRECEBER). Id_pvintegracaoterceiros is the store's id of the order
// paid, Id_opintegracaoterceiros that of the payment option.
#include <cstdint>
#include <string>

#include "persistence/EntityBase.h"

namespace orbelo {

class TContasreceber : public TEntityOf<TContasreceber> {
public:
    int32_t Id_contareceber = 0;  // key
    Currency Total;
    int32_t Quitado = 0;
    TDateTime Dataquitacao = 0;
    std::string Historico;
    std::string Numeronota;
    TDateTime Dataemissao = 0;
    std::string Observacao;
    TDateTime Vencimento = 0;
    int32_t Cancelada = 0;
    TDateTime Datacancelamento = 0;
    int32_t Ultimaatualizacao = 0;
    int32_t Id_empresa = 0;
    int32_t Id_cliente = 0;
    int32_t Id_opcaopagamento = 0;
    int32_t Id_integracaoterceiros = 0;
    int32_t Id_pvintegracaoterceiros = 0;
    int32_t Id_opintegracaoterceiros = 0;
    TDateTime UltimaAlteracaoIntegracao = 0;
    int32_t Id_parcela = 0;                // not a column
    Currency Valorreceber;                 // not a column
    Currency Valorrecebido;                // not a column
    Currency Abatimento;                   // not a column
    TDateTime Vencimentoparcela = 0;       // not a column
    TDateTime Dataquitacaoparcela = 0;     // not a column
    int32_t Quitadoparcela = 0;            // not a column
    int32_t Numeroparcela = 0;             // not a column
    std::string Documento;                 // not a column
    std::string Observacaoparcela;         // not a column
    int32_t Quitadoparcial = 0;            // not a column
    int32_t Ultimaatualizacaoparcela = 0;  // not a column
    std::string Contrato;                  // not a column

    // Column list text for SELECTs.
    static std::string Fields();

    static const EntityInfo& Info();
};

}  // namespace orbelo
