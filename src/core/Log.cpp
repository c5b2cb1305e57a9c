#include "core/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

std::string SystemError(int err) {
    return std::strerror(err);
}

// Reads the whole file. Missing or unreadable: EInOutError.
std::string ReadWhole(const std::string& path, mode_t& mode) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw EInOutError("Cannot open file \"" + path + "\". " + SystemError(err));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw EInOutError("Cannot read file \"" + path + "\". " + SystemError(err));
    }
    mode = st.st_mode & 07777;
    std::string content;
    if (st.st_size > 0) content.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            throw EInOutError("Cannot read file \"" + path + "\". " + SystemError(err));
        }
        content.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return content;
}

// The file's lines, the way a string list loads a text: a line ends at CR LF, LF or CR; a last line
// without a line end still counts; an empty file has no line. Returns the text written back with
// every line ended by CR LF, and the number of lines.
std::string NormaliseLines(const std::string& content, size_t& lines) {
    std::string out;
    out.reserve(content.size() + content.size() / 16);
    lines = 0;
    size_t i = 0;
    const size_t n = content.size();
    while (i < n) {
        size_t j = i;
        while (j < n && content[j] != '\r' && content[j] != '\n') ++j;
        out.append(content, i, j - i);
        out += "\r\n";
        ++lines;
        if (j < n && content[j] == '\r') {
            ++j;
            if (j < n && content[j] == '\n') ++j;  // CR LF is one line end
        } else if (j < n) {
            ++j;  // LF
        }
        i = j;
    }
    return out;
}

// Replaces `path` with `content` safely: a temporary file in the same folder is written, flushed to
// disk and renamed over the target, so that a crash leaves either the old or the new file whole.
void ReplaceFile(const std::string& path, const std::string& content, mode_t mode) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string tmpl =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." + leaf + ".tmp-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        const int err = errno;
        throw EInOutError("Cannot create file \"" + path + "\". " + SystemError(err));
    }
    const std::string tmp = name.data();
    auto fail = [&](const char* what, int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw EInOutError(std::string(what) + " \"" + path + "\". " + SystemError(err));
    };
    size_t written = 0;
    while (written < content.size()) {
        const ssize_t w = ::write(fd, content.data() + written, content.size() - written);
        if (w < 0) {
            if (errno == EINTR) continue;
            fail("Cannot write file", errno);
        }
        written += static_cast<size_t>(w);
    }
    if (::fchmod(fd, mode) != 0) fail("Cannot write file", errno);
    if (::fsync(fd) != 0) fail("Cannot write file", errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw EInOutError("Cannot write file \"" + path + "\". " + SystemError(err));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw EInOutError("Cannot write file \"" + path + "\". " + SystemError(err));
    }
    // Make the rename itself durable.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace

// GravaLog. The message is written as its UTF-8 bytes (the system code page on Linux),
// unchanged; a message with line breaks spans several lines, which later rewrites end with CR LF.
void GravaLog(const std::string& message) {
    const std::string path = InProgramFolder(kLogName);
    const TDateTime now = Now();

    // 1. The whole file as a list of lines.
    mode_t mode = 0644;
    size_t lines = 0;
    std::string text = NormaliseLines(ReadWhole(path, mode), lines);

    // 2. Rotation at 100000 lines.
    if (lines >= kRotateAt) {
        ReplaceFile(InProgramFolder(DataHoraArquivo(now) + "_log.txt"), text, mode);
        text.clear();
    }

    // 3. The new entry.
    text += ShortDateLongTime(now) + ": " + message + "\r\n";

    // 4. Back to log.txt.
    ReplaceFile(path, text, mode);
}

}  // namespace orbelo
