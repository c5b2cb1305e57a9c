// Operating-system seams: the executable's path, atomic file replacement, the configuration launcher.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <csignal>
#include <system_error>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/Command.h"
#include "platform/LockProbe.h"
#include "platform/ExecutablePath.h"
#include "platform/RunLock.h"
#include "platform/Shortcut.h"
#include "support/TempDir.h"

namespace orbelo::platform {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

// Keeps only the nine permission bits, so file type and setuid, setgid and sticky bits never
// affect a comparison; if stat fails, the failure is recorded and the zeroed struct yields 0.
unsigned ModeOf(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_mode & 0777;
}

// The file's identity: a file replaced by a rename gets another one.
ino_t InodeOf(const fs::path& file) {
    // If stat fails, the failure is recorded and the zeroed struct yields inode 0.
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_ino;
}

// Symlinks in /proc/self/exe are resolved by canonical, so the result must be the real path, whose
// last part is the test binary's name.
TEST(ExecutablePathTest, IsTheRealPathOfTheRunningProgram) {
    std::string path = ExecutablePath(nullptr);
    EXPECT_EQ(path, fs::canonical("/proc/self/exe").string());
    EXPECT_EQ(LastComponent(path), "tests_app");
}

TEST(ExecutablePathTest, FolderAndLastComponent) {
    struct Case {
        const char* path;
        const char* parent;
        const char* last;
    } cases[] = {
        {"/opt/IntegracaoOrbelo/IntegracaoOrbelo", "/opt/IntegracaoOrbelo", "IntegracaoOrbelo"},
        {"/opt/IntegracaoOrbelo/", "/opt", "IntegracaoOrbelo"},
        {"/opt//x", "/opt", "x"},
        {"/x", "/", "x"},
        {"x", ".", "x"},
        {"/", "/", ""},
    };
    // From the cases: a trailing slash is ignored ("/opt/IntegracaoOrbelo/" gives "/opt" and
    // "IntegracaoOrbelo"), doubled separators count as one, a bare name's folder is ".", and the
    // root is its own folder with an empty last part.
    for (const Case& c : cases) {
        EXPECT_EQ(ParentFolder(c.path), c.parent) << c.path;
        EXPECT_EQ(LastComponent(c.path), c.last) << c.path;
    }
}

// The old content is longer than the new one, so a write that did not truncate would leave its
// tail behind; the mode must become the given 0600 rather than keep 0644.
TEST(AtomicFileTest, ReplacesTheContentWithTheGivenModeAndLeavesNoTemporaryFile) {
    TempDir dir;
    const fs::path file = dir / "a.ini";
    WriteFile(file, "old content that is longer than the new one");
    ::chmod(file.c_str(), 0644);
    ReplaceFileAtomically(file.string(), "new", 0600);
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_EQ(ModeOf(file), 0600u);
    // A single entry means the temporary file was renamed over the target, not left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// With the parent folder missing, the error is a std::system_error whose text contains the full
// target path.
TEST(AtomicFileTest, AFolderThatCannotHoldTheFileGivesAnErrorNamingThePath) {
    TempDir dir;
    const fs::path missing = dir / "no-such-folder" / "a.ini";
    try {
        ReplaceFileAtomically(missing.string(), "x", 0600);
        FAIL() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
    }
}

// Exec is the folder plus "/IntegracaoOrbelo", quoted and followed by -c; Path is the folder with
// a trailing slash; each of the eight lines ends in a newline.
TEST(ShortcutTest, LauncherTextToTheByte) {
    EXPECT_EQ(LauncherText("/opt/IntegracaoOrbelo"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Version=1.0\n"
              "Name=ConfiguradorIntegracaoOrbelo\n"
              "Comment=ConfiguradorIntegracaoOrbelo\n"
              "Exec=\"/opt/IntegracaoOrbelo/IntegracaoOrbelo\" -c\n"
              "Path=/opt/IntegracaoOrbelo/\n"
              "Terminal=false\n");
}

// Read through the C++ escapes: '"', '$' and '`' each get two backslashes in Exec; one backslash
// becomes four in Exec and two in Path; '%' is doubled only in Exec; a newline becomes the two
// characters \n in both.
TEST(ShortcutTest, ReservedCharactersInTheFolderAreEscaped) {
    // Exec: quoted-argument escapes first, then the string escapes (a backslash becomes four).
    struct Case {
        const char* folder;
        const char* exec;
        const char* path;
    } cases[] = {
        {"/srv/Minha Loja/IntegracaoOrbelo", "Exec=\"/srv/Minha Loja/IntegracaoOrbelo/IntegracaoOrbelo\" -c",
         "Path=/srv/Minha Loja/IntegracaoOrbelo/"},
        {"/a\"b$c`d/IntegracaoOrbelo", "Exec=\"/a\\\\\"b\\\\$c\\\\`d/IntegracaoOrbelo/IntegracaoOrbelo\" -c",
         "Path=/a\"b$c`d/IntegracaoOrbelo/"},
        {"/a\\b/IntegracaoOrbelo", "Exec=\"/a\\\\\\\\b/IntegracaoOrbelo/IntegracaoOrbelo\" -c",
         "Path=/a\\\\b/IntegracaoOrbelo/"},
        {"/100%/IntegracaoOrbelo", "Exec=\"/100%%/IntegracaoOrbelo/IntegracaoOrbelo\" -c",
         "Path=/100%/IntegracaoOrbelo/"},
        {"/a\nb/IntegracaoOrbelo", "Exec=\"/a\\nb/IntegracaoOrbelo/IntegracaoOrbelo\" -c",
         "Path=/a\\nb/IntegracaoOrbelo/"},
    };
    for (const Case& c : cases) {
        std::string text = LauncherText(c.folder);
        EXPECT_NE(text.find(std::string("\n") + c.exec + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("\n") + c.path + "\n"), std::string::npos) << text;
        // Exactly eight newlines, so no character in the folder ever splits a line.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8) << text;
    }
}

TEST(ShortcutTest, WriteConfigShortcutWritesAnExecutableLauncher) {
    TempDir dir("IntegracaoOrbelo");
    // The launcher goes inside the given folder, under the fixed name checked below, with mode
    // 0755.
    ASSERT_TRUE(WriteConfigShortcut(dir.str()));
    const fs::path launcher = dir / "ConfiguradorIntegracaoOrbelo.desktop";
    EXPECT_EQ(ShortcutFileName(), "ConfiguradorIntegracaoOrbelo.desktop");
    EXPECT_EQ(ReadFile(launcher), LauncherText(dir.str()));
    EXPECT_EQ(ModeOf(launcher), 0755u);
    // A launcher that is already right is not written again (the same file stays, not a new one).
    const ino_t inode = InodeOf(launcher);
    // The unchanged inode shows the second call did not replace the file.
    ASSERT_TRUE(WriteConfigShortcut(dir.str()));
    EXPECT_EQ(InodeOf(launcher), inode);
    // Any other content or mode is replaced, and a folder that cannot hold it is not an error.
    for (const auto& [content, mode] : {std::pair<std::string, unsigned>{"stale", 0755u},
                                        {LauncherText(dir.str()), 0644u}}) {
        // Stale content with the right mode, and right content with the wrong mode, must each be
        // rewritten with both content and mode right.
        WriteFile(launcher, content);
        fs::permissions(launcher, static_cast<fs::perms>(mode));
        EXPECT_TRUE(WriteConfigShortcut(dir.str()));
        EXPECT_EQ(ReadFile(launcher), LauncherText(dir.str()));
        EXPECT_EQ(ModeOf(launcher), 0755u);
    }
    // A folder that does not exist still returns true.
    EXPECT_TRUE(WriteConfigShortcut((dir / "missing").string()));
}

TEST(CommandTest, FeedsInputReadsBothOutputsAndTheExitCode) {
    // The second argument is fed to standard input; the output holds what the script wrote to
    // stdout and stderr, in order; exit code 3 makes ok() false.
    CommandResult r = RunCommand({"sh", "-c", "cat; echo erro >&2; exit 3"}, "linha 1\nlinha 2\n", 30);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output, "linha 1\nlinha 2\nerro\n");
    EXPECT_FALSE(r.ok());
    // Input larger than a pipe holds, while the program writes as much back.
    const std::string grande(1 << 20, 'x');
    r = RunCommand({"cat"}, grande, 30);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.output.size(), grande.size());
}

TEST(CommandTest, AProgramThatIsMissingOrHangsIsReportedNotWaitedFor) {
    // A program that cannot be started gives started false, not an exit code.
    CommandResult missing = RunCommand({"programa-que-nao-existe-xyz"}, "", 30);
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(ProgramOnPath("programa-que-nao-existe-xyz"));
    EXPECT_TRUE(ProgramOnPath("sh"));
    // The bound holds even when a child keeps the output open.
    CommandResult hung = RunCommand({"sh", "-c", "sleep 30 & sleep 30"}, "", 1);
    EXPECT_TRUE(hung.started);
    EXPECT_TRUE(hung.timedOut);
    EXPECT_FALSE(hung.ok());
}

TEST(LockProbeTest, SeesALockWithoutTakingIt) {
    TempDir dir;
    const std::string file = (dir / "IntegracaoOrbelo.lock").string();
    EXPECT_FALSE(FileLockHeld(file));  // no file
    WriteFile(file, "");
    EXPECT_FALSE(FileLockHeld(file));
    // The lock is taken on a separate descriptor, so FileLockHeld must detect a flock held by
    // another open file description.
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(FileLockHeld(file));
    ::close(fd);
    // False after close shows the earlier probes left no lock of their own.
    EXPECT_FALSE(FileLockHeld(file));
}

// One run at a time: the lock is exclusive, tells who holds it, and is free again once its holder
// releases it or dies, however it dies.
TEST(RunLockTest, ExclusiveWhileHeldFreeOnceReleased) {
    TempDir dir;
    const std::string path = (dir / "IntegracaoOrbelo.lock").string();
    // Starts as a value tryAcquire never writes, so the check below proves the holder's text was
    // read into it.
    std::string held = "<unset>";
    {
        auto first = RunLock::tryAcquire(path, "101 13/12/2026 14:05:33\n");
        ASSERT_TRUE(first);
        // The second attempt fails while the first holder is alive and reports the first holder's
        // text through the out-parameter.
        EXPECT_FALSE(RunLock::tryAcquire(path, "202 13/12/2026 14:06:00\n", &held));
        EXPECT_EQ(held, "101 13/12/2026 14:05:33\n");
    }
    // The first lock was released when its holder left the block; the new holder's text replaces
    // the file's content.
    auto again = RunLock::tryAcquire(path, "303 x\n", &held);
    EXPECT_TRUE(again);
    EXPECT_EQ(ReadFile(path), "303 x\n");
}

TEST(RunLockTest, AKilledHolderLeavesNoLockBehind) {
    TempDir dir;
    const std::string path = (dir / "IntegracaoOrbelo.lock").string();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child takes the lock and reports the result through the pipe, then pauses forever; the
    // parent blocks on the read, so it never checks before the child holds the lock.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto lock = RunLock::tryAcquire(path, "filho\n");
        const char c = lock ? '1' : '0';
        (void)!::write(ready[1], &c, 1);
        for (;;) ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    std::string held;
    EXPECT_FALSE(RunLock::tryAcquire(path, "pai\n", &held));
    EXPECT_EQ(held, "filho\n");
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(RunLock::tryAcquire(path, "pai\n"));
}

TEST(RunLockTest, AFolderWithoutTheFileThatCannotBeWrittenIsAnError) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    TempDir dir;
    // Read and execute only: the lock file cannot be created, which must throw; the superuser was
    // skipped because it ignores these bits.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(RunLock::tryAcquire((dir / "IntegracaoOrbelo.lock").string(), "x"), std::system_error);
    // Write access is restored so the temporary folder can be removed.
    fs::permissions(dir.path(), fs::perms::owner_all);
}

}  // namespace
}  // namespace orbelo::platform
