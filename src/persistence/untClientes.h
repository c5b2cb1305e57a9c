#pragma once
// A customer (table CLIENTES). Cgc holds the company registration number (CNPJ), Cpf the
// personal one; PessoaFisica is 1 for a person.
#include <cstdint>
#include <string>

#include "persistence/EntityBase.h"

namespace orbelo {

class TClientes : public TEntityOf<TClientes> {
public:
    int32_t Id_cliente = 0;  // key
    std::string Nome;
    std::string Razaosocial;
    std::string InscricaoEstadual;
    std::string Cgc;
    std::string Endereco;
    std::string Cidade;
    std::string Estado;
    std::string Cep;
    std::string Endereco2;
    std::string Cidade2;
    std::string Estado2;
    std::string Cep2;
    std::string Pais;
    std::string Telefone;
    std::string Email;
    std::string EmailContato1;
    std::string Rg;
    std::string Cpf;
    std::string Bairro;
    std::string Bairro2;
    int32_t Id_vendedor = 0;
    int32_t Id_opcaopagamento = 0;
    int32_t Id_banco = 0;
    int32_t Inativo = 0;
    std::string Banco;
    int32_t Id_rota = 0;
    int32_t Bloqueado = 0;
    TDateTime Databloqueado = 0;
    TDateTime DataNasc = 0;
    TDateTime DataCadastro = 0;
    TDateTime DataUltimaAtualizacao = 0;
    std::string Numeroendereco;
    std::string Sexo;
    std::string Complementoendereco;
    int32_t Ultimaatualizacao = 0;
    int32_t Id_transportador = 0;
    int32_t Id_tabela = 0;
    std::string Tipotabela;
    int32_t Id_derivada = 0;
    int32_t Id_empresa = 0;
    int32_t PessoaFisica = 0;
    int32_t Id_integracaoterceiros = 0;
    TDateTime UltimaAlteracaoIntegracao = 0;
    std::string Codigo;
    std::string Contrato;     // not a column
    std::string TipoCliente;  // not a column

    // Column list text for SELECTs and the table name.
    static std::string getFields();
    static std::string getNomeTabela();
    static std::string Fields() { return getFields(); }
    static std::string NomeTabela() { return getNomeTabela(); }

    static const EntityInfo& Info();
};

}  // namespace orbelo
