#include "persistence/untDadosDAO.h"

#include "core/Errors.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "db/dm.h"

namespace orbelo {

std::unique_ptr<TDadosDAO::List> TDadosDAO::carregaDadosIntegradas() {
    try {
        const TDateTime marca = DataModule1().Config().DataUltimaAtualizacaoConfiguracao;
        // With no watermark yet, the row is taken whatever its date; afterwards only a later change.
        const std::string condicao =
            marca != 0 ? "DATAATUALIZACAO > :pDATAATUALIZACAO" : "DATAATUALIZACAO >= :pDATAATUALIZACAO";
        carregaQuery("DADOS", condicao, "", " ID_DADO,USUARIOSMTP,DATAATUALIZACAO");
        qr().ParamByName("pDATAATUALIZACAO").SetDateTime(marca);
        return leLista();
    } catch (const std::exception& e) {
        throw Exception(std::string("TTDadosBaseDAO.carregaDadosIntegracao(). ") + e.what());
    }
}

std::string TDadosDAO::GetSenhaSmtp() {
    std::string embaralhada;
    try {
        novoTexto();
        qr().SQL.Add("select SenhaSmtp from dados");
        qr().Open();
        if (qr().IsEmpty()) return "";
        embaralhada = qr().FieldByName("SenhaSmtp").AsBytes();
    } catch (const std::exception&) {
        return "";
    }
    if (embaralhada.empty()) return "";
    // The keys are a setting of this installation: their absence is reported, not taken for a
    // missing password.
    const ScramblerKeys chaves = Settings::Scrambler();
    try {
        const std::string bytes =
            TDataModule1::Desincripta(embaralhada, chaves.start, chaves.mult, chaves.add);
        return CodePageToUtf8(bytes, qr().Database().charset());
    } catch (const std::exception&) {
        return "";
    }
}

std::string TDadosDAO::GetUserSmtp() {
    try {
        novoTexto();
        qr().SQL.Add("select UsuarioSmtp from dados");
        qr().Open();
        if (qr().IsEmpty()) return "";
        return qr().FieldByName("UsuarioSmtp").AsString();
    } catch (const std::exception&) {
        return "";
    }
}

}  // namespace orbelo
