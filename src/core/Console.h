#pragma once
// Console output: standard output unless a test redirects it.
#include <iosfwd>
#include <string>

namespace orbelo {

std::ostream& console();
// Redirects console output for the lifetime of the guard (tests).
class ScopedConsole {
public:
    explicit ScopedConsole(std::ostream& target);
    ~ScopedConsole();
    ScopedConsole(const ScopedConsole&) = delete;
    ScopedConsole& operator=(const ScopedConsole&) = delete;

private:
    std::ostream* previous_;
};

// A plain line: text and a line end.
void WriteLine(const std::string& text);
// A status line: text immediately followed by the current long time (hh:mm:ss) and a line end.
void StatusLine(const std::string& text);
// "\rEnviando <done> <what> de <total> (<pct>%)..." without a line end, flushed.
void MostraProgresso(const std::string& what, int done, int total);

}  // namespace orbelo
