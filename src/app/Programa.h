#pragma once
// The entry point: program folder, log file, settings, install-folder check, the mode chosen by the
// first argument, and the outer error handler. Always returns exit code 0, but for the report of
// "--status", whose exit code tells a monitoring system whether the synchronisation is up to date.
#include <string>

namespace orbelo {

int RunProgram(int argc, char** argv);

// True when the program folder's last component is exactly "IntegracaoOrbelo"; false otherwise and
// when the check itself fails.
bool PastaInstalacaoValida();

// Creates or replaces the configuration shortcut in `folder`.
void CriaAtalho(const std::string& folder);

// The text of "--help".
std::string UsageText();

}  // namespace orbelo
