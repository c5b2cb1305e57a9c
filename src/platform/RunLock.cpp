#include "platform/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace orbelo::platform {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
    throw std::system_error(err, std::generic_category(), what + " \"" + path + "\"");
}

std::string ReadAll(int fd) {
    std::string text;
    char buf[512];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
        at += n;
        if (text.size() > 4096) break;
    }
    return text;
}

}  // namespace

std::optional<RunLock> RunLock::tryAcquire(const std::string& path, const std::string& note,
                                           std::string* heldNote) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) Fail("Cannot open lock file", path, errno);
    // flock locks belong to the open file description: a second open in the same process is refused
    // as well, which lets tests play two runs in one process.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EINTR) continue;
        if (err == EWOULDBLOCK) {
            if (heldNote) *heldNote = ReadAll(fd);
            ::close(fd);
            return std::nullopt;
        }
        ::close(fd);
        Fail("Cannot lock file", path, err);
    }
    RunLock lock(fd);
    // The note is only informative: a failure to write it does not give the lock up.
    if (::ftruncate(fd, 0) == 0) {
        size_t done = 0;
        while (done < note.size()) {
            const ssize_t w = ::pwrite(fd, note.data() + done, note.size() - done, static_cast<off_t>(done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            done += static_cast<size_t>(w);
        }
    }
    return lock;
}

RunLock::RunLock(RunLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

RunLock::~RunLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace orbelo::platform
