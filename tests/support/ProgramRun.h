#pragma once
// Running the built program as a separate process, the way the scheduler does, and reading its log.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orbelo::test {

struct Outcome {
    int exitCode = -1;
    int killedBy = 0;  // the signal that ended the program, 0 when it exited
    std::string out;
    std::string err;
};

class TempDir;

// The built program started as a separate process (same environment rules as RunProgramIn), so that a
// test can run several at once or kill one. A program still running when the object goes is killed.
class RunningProgram {
public:
    RunningProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::filesystem::path& workDir, const std::vector<std::string>& env = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool running();
    // Waits at most `limit` for the end; a program still running then is killed and the test fails.
    Outcome wait(std::chrono::seconds limit = std::chrono::seconds(60));
    // Kills the program at once (SIGKILL: no handler, no clean-up, as a power loss or the OOM killer).
    Outcome kill9();
    int pid() const { return pid_; }

private:
    void finish(int status);
    std::unique_ptr<TempDir> streams_;
    int pid_ = -1;
    Outcome outcome_;
};

// Runs `program` with `args`, started from `workDir`, with the test process's environment minus every
// ORBELO_* variable, plus the "NAME=value" entries of `env` (which replace inherited ones). Waits at most `limit`; a program still
// running then is killed and the test fails.
Outcome RunProgramIn(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir, const std::vector<std::string>& env = {},
                     std::chrono::seconds limit = std::chrono::seconds(60));

// The messages of the log's entries, each checked for its "dd/mm/yyyy hh:mm:ss: " prefix.
std::vector<std::string> LogMessages(const std::filesystem::path& log);

}  // namespace orbelo::test
