#pragma once
// The log file "log.txt" in the program folder: one entry per line ("dd/mm/yyyy hh:mm:ss: message"),
// CR LF line ends, appended one entry at a time; at 100000 lines the file is renamed to
// DataHoraArquivo(now) + "_log.txt" (a counter added when that name is taken) and a new one begins.
// The line count of a log past 100000 bytes is kept in a side note ("IntegracaoOrbelo.linhasdolog"), so
// that an entry costs the same whatever the size of the log.
#include <string>

namespace orbelo {

// Appends one entry; safe with several processes writing at once. Throws EInOutError when "log.txt"
// is missing or cannot be read or written.
void GravaLog(const std::string& message);

}  // namespace orbelo
