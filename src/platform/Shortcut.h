#pragma once
// The configuration shortcut: a launcher in the program folder that starts the program folder's
// executable with "-c" in the program folder. On Windows a shell link "ConfiguradorIntegracaoOrbelo.lnk";
// elsewhere a freedesktop launcher "ConfiguradorIntegracaoOrbelo.desktop".
#include <string>

namespace orbelo::platform {

inline constexpr const char* kShortcutName = "ConfiguradorIntegracaoOrbelo";

// File name of the shortcut on this platform (kShortcutName plus ".lnk" or ".desktop").
std::string ShortcutFileName();

// The freedesktop launcher for a program folder (no trailing separator): a Desktop Entry whose Exec
// runs folder + "/IntegracaoOrbelo" with the argument "-c" and whose working folder is the program
// folder. Characters that the launcher format reserves are escaped.
std::string LauncherText(const std::string& programFolder);

// Creates or replaces the shortcut in `folder`. Returns false only when the shortcut object cannot be
// created at all (Windows); a failure to fill or save it is ignored, as the shortcut is a convenience
// that must not stop a synchronisation.
bool WriteConfigShortcut(const std::string& folder);

}  // namespace orbelo::platform
