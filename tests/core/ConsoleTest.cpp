// Console lines: plain lines, status lines with the time, the progress line.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>

#include "core/Clock.h"
#include "core/Console.h"

namespace orbelo {
namespace {

// console() is a stack of redirections: each ScopedConsole points it at its own stream for the
// scope's lifetime, and on leaving the scope the previous target comes back, so nested scopes
// unwind in reverse order until std::cout is the console again.
TEST(Console, StandardOutputUnlessRedirected) {
    EXPECT_EQ(&console(), &std::cout);
    std::ostringstream a, b;
    {
        ScopedConsole sa(a);
        EXPECT_EQ(&console(), &a);
        {
            ScopedConsole sb(b);
            EXPECT_EQ(&console(), &b);
        }
        EXPECT_EQ(&console(), &a);
    }
    EXPECT_EQ(&console(), &std::cout);
}

TEST(Console, WriteLine) {
    std::ostringstream out;
    ScopedConsole scope(out);
    // WriteLine adds exactly one line end per call, so the empty text below still yields a bare
    // "\n" and the two calls give two line ends.
    WriteLine("Enviando para: http://loja/web_api");
    WriteLine("");
    EXPECT_EQ(out.str(), "Enviando para: http://loja/web_api\n\n");
}

TEST(Console, StatusLineIsTextThenTheTime) {
    // The ManualClock makes the time in each status line predictable; it must be installed through
    // ScopedClock before the first StatusLine. Advancing it one second turns 14:05:33 into
    // 14:05:34 on the second line.
    ManualClock mc(EncodeDateTime(2026, 12, 13, 14, 5, 33));
    ScopedClock clockScope(mc);
    std::ostringstream out;
    ScopedConsole scope(out);
    // StatusLine puts nothing between the text and the time, so the trailing blank in the text is
    // the only separator.
    StatusLine("Clientes importados Ok! ");
    mc.advanceSeconds(1);
    StatusLine("Pedidos baixados Ok! ");
    EXPECT_EQ(out.str(), "Clientes importados Ok! 14:05:33\nPedidos baixados Ok! 14:05:34\n");
}

// Counting lines: each write of the progress line begins with a carriage return.
size_t ProgressWrites(const std::string& out) {
    // Each "\r" marks one write, because the progress line never ends with "\n" (checked below).
    return static_cast<size_t>(std::count(out.begin(), out.end(), '\r'));
}

// Over 20000 records the first count is written at once, the final 100% count is written too, and
// the total number of writes stays under 20000, so most of the counts in between are skipped.
TEST(TProgresso, WritesTheFirstCountAtOnceThenAFewAndTheLastAlways) {
    std::ostringstream out;
    {
        ScopedConsole scope(out);
        TProgresso progresso("Produtos", 20000);
        for (int i = 1; i <= 20000; ++i) progresso.mostra(i);
    }
    const std::string text = out.str();
    // rfind with position 0 returns 0 only when the text starts with the prefix, which makes it a
    // starts-with check.
    EXPECT_EQ(text.rfind("\rEnviando 1 Produtos de 20000 (0%)...", 0), 0u) << text.substr(0, 80);
    EXPECT_TRUE(text.ends_with("\rEnviando 20000 Produtos de 20000 (100%)..."));
    EXPECT_LT(ProgressWrites(text), 20000u);  // not one write per record
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(TProgresso, APassThatStopsEarlyLeavesItsLastCountOnTheConsole) {
    std::ostringstream out;
    {
        ScopedConsole scope(out);
        TProgresso progresso("Clientes", 12);
        for (int i = 1; i <= 5; ++i) progresso.mostra(i);
    }  // the pass ended at 5 (an error, a limit): the console says so
    // Stopping at 5 of 12 leaves "41%": 5 * 100 / 12 is 41.67, truncated to 41.
    EXPECT_TRUE(out.str().ends_with("\rEnviando 5 Clientes de 12 (41%)...")) << out.str();

    std::ostringstream nothing;
    {
        ScopedConsole scope(nothing);
        // Destroyed without a single call to mostra, so nothing at all may be written.
        TProgresso progresso("Clientes", 12);
    }
    EXPECT_EQ(nothing.str(), "");  // a pass that sent nothing writes no progress
}

TEST(MostraProgresso, OverwritesTheLineWithoutEndingIt) {
    struct Case {
        const char* what;
        int done, total;
        const char* expected;
    };
    // The percent is done * 100 / total, truncated, and 0 when total is 0. The last case needs
    // 2000000000 * 100 = 200000000000, which is past the 32-bit range.
    const Case cases[] = {
        {"Clientes", 1, 3, "\rEnviando 1 Clientes de 3 (33%)..."},
        {"Produtos", 15, 120, "\rEnviando 15 Produtos de 120 (12%)..."},
        {"Clientes", 2, 3, "\rEnviando 2 Clientes de 3 (66%)..."},  // truncated, not rounded
        {"Clientes", 3, 3, "\rEnviando 3 Clientes de 3 (100%)..."},
        {"Pedidos", 0, 5, "\rEnviando 0 Pedidos de 5 (0%)..."},
        {"Notas", 1, 1000, "\rEnviando 1 Notas de 1000 (0%)..."},
        {"Notas", 999, 1000, "\rEnviando 999 Notas de 1000 (99%)..."},
        {"X", 5, 0, "\rEnviando 5 X de 0 (0%)..."},  // no division by zero
        {"X", 2000000000, 1, "\rEnviando 2000000000 X de 1 (200000000000%)..."},
    };
    for (const auto& c : cases) {
        // Skipping the first character drops the "\r", so the trace message stays readable.
        SCOPED_TRACE(c.expected + 1);
        std::ostringstream out;
        ScopedConsole scope(out);
        MostraProgresso(c.what, c.done, c.total);
        EXPECT_EQ(out.str(), c.expected);
    }
}

// A buffer that counts the flushes it receives.
class CountingBuf : public std::stringbuf {
public:
    int syncs = 0;

protected:
    // std::ostream::flush reaches the buffer through pubsync, which calls sync, so syncs counts
    // every flush that arrives here.
    int sync() override {
        ++syncs;
        return std::stringbuf::sync();
    }
};

// Each of the three writers flushes once per call, so the count rises by exactly one after each
// write.
TEST(Console, EveryWriteIsFlushed) {
    CountingBuf buf;
    std::ostream out(&buf);
    ScopedConsole scope(out);
    MostraProgresso("Clientes", 1, 3);
    EXPECT_EQ(buf.syncs, 1);
    EXPECT_EQ(buf.str(), "\rEnviando 1 Clientes de 3 (33%)...");
    WriteLine("x");
    EXPECT_EQ(buf.syncs, 2);
    // StatusLine reads the time, so a clock is installed before it is called.
    ManualClock mc(EncodeDateTime(2026, 12, 13, 14, 5, 33));
    ScopedClock clockScope(mc);
    StatusLine("y ");
    EXPECT_EQ(buf.syncs, 3);
}

}  // namespace
}  // namespace orbelo
