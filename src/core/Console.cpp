#include "core/Console.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <ostream>

#include "core/Clock.h"
#include "core/Format.h"
#include "platform/ConsoleWindow.h"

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

namespace {

constexpr long long kIntervaloEntregaNs = 100'000'000;

// The rate of the console is the console's business, not the program's time: a monotonic clock, not
// the replaceable one.
long long AgoraMonotonoNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A terminal, or a stream a test reads, gets each line at once. Standard output that is a file, a pipe
// or a log collector gets the lines written since the last delivery at most every 100 ms and at exit:
// a pass of thousands of records is not one system call per line.
void EntregaLinha(std::ostream& out) {
    static const bool terminal = platform::StandardOutputIsTerminal();
    static long long ultimaNs = 0;
    if (&out != &std::cout || terminal) {
        out.flush();
        return;
    }
    const long long agora = AgoraMonotonoNs();
    if (agora - ultimaNs < kIntervaloEntregaNs) return;
    out.flush();
    ultimaNs = agora;
}

}  // namespace

void WriteLine(const std::string& text) {
    std::ostream& out = console();
    out << text << '\n';
    EntregaLinha(out);
}

void StatusLine(const std::string& text) {
    std::ostream& out = console();
    out << text << LongTime(Now()) << '\n';
    EntregaLinha(out);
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
