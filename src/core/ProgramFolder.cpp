#include "core/ProgramFolder.h"

namespace orbelo {

namespace {
std::string& folder() {
    static std::string f;
    return f;
}
}  // namespace

const std::string& ProgramFolder() {
    return folder();
}

// Trailing separators are removed ("/opt/IntegracaoOrbelo/" becomes "/opt/IntegracaoOrbelo"), except
// for the root folder "/" itself.
void SetProgramFolder(const std::string& value) {
    std::string f = value;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    folder() = f;
}

// With no program folder set (never the case once the program has started), the name alone: a path
// relative to the current folder. The root folder gives "/" + name.
std::string InProgramFolder(const std::string& name) {
    const std::string& f = folder();
    if (f.empty()) return name;
    if (f == "/") return "/" + name;
    return f + "/" + name;
}

}  // namespace orbelo
