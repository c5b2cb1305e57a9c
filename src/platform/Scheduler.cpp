/*
 * Decides how this machine can start the program periodically, and provides the Windows step that
 * runs a registration batch file. On Windows the answer is always the task scheduler. Elsewhere,
 * DetectScheduler records the account name and then picks systemd system units for root, systemd
 * user units for other accounts, or cron when crontab is on the path. RunHiddenBatchAndWait treats
 * the batch file disappearing as the sign that it has finished.
 */
#include "platform/Scheduler.h"

#include <filesystem>

#include "platform/Command.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <chrono>
#include <thread>
#else
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace orbelo::platform {

#ifdef _WIN32

SchedulerEnvironment DetectScheduler() {
    SchedulerEnvironment env;
    env.kind = SchedulerKind::WindowsTask;
    return env;
}

std::string AnsiCodePage() {
    return "CP" + std::to_string(GetACP());
}

bool RunHiddenBatchAndWait(const std::string& batchFile, int timeoutSeconds,
                           const std::function<void()>& pumpEvents) {
    ShellExecuteA(nullptr, "open", batchFile.c_str(), nullptr, nullptr, SW_HIDE);
    std::error_code ec;
    // If the existence check itself fails, `exists` returns false, so the file counts as gone. A
    // batch that never removes itself ends with false after about timeoutSeconds ticks; a timeout
    // of 0 returns false at once.
    for (int waited = 0; std::filesystem::exists(batchFile, ec); ++waited) {
        if (waited >= timeoutSeconds) return false;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (pumpEvents) pumpEvents();
    }
    return true;
}

#else

namespace {

std::string CurrentUserName() {
    // If there is no passwd entry, the USER variable is used, else the empty string.
    if (const passwd* pw = ::getpwuid(::geteuid())) return pw->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}

std::string UserUnitFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME is used; a relative one falls through to the home folder.
    if (config && *config == '/') return std::string(config) + "/systemd/user";
    const char* home = std::getenv("HOME");
    std::string folder = home && *home ? home : "";
    if (folder.empty()) {
        // If there is neither a HOME nor a passwd entry, the folder is empty and the result
        // becomes "/.config/systemd/user".
        if (const passwd* pw = ::getpwuid(::geteuid())) folder = pw->pw_dir;
    }
    return folder + "/.config/systemd/user";
}

}  // namespace

SchedulerEnvironment DetectScheduler() {
    SchedulerEnvironment env;
    env.userName = CurrentUserName();
    std::error_code ec;
    // The check systemd itself documents for "is systemd the running init system".
    if (std::filesystem::is_directory("/run/systemd/system", ec)) {
        if (::geteuid() == 0) {
            env.kind = SchedulerKind::SystemdSystem;
            env.unitFolder = "/etc/systemd/system";
        } else {
            env.kind = SchedulerKind::SystemdUser;
            env.unitFolder = UserUnitFolder();
            env.userLingers = std::filesystem::exists("/var/lib/systemd/linger/" + env.userName, ec);
        }
    } else if (ProgramOnPath("crontab")) {
        env.kind = SchedulerKind::Cron;
    }
    return env;
}

std::string AnsiCodePage() {
    return "WIN1252";
}

// Nothing is run here, so callers always get false.
bool RunHiddenBatchAndWait(const std::string&, int, const std::function<void()>&) {
    return false;
}

#endif

}  // namespace orbelo::platform
