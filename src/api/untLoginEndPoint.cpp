#include "api/untLoginEndPoint.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "api/untLeituraLoja.h"
#include "core/Clock.h"
#include "core/Format.h"
#include "core/Settings.h"

namespace orbelo {

namespace {

constexpr const char* kAcesso = "Acesso";

// What a member of the store's answer must look like before it is written to [Acesso].
enum class Forma {
    Token,         // characters of a bearer token only, at most kMaiorToken; the access token not empty
    HoraDoToken,   // "yyyy-mm-dd hh:mm:ss": the stored expiry is compared as text with the current time
    Texto,         // a text of at most 64 characters
};

// The five members of the store's answer, in the order in which they are written, with their keys.
struct MembroDoPar {
    const char* membro;
    const char* chave;
    Forma forma;
};
constexpr MembroDoPar kMembros[] = {
    {"access_token", "Access_token", Forma::Token},
    {"refresh_token", "refresh_token", Forma::Token},
    {"date_activated", "date_activated", Forma::Texto},
    {"date_expiration_access_token", "date_expiration_access_token", Forma::HoraDoToken},
    {"date_expiration_refresh_token", "date_expiration_refresh_token", Forma::Texto},
};

// A token goes into request headers and URLs: it may hold only the characters of a bearer token
// (letters, digits, "-._~+/" and "=" at the end), and a few kilobytes at most.
constexpr size_t kMaiorToken = 4096;

bool CaractereDeToken(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~+/").find(c) != std::string_view::npos;
}

bool FormaDeToken(const std::string& t) {
    if (t.size() > kMaiorToken) return false;
    size_t fim = t.find_last_not_of('=');
    fim = fim == std::string::npos ? 0 : fim + 1;
    for (size_t i = 0; i < fim; ++i)
        if (!CaractereDeToken(t[i])) return false;
    return fim > 0 || t.empty();
}

bool FormaDeHora(const std::string& t) {
    static constexpr std::string_view kModelo = "0000-00-00 00:00:00";
    if (t.size() != kModelo.size()) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        const bool digito = t[i] >= '0' && t[i] <= '9';
        if (kModelo[i] == '0' ? !digito : t[i] != kModelo[i]) return false;
    }
    return true;
}

// The five values of the answer, each checked; the values themselves never go into a message.
std::vector<std::string> ValoresDoPar(const std::string& resposta) {
    const auto naoObjeto = [] { return Exception("A resposta de autenticação da loja não é um objeto JSON."); };
    nlohmann::json json;
    try {
        json = LeRespostaDaLoja(resposta);
    } catch (const ERespostaMalformada&) {
        throw naoObjeto();
    }
    if (!json.is_object() && !json.is_binary()) throw naoObjeto();
    ComoObjeto(json, "A resposta de autenticação da loja");  // a member given twice
    std::vector<std::string> valores;
    for (const auto& [membro, chave, forma] : kMembros) {
        const auto it = json.find(membro);
        if (it == json.end()) throw Exception(std::string("Value '") + membro + "' not found");
        const auto recusa = [membro = membro](const std::string& porque) {
            return ERespostaMalformada(std::string("A resposta de autenticação da loja foi recusada: o membro \"") +
                                       membro + "\" " + porque + "; nada foi gravado em [Acesso].");
        };
        if (!it->is_string()) throw recusa("é " + TipoJson(*it) + " onde se espera um texto");
        const std::string& valor = it->get_ref<const std::string&>();
        switch (forma) {
            case Forma::Token:
                if (!FormaDeToken(valor))
                    throw recusa("não tem a forma de um token (até " + std::to_string(kMaiorToken) +
                                 " letras, dígitos e -._~+/=)");
                if (valor.empty() && std::string_view(membro) == "access_token") throw recusa("está vazio");
                break;
            case Forma::HoraDoToken:
                if (!FormaDeHora(valor)) throw recusa("não tem a forma aaaa-mm-dd hh:mm:ss");
                break;
            case Forma::Texto:
                if (valor.size() > 64 || SemControles(valor) != valor)
                    throw recusa("não é um texto de até 64 caracteres sem caracteres de controle");
                break;
        }
        valores.push_back(valor);
    }
    return valores;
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

// Checks every member first: an answer that does not fit writes nothing and the stored pair stays as
// it was. Then the five keys go to the file in one write, so that no crash leaves half a pair.
void TLoginEndPoint::gravaResposta(IniFile& ini, const std::string& resposta) {
    const std::vector<std::string> valores = ValoresDoPar(resposta);
    std::vector<std::pair<std::string, std::string>> chaves;
    for (size_t i = 0; i < valores.size(); ++i) chaves.emplace_back(kMembros[i].chave, valores[i]);
    ini.WriteStrings(kAcesso, chaves);
    FAuthentication = valores[0];
    FRefreshToken = valores[1];
}

}  // namespace orbelo
