#pragma once
// The settings file "IntegracaoOrbelo.ini" in the program folder: sections [Config] and [Acesso].
// Keys and sections are matched without regard to letter case or surrounding blanks; a value enclosed
// in a pair of single or double quotes is read without them. Every write replaces the file atomically
// (temporary file, then rename); on Linux the file is readable by its owner only (it holds tokens).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orbelo {

inline constexpr const char* kSettingsFileName = "IntegracaoOrbelo.ini";

// Path of the settings file (program folder + file name).
std::string SettingsFilePath();

// A settings file opened for reading and writing single keys.
class IniFile {
public:
    explicit IniFile(std::string path);
    bool exists() const;
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue = "") const;
    // Absent or not a valid integer: the default.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const;
    // Writes one key, creating file, section or key as needed; on disk when the call returns.
    // Throws EInOutError when the file cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Writes several keys of one section in one replacement of the file: all of them or none.
    void WriteStrings(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values);
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The [Config] values that the run-time context takes from the file.
struct ConfigFileValues {
    std::string Base;
    std::string BaseCel;
    int32_t VersaoBD = 2;
    int32_t Tempo = 1;
};

struct TConfigFile {
    // Reads [Config] (Base, BaseCel, VersaoBD default 2, Tempo default 1); when the file does not
    // exist, creates it with the keys of a new installation.
    static ConfigFileValues CarregaConfigFile();
    // Writes `valor` under key `campo` of [Config].
    static void escreverINI(const std::string& campo, const std::string& valor);
};

}  // namespace orbelo
