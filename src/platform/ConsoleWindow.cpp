#include "platform/ConsoleWindow.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace orbelo::platform {

void HideConsoleWindow() {
#ifdef _WIN32
    if (HWND window = GetConsoleWindow()) ShowWindow(window, SW_HIDE);
#endif
}

}  // namespace orbelo::platform
