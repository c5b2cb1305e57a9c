#pragma once
// The one way of talking to the store's web API. Every endpoint object is a TComunicacao and owns an
// HTTP client of its own: the connection is kept alive and cookies are kept between its calls.
//
// get, post and put are the authorised calls: bearer token, the request-rate refusal (wait what the
// store asks for, then send again), paging headers (get) and the fixed error messages.
// autenticar and getSemToken are the token-less calls of the login; their failures reach the caller
// unchanged (EHttpProtocolError for a status of 400 or more, ETransportError otherwise).
//
// The store address must use https; plain http is accepted only for a loopback host (127.0.0.0/8,
// ::1, localhost), so that secrets and tokens never cross a network in the clear.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/EHttpProtocolError.h"
#include "api/untExceptionComunicacao.h"

namespace orbelo {

// Limits of the HTTP client. The defaults are the program's; tests shorten them.
struct TransportOptions {
    // Time allowed to establish the connection (TCP and TLS).
    long connectTimeoutMs = 30000;
    // A transfer that receives less than one byte a second for this long fails.
    long stallTimeoutSeconds = 120;
    // Attempts of one request that the store refuses for its request rate, the first included.
    int maxRateAttempts = 5;
};

// One answer of the store, as received.
struct HttpResponse {
    long status = 0;
    std::string statusLine;  // "HTTP/1.1 401 Unauthorized"
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // of the final answer, in order
    // First header of that name, compared without regard to case.
    std::optional<std::string> header(const std::string& name) const;
};

class TComunicacao {
public:
    explicit TComunicacao(TransportOptions options = {});
    virtual ~TComunicacao();
    TComunicacao(const TComunicacao&) = delete;
    TComunicacao& operator=(const TComunicacao&) = delete;

    std::string get(const std::string& url, const std::string& token);
    std::string post(const std::string& url, const std::string& body, const std::string& token);
    std::string put(const std::string& url, const std::string& body, const std::string& token);
    std::string autenticar(const std::string& url, const std::string& consumerKey,
                           const std::string& consumerSecret, const std::string& code);
    std::string getSemToken(const std::string& url);

    const TransportOptions& options() const { return options_; }

private:
    enum class Metodo { Get, Post, Put };
    struct Curl;

    struct Cabecalhos;

    std::string chamadaAutorizada(Metodo metodo, std::string url, const std::string* body,
                                  const std::string& token);
    HttpResponse enviar(Metodo metodo, const std::string& url, const std::string* body,
                        const Cabecalhos& headers, bool seguirRedirecionamentos);
    // The headers of the authorised calls for this token, built when the token changes.
    const Cabecalhos& cabecalhosAutorizados(const std::string& token);

    TransportOptions options_;
    std::unique_ptr<Curl> curl_;
    std::unique_ptr<Cabecalhos> autorizados_;
    std::string tokenAutorizados_;
    // The scheme and host of the last address that passed VerificaEnderecoSeguro: the same origin is
    // not parsed again for every request.
    std::string origemVerificada_;
    // What the handle was last set to for redirects: set again only when a request needs another value.
    int seguindo_ = -1;       // -1: never set
    int redirecaoHttp_ = -1;  // -1: never set; 1: plain http allowed (loopback store), 0: https only
};

// Percent-encodes the characters that may not stand in a URL (blanks, bytes of letters outside ASCII,
// other unsafe ASCII) as %XX of their UTF-8 bytes; the URL's structure characters, the unreserved
// characters and "%" stay as they are.
std::string PercentEncodeUrl(const std::string& url);
// A value for one query parameter: everything but the unreserved characters is escaped, so that no
// "&", "#", "=" or "%" of the value can change the request (PercentEncodeUrl keeps the escapes).
std::string PercentEncodeValor(const std::string& valor);

// The body of the credentials POST: {"consumer_key": "k", "consumer_secret": "s", "code": "c"}, the
// values as JSON strings.
std::string CorpoAutenticacao(const std::string& consumerKey, const std::string& consumerSecret,
                              const std::string& code);

// Throws ETransportError unless the URL uses https, or http on a loopback host.
void VerificaEnderecoSeguro(const std::string& url);

}  // namespace orbelo
