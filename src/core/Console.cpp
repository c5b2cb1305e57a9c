#include "core/Console.h"

#include <chrono>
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

namespace {
constexpr long long kIntervaloProgressoNs = 200'000'000;

// The rate of the progress line is the console's business, not the program's time: a monotonic
// clock, not the replaceable one.
long long AgoraMonotonoNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

TProgresso::TProgresso(std::string what, int total) : what_(std::move(what)), total_(total) {}

TProgresso::~TProgresso() {
    if (pendente_ < 0) return;
    try {
        MostraProgresso(what_, pendente_, total_);
    } catch (...) {
        // A console that cannot be written loses a progress line, nothing else.
    }
}

void TProgresso::mostra(int done) {
    const long long agora = AgoraMonotonoNs();
    if (escreveu_ && done != total_ && agora - ultimaNs_ < kIntervaloProgressoNs) {
        pendente_ = done;
        return;
    }
    MostraProgresso(what_, done, total_);
    pendente_ = -1;
    escreveu_ = true;
    ultimaNs_ = agora;
}

}  // namespace orbelo
