/*
 * Holds a product as plain fields with zero or empty defaults, and Currency for prices and
 * quantities. Fields and Info give the mapping to the table.
 */
#pragma once
// A product (table PRODUTOS).
#include <cstdint>
#include <string>

#include "persistence/EntityBase.h"

namespace orbelo {

class TProdutos : public TEntityOf<TProdutos> {
public:
    int32_t Id_produto = 0;  // key
    int32_t Id_linha = 0;
    std::string Nome;
    Currency Precovenda;
    std::string Unidade;
    Currency Conversao;
    int32_t Inativo = 0;
    Currency Ipi;
    std::string Codigo;
    std::string Observacao;
    Currency Conversaobruto;
    Currency Comissao;
    int32_t Usarpalm = 0;
    Currency Pecasporcaixa;
    Currency Referenciacaixapeca;
    std::string Cnm;
    int32_t Id_fabricante = 0;
    Currency Precovendafora;
    int32_t Possuibeneficiocompra = 0;
    // The counter that the product queries compare with the watermark UltimaAtualizacaoProdutos.
    int32_t Ultimaatualizacao = 0;
    Currency Pcominimovenda;
    int32_t Usarforcavendaweb = 0;
    std::string Descricaoforcavendaweb;
    // Filled from the EAN column by the product queries.
    std::string CodigoEan;
    int32_t Id_categoria = 0;
    // The product queries copy this from Cnm.
    std::string NCM;
    std::string Marca;
    // Above 0 when the store knows the product, and then it is read whatever its flags.
    int32_t Id_integracaoterceiros = 0;
    int32_t Id_categoriaintegracao = 0;
    std::string Contrato;  // not a column

    // Column list text for SELECTs.
    static std::string Fields();

    static const EntityInfo& Info();
};

}  // namespace orbelo
