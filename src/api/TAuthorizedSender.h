#pragma once
// Authorised POST and PUT that survive an access token refused by the store: when the store answers
// 401 ("Token inválido."), the login renews the token once and the same request is sent again (same
// method, same body, same URL with the new token in its access_token parameter, new bearer token).
// A second 401 reaches the caller as TExceptionComunicacao; a failed renewal as the login's error.
#include <string>

#include "api/untComunicacao.h"
#include "api/untLoginEndPoint.h"

namespace orbelo {

class TAuthorizedSender {
public:
    // Sends through `transporte` (the endpoint's own client) with the token of `login`.
    TAuthorizedSender(TComunicacao& transporte, TLoginEndPoint& login);
    // The same with the run-time context's login object.
    explicit TAuthorizedSender(TComunicacao& transporte);

    std::string post(const std::string& url, const std::string& body);
    std::string put(const std::string& url, const std::string& body);

    // The access token in force (the one to put in URLs).
    const std::string& token() const { return login_.Authentication(); }

private:
    template <typename Envio>
    std::string comRenovacao(const std::string& url, Envio envio);

    TComunicacao& transporte_;
    TLoginEndPoint& login_;
};

// The run-time context's login object; throws when the context holds none or one that cannot renew.
TLoginEndPoint& LoginDoContexto();

// The URL with the value of its query parameter access_token replaced by `token`; a URL without that
// parameter comes back unchanged.
std::string SubstituiAccessToken(const std::string& url, const std::string& token);

}  // namespace orbelo
