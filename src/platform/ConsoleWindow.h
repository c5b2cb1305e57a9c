#pragma once
// The console window of the process.

namespace orbelo::platform {

// Hides the process's console window (Windows). Elsewhere a program has no console window of its own
// to hide, and this does nothing.
void HideConsoleWindow();

}  // namespace orbelo::platform
