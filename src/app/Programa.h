#pragma once
// The entry point: program folder, log file, settings, install-folder check, the mode chosen by the
// first argument, and the outer error handler. Always returns exit code 0, but for the report of
// "--status", whose exit code tells a monitoring system whether the synchronisation is up to date.
#include <string>

namespace orbelo {

// What configuration mode ("-c") shows: the configuration window. Only the program built with the window
// (kProgramaConfiguracao) passes it; the program that the scheduler starts carries no window toolkit, and
// hands "-c" over to that program, found beside it.
using ConfigurationWindow = void (*)();
inline constexpr const char* kProgramaConfiguracao = "IntegracaoOrbeloConfig";

int RunProgram(int argc, char** argv, ConfigurationWindow window = nullptr);

// True when the program folder's last component is exactly "IntegracaoOrbelo"; false otherwise and
// when the check itself fails.
bool PastaInstalacaoValida();

// Creates or replaces the configuration shortcut in `folder`.
void CriaAtalho(const std::string& folder);

// The text of "--help".
std::string UsageText();

}  // namespace orbelo
