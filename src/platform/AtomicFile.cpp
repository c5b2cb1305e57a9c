/*
 * Replaces a file's whole content by writing a temporary file and moving it over the target. On
 * Windows the temporary is the target's name plus ".tmp", moved with MoveFileExW. Elsewhere it is
 * a mkstemp file in the target's folder. TempFile closes and removes it on every failure path, and
 * the file is fsynced, renamed over the target and the folder synced. Symbolic links are resolved
 * first, so the link itself stays in place.
 */
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orbelo::platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(int error, const std::string& what, const std::string& path) {
    throw std::system_error(error, std::generic_category(), what + " " + path);
}

// The file that a write must replace: the target of a symbolic link, the path itself otherwise.
fs::path ResolveTarget(const fs::path& path) {
    std::error_code ec;
    // If the status cannot be read, ec is set, is_symlink is false, and the path is used as given.
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        fs::path target = fs::weakly_canonical(path, ec);
        if (!ec) return target;
    }
    return path;
}

}  // namespace

#ifdef _WIN32

void ReplaceFileAtomically(const std::string& path, const std::string& content, unsigned) {
    fs::path target = ResolveTarget(fs::u8path(path));
    fs::path temp = target;
    temp += ".tmp";
    {
        FILE* f = _wfopen(temp.c_str(), L"wb");
        if (!f) {
            int error = errno;
            Fail(error, "cannot create", temp.string());
        }
        // The file is closed even when the write or flush failed, and errors from all three steps
        // are combined into one result.
        bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size() && std::fflush(f) == 0;
        ok = (std::fclose(f) == 0) && ok;
        if (!ok) {
            int error = errno;
            _wremove(temp.c_str());
            Fail(error, "cannot write", temp.string());
        }
    }
    // MOVEFILE_WRITE_THROUGH returns only once the move has reached the disk.
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        int error = static_cast<int>(GetLastError());
        _wremove(temp.c_str());
        // GetLastError codes belong to the system category, not the generic one used by Fail.
        throw std::system_error(error, std::system_category(), "cannot replace " + target.string());
    }
}

#else

namespace {

// Closes a descriptor and removes the temporary file unless the rename went through.
class TempFile {
public:
    TempFile(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        // Once renamed, the temporary name no longer exists, so commit() skips the unlink.
        if (!committed_) ::unlink(name_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    int close() {
        int rc = ::close(fd_);
        // Marking the descriptor closed keeps the destructor from closing it a second time.
        fd_ = -1;
        return rc;
    }
    void commit() { committed_ = true; }

private:
    std::string name_;
    int fd_;
    bool committed_ = false;
};

}  // namespace

void ReplaceFileAtomically(const std::string& path, const std::string& content, unsigned mode) {
    fs::path target = ResolveTarget(fs::path(path));
    fs::path folder = target.parent_path();
    // A bare file name has no parent, so the temporary file and the final folder sync use the
    // current directory.
    if (folder.empty()) folder = ".";

    // For "/srv/a/conf.ini" the pattern is "/srv/a/.conf.ini.XXXXXX". Staying in the target's
    // folder keeps the rename within one file system.
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp overwrites the XXXXXX in place, so pattern then holds the real name.
    int fd = ::mkstemp(pattern.data());  // created with mode 0600
    if (fd < 0) {
        int error = errno;
        Fail(error, "cannot create a temporary file for", target.string());
    }
    TempFile temp(pattern, fd);

    // The requested mode is set explicitly, because the file starts at 0600 whatever `mode` is.
    if (::fchmod(temp.fd(), static_cast<mode_t>(mode)) != 0) {
        int error = errno;
        Fail(error, "cannot set the mode of", temp.name());
    }
    const char* data = content.data();
    size_t left = content.size();
    // write may accept fewer bytes than asked, so the loop continues from where the last call
    // stopped. An interrupted call is retried.
    while (left > 0) {
        ssize_t n = ::write(temp.fd(), data, left);
        if (n < 0) {
            int error = errno;
            if (error == EINTR) continue;
            Fail(error, "cannot write", temp.name());
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    // The data must be on disk before the target's name points at it.
    if (::fsync(temp.fd()) != 0) {
        int error = errno;
        Fail(error, "cannot flush", temp.name());
    }
    if (temp.close() != 0) {
        int error = errno;
        Fail(error, "cannot close", temp.name());
    }
    if (::rename(temp.name().c_str(), target.c_str()) != 0) {
        int error = errno;
        Fail(error, "cannot replace", target.string());
    }
    temp.commit();

    // Make the rename itself durable.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // A failed folder sync is ignored, because the target has already been replaced.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

#endif

}  // namespace orbelo::platform
