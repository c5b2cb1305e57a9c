/*
 * Fills the settings record from the company database with four single-column reads in a fixed
 * order (DADOS3, DADOS2, DADOS, EMPRESA), all on one query object that is closed and cleared
 * before each next statement. Only the first row of each table is read, and a table with no rows
 * leaves its fields as they were.
 */
#include "db/untConfiguracoesDao.h"

#include "core/Errors.h"
#include "core/Format.h"
#include "db/dm.h"

namespace orbelo {

namespace {

// Fixed-length (CHAR) columns arrive padded with blanks; the padding is no part of the value.
std::string SemBrancosFinais(std::string texto) {
    // When the text is empty or all blanks, find_last_not_of gives npos, and npos + 1 wraps to 0,
    // so everything is erased: "AB  " becomes "AB" and "   " becomes "".
    texto.erase(texto.find_last_not_of(' ') + 1);
    return texto;
}

}  // namespace

// Delegates to the other constructor with the context's connection.
TConfiguracoesDao::TConfiguracoesDao() : TConfiguracoesDao(DataModule1().FDConnection) {}

TConfiguracoesDao::TConfiguracoesDao(db::Connection& conexao)
    : FQr(std::make_unique<db::TFDRavikQuery>(conexao)) {}

TConfiguracoesDao::~TConfiguracoesDao() = default;

void TConfiguracoesDao::carregaConfig(std::unique_ptr<TConfiguracoes>& configuracoes) {
    if (!configuracoes) configuracoes = std::make_unique<TConfiguracoes>();
    TConfiguracoes& cfg = *configuracoes;
    db::TFDRavikQuery& qr = *FQr;

    qr.Close();
    qr.SQL.Clear();
    qr.SQL.Add("select");
    qr.SQL.Add("applicationtoken, companytoken");
    qr.SQL.Add("from dados3");
    qr.Open();
    if (!qr.IsEmpty()) {
        cfg.ApplicationToken = SemBrancosFinais(qr.FieldByName("applicationtoken").AsString());
        cfg.CompanyToken = SemBrancosFinais(qr.FieldByName("companytoken").AsString());
    }

    qr.Close();
    qr.SQL.Clear();
    qr.SQL.Add("select Id_empresapalm ");
    qr.SQL.Add("from dados2 ");
    qr.Open();
    if (!qr.IsEmpty()) cfg.Id_empresapalm = qr.Fields(0).AsInteger();

    qr.Close();
    qr.SQL.Clear();
    qr.SQL.Add("select usarempresacliente ");
    qr.SQL.Add("from dados ");
    qr.Open();
    if (!qr.IsEmpty()) cfg.UsarEmpresaCliente = qr.Fields(0).AsInteger();

    qr.Close();
    qr.SQL.Clear();
    qr.SQL.Add("select contrato ");
    qr.SQL.Add("from empresa ");
    qr.Open();
    if (!qr.IsEmpty()) cfg.ContratoRavikForcaVenda = SemBrancosFinais(qr.Fields(0).AsString());
    qr.Close();

    // The check comes after every read, so even when it throws, the caller's record already holds
    // the other fields.
    if (Trim(cfg.ApplicationToken).empty())
        throw Exception("ApplicationToken/Code (Orbelo Corp) não configurado no Ravik TI.");
}

}  // namespace orbelo
