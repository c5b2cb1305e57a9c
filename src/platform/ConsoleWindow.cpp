/*
 * Hides the console window on Windows and tells whether standard output is a terminal, on both
 * platforms.
 */
#include "platform/ConsoleWindow.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace orbelo::platform {

void HideConsoleWindow() {
#ifdef _WIN32
    if (HWND window = GetConsoleWindow()) ShowWindow(window, SW_HIDE);
#endif
}

bool StandardOutputIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return ::isatty(STDOUT_FILENO) == 1;
#endif
}

}  // namespace orbelo::platform
