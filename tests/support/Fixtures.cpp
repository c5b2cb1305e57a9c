/*
 * Each sample database template is built once per source version, and tests get writable copies of
 * it. Template hashes the kind's script and SQL files. Under a file lock in the cache folder it
 * either finds a template with that digest or runs the script to build one, then deletes that
 * kind's older templates. A per-process map remembers the result. AllowServerAccess then widens a
 * copy's rights so a separate server process can open it.
 */
#include "support/Fixtures.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace orbelo::test {

namespace fs = std::filesystem;

namespace {

struct Kind {
    const char* name;                // argument of scripts/make-fixture-db
    // The script is in the list too, so a change to it alone gives a new digest and a rebuild.
    std::vector<const char*> files;  // what the template is made of, relative to the source tree
};

const Kind kErp{"erp", {"scripts/make-fixture-db", "fixtures/erp-schema.sql", "fixtures/erp-data.sql"}};
const Kind kCentral{"central",
                    {"scripts/make-fixture-db", "fixtures/central-schema.sql", "fixtures/central-data.sql"}};

fs::path SourceDir() {
    return ORBELO_SOURCE_DIR;
}

// 64-bit FNV-1a over the files' names and contents: enough to tell one version of the sources from another.
std::string Digest(const Kind& kind) {
    uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](const std::string& bytes) {
        for (unsigned char c : bytes) {
            h ^= c;
            h *= 1099511628211ULL;
        }
        h ^= 0xff;  // separates one part from the next
        h *= 1099511628211ULL;
    };
    for (const char* rel : kind.files) {
        fs::path file = SourceDir() / rel;
        if (!fs::exists(file)) throw std::runtime_error("fixture source missing: " + file.string());
        // The relative name is mixed in along with the content, so renaming a file also changes
        // the digest.
        mix(rel);
        mix(ReadFile(file));
    }
    // The buffer holds 16 hex digits plus the terminating NUL.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

fs::path CacheDir() {
    std::error_code ec;
    fs::path dir = fs::path(ORBELO_BINARY_DIR) / "test-fixtures";
    fs::create_directories(dir, ec);
    if (!ec && access(dir.c_str(), W_OK) == 0) return dir;
    // The temp folder is the fallback when the build tree cannot hold the cache, and the effective
    // user id in the name keeps each user's templates apart.
    dir = fs::temp_directory_path() / ("orbelo-test-fixtures-" + std::to_string(geteuid()));
    fs::create_directories(dir);
    return dir;
}

std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        // This closes the quoted run, writes an escaped quote and reopens the run, so it's becomes
        // 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// An exclusive lock on a file for as long as the object lives: test processes that start together build
// a template once and the others wait for it.
class FileLock {
public:
    explicit FileLock(const fs::path& file) : fd_(open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + file.string());
        // flock is retried when a signal interrupts it. Any other failure closes the descriptor
        // here, because a constructor that throws gets no destructor call.
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                int err = errno;
                close(fd_);
                throw std::system_error(err, std::generic_category(), "flock " + file.string());
            }
        }
    }
    ~FileLock() {
        flock(fd_, LOCK_UN);
        close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

void Build(const Kind& kind, const fs::path& target, const fs::path& log) {
    std::string cmd = ShellQuote((SourceDir() / "scripts/make-fixture-db").string()) + " " + kind.name + " " +
                      ShellQuote(target.string()) + " >" + ShellQuote(log.string()) + " 2>&1";
    int status = std::system(cmd.c_str());
    // Building fails if the shell could not run, the script was killed by a signal, it exited
    // nonzero or it produced no file. The script's output, sent to the log, goes into the message.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(target)) {
        throw std::runtime_error("scripts/make-fixture-db " + std::string(kind.name) + " failed:\n" +
                                 ReadFile(log));
    }
    // Nobody opens a template: tests copy it.
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

fs::path Template(const Kind& kind) {
    static std::mutex mutex;
    static std::map<std::string, fs::path> built;
    // The mutex serialises threads of this process, the FileLock below serialises processes, and
    // the map lets later calls skip both the digest and the lock.
    std::lock_guard<std::mutex> guard(mutex);
    if (auto it = built.find(kind.name); it != built.end()) return it->second;

    fs::path dir = CacheDir();
    std::string stem = std::string(kind.name) + "-";
    fs::path target = dir / (stem + Digest(kind) + ".fdb");
    {
        FileLock lock(dir / ".lock");
        // The file is tested only while the lock is held, so a process that waited finds the
        // template another one built and does not build it again.
        if (!fs::exists(target)) {
            Build(kind, target, dir / (std::string(kind.name) + ".log"));
            // Templates of older sources are of no further use.
            for (const auto& entry : fs::directory_iterator(dir)) {
                std::string name = entry.path().filename().string();
                // Only this kind's files, those with its name prefix and .fdb, are removed, and
                // removal errors are ignored.
                if (name.rfind(stem, 0) == 0 && entry.path().extension() == ".fdb" &&
                    entry.path() != target) {
                    std::error_code ec;
                    fs::remove(entry.path(), ec);
                }
            }
        }
    }
    built[kind.name] = target;
    return target;
}

fs::path CopyTo(const fs::path& from, TempDir& dir, const std::string& name) {
    fs::path to = dir / name;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    // The copy gets owner and group read and write and no rights for others, whatever bits the
    // read-only template had.
    fs::permissions(
        to, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
    return to;
}

}  // namespace

fs::path FixtureDatabases::ErpTemplate() {
    return Template(kErp);
}
fs::path FixtureDatabases::CentralTemplate() {
    return Template(kCentral);
}

fs::path CopyErpFixture(TempDir& dir, const std::string& name) {
    return CopyTo(FixtureDatabases::ErpTemplate(), dir, name);
}

fs::path CopyCentralFixture(TempDir& dir, const std::string& name) {
    return CopyTo(FixtureDatabases::CentralTemplate(), dir, name);
}

void AllowServerAccess(const fs::path& file) {
    fs::path abs = fs::absolute(file);
    fs::permissions(abs, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    // Changing the owner needs root, so other users leave the owner as it is, and a missing
    // firebird account also skips the change.
    if (geteuid() == 0) {
        if (const passwd* fb = getpwnam("firebird")) {
            if (chown(abs.c_str(), fb->pw_uid, fb->pw_gid) != 0)
                throw std::system_error(errno, std::generic_category(), "chown " + abs.string());
        }
    }
    // The loop climbs to just below the root and leaves alone any folder owned by someone else.
    // The search bits are added without removing any existing bits.
    for (fs::path dir = abs.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        struct stat st {};
        if (stat(dir.c_str(), &st) != 0 || st.st_uid != geteuid()) continue;
        fs::permissions(dir, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
    }
}

}  // namespace orbelo::test
