#include "core/Console.h"

#include <cmath>
#include <iostream>
#include <ostream>

#include "core/Clock.h"
#include "core/Format.h"

namespace orbelo {

namespace {
std::ostream* current = nullptr;
}  // namespace

std::ostream& console() {
    return current ? *current : std::cout;
}

ScopedConsole::ScopedConsole(std::ostream& target) : previous_(current) {
    current = &target;
}
ScopedConsole::~ScopedConsole() {
    current = previous_;
}

void WriteLine(const std::string& text) {
    std::ostream& out = console();
    out << text << '\n';
    out.flush();
}

void StatusLine(const std::string& text) {
    std::ostream& out = console();
    out << text << LongTime(Now()) << '\n';
    out.flush();
}

void MostraProgresso(const std::string& what, int done, int total) {
    // Callers pass total >= 1; a total of 0 shows 0% instead of dividing by zero.
    const long long pct =
        total == 0 ? 0 : static_cast<long long>(std::trunc(static_cast<double>(done) * 100.0 / total));
    std::ostream& out = console();
    out << "\rEnviando " << done << " " << what << " de " << total << " (" << pct << "%)...";
    out.flush();
}

}  // namespace orbelo
