#include "api/untServiceBase.h"

#include "core/Clock.h"
#include "core/Format.h"
#include "db/dm.h"

namespace orbelo {

namespace {

constexpr const char* kDataUltimaSincronizacao = "DataUltimaSincronizacao";

}  // namespace

TServiceBase::TServiceBase()
    : FSincronizacaoDao(std::make_unique<TFv_integracaoexcluidoDAO>()),
      FBaseDao(std::make_unique<TBaseDAO>()) {}

TServiceBase::~TServiceBase() = default;

void TServiceBase::AtualizaBaseCelRavikForcaVenda(const std::string& chave, const std::string& valor) {
    try {
        if (!FBaseDao->ConexaoIniciada()) FBaseDao->iniciarConexaoBaseCel(DataModule1().BaseCel);
        FBaseDao->AtualizaChaveRavikForcaVenda(chave, valor);
        if (chave != kDataUltimaSincronizacao)
            FBaseDao->AtualizaChaveRavikForcaVenda(kDataUltimaSincronizacao, ShortDateLongTime(Now()));
    } catch (...) {
        // The central connection is open only during the call.
        if (FBaseDao->ConexaoIniciada()) FBaseDao->fecharConexao();
        throw;
    }
    FBaseDao->fecharConexao();
}

std::unique_ptr<TObjectList<TFv_integracaoexcluido>> TServiceBase::carregaExcluidos(
    const std::string& tabela) {
    return FSincronizacaoDao->carregaListaObjPorTabela(tabela);
}

bool TServiceBase::removeExcluidos(const std::vector<std::string>& ids) {
    return FSincronizacaoDao->deletarLista(ids);
}

void TServiceBase::removeEnviados(const TObjectList<TFv_integracaoexcluido>& enviados) {
    std::vector<std::string> ids;
    ids.reserve(enviados.size());
    for (const auto& e : enviados) ids.push_back(std::to_string(e->Id_fv_integracaoexcluido));

    TDataModule1& dm = DataModule1();
    // Outside the try: a transaction that another write holds is refused here and left alone.
    dm.iniciaTransacao();
    try {
        removeExcluidos(ids);
        dm.confirmaTransacao();
    } catch (...) {
        if (dm.transacaoAtiva()) dm.cancelaTransacao();
        throw;
    }
}

void TServiceBase::doEnviarExcluidos(const std::string& tabela, const std::string& url) {
    try {
        TEndPointBase endpoint;
        const auto excluidos = carregaExcluidos(tabela);
        if (!excluidos || excluidos->empty()) return;
        endpoint.doEnviaExcluidos(*excluidos, url);
        removeEnviados(*excluidos);
    } catch (const std::exception& falha) {
        throw Exception("TServiceBase.doEnviarExcluidos(" + tabela + "): " + falha.what());
    }
}

void TServiceBase::enviarExcluidosDoTipo(const TEnvioExcluidos& envio) {
    try {
        TEndPointBase endpoint;
        const auto excluidos = carregaExcluidos(envio.tabela);
        if (!excluidos || excluidos->empty()) return;
        excluidos->front()->Contrato = DataModule1().Config().ContratoRavikForcaVenda;
        endpoint.enviaExcluidosDoTipo(*excluidos, TEndPointBase::urlLoja(envio.caminho));
        AtualizaBaseCelRavikForcaVenda(kDataUltimaSincronizacao, ShortDateLongTime(Now()));
        removeEnviados(*excluidos);
    } catch (const std::exception& falha) {
        throw Exception(std::string(envio.operacao) + ": " + falha.what());
    }
}

}  // namespace orbelo
