#pragma once
// The store login: keeps the token pair in section [Acesso] of the settings file and decides, once
// per run, whether to keep the stored access token, renew it with the refresh token or obtain a new
// pair with the application's credentials. The access token in force is `Authentication`.
#include <string>

#include "api/untComunicacao.h"
#include "core/untConfigFile.h"
#include "db/dm.h"

namespace orbelo {

class TLoginEndPoint : public TComunicacao, public ILogin {
public:
    explicit TLoginEndPoint(TransportOptions options = {});

    // Keeps, renews or obtains the access token (see the decision in the .cpp). Failures raise
    // "UntLoginEndPoint:" + the failure's message + " Code".
    void doLogar() override;
    // Renews the access token now, whatever its stored expiry: with the refresh token stored in
    // [Acesso] when there is one, otherwise with a new pair. Writes [Acesso] as doLogar does and
    // updates Authentication. Failures are raised as by doLogar; a refused request leaves [Acesso] as
    // it was.
    void renovarToken();

    const std::string& Authentication() const override { return FAuthentication; }

private:
    void novoPar(IniFile& ini);
    void renovacao(IniFile& ini);
    void gravaResposta(IniFile& ini, const std::string& resposta);

    std::string FAuthentication;
    std::string FRefreshToken;
};

// The current local time as the store writes expiry times: "yyyy-mm-dd hh:mm:ss".
std::string HoraComoTextoDoToken();

}  // namespace orbelo
