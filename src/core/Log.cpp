#include "core/Log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "core/ProgramFolder.h"

namespace orbelo {

namespace {

constexpr size_t kRotateAt = 100000;
constexpr const char* kLogName = "log.txt";

[[noreturn]] void Fail(const char* what, const std::string& path, int err) {
    throw EInOutError(std::string(what) + " \"" + path + "\". " + std::strerror(err));
}

// An open descriptor, closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads the file from its start, giving each chunk to `consume`.
template <class F>
void ForEachChunk(int fd, const std::string& path, F consume) {
    char buf[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n == 0) return;
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("Cannot read file", path, errno);
        }
        consume(buf, static_cast<size_t>(n));
        at += n;
    }
}

// Lines of the file the way a string list loads a text: a line ends at CR LF, LF or CR, and a last
// line without a line end still counts. Only a file of at least kRotateAt bytes can hold kRotateAt
// lines, so smaller files are not read at all.
size_t CountLines(int fd, const std::string& path, off_t size) {
    if (size < static_cast<off_t>(kRotateAt)) return 0;
    size_t lines = 0;
    char previous = '\n';
    ForEachChunk(fd, path, [&](const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const char c = p[i];
            if (c == '\n') {
                if (previous != '\r') ++lines;  // CR LF counted at its CR
            } else if (c == '\r') {
                ++lines;
            }
            previous = c;
        }
    });
    if (previous != '\n' && previous != '\r') ++lines;
    return lines;
}

char LastByte(int fd, off_t size) {
    char c = '\n';
    if (size > 0 && ::pread(fd, &c, 1, size - 1) != 1) c = '\n';
    return c;
}

// Moves the full log aside under the rotated name and puts an empty log in its place, without a moment
// in which "log.txt" is missing: the content gets its second name first (a hard link), then an empty
// file is renamed over "log.txt". A rotated name already taken (a second rotation within the minute) is
// never overwritten: a counter is added.
void Rotate(const std::string& path, mode_t mode, TDateTime now) {
    const std::string stamp = DataHoraArquivo(now);
    std::string rotated;
    for (int n = 0;; ++n) {
        rotated = InProgramFolder(stamp + (n == 0 ? "" : "_" + std::to_string(n)) + "_log.txt");
        if (::link(path.c_str(), rotated.c_str()) == 0) break;
        const int err = errno;
        if (err == EEXIST && n < 1000) continue;
        Fail("Cannot create file", rotated, err);
    }
    std::string tmpl = path + ".tmp-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        const int err = errno;
        ::unlink(rotated.c_str());
        Fail("Cannot create file", path, err);
    }
    ::fchmod(fd, mode);
    ::close(fd);
    if (::rename(name.data(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(name.data());
        ::unlink(rotated.c_str());
        Fail("Cannot write file", path, err);
    }
}

}  // namespace

// GravaLog. The message is written as its UTF-8 bytes (the system code page on Linux), unchanged; a
// message with line breaks spans several lines. Each entry is one append under an exclusive lock of the
// file, so that entries of processes writing at the same time neither mix nor get lost, and the cost of
// an entry does not grow with the log (only past kRotateAt bytes are the lines counted).
void GravaLog(const std::string& message) {
    const std::string path = InProgramFolder(kLogName);
    const TDateTime now = Now();
    std::string entry = ShortDateLongTime(now) + ": " + message + "\r\n";

    for (int attempt = 0;; ++attempt) {
        Fd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
        if (fd.get() < 0) Fail("Cannot open file", path, errno);
        while (::flock(fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR) Fail("Cannot open file", path, errno);
        }
        struct stat opened {}, current {};
        if (::fstat(fd.get(), &opened) != 0) Fail("Cannot read file", path, errno);
        if (!S_ISREG(opened.st_mode)) Fail("Cannot open file", path, EISDIR);
        // Another writer rotated the log between our open and our lock: write to the new one.
        if ((::stat(path.c_str(), &current) != 0 || current.st_ino != opened.st_ino ||
             current.st_dev != opened.st_dev) &&
            attempt < 10)
            continue;

        if (CountLines(fd.get(), path, opened.st_size) >= kRotateAt) {
            Rotate(path, opened.st_mode & 07777, now);
            continue;  // the lock on the old file is dropped; the entry goes to the new file
        }

        // A last line without a line end is ended first, so that the entry starts a line of its own.
        const char last = LastByte(fd.get(), opened.st_size);
        std::string text = (last == '\n' || last == '\r') ? entry : "\r\n" + entry;
        size_t written = 0;
        while (written < text.size()) {
            const ssize_t w = ::write(fd.get(), text.data() + written, text.size() - written);
            if (w < 0) {
                if (errno == EINTR) continue;
                Fail("Cannot write file", path, errno);
            }
            written += static_cast<size_t>(w);
        }
        if (::fsync(fd.get()) != 0) Fail("Cannot write file", path, errno);
        return;
    }
}

}  // namespace orbelo
