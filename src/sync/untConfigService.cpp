#include "sync/untConfigService.h"

#include "core/Format.h"
#include "db/dm.h"
#include "sync/TFluxoEnvio.h"
#include "sync/untConfigEndPoint.h"

namespace orbelo {

TConfigService::TConfigService()
    : FDadosDao(std::make_unique<TDadosDAO>()),
      FDados2Dao(std::make_unique<TDados2DAO>()),
      FDados3Dao(std::make_unique<TDados3DAO>()) {}

TConfigService::~TConfigService() = default;

bool TConfigService::doEnviarDados() {
    bool resultado = true;
    try {
        resultado = enviaPrimeiraLinha();
    } catch (...) {
        // Whatever happened, an open transaction is confirmed; the flow's own error is the one raised.
        try {
            if (DataModule1().transacaoAtiva()) DataModule1().confirmaTransacao();
        } catch (const std::exception&) {
        }
        throw;
    }
    if (DataModule1().transacaoAtiva()) DataModule1().confirmaTransacao();
    return resultado;
}

bool TConfigService::enviaPrimeiraLinha() {
    TConfigEndPoint endpoint;
    const auto lista = FDadosDao->carregaDadosIntegradas();
    if (!lista || lista->empty()) return true;

    // Compared to the second: a change within the second already pushed is not sent again.
    TDados& dados = *lista->front();
    std::string guardada = ShortDateLongTime(DataModule1().Config().DataUltimaAtualizacaoConfiguracao);
    const std::string atual = ShortDateLongTime(dados.Dataatualizacao);
    if (guardada == atual) return true;

    dados.Senhasmtp = FDadosDao->GetSenhaSmtp();
    dados.Precisao = FDados2Dao->carregaCasasDecimais();
    dados.Whatsappforcavendaweb = FDados3Dao->GetWhatsApp();
    dados.Contrato = DataModule1().Config().ContratoRavikForcaVenda;

    // A setting the ERP lacks holds back this step only: one notice naming every missing one, and the
    // step is tried again on the next run.
    std::string faltam;
    if (dados.Usuariosmtp.empty()) faltam += "Não há UsuarioSmtp vinculado no RavikTi para venda no Orbelo. ";
    if (dados.Senhasmtp.empty()) faltam += "Não há SenhaSmtp vinculada no RavikTi para venda no Orbelo. ";
    if (dados.Whatsappforcavendaweb.empty())
        faltam += "Não há WhatsApp vinculada no RavikTi para venda no Orbelo. ";
    if (!faltam.empty()) {
        AvisaPassoNaoExecutado(faltam + "A configuração da loja não foi enviada; as outras etapas seguem.");
        return false;
    }

    try {
        endpoint.doEnviaDados(dados);
        guardada = atual;
        AtualizaBaseCelRavikForcaVenda(kChaveConfiguracao, guardada);
    } catch (const EHttpProtocolError& erro) {
        if (EhRecusaDoRegistro(erro.statusCode(), false)) {
            // Recorded by the endpoint; the watermark passes the refused settings, so they are sent
            // (and recorded) again only when the ERP changes them.
            AtualizaBaseCelRavikForcaVenda(kChaveConfiguracao, atual);
            return false;
        }
        throw Exception(std::string(kChaveConfiguracao) + ": " + guardada + ": " + erro.what());
    } catch (const std::exception& falha) {
        // The key is written with the watermark in force (the new one when only the key write failed).
        // When that write fails as well, the original failure is still the one reported.
        try {
            AtualizaBaseCelRavikForcaVenda(kChaveConfiguracao, guardada);
        } catch (const std::exception&) {
        }
        throw Exception("(" + std::string(kChaveConfiguracao) + ": " + guardada + ": " + falha.what());
    }
    return true;
}

}  // namespace orbelo
