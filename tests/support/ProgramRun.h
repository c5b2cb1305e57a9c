#pragma once
// Running the built program as a separate process, the way the scheduler does, and reading its log.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace orbelo::test {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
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
