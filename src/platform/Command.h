#pragma once
// Running an external program and reading what it answers, with a bound on the wait: the schedule is
// registered through the system's own tools (systemctl, crontab, schtasks).
#include <string>
#include <vector>

namespace orbelo::platform {

struct CommandResult {
    bool started = false;   // false: the program could not be started (not installed, not executable)
    bool timedOut = false;  // true: it did not end within the bound and was killed
    int exitCode = -1;      // the exit code when it ended by itself, -1 otherwise
    std::string output;     // standard output and standard error, in the order written
    bool ok() const { return started && !timedOut && exitCode == 0; }
};

// Runs argv[0] (looked up on PATH) with the other elements as its arguments, no shell in between,
// writes `input` to its standard input and waits at most `timeoutSeconds` for it to end.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input = "",
                         int timeoutSeconds = 60);

// True when `program` is found on PATH as an executable file.
bool ProgramOnPath(const std::string& program);

// The file name of the executable called `name` on this system ("name", or "name.exe" on Windows).
std::string ExecutableFileName(const std::string& name);

// Replaces the running process with the program at `path` (no PATH lookup), passing `path` as its
// name and `arguments` after it; standard streams and environment carry over. Returns only when the
// program could not be started, with the system's error number.
int ReplaceProcess(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace orbelo::platform
