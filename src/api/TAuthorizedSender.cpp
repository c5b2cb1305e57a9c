/*
 * Wraps a TComunicacao so that POST and PUT retry once after token renewal. comRenovacao sends
 * with the login's current token. TComunicacao throws TExceptionComunicacao on a 401 to POST or
 * PUT; when that happens, it renews the token and sends again with the new bearer token and with
 * SubstituiAccessToken rewriting the URL's access_token parameter.
 */
#include "api/TAuthorizedSender.h"

#include <algorithm>

#include "db/dm.h"

namespace orbelo {

TLoginEndPoint& LoginDoContexto() {
    // Throws Exception when the context's login is missing or is not a TLoginEndPoint.
    auto* login = dynamic_cast<TLoginEndPoint*>(DataModule1().Login.get());
    if (!login) throw Exception("O contexto não tem um login da loja que renove o token.");
    return *login;
}

// Example: "h/p?a=1&access_token=old#f" with "new" gives "h/p?a=1&access_token=new#f". The first
// parameter is copied, the second starts with "access_token=" and is replaced, and the fragment is
// appended unchanged. Every parameter that matches is replaced.
std::string SubstituiAccessToken(const std::string& url, const std::string& token) {
    const auto interrogacao = url.find('?');
    if (interrogacao == std::string::npos) return url;
    // min turns a missing '#' (npos) into the end of the string.
    const auto fimDaConsulta = std::min(url.find('#', interrogacao), url.size());
    std::string resultado = url.substr(0, interrogacao + 1);
    size_t inicio = interrogacao + 1;
    while (true) {
        const auto fimDoParametro = std::min(url.find('&', inicio), fimDaConsulta);
        const std::string parametro = url.substr(inicio, fimDoParametro - inicio);
        if (parametro.rfind("access_token=", 0) == 0) {
            resultado += "access_token=" + token;
        } else {
            resultado += parametro;
        }
        if (fimDoParametro >= fimDaConsulta) break;
        resultado += '&';
        inicio = fimDoParametro + 1;
    }
    return resultado + url.substr(fimDaConsulta);
}

TAuthorizedSender::TAuthorizedSender(TComunicacao& transporte, TLoginEndPoint& login)
    : transporte_(transporte), login_(login) {}

TAuthorizedSender::TAuthorizedSender(TComunicacao& transporte)
    : TAuthorizedSender(transporte, LoginDoContexto()) {}

template <typename Envio>
std::string TAuthorizedSender::comRenovacao(const std::string& url, Envio envio) {
    try {
        // Only TExceptionComunicacao triggers renewal; any other exception passes straight to the
        // caller.
        return envio(url, login_.Authentication());
    } catch (const TExceptionComunicacao&) {
        login_.renovarToken();
    }
    // The token is read after renewal. The second send is outside the try, so a second failure
    // reaches the caller.
    const std::string& novo = login_.Authentication();
    return envio(SubstituiAccessToken(url, novo), novo);
}

std::string TAuthorizedSender::post(const std::string& url, const std::string& body) {
    return comRenovacao(
        url, [&](const std::string& u, const std::string& t) { return transporte_.post(u, body, t); });
}

std::string TAuthorizedSender::put(const std::string& url, const std::string& body) {
    return comRenovacao(
        url, [&](const std::string& u, const std::string& t) { return transporte_.put(u, body, t); });
}

}  // namespace orbelo
