#pragma once
// The entry point: program folder, log file, settings, install-folder check, the mode chosen by the
// first argument, and the outer error handler. Always returns exit code 0.
namespace orbelo {

int RunProgram(int argc, char** argv);

}  // namespace orbelo
