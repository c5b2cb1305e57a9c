/*
 * Starts external programs. RunCommand spawns one in its own process group, on pipes that carry
 * its standard input and its combined output. It feeds the input and drains the output in a single
 * poll loop until the output closes or the deadline passes, and then reaps the child.
 * ReplaceProcess execs in place of the current process. ProgramOnPath searches PATH and lets
 * RunCommand tell "not found" from a program that itself exits with 127. Windows has only stubs of
 * the two.
 */
#include "platform/Command.h"

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

// Passed to posix_spawnp so that the child inherits this process's environment.
extern char** environ;
#endif

namespace orbelo::platform {

namespace {

// The null-terminated argument vector of the exec and spawn calls; it points into `argv`.
std::vector<char*> ArgumentVector(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The exec and spawn calls take char* arrays. The pointers stay valid only while `argv` lives
    // unchanged.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

}  // namespace

int ReplaceProcess(const std::string& path, const std::vector<std::string>& arguments) {
    // What was written but not yet flushed would be lost with the process image.
    std::fflush(nullptr);
    // argv[0] is the path itself, followed by the caller's arguments.
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args = ArgumentVector(argv);
#ifdef _WIN32
    // The runtime starts the program and ends this process.
    _execv(path.c_str(), args.data());
#else
    ::execv(path.c_str(), args.data());
#endif
    // exec returns only when it failed, so errno holds the reason.
    return errno;
}

std::string ExecutableFileName(const std::string& name) {
#ifdef _WIN32
    return name + ".exe";
#else
    return name;
#endif
}

#ifdef _WIN32

// The default result reports the program as not started.
CommandResult RunCommand(const std::vector<std::string>&, const std::string&, int) {
    // The Windows registration runs its batch file through the shell instead (Scheduler.h).
    return {};
}

bool ProgramOnPath(const std::string&) {
    return false;
}

#else

namespace {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes the descriptor held so far before taking the new one.
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read, write;
    bool open() {
        int fds[2];
        // O_CLOEXEC keeps stray pipe ends out of the child. The dup2 copies on 0, 1 and 2 lose the
        // flag and stay open.
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read.reset(fds[0]);
        write.reset(fds[1]);
        return true;
    }
};

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input, int timeoutSeconds) {
    CommandResult result;
    // An empty argv gives started == false.
    if (argv.empty()) return result;
    Pipe in, out;
    if (!in.open() || !out.open()) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
    // Standard output and standard error share one pipe, so their text arrives interleaved in the
    // order written.
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), 2);
    std::vector<char*> args = ArgumentVector(argv);
    // A group of its own, so that a program that overruns the bound is killed with its children.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group id 0 makes the child's pid its group id, which kill(-pid) below relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    in.read.reset();
    // The parent's copies of the child's ends are closed. Without this, the output pipe would
    // never report end-of-file and the child would never see its input end.
    out.write.reset();
    if (spawned != 0) return result;
    result.started = true;

    // Feed standard input and drain the output together, so that neither side can block the other.
    ::fcntl(in.write.get(), F_SETFL, O_NONBLOCK);
    size_t written = 0;
    // With no input, the child sees end-of-file on standard input at once.
    if (input.empty()) in.write.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool outputOpen = true;
    while (outputOpen) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The group is killed and exitCode stays -1.
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(-pid, SIGKILL);
            break;
        }
        pollfd fds[2] = {{out.read.get(), POLLIN, 0}, {in.write.get(), POLLOUT, 0}};
        // Once the input end is closed (-1), only the output entry is polled.
        const int n = ::poll(fds, in.write.get() >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (n < 0 && errno != EINTR) break;
        // A poll timeout returns 0, and the next pass sets timedOut through the deadline check.
        if (n <= 0) continue;
        if (fds[0].revents) {
            char buffer[4096];
            const ssize_t got = ::read(out.read.get(), buffer, sizeof buffer);
            if (got > 0)
                result.output.append(buffer, static_cast<size_t>(got));
            else if (got == 0 || errno != EINTR)
                outputOpen = false;
        }
        if (in.write.get() >= 0 && fds[1].revents) {
            // Writes may be partial; `written` is the offset already delivered.
            const ssize_t put = ::write(in.write.get(), input.data() + written, input.size() - written);
            if (put > 0) written += static_cast<size_t>(put);
            // Any other error, such as the child closing its input, stops the feeding but not the
            // output loop.
            if (put < 0 && errno != EAGAIN && errno != EINTR) in.write.reset();
            // Closing the pipe when everything is written gives the child end-of-file.
            if (written == input.size()) in.write.reset();
        }
    }
    in.write.reset();
    int status = 0;
    // Reaps the child, including after a SIGKILL, and retries when interrupted.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal keeps exitCode -1.
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    // posix_spawnp reports a program that cannot be executed as exit code 127 of the child.
    if (result.exitCode == 127 && !ProgramOnPath(argv[0])) result.started = false;
    return result;
}

bool ProgramOnPath(const std::string& program) {
    // A name containing a slash is checked as given, with no PATH search.
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The <= also visits the empty entry after a trailing colon. Empty entries mean the current
    // folder, so "/usr/bin::/bin" tries "/usr/bin", "." and "/bin".
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

#endif

}  // namespace orbelo::platform
