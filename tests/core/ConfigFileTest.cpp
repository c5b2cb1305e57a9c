// The settings file on real files in a temporary program folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/Errors.h"
#include "core/ProgramFolder.h"
#include "core/untConfigFile.h"
#include "support/TempDir.h"

namespace orbelo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

// A new file holds both sections in this order with a blank line between them, LF line ends,
// Tempo=1, VersaoBD=2 and every other value empty.
const char* const kNewFile =
    "[Config]\n"
    "Base=\n"
    "BaseCel=\n"
    "Tempo=1\n"
    "VersaoBD=2\n"
    "DataUltimaAtualizacao=\n"
    "\n"
    "[Acesso]\n"
    "access_token=\n"
    "refresh_token=\n"
    "date_activated=\n"
    "date_expiration_access_token=\n"
    "date_expiration_refresh_token=\n";

// Keeps only the permission bits, masking out the file type.
unsigned ModeOf(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_mode & 0777;
}

// Only the settings file itself: no temporary file left behind.
std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a fresh temporary folder set as the program folder, with the settings file inside
// it.
class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override { SetProgramFolder(dir.str()); }
    fs::path ini() const { return dir / "IntegracaoOrbelo.ini"; }
    void writeIni(const std::string& text) { WriteFile(ini(), text); }

    TempDir dir{"IntegracaoOrbelo"};
};

// The first load both returns the defaults and writes them, readable by the owner only, with no
// other entry left in the folder.
TEST_F(ConfigFileTest, FirstLoadCreatesTheFileWithDefaultsInOrderReadableByOwnerOnly) {
    ConfigFileValues v = TConfigFile::CarregaConfigFile();
    EXPECT_EQ(v.Base, "");
    EXPECT_EQ(v.BaseCel, "");
    EXPECT_EQ(v.VersaoBD, 2);
    EXPECT_EQ(v.Tempo, 1);
    EXPECT_EQ(ReadFile(ini()), kNewFile);
    EXPECT_EQ(ModeOf(ini()), 0600u);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"IntegracaoOrbelo.ini"});

    // A second load reads the file it created and leaves it as it is.
    ConfigFileValues again = TConfigFile::CarregaConfigFile();
    EXPECT_EQ(again.Tempo, 1);
    EXPECT_EQ(ReadFile(ini()), kNewFile);
}

// Section and key names match without regard to case and with blanks trimmed. CRLF and comment
// lines are accepted, quotes are removed, and the missing VersaoBD takes its default. Reading
// never adds the missing keys or the [Acesso] section to the file.
TEST_F(ConfigFileTest, ExistingFileIsReadAndNeverCompleted) {
    const std::string text =
        "; settings\r\n"
        "[config]\r\n"
        "  BASE  = 'C:\\Ravik\\dados.fdb'\r\n"
        "basecel=\"C:\\Ravik\\central.gdb\"\r\n"
        "TEMPO = 15\r\n";
    writeIni(text);
    ConfigFileValues v = TConfigFile::CarregaConfigFile();
    EXPECT_EQ(v.Base, "C:\\Ravik\\dados.fdb");
    EXPECT_EQ(v.BaseCel, "C:\\Ravik\\central.gdb");
    EXPECT_EQ(v.Tempo, 15);
    EXPECT_EQ(v.VersaoBD, 2);
    EXPECT_EQ(ReadFile(ini()), text);
    IniFile file(ini().string());
    EXPECT_EQ(file.ReadString("Acesso", "access_token", "none"), "none");
    EXPECT_EQ(file.ReadString("acesso", "Access_Token"), "");
}

// Quotes go only when the value is at least two characters long and starts and ends with the same
// quote. Inside single quotes a doubled '' becomes one ', while inside double quotes it stays as
// written. Blanks inside the quotes are kept.
TEST_F(ConfigFileTest, QuotesAroundAValueAreRemoved) {
    struct Case {
        const char* stored;
        const char* read;
    } cases[] = {
        {"'C:\\x.fdb'", "C:\\x.fdb"},
        {"\"C:\\x.fdb\"", "C:\\x.fdb"},
        {"'C:\\Ravik''s\\x.fdb'", "C:\\Ravik's\\x.fdb"},  // the form in which a path is written
        {"\"a''b\"", "a''b"},
        {"''", ""},
        {"'", "'"},
        {"'abc", "'abc"},
        {"'abc\"", "'abc\""},
        {"a'b'", "a'b'"},
        {"'  spaced  '", "  spaced  "},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        writeIni(std::string("[Config]\nBase=") + c.stored + "\n");
        EXPECT_EQ(TConfigFile::CarregaConfigFile().Base, c.read) << c.stored;
    }
}

// Missing, empty, non-numeric, trailing garbage, decimals and anything beyond 32 bits all fall
// back to the default. Blanks, quotes, negatives, zero and 2147483647 are accepted. VersaoBD=x
// shows the same fallback for the other key.
TEST_F(ConfigFileTest, IntegerKeysFallBackToTheirDefaults) {
    struct Case {
        const char* stored;  // nullptr: key absent
        int32_t tempo;
    } cases[] = {
        {nullptr, 1}, {"", 1},    {"abc", 1},   {"5x", 1},  {"1.5", 1}, {"99999999999", 1},
        {"30", 30},   {" 7 ", 7}, {"'12'", 12}, {"-3", -3}, {"0", 0},   {"2147483647", 2147483647},
    };
    for (const Case& c : cases) {
        writeIni(c.stored ? std::string("[Config]\nTempo=") + c.stored + "\nVersaoBD=x\n" : "[Config]\n");
        ConfigFileValues v = TConfigFile::CarregaConfigFile();
        EXPECT_EQ(v.Tempo, c.tempo) << (c.stored ? c.stored : "(absent)");
        EXPECT_EQ(v.VersaoBD, 2);
    }
}

// The existing key keeps the name it was stored under ("base"), and a new key is added at the end
// of [Config], before the blank line. The expected text also gains a blank line after the leading
// comment. The mode goes from 0644 to 0600, and no temporary file remains in the folder.
TEST_F(ConfigFileTest, EscreverIniReplacesOneKeyAndKeepsEverythingElse) {
    writeIni(
        "; comment kept\n"
        "[Config]\n"
        "base='C:\\old.fdb'\n"
        "Tempo=5\n"
        "\n"
        "[Acesso]\n"
        "access_token=abc\n"
        "\n"
        "[Integracao]\n"
        "StoreUrl=https://loja.example\n");
    ::chmod(ini().c_str(), 0644);

    // The value is stored exactly as given, quotes included, and is read back without them.
    TConfigFile::escreverINI("Base", "'C:\\novo.fdb'");
    TConfigFile::escreverINI("DataUltimaAtualizacao", "05/03/2024 14:07:09");

    EXPECT_EQ(ReadFile(ini()),
              "; comment kept\n"
              "\n"
              "[Config]\n"
              "base='C:\\novo.fdb'\n"
              "Tempo=5\n"
              "DataUltimaAtualizacao=05/03/2024 14:07:09\n"
              "\n"
              "[Acesso]\n"
              "access_token=abc\n"
              "\n"
              "[Integracao]\n"
              "StoreUrl=https://loja.example\n");
    EXPECT_EQ(ModeOf(ini()), 0600u);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"IntegracaoOrbelo.ini"});
    EXPECT_EQ(TConfigFile::CarregaConfigFile().Base, "C:\\novo.fdb");
}

// A key given twice (an edit by hand): the first line is the one read and written, as an initialisation
// file of Windows does, and the other line stays in the file.
TEST_F(ConfigFileTest, AKeyGivenTwiceReadsTheFirstAndAWriteKeepsTheOther) {
    writeIni(
        "[Config]\n"
        "Base=/dados/primeira.fdb\n"
        "Tempo=5\n"
        "BASE=/dados/segunda.fdb\n"
        "\n"
        "[Integracao]\n"
        "DbPassword=um\n"
        "dbpassword=dois\n");
    EXPECT_EQ(TConfigFile::CarregaConfigFile().Base, "/dados/primeira.fdb");
    IniFile file(ini().string());
    EXPECT_EQ(file.ReadString("Integracao", "DbPassword"), "um");

    // After these writes the expected file has every copy of a key next to its first occurrence
    // and spelled the canonical way: BASE becomes Base, and dbpassword becomes DbPassword even
    // though [Integracao] was never written.
    TConfigFile::escreverINI("Tempo", "7");
    EXPECT_EQ(TConfigFile::CarregaConfigFile().Base, "/dados/primeira.fdb");
    TConfigFile::escreverINI("Base", "/dados/nova.fdb");
    EXPECT_EQ(ReadFile(ini()),
              "[Config]\n"
              "Base=/dados/nova.fdb\n"
              "Base=/dados/segunda.fdb\n"
              "Tempo=7\n"
              "\n"
              "[Integracao]\n"
              "DbPassword=um\n"
              "DbPassword=dois\n");
    const ConfigFileValues v = TConfigFile::CarregaConfigFile();
    EXPECT_EQ(v.Base, "/dados/nova.fdb");
    EXPECT_EQ(v.Tempo, 7);
    EXPECT_EQ(file.ReadString("Integracao", "DbPassword"), "um");
}

// Writing to a missing file creates it holding only that section and key, with mode 0600.
TEST_F(ConfigFileTest, WriteStringCreatesFileAndSection) {
    IniFile file(ini().string());
    EXPECT_FALSE(file.exists());
    file.WriteString("Acesso", "access_token", "tok");
    EXPECT_TRUE(file.exists());
    EXPECT_EQ(ReadFile(ini()), "[Acesso]\naccess_token=tok\n");
    EXPECT_EQ(ModeOf(ini()), 0600u);
    EXPECT_EQ(file.ReadString("ACESSO", " access_token "), "tok");
}

// A CR or LF anywhere in the value is refused. Written as-is, the first value would add a [Config]
// section with its own Base line.
TEST_F(ConfigFileTest, AValueWithALineBreakIsRefusedAndTheFileIsUnchanged) {
    writeIni("[Acesso]\naccess_token=old\n");
    IniFile file(ini().string());
    EXPECT_THROW(file.WriteString("Acesso", "access_token", "x\n[Config]\nBase=/evil.fdb"), Exception);
    EXPECT_THROW(file.WriteString("Acesso", "refresh_token", "x\ry"), Exception);
    EXPECT_EQ(ReadFile(ini()), "[Acesso]\naccess_token=old\n");
}

// The program folder path is a regular file, so creating the settings file inside it fails with
// EInOutError on both load and write, and the blocking file is left untouched.
TEST_F(ConfigFileTest, AFileThatCannotBeWrittenGivesAnErrorAndLosesNothing) {
    // The program folder is a file: nothing can be created inside it.
    const fs::path notAFolder = dir / "file";
    WriteFile(notAFolder, "x");
    SetProgramFolder(notAFolder.string());
    EXPECT_THROW(TConfigFile::CarregaConfigFile(), EInOutError);
    EXPECT_THROW(TConfigFile::escreverINI("Tempo", "3"), EInOutError);
    EXPECT_EQ(ReadFile(notAFolder), "x");
}

// A write goes through the link to its target, and the link itself stays a link.
TEST_F(ConfigFileTest, ASymbolicLinkIsFollowedOnWrite) {
    const fs::path real = dir / "real.ini";
    WriteFile(real, "[Config]\nTempo=5\n");
    fs::create_symlink(real, ini());
    TConfigFile::escreverINI("Tempo", "9");
    EXPECT_TRUE(fs::is_symlink(ini()));
    EXPECT_EQ(ReadFile(real), "[Config]\nTempo=9\n");
}

}  // namespace
}  // namespace orbelo
