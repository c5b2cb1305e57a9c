#pragma once
// Which scheduler this machine offers for starting the program every few minutes, and the Windows
// step that runs the registration batch file.
#include <functional>
#include <string>

namespace orbelo::platform {

enum class SchedulerKind {
    WindowsTask,    // the Windows task scheduler (schtasks)
    SystemdSystem,  // systemd system units: the program runs as root
    SystemdUser,    // systemd units of the user who configures it
    Cron,           // the user's crontab, where systemd is not running
    None,           // nothing to register with
};

struct SchedulerEnvironment {
    SchedulerKind kind = SchedulerKind::None;
    std::string unitFolder;  // systemd: where the unit files go
    std::string userName;    // the account that runs the program
    bool userLingers = false;  // systemd user units: they run while the user is logged out
};

// Windows: the task scheduler. Elsewhere: systemd when it is the running init system (system units for
// root, user units otherwise), else cron when crontab is installed, else none.
SchedulerEnvironment DetectScheduler();

// The code page of the system's ANSI texts (batch files): Windows' own; WIN1252 elsewhere.
std::string AnsiCodePage();

// Windows: opens `batchFile` hidden with the shell and waits, calling `pumpEvents` about once a second,
// until the file is gone or `timeoutSeconds` have passed. True when it is gone. Elsewhere: false.
bool RunHiddenBatchAndWait(const std::string& batchFile, int timeoutSeconds,
                           const std::function<void()>& pumpEvents);

}  // namespace orbelo::platform
