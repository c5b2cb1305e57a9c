#include "platform/LockProbe.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#endif

namespace orbelo::platform {

#ifdef _WIN32

bool FileLockHeld(const std::string&) {
    return false;
}

#else

bool FileLockHeld(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // Lines such as "1: FLOCK  ADVISORY  WRITE 4242 08:01:1311 0 EOF": the device as hexadecimal major and
    // minor numbers and the inode in decimal. A waiting request is listed with "->" and does not count.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string ordinal, kind, mode, access, pid, file;
        if (!(fields >> ordinal >> kind)) continue;
        if (kind == "->") continue;
        if (!(fields >> mode >> access >> pid >> file)) continue;
        if (kind != "FLOCK") continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        if (major == ::major(st.st_dev) && minor == ::minor(st.st_dev) && inode == st.st_ino) return true;
    }
    return false;
}

#endif

}  // namespace orbelo::platform
