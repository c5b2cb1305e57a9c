/*
 * Starts a built program as a child process and collects how it ended, and reads the messages out
 * of a program's log. The RunningProgram constructor builds the child's environment and arguments,
 * sends its standard output and error to two files in a private TempDir, and spawns it from the
 * given folder. running(), wait() and kill9() reap the child, and each hands the wait status to
 * finish(), which records the outcome and reads the two files back. The destructor kills and reaps
 * a child still tracked, and the TempDir then removes the captured files. RunProgramIn is the
 * start-and-wait shortcut over one RunningProgram.
 */
#include "support/ProgramRun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <thread>

#include "support/TempDir.h"

// The POSIX process environment, walked below to build the child's copy.
extern char** environ;

namespace orbelo::test {

namespace fs = std::filesystem;

// When the spawn fails, a test failure is added and pid_ stays -1, so wait() and kill9() return
// the default Outcome: exit code -1 and empty output.
RunningProgram::RunningProgram(const fs::path& program, const std::vector<std::string>& args,
                               const fs::path& workDir, const std::vector<std::string>& extraEnv)
    : streams_(std::make_unique<TempDir>()) {
    std::vector<std::string> env;
    // An entry of extraEnv replaces the inherited variable of the same name.
    auto overridden = [&extraEnv](const char* entry) {
        const char* eq = std::strchr(entry, '=');
        // n covers the name and its '='. For entry "HOME=/root" n is 5, so an extra "HOME=/tmp"
        // replaces it but "HOMEDIR=x" does not. An entry without '=' is compared over its whole
        // length.
        const size_t n = eq ? static_cast<size_t>(eq - entry) + 1 : std::strlen(entry);
        for (const std::string& extra : extraEnv)
            if (extra.compare(0, n, entry, n) == 0) return true;
        return false;
    };
    for (char** e = environ; *e; ++e) {
        // ORBELO_* variables are dropped before extraEnv is appended, so such a variable reaches
        // the child only when passed explicitly.
        if (std::strncmp(*e, "ORBELO_", 7) == 0 || overridden(*e)) continue;
        env.emplace_back(*e);
        // A sanitised program reports the leak suppressions it used on standard error: not its output.
        if (std::strncmp(*e, "LSAN_OPTIONS=", 13) == 0) env.back() += ":print_suppressions=0";
    }
    // Extra entries go after the inherited ones that survived the filter.
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    // envp and argv point into env and argStrings, which must outlive the posix_spawn call; both
    // live until the constructor returns.
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    // argv[0] is the program path, as a shell would pass it.
    std::vector<std::string> argStrings{program.string()};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    const std::string outFile = (*streams_ / "stdout").string();
    const std::string errFile = (*streams_ / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are opened in the child, truncated, readable only by the owner.
    // Descriptor 0 gets no action, so the child inherits the test's standard input.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    // The child starts in workDir: change there around the spawn.
    const fs::path previous = fs::current_path();
    // This changes the whole test process's working directory, and it throws before any spawn when
    // workDir does not exist.
    fs::current_path(workDir);
    pid_t pid = 0;
    // posix_spawn returns an error number rather than setting errno, hence strerror(rc) below.
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    // Restored whatever the spawn returned, before the result is checked.
    fs::current_path(previous);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(rc);
        return;
    }
    pid_ = pid;
}

RunningProgram::~RunningProgram() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        // Reaping after the kill leaves no zombie behind.
        waitpid(pid_, &status, 0);
    }
}

bool RunningProgram::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs. Any result other than the
    // child's pid counts as still running.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    finish(status);
    return false;
}

void RunningProgram::finish(int status) {
    // Cleared first, so the destructor and later calls do not kill or wait again.
    pid_ = -1;
    // For exit(3) this gives exitCode 3 and killedBy 0. For death by SIGKILL it gives exitCode -1
    // and killedBy 9.
    outcome_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome_.killedBy = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome_.out = ReadFile(*streams_ / "stdout");
    outcome_.err = ReadFile(*streams_ / "stderr");
}

Outcome RunningProgram::wait(std::chrono::seconds limit) {
    // A steady clock, so changes to the wall clock do not shorten or lengthen the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            finish(status);
            break;
        }
        // The deadline is checked only between 20 ms polls, so the kill may come up to one poll
        // late.
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            finish(status);
            ADD_FAILURE() << "the program did not end within " << limit.count() << " seconds";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return outcome_;
}

// After the child has ended, this and wait() only return the stored outcome.
Outcome RunningProgram::kill9() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        finish(status);
    }
    return outcome_;
}

Outcome RunProgramIn(const fs::path& program, const std::vector<std::string>& args, const fs::path& workDir,
                     const std::vector<std::string>& extraEnv, std::chrono::seconds limit) {
    RunningProgram running(program, args, workDir, extraEnv);
    // wait() reaps the child, so the destructor at return has nothing left to kill.
    return running.wait(limit);
}

std::vector<std::string> LogMessages(const fs::path& log) {
    // Compiled once for all calls. A line "dd/mm/yyyy hh:mm:ss: started" yields "started"; the
    // message may be empty.
    static const std::regex entry(R"(^\d{2}/\d{2}/\d{4} \d{2}:\d{2}:\d{2}: (.*)$)");
    std::vector<std::string> messages;
    std::string text = ReadFile(log);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A final '\n' ends the loop without producing an empty last line. An empty line in the
        // middle fails the regex and is reported.
        start = end == std::string::npos ? text.size() : end + 1;
        // Lines ending in CRLF are accepted.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::smatch m;
        if (std::regex_match(line, m, entry)) {
            messages.push_back(m[1]);
        } else {
            ADD_FAILURE() << "log line without date and time: " << line;
        }
    }
    return messages;
}

}  // namespace orbelo::test
