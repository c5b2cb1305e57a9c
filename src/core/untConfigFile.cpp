#include "core/untConfigFile.h"

// Bytes pass through unchanged: the file is UTF-8 like every text inside the program. The packaged
// header compiles its template bodies only on request; this file is their one user.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/Errors.h"
#include "core/Format.h"
#include "core/ProgramFolder.h"
#include "platform/AtomicFile.h"

namespace orbelo {

namespace {

// The settings file holds the store's tokens: only its owner may read it.
constexpr unsigned kSettingsFileMode = 0600;

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The parsed file, written back as "key=value" lines. UTF-8 storage: a byte-order mark, if present,
// is skipped. A key given twice in a section keeps both lines, as an initialisation file of Windows
// does: the first one is read and written, the other stays as it is.
struct LoadedIni {
    LoadedIni() { ini.SetSpaces(false); }
    CSimpleIniA ini{true, true};
};

// One line of a key: its name as written, its value and the comment above it.
struct KeyLine {
    std::string name;
    std::string value;
    std::string comment;
    int order = 0;
};

// The lines of a key in the order of the file; empty when it has none.
std::vector<KeyLine> Lines(const CSimpleIniA& ini, const std::string& section, const std::string& key) {
    std::vector<KeyLine> lines;
    const CSimpleIniA::TKeyVal* keys = ini.GetSection(section.c_str());
    if (!keys) return lines;
    const auto [from, to] = keys->equal_range(CSimpleIniA::Entry(key.c_str()));
    for (auto it = from; it != to; ++it)
        lines.push_back({it->first.pItem ? it->first.pItem : key, it->second ? it->second : "",
                         it->first.pComment ? it->first.pComment : "", it->first.nOrder});
    std::sort(lines.begin(), lines.end(), [](const KeyLine& a, const KeyLine& b) { return a.order < b.order; });
    return lines;
}

// Sets the first line of a key (adding the key when it has none) and keeps the others.
bool SetFirst(CSimpleIniA& ini, const std::string& section, const std::string& key, const std::string& value) {
    const std::vector<KeyLine> lines = Lines(ini, section, key);
    const std::string name = lines.empty() ? key : lines.front().name;
    // Replacing drops every line of the key but keeps the place (and comment) of the first one; the
    // others are then put back after it.
    if (ini.SetValue(section.c_str(), name.c_str(), value.c_str(), nullptr, true) < 0) return false;
    for (size_t i = 1; i < lines.size(); ++i) {
        const KeyLine& l = lines[i];
        if (ini.SetValue(section.c_str(), name.c_str(), l.value.c_str(),
                         l.comment.empty() ? nullptr : l.comment.c_str(), false) < 0)
            return false;
    }
    return true;
}

// An absent file loads as an empty one. A file that exists but cannot be read is an error, so that a
// write never replaces settings that could not be read.
void Load(const std::string& path, LoadedIni& loaded) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        int error = errno;
        if (!PathExists(path)) return;
        throw EInOutError("Não foi possível ler o arquivo de configurações " + path + ": " +
                          std::strerror(error));
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw EInOutError("Não foi possível ler o arquivo de configurações " + path);
    const std::string data = text.str();
    if (loaded.ini.LoadData(data) < 0) {
        throw EInOutError("O arquivo de configurações " + path + " não pôde ser interpretado");
    }
}

void Save(const std::string& path, const CSimpleIniA& ini) {
    std::string saved;
    if (ini.Save(saved) < 0) throw EInOutError("Não foi possível gravar o arquivo de configurações " + path);
    // The writer puts two blank lines between sections; one is the usual layout.
    std::string text;
    for (char c : saved) {
        if (c == '\n' && text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0) continue;
        text += c;
    }
    try {
        platform::ReplaceFileAtomically(path, text, kSettingsFileMode);
    } catch (const std::system_error& e) {
        throw EInOutError("Não foi possível gravar o arquivo de configurações " + path + ": " +
                          e.code().message());
    }
}

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// A key, section or value that would break the line structure of the file is refused: written as
// it is, it would add or change other keys.
void CheckWritable(const std::string& section, const std::string& key, const std::string& value) {
    if (section.empty() || HasLineBreak(section) || section.find(']') != std::string::npos) {
        throw Exception("Nome de seção inválido para o arquivo de configurações: " + section);
    }
    if (Trim(key).empty() || HasLineBreak(key) || key.find('=') != std::string::npos) {
        throw Exception("Nome de chave inválido para o arquivo de configurações: " + key);
    }
    if (HasLineBreak(value)) {
        throw Exception("O valor da chave " + key +
                        " contém quebra de linha e não pode ser gravado no arquivo de configurações");
    }
}

// A value enclosed in a pair of single or double quotes is read without them. Inside single quotes
// a doubled quote stands for one (the form in which paths are written).
std::string Unquote(const std::string& value) {
    if (value.size() < 2) return value;
    const char q = value.front();
    if ((q != '\'' && q != '"') || value.back() != q) return value;
    std::string inner = value.substr(1, value.size() - 2);
    if (q != '\'') return inner;
    std::string out;
    for (size_t i = 0; i < inner.size(); ++i) {
        out += inner[i];
        if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
    }
    return out;
}

}  // namespace

std::string SettingsFilePath() {
    return InProgramFolder(kSettingsFileName);
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

bool IniFile::exists() const {
    return PathExists(path_);
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
    LoadedIni loaded;
    Load(path_, loaded);
    const std::vector<KeyLine> lines = Lines(loaded.ini, Trim(section), Trim(key));
    if (lines.empty()) return defaultValue;
    return Unquote(lines.front().value);
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const {
    int32_t value = 0;
    if (TryStrToInt(ReadString(section, key, ""), value)) return value;
    return defaultValue;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    WriteStrings(section, {{key, value}});
}

void IniFile::WriteStrings(const std::string& section,
                           const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [key, value] : values) CheckWritable(section, key, value);
    LoadedIni loaded;
    Load(path_, loaded);
    for (const auto& [key, value] : values) {
        if (!SetFirst(loaded.ini, Trim(section), Trim(key), value)) {
            throw EInOutError("Não foi possível gravar o arquivo de configurações " + path_);
        }
    }
    Save(path_, loaded.ini);
}

ConfigFileValues TConfigFile::CarregaConfigFile() {
    IniFile file(SettingsFilePath());
    const bool existed = file.exists();

    ConfigFileValues values;
    values.Base = file.ReadString("Config", "Base", "");
    values.BaseCel = file.ReadString("Config", "BaseCel", "");
    values.VersaoBD = file.ReadInteger("Config", "VersaoBD", 2);
    values.Tempo = file.ReadInteger("Config", "Tempo", 1);
    if (existed) return values;

    // A new installation: every key the program uses, in one write.
    LoadedIni created;
    CSimpleIniA& ini = created.ini;
    const char* const config[][2] = {
        {"Base", ""}, {"BaseCel", ""}, {"Tempo", "1"}, {"VersaoBD", "2"}, {"DataUltimaAtualizacao", ""}};
    for (const auto& [key, value] : config) ini.SetValue("Config", key, value);
    for (const char* key : {"access_token", "refresh_token", "date_activated", "date_expiration_access_token",
                            "date_expiration_refresh_token"}) {
        ini.SetValue("Acesso", key, "");
    }
    Save(file.path(), ini);
    return values;
}

void TConfigFile::escreverINI(const std::string& campo, const std::string& valor) {
    IniFile(SettingsFilePath()).WriteString("Config", campo, valor);
}

}  // namespace orbelo
