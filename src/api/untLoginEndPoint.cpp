#include "api/untLoginEndPoint.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/Clock.h"
#include "core/Format.h"
#include "core/Settings.h"

namespace orbelo {

namespace {

constexpr const char* kAcesso = "Acesso";

// The five members of the store's answer, in the order in which they are written, with their keys.
struct MembroDoPar {
    const char* membro;
    const char* chave;
};
constexpr MembroDoPar kMembros[] = {
    {"access_token", "Access_token"},
    {"refresh_token", "refresh_token"},
    {"date_activated", "date_activated"},
    {"date_expiration_access_token", "date_expiration_access_token"},
    {"date_expiration_refresh_token", "date_expiration_refresh_token"},
};

std::string ComoTexto(const nlohmann::json& valor) {
    if (valor.is_string()) return valor.get<std::string>();
    return valor.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string HoraComoTextoDoToken() {
    const TDateTime agora = Now();
    const CalendarDate d = DecodeDate(agora);
    const TimeOfDay t = DecodeTime(agora);
    char texto[32];
    std::snprintf(texto, sizeof texto, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, t.hour,
                  t.minute, t.second);
    return texto;
}

TLoginEndPoint::TLoginEndPoint(TransportOptions options) : TComunicacao(options) {}

void TLoginEndPoint::doLogar() {
    try {
        const std::string agora = HoraComoTextoDoToken();
        IniFile ini(SettingsFilePath());
        FAuthentication = ini.ReadString(kAcesso, "access_token", "");
        FRefreshToken = ini.ReadString(kAcesso, "refresh_token", "");
        const std::string expiracao = ini.ReadString(kAcesso, "date_expiration_access_token", "");
        const bool semAcesso = Trim(FAuthentication).empty();
        const bool semRefresh = Trim(FRefreshToken).empty();
        // Both texts have the same fixed-width form, so comparing them orders the times; a missing
        // expiry is smaller than any time and so leads to renewal.
        if (semAcesso && semRefresh) {
            novoPar(ini);
        } else if (!semRefresh && (semAcesso || agora >= expiracao)) {
            renovacao(ini);
        }
        // Otherwise the stored access token stays in force: no request, nothing written.
    } catch (const std::exception& falha) {
        throw Exception(std::string("UntLoginEndPoint:") + falha.what() + " Code");
    }
}

void TLoginEndPoint::renovarToken() {
    try {
        IniFile ini(SettingsFilePath());
        FRefreshToken = ini.ReadString(kAcesso, "refresh_token", "");
        if (Trim(FRefreshToken).empty()) {
            novoPar(ini);
        } else {
            renovacao(ini);
        }
    } catch (const std::exception& falha) {
        throw Exception(std::string("UntLoginEndPoint:") + falha.what() + " Code");
    }
}

void TLoginEndPoint::novoPar(IniFile& ini) {
    const std::string resposta =
        autenticar(Settings::StoreUrl() + "/web_api/auth", Settings::ConsumerKey(),
                   Settings::ConsumerSecret(), DataModule1().Config().ApplicationToken);
    gravaResposta(ini, resposta);
}

void TLoginEndPoint::renovacao(IniFile& ini) {
    gravaResposta(ini, getSemToken(Settings::StoreUrl() + "/web_api/auth?refresh_token=" + FRefreshToken));
}

// Writes the members one by one, each at once; a missing member stops the writes there.
void TLoginEndPoint::gravaResposta(IniFile& ini, const std::string& resposta) {
    const auto json = nlohmann::json::parse(resposta, nullptr, false);
    if (!json.is_object()) throw Exception("A resposta de autenticação da loja não é um objeto JSON.");
    std::string acesso;
    std::string refresh;
    for (const auto& [membro, chave] : kMembros) {
        const auto it = json.find(membro);
        if (it == json.end()) throw Exception(std::string("Value '") + membro + "' not found");
        const std::string valor = ComoTexto(*it);
        ini.WriteString(kAcesso, chave, valor);
        if (it.key() == "access_token") acesso = valor;
        if (it.key() == "refresh_token") refresh = valor;
    }
    FAuthentication = acesso;
    FRefreshToken = refresh;
}

}  // namespace orbelo
