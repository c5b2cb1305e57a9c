#pragma once
// One run at a time per program folder: an advisory lock on a file in the folder. The operating system
// drops the lock when the process ends, however it ends (a kill, a crash, a power loss), so a lock is
// never left behind by a dead run.
#include <optional>
#include <string>

namespace orbelo::platform {

class RunLock {
public:
    // Tries to take the lock on `path` (created when missing) without waiting. On success the file's
    // content is replaced by `note` (who holds it and since when) and the lock is returned. When another
    // process holds it, nothing is returned and `heldNote`, when given, receives that holder's note.
    // Throws std::system_error when the file cannot be opened or locked for another reason.
    static std::optional<RunLock> tryAcquire(const std::string& path, const std::string& note,
                                             std::string* heldNote = nullptr);

    RunLock(RunLock&& other) noexcept;
    RunLock& operator=(RunLock&& other) noexcept;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock();  // releases the lock (the file stays)

private:
    explicit RunLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace orbelo::platform
