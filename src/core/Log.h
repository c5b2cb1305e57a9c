#pragma once
// The log file "log.txt" in the program folder: one entry per line ("dd/mm/yyyy hh:mm:ss: message"),
// CR LF line ends, rotated at 100000 lines into DataHoraArquivo(now) + "_log.txt".
#include <string>

namespace orbelo {

// Appends one entry. Throws EInOutError when "log.txt" is missing or cannot be read or written.
void GravaLog(const std::string& message);

}  // namespace orbelo
