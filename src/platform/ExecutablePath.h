#pragma once
// Where the running executable is: its real path, with every symbolic link resolved.
#include <string>

namespace orbelo::platform {

// Real path of the running executable. On Linux it is read from /proc/self/exe; when that is not
// available, argv0 is resolved instead. Throws std::system_error when neither gives a path.
std::string ExecutablePath(const char* argv0);

// The folder part of a path, without a trailing separator ("/opt/x/prog" -> "/opt/x").
std::string ParentFolder(const std::string& path);

// The last component of a folder path, trailing separators ignored ("/opt/x/" -> "x").
std::string LastComponent(const std::string& folder);

}  // namespace orbelo::platform
