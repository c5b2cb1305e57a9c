/*
 * Finds the running executable's path and splits paths with the platform's separators. The path
 * comes from GetModuleFileNameA or /proc/self/exe, and the last falls back to resolving argv0.
 */
#include "platform/ExecutablePath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace orbelo::platform {

namespace {

bool IsSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

}  // namespace

std::string ExecutablePath(const char* argv0) {
#ifdef _WIN32
    std::string buffer(MAX_PATH, '\0');
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                    "GetModuleFileName");
        // A truncated name returns the full buffer size, so only n < size means it fitted.
        // Otherwise the buffer doubles and the call is retried.
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
#else
    std::string buffer(256, '\0');
    for (;;) {
        // readlink neither terminates the text nor reports truncation. A result that fills the
        // buffer may be cut off, so the buffer doubles: 256, 512 and so on.
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) break;
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
    int error = errno;
    // realpath resolves argv0 against the current folder, with no PATH search.
    if (argv0 && *argv0) {
        std::unique_ptr<char, decltype(&std::free)> resolved(realpath(argv0, nullptr), &std::free);
        if (resolved) return resolved.get();
        // The reported error becomes realpath's instead of readlink's.
        error = errno;
    }
    throw std::system_error(error, std::generic_category(), "cannot determine the executable's path");
#endif
}

// "/opt/x/prog" gives "/opt/x", "/opt//x/" gives "/opt", "/prog" and "/" give "/", and "prog"
// gives ".".
std::string ParentFolder(const std::string& path) {
    size_t end = path.size();
    while (end > 1 && IsSeparator(path[end - 1])) --end;  // "x/" is the folder x itself
    size_t cut = end;
    while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
    if (cut == 0) return ".";
    size_t keep = cut - 1;
    while (keep > 0 && IsSeparator(path[keep - 1])) --keep;
    if (keep == 0) return path.substr(0, 1);  // the root
    return path.substr(0, keep);
}

std::string LastComponent(const std::string& folder) {
    size_t end = folder.size();
    while (end > 0 && IsSeparator(folder[end - 1])) --end;
    size_t begin = end;
    while (begin > 0 && !IsSeparator(folder[begin - 1])) --begin;
    return folder.substr(begin, end - begin);
}

}  // namespace orbelo::platform
