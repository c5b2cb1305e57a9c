#pragma once
// "--status": a short read-only report for the operator, from the settings file and the databases, and
// an exit code for monitoring: 0 when the last cycle ended within three intervals, 1 otherwise.
#include <ostream>

namespace orbelo {

// The lock file that a synchronisation holds while it runs, in the program folder.
constexpr const char* kArquivoTrava = "IntegracaoOrbelo.lock";

// Writes the report of the program folder to `out` and returns the exit code. Creates and changes
// nothing: a missing settings file or database is reported, not made.
int RelatorioSituacao(std::ostream& out);

}  // namespace orbelo
