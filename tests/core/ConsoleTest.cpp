// Console lines: plain lines, status lines with the time, the progress line.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "core/Clock.h"
#include "core/Console.h"

namespace orbelo {
namespace {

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
    WriteLine("Enviando para: http://loja/web_api");
    WriteLine("");
    EXPECT_EQ(out.str(), "Enviando para: http://loja/web_api\n\n");
}

TEST(Console, StatusLineIsTextThenTheTime) {
    ManualClock mc(EncodeDateTime(2026, 12, 13, 14, 5, 33));
    ScopedClock clockScope(mc);
    std::ostringstream out;
    ScopedConsole scope(out);
    StatusLine("Clientes importados Ok! ");
    mc.advanceSeconds(1);
    StatusLine("Pedidos baixados Ok! ");
    EXPECT_EQ(out.str(), "Clientes importados Ok! 14:05:33\nPedidos baixados Ok! 14:05:34\n");
}

TEST(MostraProgresso, OverwritesTheLineWithoutEndingIt) {
    struct Case {
        const char* what;
        int done, total;
        const char* expected;
    };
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
    int sync() override {
        ++syncs;
        return std::stringbuf::sync();
    }
};

TEST(Console, EveryWriteIsFlushed) {
    CountingBuf buf;
    std::ostream out(&buf);
    ScopedConsole scope(out);
    MostraProgresso("Clientes", 1, 3);
    EXPECT_EQ(buf.syncs, 1);
    EXPECT_EQ(buf.str(), "\rEnviando 1 Clientes de 3 (33%)...");
    WriteLine("x");
    EXPECT_EQ(buf.syncs, 2);
    ManualClock mc(EncodeDateTime(2026, 12, 13, 14, 5, 33));
    ScopedClock clockScope(mc);
    StatusLine("y ");
    EXPECT_EQ(buf.syncs, 3);
}

}  // namespace
}  // namespace orbelo
