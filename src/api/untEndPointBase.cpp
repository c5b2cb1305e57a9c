/*
 * Implements the endpoint base: the deletion push builds its body with montaJsonExcluidos, sends
 * it through the transport's post with the context's token or through TAuthorizedSender, and
 * checks the store's JSON answer for success_request and msg. The per-pass buffers (body, address,
 * store address) live on the endpoint. The destructor asks TIdsLojaPendentes to drop the resolved
 * store ids when the endpoint's pass ends.
 */
#include "api/untEndPointBase.h"

#include <nlohmann/json.hpp>

#include "api/TAuthorizedSender.h"
#include "api/untJsonBodies.h"
#include "core/Clock.h"
#include "core/Console.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "db/dm.h"
#include "db/untIdsLojaPendentes.h"
#include "persistence/RegistroIgnorado.h"

namespace orbelo {

namespace {

// The member of the deletion push's answer; a missing member is "Value '<name>' not found".
const nlohmann::json& Membro(const nlohmann::json& resposta, const char* nome) {
    const auto it = resposta.find(nome);
    if (it == resposta.end()) throw Exception(std::string("Value '") + nome + "' not found");
    return *it;
}

}  // namespace

TEndPointBase::TEndPointBase(TransportOptions options) : TComunicacao(options) {}

// An endpoint lives for one pass of its flow: the store ids that the pass got written into the ERP leave
// the journal in one rewrite now.
TEndPointBase::~TEndPointBase() {
    TIdsLojaPendentes::descartaResolvidos();
}

void TEndPointBase::gravaErroValidacao(const std::string& tabela, int32_t id,
                                       const std::string& identificacao, const std::string& mensagem) {
    RegistraIgnorado(tabela, id, identificacao, mensagem);
}

void TEndPointBase::doEnviaExcluidos(const TObjectList<TFv_integracaoexcluido>& excluidos,
                                     const std::string& url) {
    enviaExcluidos(excluidos, url, ModoExcluidos::Base);
}

void TEndPointBase::enviaExcluidosDoTipo(const TObjectList<TFv_integracaoexcluido>& excluidos,
                                         const std::string& url) {
    enviaExcluidos(excluidos, url, ModoExcluidos::PorTipo);
}

void TEndPointBase::enviaExcluidos(const TObjectList<TFv_integracaoexcluido>& excluidos,
                                   const std::string& url, ModoExcluidos modo) {
    std::string corpo;
    montaJsonExcluidos(excluidos, corpo);
    const std::string token = tokenAcesso();
    // Only the Base mode checks the token here. PorTipo passes no token of its own and relies on
    // postComRenovacao, which renews it after a 401.
    if (modo == ModoExcluidos::Base && Trim(token).empty()) throw Exception("Authentication esta vazio.");
    try {
        const std::string texto =
            modo == ModoExcluidos::Base ? post(url, corpo, token) : postComRenovacao(url, corpo);
        // Parsing with exceptions off turns malformed text into a discarded value, so the error
        // below can quote the raw answer instead of a parser message.
        const nlohmann::json resposta = nlohmann::json::parse(texto, nullptr, false);
        if (resposta.is_discarded() || !resposta.is_object())
            throw Exception("A resposta da loja não é um objeto JSON: " + texto);
        const nlohmann::json& sucesso = Membro(resposta, "success_request");
        const nlohmann::json& msg = Membro(resposta, "msg");
        if (!sucesso.is_boolean())
            throw Exception("Value 'success_request' is not a boolean: " + sucesso.dump());
        // A msg that is not a string is dumped compactly, with invalid UTF-8 replaced. For
        // example, msg 42 becomes "42" and msg null becomes "null".
        const std::string mensagem = msg.is_string()
                                         ? msg.get<std::string>()
                                         : msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (!sucesso.get<bool>()) {
            WriteLine(mensagem);
            throw Exception("TEndPointBase.doEnviaExcluidos(): " + mensagem);
        }
    } catch (...) {
        WriteLine(LongTime(Now()));
        throw;
    }
}

std::string TEndPointBase::postComRenovacao(const std::string& url, const std::string& body) {
    return TAuthorizedSender(*this).post(url, body);
}

std::string TEndPointBase::putComRenovacao(const std::string& url, const std::string& body) {
    return TAuthorizedSender(*this).put(url, body);
}

std::string& TEndPointBase::corpoDoEnvio() {
    // clear keeps the capacity, so each record of the pass writes into the buffer the previous one
    // grew.
    FCorpoDoEnvio.clear();
    return FCorpoDoEnvio;
}

std::string& TEndPointBase::enderecoDoEnvio() {
    FEnderecoDoEnvio.clear();
    return FEnderecoDoEnvio;
}

const std::string& TEndPointBase::enderecoLoja() {
    // Cached on first use; while the setting reads as empty, it is read again on each call.
    if (FEnderecoLoja.empty()) FEnderecoLoja = Settings::StoreUrl();
    return FEnderecoLoja;
}

std::string TEndPointBase::tokenAcesso() {
    const TDataModule1& dm = DataModule1();
    return dm.Login ? dm.Login->Authentication() : std::string();
}

std::string TEndPointBase::urlLoja(const std::string& caminho) {
    // Being static, this reads the setting on every call rather than using the endpoint's cached
    // copy.
    return Settings::StoreUrl() + caminho;
}

}  // namespace orbelo
