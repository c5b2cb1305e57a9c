/*
 * Reads the integration settings, each from an environment variable or, when that is unset or
 * blank, from a key of section [Integracao] in the settings file, both trimmed. A required value
 * found in neither place throws ESettingMissing naming both places. A value that is present but
 * unusable throws Exception through Invalid, whose message leaves the value out. StoreUrl and
 * Scrambler also check the shape of their values, and DbCharset falls back to WIN1252.
 */
#include "core/Settings.h"

#include <cstdlib>
#include <vector>

#include "core/Errors.h"
#include "core/Format.h"
#include "core/untConfigFile.h"

namespace orbelo {

namespace {

constexpr const char* kSection = "Integracao";

// Produces the text naming both sources, which is shared by the missing-value and invalid-value
// messages.
std::string Where(const std::string& envName, const std::string& key) {
    return "a variável de ambiente " + envName + " ou a chave " + key + " da seção [" + kSection +
           "] do arquivo " + kSettingsFileName;
}

std::string Required(const std::string& envName, const std::string& key) {
    if (auto value = Settings::Lookup(envName, key)) return *value;
    throw ESettingMissing("Configuração ausente: defina " + Where(envName, key));
}

// A value that is present but unusable. The value itself is left out of the message: it may be secret.
[[noreturn]] void Invalid(const std::string& envName, const std::string& key, const std::string& why) {
    throw Exception("Configuração inválida em " + Where(envName, key) + ": " + why);
}

// Splits at every comma and keeps empty pieces: "1,,2" gives three parts, "1,2," gives three with
// an empty last one, and "" gives one empty part.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

}  // namespace

// The environment wins over the file. A new IniFile is built on each lookup that reaches the file,
// and a blank key there also gives nullopt.
std::optional<std::string> Settings::Lookup(const std::string& envName, const std::string& key) {
    // An empty variable counts as unset, so that the settings file can still supply the value.
    if (const char* env = std::getenv(envName.c_str())) {
        std::string value = Trim(env);
        if (!value.empty()) return value;
    }
    std::string value = Trim(IniFile(SettingsFilePath()).ReadString(kSection, key, ""));
    if (!value.empty()) return value;
    return std::nullopt;
}

std::string Settings::StoreUrl() {
    const char* env = "ORBELO_STORE_URL";
    const char* key = "StoreUrl";
    std::string url = Required(env, key);
    const std::string lower = LowerCase(url);
    size_t scheme = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
    if (scheme == 0) Invalid(env, key, "o endereço da loja deve começar por https:// ou http://");
    while (url.size() > scheme && url.back() == '/') url.pop_back();
    if (url.size() == scheme) Invalid(env, key, "o endereço da loja não tem servidor");
    // The search starts after the scheme and rejects blanks, tabs, query and fragment marks.
    if (url.find_first_of(" \t?#", scheme) != std::string::npos) {
        Invalid(env, key, "o endereço da loja deve ter só esquema, servidor e porta");
    }
    return url;
}

std::string Settings::ConsumerKey() {
    return Required("ORBELO_CONSUMER_KEY", "ConsumerKey");
}

std::string Settings::ConsumerSecret() {
    return Required("ORBELO_CONSUMER_SECRET", "ConsumerSecret");
}

std::string Settings::DbPassword() {
    return Required("ORBELO_DB_PASSWORD", "DbPassword");
}

ScramblerKeys Settings::Scrambler() {
    const char* env = "ORBELO_SCRAMBLER_KEYS";
    const char* key = "ScramblerKeys";
    // Exactly three parts are required, and each must parse as a 32-bit integer; for example "5,7"
    // or "5,x,7" is rejected.
    std::vector<std::string> parts = SplitCommas(Required(env, key));
    int32_t numbers[3] = {0, 0, 0};
    if (parts.size() != 3) Invalid(env, key, "são esperados três números inteiros separados por vírgula");
    for (size_t i = 0; i < 3; ++i) {
        if (!TryStrToInt(parts[i], numbers[i])) {
            Invalid(env, key, "são esperados três números inteiros de 32 bits separados por vírgula");
        }
    }
    return ScramblerKeys{numbers[0], numbers[1], numbers[2]};
}

std::string Settings::DbCharset() {
    // The default applies when neither the environment nor the file gives a non-blank value.
    return Lookup("ORBELO_DB_CHARSET", "DbCharset").value_or("WIN1252");
}

}  // namespace orbelo
