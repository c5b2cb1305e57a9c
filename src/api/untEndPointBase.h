#pragma once
// Base of every endpoint of the flows: the store transport (it is a TComunicacao with a client of its
// own), authorised sends that survive a refused token, the recording of the store's validation
// refusals in ERROVALIDACAO, and the push of a list of pending deletions.
#include <cstdint>
#include <memory>
#include <string>

#include "api/untComunicacao.h"
#include "persistence/EntityBase.h"
#include "persistence/untFv_integracaoexcluido.h"
#include "persistence/untGenericDao.h"

namespace orbelo {

class TEndPointBase : public TComunicacao {
public:
    // Needs the run-time context: the table access object works on its company database connection.
    explicit TEndPointBase(TransportOptions options = {});
    ~TEndPointBase() override;

    // Records one validation refusal of the store in ERROVALIDACAO and counts it for the run's log
    // entry (RegistraIgnorado: identification cut to 50 characters, message to 500, stamped with the
    // current date and time, inside a transaction of its own).
    void gravaErroValidacao(const std::string& tabela, int32_t id, const std::string& identificacao,
                            const std::string& mensagem);

    // Sends one deleted-records body to `url` (which carries the token in its query when the caller
    // wants it there). Raises "Authentication esta vazio." without a token; "Value '%s' not found"
    // when the answer lacks success_request or msg; after writing msg on a console line,
    // "TEndPointBase.doEnviaExcluidos(): " + msg when success_request is false. A failure from the
    // send on writes the time on a console line and is raised unchanged.
    void doEnviaExcluidos(const TObjectList<TFv_integracaoexcluido>& excluidos, const std::string& url);

    // The send of the per-kind deletion pushes: as doEnviaExcluidos, but without the check for an
    // empty token, and a refused token is renewed and the same POST sent once more (postComRenovacao).
    void enviaExcluidosDoTipo(const TObjectList<TFv_integracaoexcluido>& excluidos, const std::string& url);

    // Authorised POST / PUT with the access token in force. When the store answers 401, the token is
    // renewed once and the same request (same method, body and URL, the new token in the URL's
    // access_token parameter when it has one) is sent again; a second 401 raises TExceptionComunicacao
    // ("Token inválido."). Every other outcome is that of post / put of the transport.
    std::string postComRenovacao(const std::string& url, const std::string& body);
    std::string putComRenovacao(const std::string& url, const std::string& body);

    // What the record send reuses from one record to the next of its pass (an endpoint lives for one
    // pass of its flow): the body's text, cleared and with its capacity kept, and the request's address.
    std::string& corpoDoEnvio();
    std::string& enderecoDoEnvio();
    // The table access object through which the record send writes store ids back: one per endpoint, so
    // that its write-back statement stays prepared from one record to the next of the pass.
    template <class Dao>
    Dao& daoDoEnvio() {
        if (auto* dao = dynamic_cast<Dao*>(FDaoDoEnvio.get())) return *dao;
        auto novo = std::make_unique<Dao>();
        Dao& dao = *novo;
        FDaoDoEnvio = std::move(novo);
        return dao;
    }
    // The store address (setting), read once per endpoint.
    const std::string& enderecoLoja();

    // The access token in force: the context's login's; empty when there is none.
    static std::string tokenAcesso();
    // The store address (setting) followed by `caminho` ("/web_api/products").
    static std::string urlLoja(const std::string& caminho);

private:
    std::string FCorpoDoEnvio;
    std::string FEnderecoDoEnvio;
    std::string FEnderecoLoja;
    std::unique_ptr<TGenericDao> FDaoDoEnvio;
    enum class ModoExcluidos { Base, PorTipo };
    void enviaExcluidos(const TObjectList<TFv_integracaoexcluido>& excluidos, const std::string& url,
                        ModoExcluidos modo);
};

}  // namespace orbelo
