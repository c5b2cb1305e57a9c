// The built program run in temporary folders: the install-folder check, the first run, the modes and
// the arguments that only inform.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <vector>

#include "config/frmConfig.h"
#include "platform/Command.h"
#include "platform/Shortcut.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace orbelo {
namespace {

using test::LogMessages;
using test::Outcome;
using test::ReadFile;
using test::RunProgramIn;
using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

// Path of the scheduled program built by this build (ORBELO_BINARY_DIR). It is copied into each
// test folder, and the readelf test reads it directly.
const fs::path kBuiltProgram = fs::path(ORBELO_BINARY_DIR) / "IntegracaoOrbelo" / "IntegracaoOrbelo";
// The same program with the configuration window, which "-c" hands over to.
const fs::path kBuiltConfigProgram = fs::path(ORBELO_BINARY_DIR) / "IntegracaoOrbelo" / "IntegracaoOrbeloConfig";

// The exact settings file a first run writes. It is compared byte for byte, so any change to a
// key, its order or a blank line breaks the first-run and display tests.
const char* const kNewSettingsFile =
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

// The first of two log entries written when the folder name differs from IntegracaoOrbelo. Letter
// case alone is enough to trigger it.
const char* const kWrongFolder =
    "O executável IntegracaoOrbelo.exe não está na pasta IntegracaoOrbelo, será interrompida a sua execução.";
// Logged right after kWrongFolder; the run still exits 0 with no output.
const char* const kAbort = "EAbort: Operation aborted. core.Errors.EAbort";
// Logged when Base is empty or only blanks. The process still ends quietly with exit code 0.
const char* const kNoDatabase =
    "Exception: Banco de dados não configurado no arquivo IntegracaoOrbelo.ini. Execute o programa usando o "
    "atalho. core.Errors.Exception";

// Only the permission bits, masked with 0777, so a regular file with st_mode 0100600 gives 0600.
// If stat fails, the zeroed struct yields 0, which also fails the caller's comparison.
unsigned ModeOf(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return st.st_mode & 0777;
}

// Every file of a folder with its content.
std::map<std::string, std::string> FolderContents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder)) contents[entry.path().filename()] = ReadFile(entry.path());
    return contents;
}

// A temporary program folder with copies of the two built programs, started from another folder.
class EntryPointTest : public ::testing::Test {
protected:
    // Takes the folder name from the caller so a test can try another letter case. copy_file
    // throws if the target exists, so call this once per test.
    void install(const std::string& folderName) {
        folder = root.path() / folderName;
        fs::create_directories(folder);
        program = folder / "IntegracaoOrbelo";
        fs::copy_file(kBuiltProgram, program);
        fs::copy_file(kBuiltConfigProgram, configProgram());
    }
    fs::path configProgram() const { return folder / "IntegracaoOrbeloConfig"; }
    // Runs with root, not the program folder, as the working directory. The tests therefore show
    // that the program finds its files from its own location.
    Outcome run(const std::vector<std::string>& args = {}) {
        return RunProgramIn(program, args, root.path());
    }
    fs::path log() const { return folder / "log.txt"; }
    fs::path settings() const { return folder / "IntegracaoOrbelo.ini"; }
    // The launcher's file name comes from platform::ShortcutFileName, so the tests do not depend
    // on its platform-specific spelling.
    fs::path launcher() const { return folder / platform::ShortcutFileName(); }

    TempDir root;
    fs::path folder;
    fs::path program;
};

// Problems show only in log.txt: a quiet run exits 0 and prints nothing to stdout or stderr.
void ExpectQuiet(const Outcome& o) {
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
}

TEST_F(EntryPointTest, FolderNamedInAnotherLetterCaseAbortsWithTwoLogEntries) {
    install("integracaoorbelo");
    Outcome o = run();
    ExpectQuiet(o);
    EXPECT_EQ(LogMessages(log()), (std::vector<std::string>{kWrongFolder, kAbort}));
    EXPECT_FALSE(fs::exists(launcher()));

    // Neither mode runs, whatever the argument.
    fs::remove(log());
    // The log was removed first, so the same two entries prove "-c" stopped at the folder check
    // too, rather than being appended to earlier ones.
    ExpectQuiet(run({"-c"}));
    EXPECT_EQ(LogMessages(log()), (std::vector<std::string>{kWrongFolder, kAbort}));
}

TEST_F(EntryPointTest, FirstRunCreatesSettingsLauncherAndLogsTheMissingDatabase) {
    install("IntegracaoOrbelo");
    Outcome o = run();
    ExpectQuiet(o);
    EXPECT_EQ(ReadFile(settings()), kNewSettingsFile);
    // The new settings file is readable and writable by its owner only.
    EXPECT_EQ(ModeOf(settings()), 0600u);
    // The launcher's content is derived from the program folder by platform::LauncherText.
    EXPECT_EQ(ReadFile(launcher()), platform::LauncherText(folder.string()));
    EXPECT_EQ(LogMessages(log()), std::vector<std::string>{kNoDatabase});

    // A later run keeps the log's earlier entries and the settings file as it is.
    ExpectQuiet(run({"-C", "ignored"}));
    // Two entries show the log is appended to. "-C" in upper case is not the configuration switch:
    // it behaves like no argument and logs the missing database again.
    EXPECT_EQ(LogMessages(log()), (std::vector<std::string>{kNoDatabase, kNoDatabase}));
    EXPECT_EQ(ReadFile(settings()), kNewSettingsFile);
}

TEST_F(EntryPointTest, BlankDatabasePathCountsAsMissing) {
    install("IntegracaoOrbelo");
    // A quoted run of spaces still counts as no database, and the file is not rewritten with
    // defaults.
    WriteFile(settings(), "[Config]\nBase='   '\n");
    ExpectQuiet(run());
    EXPECT_EQ(LogMessages(log()), std::vector<std::string>{kNoDatabase});
    EXPECT_EQ(ReadFile(settings()), "[Config]\nBase='   '\n");
}

TEST_F(EntryPointTest, StartedThroughALinkTheRealProgramFolderCounts) {
    install("IntegracaoOrbelo");
    fs::create_directories(root.path() / "bin");
    // A symbolic link in another folder: the program resolves its real location, so log.txt lands
    // in the install folder and nothing in bin.
    fs::create_symlink(program, root.path() / "bin" / "orbelo");
    ExpectQuiet(RunProgramIn(root.path() / "bin" / "orbelo", {}, root.path()));
    EXPECT_EQ(LogMessages(log()), std::vector<std::string>{kNoDatabase});
    EXPECT_FALSE(fs::exists(root.path() / "bin" / "log.txt"));
}

TEST_F(EntryPointTest, ConfigurationModeWithoutADisplayExplainsInsteadOfAborting) {
    install("IntegracaoOrbelo");
    // The explanation is defined in frmConfig.h. Each run must print it once on stdout and log it
    // once.
    const std::string explicacao = kSemAmbienteGrafico;
    struct Case {
        const char* quem;
        std::vector<std::string> env;
    } cases[] = {
        // A server reached over ssh without X forwarding.
        {"no display", {"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="}},
        // A display that is named but cannot be reached: the toolkit would abort the process.
        {"unreachable display", {"QT_QPA_PLATFORM=", "DISPLAY=:97", "WAYLAND_DISPLAY=", "XAUTHORITY=/nonexistent"}},
    };
    // "-c" given to the program, and the program with the window started on its own, without arguments.
    const std::pair<fs::path, std::vector<std::string>> inicios[] = {{program, {"-c", "more", "arguments"}},
                                                                     {configProgram(), {}}};
    // Two environments times two ways of starting give four runs; the log is removed before each,
    // so each run must yield exactly one entry.
    for (const Case& c : cases) {
        for (const auto& [programa, argumentos] : inicios) {
            fs::remove(log());
            // Variables given as "NAME=" are set empty, which clears a display inherited from the
            // test's own environment.
            Outcome o = RunProgramIn(programa, argumentos, root.path(), c.env);
            EXPECT_EQ(o.exitCode, 0) << c.quem << " " << programa;
            EXPECT_EQ(o.out, explicacao + "\n") << c.quem << " " << programa;
            EXPECT_EQ(LogMessages(log()), std::vector<std::string>{explicacao}) << c.quem << " " << programa;
        }
    }
    // The configuration mode still wrote the default settings file but created no launcher.
    EXPECT_EQ(ReadFile(settings()), kNewSettingsFile);
    EXPECT_FALSE(fs::exists(launcher()));
}

TEST_F(EntryPointTest, ConfigurationModeWithoutTheWindowProgramSaysSoAndChangesNothingElse) {
    install("IntegracaoOrbelo");
    WriteFile(settings(), "[Config]\nBase=/dados/empresa.fdb\nTempo=5\n");
    // The message names the canonical path of the configuration program, so the expected text is
    // built from fs::canonical rather than folder.
    const std::string looked = (fs::canonical(folder) / "IntegracaoOrbeloConfig").string();
    struct Case {
        const char* quem;
        void (*prepare)(const fs::path& configProgram);
        std::string motivo;
    } cases[] = {
        {"missing", [](const fs::path& p) { fs::remove(p); }, "não existe"},
        {"not executable", [](const fs::path& p) { fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write); },
         "não tem permissão de execução"},
        {"not a program", [](const fs::path& p) { WriteFile(p, "nothing to run\n"); fs::permissions(p, fs::perms::owner_all); },
         "não pôde ser iniciado (Exec format error)"},
    };
    // Each case damages the configuration program, then restores a fresh copy at the end. The old
    // one is removed first because copy_file refuses an existing target.
    for (const Case& c : cases) {
        c.prepare(configProgram());
        fs::remove(log());
        // Taken after prepare, so the case's own change is in both snapshots; only log.txt may
        // differ afterwards.
        const auto before = FolderContents(folder);
        Outcome o = run({"-c", "more"});
        // Only motivo varies per case. The "not a program" case expects the system's error text
        // for an unrunnable file in parentheses.
        const std::string texto = "A janela de configuração (-c) não pôde ser aberta: o programa " + looked + " " +
                                  c.motivo + ". Ele é instalado junto com o IntegracaoOrbelo, na mesma pasta; "
                                  "reinstale o programa.";
        EXPECT_EQ(o.exitCode, 0) << c.quem;
        EXPECT_EQ(o.out, texto + "\n") << c.quem;
        EXPECT_EQ(o.err, "") << c.quem;
        EXPECT_EQ(LogMessages(log()), std::vector<std::string>{texto}) << c.quem;
        auto after = FolderContents(folder);
        after.erase("log.txt");
        EXPECT_EQ(after, before) << c.quem;
        fs::remove(configProgram());
        fs::copy_file(kBuiltConfigProgram, configProgram());
    }
}

// The scheduled runs start the program without the window toolkit, whose libraries would otherwise be
// loaded and bound at every start.
TEST(BuiltPrograms, OnlyTheProgramWithTheWindowLinksTheWindowToolkit) {
    // readelf -d lists the dynamic section, including the libraries the binary needs; a substring
    // search is enough.
    const platform::CommandResult scheduled = platform::RunCommand({"readelf", "-d", kBuiltProgram.string()});
    // The test is skipped rather than failed when readelf cannot be started.
    if (!scheduled.started) GTEST_SKIP() << "readelf is not installed";
    ASSERT_TRUE(scheduled.ok()) << scheduled.output;
    EXPECT_NE(scheduled.output.find("libcurl"), std::string::npos) << scheduled.output;
    // The scheduled program needs no Qt library of any kind.
    EXPECT_EQ(scheduled.output.find("libQt"), std::string::npos) << scheduled.output;
    const platform::CommandResult window = platform::RunCommand({"readelf", "-d", kBuiltConfigProgram.string()});
    EXPECT_NE(window.output.find("libQt6Widgets"), std::string::npos) << window.output;
}

TEST_F(EntryPointTest, HelpAndVersionOnlyInform) {
    install("IntegracaoOrbelo");
    Outcome help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // The help text must name the switches, both files, every environment variable and the
    // [Integracao] settings section.
    for (const char* part : {"Uso:", "-c", "--version", "IntegracaoOrbelo.ini", "log.txt", "ORBELO_STORE_URL",
                             "ORBELO_CONSUMER_KEY", "ORBELO_CONSUMER_SECRET", "ORBELO_DB_PASSWORD",
                             "ORBELO_SCRAMBLER_KEYS", "ORBELO_DB_CHARSET", "[Integracao]"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    Outcome version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "IntegracaoOrbelo 9\n");
    // Nothing was synchronised or even prepared.
    EXPECT_FALSE(fs::exists(log()));
    EXPECT_FALSE(fs::exists(settings()));
    EXPECT_FALSE(fs::exists(launcher()));
}

}  // namespace
}  // namespace orbelo
