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

// The progress line of one pass, written with MostraProgresso at most a few times a second: the first
// count at once, then a count when 200 ms have passed since the last one written, and the last count
// always (the total, or where the pass stopped, when the object goes). A pass of thousands of records
// then costs a handful of console writes, not one per record.
class TProgresso {
public:
    TProgresso(std::string what, int total);
    ~TProgresso();  // writes the last count if the console does not show it yet; never throws
    TProgresso(const TProgresso&) = delete;
    TProgresso& operator=(const TProgresso&) = delete;

    void mostra(int done);

private:
    std::string what_;
    int total_;
    int pendente_ = -1;  // a count not written yet
    long long ultimaNs_ = 0;
    bool escreveu_ = false;
};

}  // namespace orbelo
