/*
 * Maps a customer onto CLIENTES: a fixed SELECT column list, the table name, and a property table
 * built once from them. The list and the property table do not match one to one. The list reads
 * FONECONTATO1, FONECONTATO2 and LIMITECREDITO, which no property is named after. Properties such
 * as InscricaoEstadual, Telefone, Id_vendedor and Sexo are mapped but absent from the list. For
 * its changed-customers load, TClientesDAO passes this property table to colunasCarregaObj rather
 * than using getFields.
 */
#include "persistence/untClientes.h"

namespace orbelo {

std::string TClientes::getFields() {
    // Names are separated by commas, some followed by a space. The same text becomes the field
    // list recorded in Info and the value of the read-only Fields property.
    return "ID_CLIENTE,NOME,RG, CPF, FONECONTATO1, FONECONTATO2, DATANASC,EMAIL, EMAILCONTATO1, "
           "PESSOAFISICA, CGC,CODIGO, BLOQUEADO, LIMITECREDITO, ID_INTEGRACAOTERCEIROS,ENDERECO, CEP, "
           "NUMEROENDERECO, COMPLEMENTOENDERECO, BAIRRO, CIDADE, ESTADO, RAZAOSOCIAL, ENDERECO2, BAIRRO2, "
           "CIDADE2, ESTADO2,DATACADASTRO, CEP2, PAIS, ULTIMAATUALIZACAO";
}

// Info receives the table name as its own literal, so a rename must change both places.
std::string TClientes::getNomeTabela() {
    return "CLIENTES";
}

const EntityInfo& TClientes::Info() {
    using Self = TClientes;
    // A function-local static: built on the first call, even if several threads make that call
    // together, and shared afterwards. Id_cliente is the key and DataNasc carries the extra name
    // "FDatanasc". Contrato and TipoCliente are marked not mapped, and NomeTabela and Fields come
    // last as read-only properties computed by the static getters.
    static const EntityInfo info("TClientes", "untClientes", "CLIENTES", getFields(),
                                 {
                                     ORBELO_PROP(Id_cliente, ChavePrimariaAttribute),
                                     ORBELO_PROP(Nome),
                                     ORBELO_PROP(Razaosocial),
                                     ORBELO_PROP(InscricaoEstadual),
                                     ORBELO_PROP(Cgc),
                                     ORBELO_PROP(Endereco),
                                     ORBELO_PROP(Cidade),
                                     ORBELO_PROP(Estado),
                                     ORBELO_PROP(Cep),
                                     ORBELO_PROP(Endereco2),
                                     ORBELO_PROP(Cidade2),
                                     ORBELO_PROP(Estado2),
                                     ORBELO_PROP(Cep2),
                                     ORBELO_PROP(Pais),
                                     ORBELO_PROP(Telefone),
                                     ORBELO_PROP(Email),
                                     ORBELO_PROP(EmailContato1),
                                     ORBELO_PROP(Rg),
                                     ORBELO_PROP(Cpf),
                                     ORBELO_PROP(Bairro),
                                     ORBELO_PROP(Bairro2),
                                     ORBELO_PROP(Id_vendedor),
                                     ORBELO_PROP(Id_opcaopagamento),
                                     ORBELO_PROP(Id_banco),
                                     ORBELO_PROP(Inativo),
                                     ORBELO_PROP(Banco),
                                     ORBELO_PROP(Id_rota),
                                     ORBELO_PROP(Bloqueado),
                                     ORBELO_PROP(Databloqueado),
                                     ORBELO_PROP(DataNasc, SemAtributo, "FDatanasc"),
                                     ORBELO_PROP(DataCadastro),
                                     ORBELO_PROP(DataUltimaAtualizacao),
                                     ORBELO_PROP(Numeroendereco),
                                     ORBELO_PROP(Sexo),
                                     ORBELO_PROP(Complementoendereco),
                                     ORBELO_PROP(Ultimaatualizacao),
                                     ORBELO_PROP(Id_transportador),
                                     ORBELO_PROP(Id_tabela),
                                     ORBELO_PROP(Tipotabela),
                                     ORBELO_PROP(Id_derivada),
                                     ORBELO_PROP(Id_empresa),
                                     ORBELO_PROP(PessoaFisica),
                                     ORBELO_PROP(Id_integracaoterceiros),
                                     ORBELO_PROP(UltimaAlteracaoIntegracao),
                                     ORBELO_PROP(Codigo),
                                     ORBELO_PROP(Contrato, NaoMapeadoAttribute),
                                     ORBELO_PROP(TipoCliente, NaoMapeadoAttribute),
                                     ReadOnlyProp<&Self::getNomeTabela>("NomeTabela"),
                                     ReadOnlyProp<&Self::getFields>("Fields"),
                                 });
    return info;
}

}  // namespace orbelo
