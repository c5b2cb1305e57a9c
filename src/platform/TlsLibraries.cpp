#include "platform/TlsLibraries.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace orbelo::platform {

#ifdef _WIN32

void LoadTlsLibraries(const std::string& programFolder) {
    // The C run-time first: the other three depend on it.
    static const char* const kLibraries[] = {"RavikBkp\\msvcr120.dll", "RavikBkp\\libeay32.dll",
                                             "RavikBkp\\libssl32.dll", "RavikBkp\\ssleay32.dll"};
    for (const char* library : kLibraries) {
        std::string path = programFolder + "\\" + library;
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) LoadLibraryA(path.c_str());
    }
}

#else

// libcurl links OpenSSL from the system; nothing to load.
void LoadTlsLibraries(const std::string&) {}

#endif

}  // namespace orbelo::platform
