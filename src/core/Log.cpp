#include "core/Log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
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

// Lines are counted the way a string list loads a text: a line ends at CR LF, LF or CR, and a last line
// without a line end still counts. The line ends of `n` bytes that follow the byte `previous` (a LF
// right after a CR is part of the same CR LF); `previous` becomes the last byte.
size_t CountEnds(const char* p, size_t n, char& previous) {
    size_t ends = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == '\n') {
            if (previous != '\r') ++ends;  // CR LF counted at its CR
        } else if (c == '\r') {
            ++ends;
        }
        previous = c;
    }
    return ends;
}

char LastByte(int fd, off_t size) {
    char c = '\n';
    if (size > 0 && ::pread(fd, &c, 1, size - 1) != 1) c = '\n';
    return c;
}

// The side note of the log's line count: the line ends of the log's first `size` bytes, for one file
// (device and inode, and a digest of the bytes just before `size`), so that an entry reads only what
// was appended since the note was written, not the whole log. Written under the log's lock, by the
// writer that appended; a note that does not read whole (a crash while it was written), that is of
// another file (the log rotated or replaced), longer than the log or whose bytes changed (the log cut
// short or rewritten in place) is not used, and the log is counted once more.
struct LineNote {
    uint64_t dev = 0;
    uint64_t ino = 0;
    uint64_t size = 0;
    uint64_t ends = 0;
    uint64_t tail = 0;
};

constexpr off_t kTailBytes = 64;

uint64_t Fnv(uint64_t h, const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

// The digest of the (up to) kTailBytes bytes before `size`; 0 when they cannot be read.
uint64_t TailDigest(int fd, off_t size) {
    unsigned char buf[kTailBytes];
    const off_t from = std::max<off_t>(0, size - kTailBytes);
    const ssize_t n = ::pread(fd, buf, static_cast<size_t>(size - from), from);
    if (n != size - from) return 0;
    return Fnv(1469598103934665603ull, buf, static_cast<size_t>(n));
}

constexpr const char* kNoteName = "IntegracaoOrbelo.linhasdolog";

uint64_t NoteCheck(const LineNote& n) {
    // A digest of the numbers: a line torn by a crash does not pass as a note.
    uint64_t h = 1469598103934665603ull;
    for (uint64_t v : {n.dev, n.ino, n.size, n.ends, n.tail}) {
        unsigned char bytes[8];
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
        h = Fnv(h, bytes, sizeof bytes);
    }
    return h;
}

bool ReadNote(const std::string& path, LineNote& note) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    char buf[160];
    const ssize_t n = ::pread(fd.get(), buf, sizeof buf - 1, 0);
    if (n <= 0) return false;
    buf[n] = '\0';
    unsigned long long dev = 0, ino = 0, size = 0, ends = 0, tail = 0, check = 0;
    char end = 0;
    if (std::sscanf(buf, "%llu %llu %llu %llu %llu %llu%c", &dev, &ino, &size, &ends, &tail, &check, &end) != 7 ||
        end != '\n')
        return false;
    note = {dev, ino, size, ends, tail};
    return NoteCheck(note) == check;
}

// Best effort: without the note the next entry counts the log once more.
void WriteNote(const std::string& path, const LineNote& note) {
    char buf[160];
    const int n = std::snprintf(buf, sizeof buf, "%llu %llu %llu %llu %llu %llu\n",
                                static_cast<unsigned long long>(note.dev), static_cast<unsigned long long>(note.ino),
                                static_cast<unsigned long long>(note.size),
                                static_cast<unsigned long long>(note.ends),
                                static_cast<unsigned long long>(note.tail),
                                static_cast<unsigned long long>(NoteCheck(note)));
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0 || n <= 0) return;
    if (::pwrite(fd.get(), buf, static_cast<size_t>(n), 0) == n) (void)::ftruncate(fd.get(), n);
}

// The line ends of the open log (of `st`): from the note, plus those of what was appended after it.
LineNote CountLogEnds(int fd, const std::string& path, const struct stat& st) {
    LineNote note;
    const bool usable = ReadNote(InProgramFolder(kNoteName), note) && note.dev == static_cast<uint64_t>(st.st_dev) &&
                        note.ino == static_cast<uint64_t>(st.st_ino) &&
                        note.size <= static_cast<uint64_t>(st.st_size) &&
                        note.tail == TailDigest(fd, static_cast<off_t>(note.size));
    if (!usable) note = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), 0, 0, 0};
    const off_t from = static_cast<off_t>(note.size);
    char previous = LastByte(fd, from);
    char buf[65536];
    for (off_t at = from; at < st.st_size;) {
        const ssize_t n = ::pread(fd, buf, static_cast<size_t>(std::min<off_t>(sizeof buf, st.st_size - at)), at);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("Cannot read file", path, errno);
        }
        note.ends += CountEnds(buf, static_cast<size_t>(n), previous);
        at += n;
    }
    note.size = static_cast<uint64_t>(st.st_size);
    return note;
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
// an entry does not grow with the log: past kRotateAt bytes the lines are counted from the side note,
// reading only what was appended after it.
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

        // Only a file of at least kRotateAt bytes can hold kRotateAt lines: smaller ones are not counted.
        std::optional<LineNote> counted;
        if (opened.st_size >= static_cast<off_t>(kRotateAt)) {
            counted = CountLogEnds(fd.get(), path, opened);
            const char lastByte = LastByte(fd.get(), opened.st_size);
            const bool unterminated = opened.st_size > 0 && lastByte != '\n' && lastByte != '\r';
            if (counted->ends + (unterminated ? 1 : 0) >= kRotateAt) {
                Rotate(path, opened.st_mode & 07777, now);
                continue;  // the lock on the old file is dropped; the entry goes to the new file
            }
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
        struct stat after {};
        // The note follows the log only when the entry landed right after what was counted.
        if (counted && ::fstat(fd.get(), &after) == 0 &&
            static_cast<uint64_t>(after.st_size) == counted->size + text.size()) {
            char previous = last;
            counted->ends += CountEnds(text.data(), text.size(), previous);
            counted->size += text.size();
            counted->tail = TailDigest(fd.get(), static_cast<off_t>(counted->size));
            WriteNote(InProgramFolder(kNoteName), *counted);
        }
        return;
    }
}

}  // namespace orbelo
