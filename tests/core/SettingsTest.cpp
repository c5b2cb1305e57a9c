// Settings not kept in [Config]/[Acesso]: environment first, then [Integracao] of the settings file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "core/Errors.h"
#include "core/ProgramFolder.h"
#include "core/Settings.h"
#include "support/TempDir.h"

namespace orbelo {
namespace {

using test::TempDir;
using test::WriteFile;

// Every variable a test here may set. Clearing them keeps the surrounding environment from
// changing the results.
const char* const kVariables[] = {"ORBELO_STORE_URL",   "ORBELO_CONSUMER_KEY",   "ORBELO_CONSUMER_SECRET",
                                  "ORBELO_DB_PASSWORD", "ORBELO_SCRAMBLER_KEYS", "ORBELO_DB_CHARSET"};

// Clears the ORBELO_* variables for a test and puts back what was there.
class CleanEnvironment {
public:
    // Each value is kept, or nullopt when the variable is unset, before it is unset. The
    // destructor can then tell "was empty" from "was not set".
    CleanEnvironment() {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    // Unset variables stay unset instead of being set to an empty value, which Settings would
    // treat differently from a real value.
    ~CleanEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class SettingsTest : public ::testing::Test {
protected:
    // Runs after the members are built, so the environment is already cleared and the temporary
    // folder exists.
    void SetUp() override { SetProgramFolder(dir.str()); }
    // The ini always has a [Config] section ahead of [Integracao], and the given text becomes the
    // body of [Integracao].
    void writeIni(const std::string& integracao) {
        WriteFile(dir / "IntegracaoOrbelo.ini", "[Config]\nBase=x\n[Integracao]\n" + integracao);
    }

    CleanEnvironment env;
    TempDir dir{"IntegracaoOrbelo"};
};

// Gives the message of an orbelo Exception thrown by the call, or a marker when nothing is thrown.
// Other exception types are not caught here.
std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.message();
    }
    return "(no error)";
}

TEST_F(SettingsTest, EnvironmentWinsOverTheFileAndAnEmptyVariableCountsAsUnset) {
    // "consumersecret = 'quoted'" shows that keys match without regard to case, spaces around '='
    // are dropped, and surrounding single quotes are taken off the value.
    writeIni("ConsumerKey=from-file\nconsumersecret = 'quoted'\nDbPassword=file-pw\n");
    ::setenv("ORBELO_CONSUMER_KEY", "from-env", 1);
    ::setenv("ORBELO_DB_PASSWORD", "", 1);
    // A non-empty variable is used even though the file has the key. The empty ORBELO_DB_PASSWORD
    // falls back to the file's value.
    EXPECT_EQ(Settings::ConsumerKey(), "from-env");
    EXPECT_EQ(Settings::ConsumerSecret(), "quoted");
    EXPECT_EQ(Settings::DbPassword(), "file-pw");
    // When neither source has the setting, Lookup returns nullopt instead of throwing.
    EXPECT_EQ(Settings::Lookup("ORBELO_STORE_URL", "StoreUrl"), std::nullopt);
}

TEST_F(SettingsTest, AMissingSettingNamesBothTheVariableAndTheKey) {
    writeIni("ConsumerKey=\n");  // present but empty is missing too
    struct Case {
        std::function<void()> call;
        const char* variable;
        const char* key;
    } cases[] = {
        {[] { Settings::StoreUrl(); }, "ORBELO_STORE_URL", "StoreUrl"},
        {[] { Settings::ConsumerKey(); }, "ORBELO_CONSUMER_KEY", "ConsumerKey"},
        {[] { Settings::ConsumerSecret(); }, "ORBELO_CONSUMER_SECRET", "ConsumerSecret"},
        {[] { Settings::DbPassword(); }, "ORBELO_DB_PASSWORD", "DbPassword"},
        {[] { Settings::Scrambler(); }, "ORBELO_SCRAMBLER_KEYS", "ScramblerKeys"},
    };
    // Each message must name both the variable and the key with its section, so the user can set
    // either one.
    for (const Case& c : cases) {
        EXPECT_THROW(c.call(), ESettingMissing) << c.variable;
        std::string message = MessageOf(c.call);
        EXPECT_NE(message.find(c.variable), std::string::npos) << message;
        EXPECT_NE(message.find(std::string(c.key) + " da seção [Integracao]"), std::string::npos) << message;
    }
}

// No ini is written here. DbPassword then throws, while DbCharset falls back to its default and
// still takes the variable once it is set.
TEST_F(SettingsTest, MissingSettingsFileMeansEveryNeededSettingIsMissing) {
    EXPECT_THROW(Settings::DbPassword(), ESettingMissing);
    EXPECT_EQ(Settings::DbCharset(), "WIN1252");
    ::setenv("ORBELO_DB_CHARSET", "ISO8859_1", 1);
    EXPECT_EQ(Settings::DbCharset(), "ISO8859_1");
}

TEST_F(SettingsTest, StoreUrl) {
    struct Case {
        const char* value;
        // Trailing slashes are dropped and case is kept. A missing or non-http(s) scheme, an empty
        // host, a query, or a space is refused with a message naming the variable.
        const char* url;  // nullptr: refused
    } cases[] = {
        {"https://loja.example", "https://loja.example"},
        {"https://loja.example/", "https://loja.example"},
        {"http://127.0.0.1:8080//", "http://127.0.0.1:8080"},
        {"HTTPS://Loja.example", "HTTPS://Loja.example"},
        {"loja.example", nullptr},
        {"ftp://loja.example", nullptr},
        {"https://", nullptr},
        {"https:///", nullptr},
        {"https://loja.example/?x=1", nullptr},
        {"https://loja example", nullptr},
    };
    for (const Case& c : cases) {
        ::setenv("ORBELO_STORE_URL", c.value, 1);
        if (c.url) {
            EXPECT_EQ(Settings::StoreUrl(), c.url) << c.value;
        } else {
            std::string message = MessageOf([] { Settings::StoreUrl(); });
            EXPECT_NE(message.find("ORBELO_STORE_URL"), std::string::npos) << c.value << ": " << message;
        }
    }
}

// Exactly three comma-separated signed 32-bit integers, with spaces around them allowed.
// 2147483648, one past the maximum, is refused, while the minimum is accepted.
TEST_F(SettingsTest, ScramblerKeys) {
    struct Case {
        const char* value;
        bool valid;
        ScramblerKeys keys;
    } cases[] = {
        {"1,2,3", true, {1, 2, 3}},
        {" 12345 , -678 , 2147483647 ", true, {12345, -678, 2147483647}},
        {"-2147483648,0,0", true, {-2147483648, 0, 0}},
        {"1,2", false, {}},
        {"1,2,3,4", false, {}},
        {"1,,3", false, {}},
        {"1,2,x", false, {}},
        {"1,2,2147483648", false, {}},
    };
    for (const Case& c : cases) {
        writeIni(std::string("ScramblerKeys=") + c.value + "\n");
        if (c.valid) {
            ScramblerKeys k = Settings::Scrambler();
            EXPECT_EQ(k.start, c.keys.start) << c.value;
            EXPECT_EQ(k.mult, c.keys.mult) << c.value;
            EXPECT_EQ(k.add, c.keys.add) << c.value;
        } else {
            std::string message = MessageOf([] { Settings::Scrambler(); });
            EXPECT_NE(message.find("ScramblerKeys"), std::string::npos) << c.value << ": " << message;
            // The keys are secret: the value is not repeated in the message.
            EXPECT_EQ(message.find(c.value), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace orbelo
