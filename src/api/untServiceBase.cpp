/*
 * Implements TServiceBase: the write of sync-state keys on the run's central connection, and the
 * push of one ERP table's pending deletions to the store. Pending rows come from FSincronizacaoDao
 * and are posted through a TEndPointBase made for each push. Once the store accepts them,
 * removeEnviados deletes them by id inside a transaction it begins itself. In the per-kind push, a
 * refusal whose body names one row has that row recorded and set aside by poeDeLadoRecusado, and
 * the loop posts what remains. Any other failure is prefixed with the operation's name and raised
 * again.
 */
#include "api/untServiceBase.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "api/EHttpProtocolError.h"
#include "core/Clock.h"
#include "core/Format.h"
#include "db/dm.h"

namespace orbelo {

namespace {

constexpr const char* kDataUltimaSincronizacao = "DataUltimaSincronizacao";

}  // namespace

TServiceBase::TServiceBase()
    : FSincronizacaoDao(std::make_unique<TFv_integracaoexcluidoDAO>()) {}

TServiceBase::~TServiceBase() = default;

void TServiceBase::AtualizaBaseCelRavikForcaVenda(const std::string& chave, const std::string& valor) {
    TDataModule1& dm = DataModule1();
    TBaseDAO& base = dm.BaseCentral();
    try {
        // The key and the stamp are committed together.
        std::vector<std::pair<std::string, std::string>> chaves{{chave, valor}};
        // The stamp is added only when the caller's key is not the stamp key itself. So the call
        // at 135, which passes kDataUltimaSincronizacao, writes one key instead of the same key
        // twice.
        if (chave != kDataUltimaSincronizacao) chaves.emplace_back(kDataUltimaSincronizacao, ShortDateLongTime(Now()));
        base.AtualizaChavesRavikForcaVenda(chaves);
    } catch (...) {
        // The next use connects again.
        dm.fechaBaseCentral();
        // The original exception goes on unchanged, after the connection has been closed.
        throw;
    }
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
    // The ids are the rows' Id_fv_integracaoexcluido values as text (17 becomes "17"), which is
    // the form removeExcluidos takes.
    for (const auto& e : enviados) ids.push_back(std::to_string(e->Id_fv_integracaoexcluido));

    TDataModule1& dm = DataModule1();
    // Outside the try: a transaction that another write holds is refused here and left alone.
    dm.iniciaTransacao();
    try {
        removeExcluidos(ids);
        dm.confirmaTransacao();
    } catch (...) {
        // The cancel runs only while a transaction is still active; the caught failure is then
        // raised again.
        if (dm.transacaoAtiva()) dm.cancelaTransacao();
        throw;
    }
}

void TServiceBase::doEnviarExcluidos(const std::string& tabela, const std::string& url) {
    try {
        TEndPointBase endpoint;
        const auto excluidos = carregaExcluidos(tabela);
        // A null list and an empty list both mean nothing to send: no request is made and no
        // transaction is begun.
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
        auto excluidos = carregaExcluidos(envio.tabela);
        if (!excluidos || excluidos->empty()) return;
        const std::string url = TEndPointBase::urlLoja(envio.caminho);
        while (!excluidos->empty()) {
            // The contract code goes on whichever row is first at that moment. After a refused row
            // has been set aside, the new first row gets it before the POST is repeated.
            excluidos->front()->Contrato = DataModule1().Config().ContratoRavikForcaVenda;
            try {
                endpoint.enviaExcluidosDoTipo(*excluidos, url);
                // Each refusal that is handled removes one row, so the loop runs at most once per
                // row. A refusal that cannot be tied to a row is raised again and prefixed at 138.
                break;
            } catch (const EHttpProtocolError& recusa) {
                if (!poeDeLadoRecusado(endpoint, envio.tabela, *excluidos, recusa)) throw;
            }
        }
        // When every row was refused and set aside, nothing was sent, so neither the stamp nor the
        // removal happens.
        if (excluidos->empty()) return;
        AtualizaBaseCelRavikForcaVenda(kDataUltimaSincronizacao, ShortDateLongTime(Now()));
        removeEnviados(*excluidos);
    } catch (const std::exception& falha) {
        throw Exception(envio.operacao + ": " + falha.what());
    }
}

bool TServiceBase::poeDeLadoRecusado(TEndPointBase& endpoint, const std::string& tabela,
                                     TObjectList<TFv_integracaoexcluido>& excluidos,
                                     const EHttpProtocolError& recusa) {
    const int status = recusa.statusCode();
    // Only these three statuses are looked at. A 500, for example, returns false here and fails
    // the whole push.
    if (status != 400 && status != 412 && status != 422) return false;
    // The parse is called with exceptions turned off. Malformed text gives a discarded value that
    // is not an object, and the function returns false.
    const auto corpo = nlohmann::json::parse(recusa.errorText(), nullptr, false);
    if (!corpo.is_object() || !corpo.contains("id")) return false;
    const auto& membro = corpo["id"];
    int32_t id = 0;
    // The id may be an integer or numeric text: {"id":"101"} gives 101. Any other form returns
    // false.
    if (membro.is_number_integer()) {
        id = membro.get<int32_t>();
    } else if (!membro.is_string() || !TryStrToInt(membro.get<std::string>(), id)) {
        return false;
    }
    const auto recusado = std::find_if(excluidos.begin(), excluidos.end(),
                                       [&](const auto& e) { return e->Id_operacao == id; });
    if (recusado == excluidos.end()) return false;
    const auto msg = corpo.find("msg");
    // A string msg is used as it is, any other msg is serialised as JSON, and a missing msg falls
    // back to the whole error text.
    const std::string mensagem = msg == corpo.end()    ? recusa.errorText()
                                 : msg->is_string() ? msg->get<std::string>()
                                                    : msg->dump();
    endpoint.gravaErroValidacao(tabela, id, "Exclusão de " + tabela + ": " + std::to_string(id), mensagem);
    TObjectList<TFv_integracaoexcluido> deLado;
    // The row is moved into a list of its own so that removeEnviados deletes only that row, in its
    // own transaction, before the rest are posted again.
    deLado.push_back(std::move(*recusado));
    excluidos.erase(recusado);
    removeEnviados(deLado);
    return true;
}

}  // namespace orbelo
