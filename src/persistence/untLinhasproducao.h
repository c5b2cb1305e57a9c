/*
 * Holds one LINHASPRODUCAO row as plain public members that the property table of Info reads and
 * writes. getFields and getNomeTabela give the SQL texts, and Fields and NomeTabela return the
 * same values under other names.
 */
#pragma once
// A production line (table LINHASPRODUCAO): one property per column of its column list.
#include <cstdint>
#include <string>

#include "persistence/EntityBase.h"

namespace orbelo {

class TLinhasproducao : public TEntityOf<TLinhasproducao> {
public:
    // The zero defaults matter for validation. A mandatory integer below 1, a Currency of zero or
    // less and a zero date all count as missing, so a member never filled fails its rule.
    int32_t Id_linha = 0;  // key
    std::string Nome;
    std::string Base;
    Currency Valorreferencia;
    std::string Unidadereferencia;
    Currency Percentualsoro;
    std::string Codigo;
    Currency Paridade;
    Currency Gordurabase;
    int32_t Id_insumo = 0;
    int32_t Solicitaquantidade = 0;
    int32_t Solicitavalor = 0;
    int32_t Usarcomoingrediente = 0;
    int32_t Usarnaproducao = 0;
    int32_t Naousarvenda = 0;
    int32_t Usarsugcompra = 0;
    Currency Comissao;
    int32_t Id_subcentro = 0;
    int32_t Consumointerno = 0;
    std::string Tipoitem;
    Currency Prodsoro;
    int32_t Usararbitramento = 0;
    int32_t Ignorarconfigprecos = 0;
    int32_t Tipoitemsped = 0;
    int32_t Quebraproducao = 0;
    Currency Rendimentoleite;
    Currency Rendimentosoro;
    Currency Rendimentocreme;
    Currency Rendimentooutro;
    Currency Gbleite;
    Currency Gbcreme;
    int32_t Solicitapreco = 0;
    int32_t Naousarbrinde = 0;
    int32_t Controlaestoquedincash = 0;
    Currency Variacaoa;
    Currency Variacaob;
    int32_t Servico = 0;
    int32_t Exigirncm = 0;
    int32_t Tipoaluguel = 0;
    int32_t Aluguel = 0;
    int32_t Linhacaixaplastica = 0;
    int32_t Id_empresa = 0;
    int32_t Travarprodutoncm = 0;
    TDateTime Dataatualizacao = 0;
    int32_t Usarcomomateriabase = 0;
    int32_t Exportartoledo = 0;
    int32_t Isfrete = 0;
    Currency Perdaquebraleite;
    Currency Perdaquebrasoro;
    Currency Perdaquebracreme;
    Currency Perdaquebraoutros;
    int32_t Naobaixardistribuicao = 0;
    int32_t Tipomateriaprimabase = 0;
    int32_t Naousardevvenda = 0;
    int32_t Usarprodutocontrato = 0;
    int32_t Ultimaatualizacao = 0;
    std::string Nomeforcavendaweb;
    // Left out of carregaObj's SELECT, yet PreencheDe fills it from any result column named
    // CONTRATO.
    std::string Contrato;  // not a column

    // Column list text for SELECTs and the table name.
    static std::string getFields();
    static std::string getNomeTabela();
    // Same text as getFields; the property table binds getFields, not this one.
    static std::string Fields() { return getFields(); }
    static std::string NomeTabela() { return getNomeTabela(); }

    static const EntityInfo& Info();
};

}  // namespace orbelo
