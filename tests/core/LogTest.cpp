// GravaLog: "log.txt" in the program folder, one entry per line, CR LF, rotation at 100000 lines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/ProgramFolder.h"
#include "support/TempDir.h"

namespace orbelo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Points the program folder at a fresh temporary folder and freezes the clock, so every entry's
// time prefix is known in advance. The destructor restores the earlier program folder so later
// tests are unaffected.
class GravaLogTest : public testing::Test {
protected:
    GravaLogTest()
        : dir_("IntegracaoOrbelo"), clock_(EncodeDateTime(2026, 12, 13, 14, 5, 33)), scope_(clock_) {
        saved_ = ProgramFolder();
        SetProgramFolder(dir_.str());
    }
    ~GravaLogTest() override { SetProgramFolder(saved_); }

    fs::path log() const { return dir_ / "log.txt"; }
    // Names are sorted so that comparisons with expected vectors do not depend on the order of
    // directory iteration.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Only CR LF pairs count; a lone CR or LF does not. A text built by Lines(n) gives n.
    static size_t CountCrLf(const std::string& s) {
        size_t n = 0;
        for (size_t i = 0; i + 1 < s.size(); ++i)
            if (s[i] == '\r' && s[i + 1] == '\n') ++n;
        return n;
    }
    // Each entry ends in CR LF. The 40 bytes per line only sizes the reserve and is not a required
    // line length.
    static std::string Lines(size_t count) {
        std::string s;
        s.reserve(count * 40);
        for (size_t i = 0; i < count; ++i) s += "01/01/2026 00:00:00: linha " + std::to_string(i) + "\r\n";
        return s;
    }

    TempDir dir_;
    ManualClock clock_;
    ScopedClock scope_;
    std::string saved_;
};

// With no log file, GravaLog throws instead of creating one, and it leaves no side file in the
// folder.
TEST_F(GravaLogTest, MissingFileIsAnInOutErrorAndCreatesNothing) {
    EXPECT_THROW(GravaLog("x"), EInOutError);
    EXPECT_FALSE(fs::exists(log()));
    EXPECT_TRUE(files().empty());
}

TEST_F(GravaLogTest, UnreadableFileIsAnInOutError) {
    fs::create_directory(log());  // a folder where the file should be
    EXPECT_THROW(GravaLog("x"), EInOutError);
    EXPECT_TRUE(fs::is_directory(log()));
}

// The file must exist beforehand, because a missing log is refused.
TEST_F(GravaLogTest, AppendsOneEntryWithDateTimeAndCrLf) {
    WriteFile(log(), "");
    GravaLog("Erro: falhou");
    EXPECT_EQ(ReadFile(log()), "13/12/2026 14:05:33: Erro: falhou\r\n");
    // 61 seconds turn 14:05:33 into 14:06:34 in the next prefix, so the time is read from the
    // clock on each call.
    clock_.advanceSeconds(61);
    GravaLog("segunda");
    EXPECT_EQ(ReadFile(log()), "13/12/2026 14:05:33: Erro: falhou\r\n13/12/2026 14:06:34: segunda\r\n");
}

TEST_F(GravaLogTest, ExistingLinesAreKeptAndAnUnendedLastLineIsEnded) {
    struct Case {
        std::string before, after;
    };
    // Line ends already in the file are kept as they are, including LF-only and CR-only ones. Only
    // a last line with no end of any kind gets CR LF before the new entry.
    const Case cases[] = {
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\nb\n", "a\nb\n"},
        {"a\r\nb", "a\r\nb\r\n"},  // last line without a line end
        {"a\rb\r", "a\rb\r"},
        {"\r\n", "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        // Rewritten for each case, so the cases do not pile up in one file.
        WriteFile(log(), c.before);
        GravaLog("m");
        EXPECT_EQ(ReadFile(log()), c.after + "13/12/2026 14:05:33: m\r\n");
    }
}

// Several processes writing at once: every entry arrives whole, on a line of its own.
TEST_F(GravaLogTest, ConcurrentWritersLoseNothing) {
    WriteFile(log(), "");
    constexpr int kWriters = 4;
    constexpr int kEntries = 150;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        // Separate processes, not threads, so whatever guards the append must work across
        // processes.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child ends with _exit so it skips the parent's gtest and atexit teardown. A
            // failure in a child only shows up here as a missing or broken entry.
            for (int i = 0; i < kEntries; ++i) GravaLog("escritor " + std::to_string(w) + " entrada " + std::to_string(i));
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string text = ReadFile(log());
    // 4 writers × 150 entries give 600 CR LF pairs. A torn or merged entry breaks this count or
    // one of the exact finds below.
    EXPECT_EQ(CountCrLf(text), static_cast<size_t>(kWriters * kEntries));
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kEntries; ++i)
            EXPECT_NE(text.find("13/12/2026 14:05:33: escritor " + std::to_string(w) + " entrada " +
                                std::to_string(i) + "\r\n"),
                      std::string::npos)
                << w << " " << i;
}

TEST_F(GravaLogTest, MessagesAreWrittenUnchanged) {
    WriteFile(log(), "");
    // Accented letters, the euro sign and both kinds of quote reach the file byte for byte, with
    // no escaping.
    GravaLog("ação € 'x' \"y\"");
    GravaLog("linha 1\nlinha 2");  // spans two lines
    EXPECT_EQ(ReadFile(log()),
              "13/12/2026 14:05:33: ação € 'x' \"y\"\r\n13/12/2026 14:05:33: linha 1\nlinha 2\r\n");
    // An empty message still gives a line holding only the prefix.
    GravaLog("");
    EXPECT_EQ(ReadFile(log()),
              "13/12/2026 14:05:33: ação € 'x' \"y\"\r\n13/12/2026 14:05:33: linha 1\nlinha 2\r\n"
              "13/12/2026 14:05:33: \r\n");
}

TEST_F(GravaLogTest, RotatesAtOneHundredThousandLines) {
    // 99999 lines plus one entry make exactly 100000 with no rotation. Rotation only comes on the
    // next call, so the check is made on the count found before appending.
    const std::string full = Lines(99999);
    WriteFile(log(), full);

    // 99999 lines: no rotation, the file then has 100000 lines.
    GravaLog("cem mil");
    const std::string after = ReadFile(log());
    EXPECT_EQ(CountCrLf(after), 100000u);
    EXPECT_EQ(after, full + "13/12/2026 14:05:33: cem mil\r\n");
    // The extra file named after the folder holds the noted line count. The log is already past
    // 100000 bytes here.
    EXPECT_EQ(files(), (std::vector<std::string>{"IntegracaoOrbelo.linhasdolog", "log.txt"}));

    // The next call rotates: the whole content goes to the rotated file, log.txt keeps one line.
    clock_.set(EncodeDateTime(2026, 12, 13, 15, 7, 0));
    GravaLog("depois");
    EXPECT_EQ(ReadFile(log()), "13/12/2026 15:07:00: depois\r\n");
    // The rotated file gets the log exactly as it was, without the new entry.
    EXPECT_EQ(ReadFile(dir_ / "2026-12-13_15-07_log.txt"), after);
    EXPECT_EQ(files(), (std::vector<std::string>{"2026-12-13_15-07_log.txt", "IntegracaoOrbelo.linhasdolog",
                                                 "log.txt"}));
}

// Past 100000 bytes the line count is kept in a side note, and an entry reads only what was appended
// after it: line breaks taken out of the log's beginning in place (same size) are not seen, while lines
// that another writer appended after the note are, and the log rotates at the same line count.
TEST_F(GravaLogTest, TheLineCountIsKeptBesideTheLogAndOnlyWhatWasAppendedAfterItIsRead) {
    // 99997 lines plus one entry give 99998, and the file is past 100000 bytes, so the count gets
    // noted.
    WriteFile(log(), Lines(99997));
    GravaLog("a");  // 99998 lines, the count noted
    EXPECT_EQ(files(), (std::vector<std::string>{"IntegracaoOrbelo.linhasdolog", "log.txt"}));
    {
        // Overwrites the first 4000 bytes in place and keeps the size. A recount would find fewer
        // line ends and not rotate, so the rotation below shows that the noted count was used.
        std::fstream f(log(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0);
        f << std::string(4000, 'x');  // about a hundred lines run into one, if the log were counted again
    }
    { std::ofstream(log(), std::ios::app | std::ios::binary) << "b\r\nc"; }  // 100000 lines, the last unended
    const std::string cheio = ReadFile(log());
    GravaLog("d");
    // 99998 noted lines, plus "b\r\n", plus the unended "c", reach 100000. The rotated copy
    // matches byte for byte, so the unended line is not ended when it is moved.
    EXPECT_EQ(ReadFile(dir_ / "2026-12-13_14-05_log.txt"), cheio);
    EXPECT_EQ(ReadFile(log()), "13/12/2026 14:05:33: d\r\n");
}

// A note that cannot be trusted is not used: the log is counted again and rotates at its true count.
TEST_F(GravaLogTest, ANoteThatDoesNotFitTheLogIsNotUsed) {
    const fs::path nota = dir_ / "IntegracaoOrbelo.linhasdolog";
    // Each case first leaves a note taken from a 50001-line log, then changes the log so that the
    // note no longer fits. A log of exactly 100000 lines must still rotate, which only a recount
    // gives.
    const std::vector<std::pair<const char*, std::function<void()>>> casos = {
        {"torn",
         [&] {
             WriteFile(nota, "1 2 3 4 5");
             std::ofstream(log(), std::ios::app | std::ios::binary) << Lines(49999);
         }},
        {"of a log since replaced",
         [&] {
             WriteFile(dir_ / "novo.txt", Lines(100000));
             fs::rename(dir_ / "novo.txt", log());
         }},
        {"of a log rewritten in place", [&] { WriteFile(log(), Lines(100000)); }},
    };
    for (const auto& [caso, prepara] : casos) {
        // Empties the folder between cases, so a rotated file or note left by the previous case
        // cannot satisfy the checks.
        for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove(e.path());
        WriteFile(log(), Lines(50000));
        // 50000 lines plus this entry make the 50001 that get noted.
        GravaLog("anotada");  // a note of 50001 lines
        ASSERT_TRUE(fs::exists(nota)) << caso;
        prepara();
        const std::string antes = ReadFile(log());
        // Guards that the case really produced 100000 line ends before the call under test.
        ASSERT_EQ(CountCrLf(antes), 100000u) << caso;
        GravaLog("depois");
        EXPECT_EQ(ReadFile(log()), "13/12/2026 14:05:33: depois\r\n") << caso;
        EXPECT_EQ(ReadFile(dir_ / "2026-12-13_14-05_log.txt"), antes) << caso;
    }
}

TEST_F(GravaLogTest, ASecondRotationInTheSameMinuteKeepsTheFirst) {
    WriteFile(log(), Lines(100000));
    GravaLog("primeira");
    // The second rotation falls in the same minute (14:05:33 plus 20 seconds), so its name gets
    // "_1" and the first rotated file is not overwritten.
    WriteFile(log(), Lines(100001));
    clock_.advanceSeconds(20);
    GravaLog("segunda");
    EXPECT_EQ(ReadFile(dir_ / "2026-12-13_14-05_log.txt"), Lines(100000));
    EXPECT_EQ(ReadFile(dir_ / "2026-12-13_14-05_1_log.txt"), Lines(100001));
    EXPECT_EQ(ReadFile(log()), "13/12/2026 14:05:53: segunda\r\n");
    // No note file is listed, because the log holds a single short line after rotating.
    EXPECT_EQ(files(), (std::vector<std::string>{"2026-12-13_14-05_1_log.txt", "2026-12-13_14-05_log.txt",
                                                 "log.txt"}));
}

TEST_F(GravaLogTest, KeepsThePermissionsAndLeavesNoTemporaryFile) {
    WriteFile(log(), "a\r\n");
    // Owner read-write and group read. After an entry the mode must be unchanged and log.txt must
    // be the only file, whatever route the write takes.
    fs::permissions(log(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    GravaLog("m");
    EXPECT_EQ(fs::status(log()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(files(), std::vector<std::string>{"log.txt"});
}

TEST_F(GravaLogTest, AFileThatCannotBeWrittenIsAnInOutError) {
    // The superuser passes permission checks, so the expected failure would not happen.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    WriteFile(log(), "a\r\n");
    // Read-only for the owner, so opening for append fails. Write permission is put back before
    // reading, so the check can show the content unchanged.
    fs::permissions(log(), fs::perms::owner_read);
    EXPECT_THROW(GravaLog("x"), EInOutError);
    fs::permissions(log(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile(log()), "a\r\n");  // unchanged
    EXPECT_EQ(files(), std::vector<std::string>{"log.txt"});
}

TEST_F(GravaLogTest, ARotationThatCannotBeWrittenIsAnInOutErrorAndKeepsTheLog) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    WriteFile(log(), Lines(100000));
    // The folder can be listed and entered but not written, so the log can be read but no rotated
    // file can be created. The throw must leave the full log in place and create nothing.
    fs::permissions(dir_.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(GravaLog("x"), EInOutError);
    // Write permission comes back before the checks and the fixture's cleanup.
    fs::permissions(dir_.path(), fs::perms::owner_all);
    EXPECT_EQ(ReadFile(log()), Lines(100000));
    EXPECT_EQ(files(), std::vector<std::string>{"log.txt"});
}

}  // namespace
}  // namespace orbelo
