#pragma once
// The program folder: the folder that holds the executable, without a trailing separator. The log,
// the settings file and the shortcut live there.
#include <string>

namespace orbelo {

const std::string& ProgramFolder();
void SetProgramFolder(const std::string& folder);
// Program folder + "/" + name.
std::string InProgramFolder(const std::string& name);

}  // namespace orbelo
