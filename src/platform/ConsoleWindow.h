#pragma once
// The console window of the process.

namespace orbelo::platform {

// Hides the process's console window (Windows). Elsewhere a program has no console window of its own
// to hide, and this does nothing.
void HideConsoleWindow();

// Whether standard output is a terminal someone may be watching (rather than a file, a pipe or a log
// collector).
bool StandardOutputIsTerminal();

}  // namespace orbelo::platform
