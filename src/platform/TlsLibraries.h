#pragma once
// The TLS libraries of the HTTP client. On Windows they are loaded from the program folder's
// "RavikBkp" subfolder before anything else; elsewhere the HTTP library brings its own.
#include <string>

namespace orbelo::platform {

// Loads, in order, each of the TLS libraries that exists under the program folder; a missing file or
// a failed load is skipped. Does nothing where the libraries are not loaded from the program folder.
void LoadTlsLibraries(const std::string& programFolder);

}  // namespace orbelo::platform
