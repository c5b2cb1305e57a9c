/*
 * Writes customers into CLIENTES. escreve fills in a missing code, then montaSalvar appends one
 * UPDATE OR INSERT to the main query's text, matched on ID_CLIENTE together with CPF.
 * updateClientes writes a single integer column through the shared integration writer.
 */
#include "persistence/untClientesBaseDAO.h"

#include "core/Format.h"
#include "persistence/AtualizacaoIntegracao.h"

namespace orbelo {

// Columns and values are parallel lists of 22, and the n-th value fills the n-th column, so a new
// column needs its value at the same position. Every chunk but the last ends with a comma, so
// together they read as one list.
void TClientesBaseDAO::montaSalvar(const TClientes& obj, db::SqlLines& sql) {
    // clang-format off
    static const std::vector<std::string> colunas = {
        "ID_CLIENTE,CODIGO, NOME, RAZAOSOCIAL, PESSOAFISICA, CPF, CGC,INSCRICAOESTADUAL, TELEFONE, DATACADASTRO,",
        "DATAULTIMAATUALIZACAO, DATANASC, ENDERECO, COMPLEMENTOENDERECO, BAIRRO,",
        "PAIS, NUMEROENDERECO, CIDADE, ESTADO,CEP, EMAIL,ID_INTEGRACAOTERCEIROS",
    };
    // clang-format on
    MontaUpdateOrInsert(sql, "CLIENTES", colunas,
                        {
                            InteiroSQL(obj.Id_cliente),
                            TextoSQL(obj.Codigo),
                            TextoSQL(obj.Nome),
                            TextoSQL(obj.Razaosocial),
                            InteiroSQL(obj.PessoaFisica, true),
                            TextoSQL(obj.Cpf),
                            TextoSQL(obj.Cgc),
                            TextoSQL(obj.InscricaoEstadual),
                            TextoSQL(obj.Telefone),
                            DataSQL(obj.DataCadastro),
                            DataSQL(obj.DataUltimaAtualizacao),
                            DataSQL(obj.DataNasc),
                            TextoSQL(obj.Endereco),
                            TextoSQL(obj.Complementoendereco),
                            TextoSQL(obj.Bairro),
                            TextoSQL(obj.Pais),
                            TextoSQL(obj.Numeroendereco),
                            TextoSQL(obj.Cidade),
                            TextoSQL(obj.Estado),
                            TextoSQL(obj.Cep),
                            TextoSQL(obj.Email),
                            InteiroSQL(obj.Id_integracaoterceiros),
                        },
                        "ID_CLIENTE,CPF");
}

void TClientesBaseDAO::escreve(TClientes& obj) {
    // The new code is stored into obj, so the record keeps it after salvar.
    if (obj.Codigo.empty()) obj.Codigo = DataModule1().ProximoCodigo("Clientes", "Codigo");
    montaSalvar(obj, qr().SQL);
}

bool TClientesBaseDAO::updateClientes(const std::string& campo, int32_t valor, const std::string& where) {
    // Runs on the qrGravaId() query rather than qr(), and its failures carry the TClientesDAO
    // prefix.
    return AtualizaCampoIntegracao(qrGravaId(), "clientes", campo, valor, where, "TClientesDAO.update Clientes(). ");
}

}  // namespace orbelo
