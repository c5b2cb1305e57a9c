#pragma once
// Whether some process holds an advisory lock on a file, found without taking the lock: a report must
// never make a starting run believe that another one is in progress.
#include <string>

namespace orbelo::platform {

// True when a process holds a flock() lock on the file at `path`. False when the file does not exist,
// nobody holds a lock on it, or the system does not tell (where /proc/locks is missing).
bool FileLockHeld(const std::string& path);

}  // namespace orbelo::platform
