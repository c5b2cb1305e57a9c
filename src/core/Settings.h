#pragma once
// Settings not kept in the [Config]/[Acesso] sections: each comes from its environment variable or,
// failing that, from section [Integracao] of the settings file. None has a built-in value, except the
// code page (WIN1252). A needed setting that is missing throws ESettingMissing naming both the
// variable and the key. Secrets never reach the console or the log.
#include <cstdint>
#include <optional>
#include <string>

namespace orbelo {

struct ScramblerKeys {
    int32_t start = 0;
    int32_t mult = 0;
    int32_t add = 0;
};

struct Settings {
    // Scheme, host and port of the store, no trailing slash (ORBELO_STORE_URL / StoreUrl).
    static std::string StoreUrl();
    static std::string ConsumerKey();     // ORBELO_CONSUMER_KEY / ConsumerKey
    static std::string ConsumerSecret();  // ORBELO_CONSUMER_SECRET / ConsumerSecret
    static std::string DbPassword();      // ORBELO_DB_PASSWORD / DbPassword
    static ScramblerKeys Scrambler();     // ORBELO_SCRAMBLER_KEYS / ScramblerKeys, "start,mult,add"
    static std::string DbCharset();       // ORBELO_DB_CHARSET / DbCharset, default WIN1252

    // The raw lookup: environment variable first, then [Integracao] key; nullopt when neither is set.
    static std::optional<std::string> Lookup(const std::string& envName, const std::string& key);
};

}  // namespace orbelo
