// Formatting helpers and the regional texts (Format.h).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Format.h"

namespace orbelo {
namespace {

// ---------------------------------------------------------------------------------------------
// ArredondaValor

struct RoundCase {
    int places;
    double value;
    double expected;
};

// ArredondaValor rounds on decimal text: binary noise past 15 significant digits is dropped, then
// the value is rounded one digit at a time from the last digit back to the wanted place, each step
// rounding half up. That is why 0.45 with 0 places goes 0.45 -> 0.5 -> 1 rather than 0. The sign
// is removed first and put back at the end, and magnitudes below 0.0001 or at 10^15 and above
// count as 0.
TEST(ArredondaValor, RoundsDigitByDigitAsPart13Describes) {
    const RoundCase cases[] = {
        // The documented examples.
        {1, 0.149, 0.2},    // 0.149 -> 0.15 -> 0.2
        {2, 0.145, 0.15},   //
        {2, 2.675, 2.68},   // the digit text of the fraction is 675
        {2, 0.995, 1.0},    // "99" + 1 overflows into the whole part
        {4, 0.00005, 0.0},  // the magnitude's text has an exponent: counts as 0
        {3, 0.05, 0.05},    // "05" is scaled up and its leading zero restored
        {0, 2.5, 3.0},      //
        {2, 1234.5, 1234.5},
        {4, 1234.5, 1234.5},
        {4, 1234.56789, 1234.5679},
        {2, -1234.5, -1234.5},
        // Digit-by-digit rounding from the last digit.
        {0, 0.45, 1.0},        // 0.45 -> 0.5 -> 1
        {0, 2.4, 2.0},         //
        {2, 0.0149, 0.02},     // leading zero kept: 0.0149 -> 0.015 -> 0.02
        {2, 1.005, 1.01},      // the fraction's text is 0.00499999999999989: the 9s carry up
        {2, -0.005, -0.01},    // sign removed first, put back at the end
        {3, 0.0012, 0.001},    //
        {5, 0.0012, 0.0012},   // "0012" scaled to "12000", cut back to "120"
        {4, 0.005, 0.005},     //
        {2, 5.0, 5.0},         // no fraction
        {2, 0.0, 0.0},         //
        {2, 0.99999999, 1.0},  // fraction above 0.9999999: carry, no digits
        {2, 12.00001, 12.0},   // fraction below 0.0001: no digits
        {2, 1e-5, 0.0},        // magnitude below 0.0001 counts as 0
        {2, 1e15, 0.0},        // magnitude at 10^15 counts as 0
        {2, 999999999999999.0, 999999999999999.0},
        {15, 0.1, 0.1},
        {2, 0.1 + 0.2, 0.3},  // binary noise beyond 15 digits is gone
        {1, 0.95, 1.0},       //
        {3, 9.9995, 10.0},    // overflow carries into the whole part
        {2, 0.994, 0.99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "places " << c.places << ", value " << c.value);
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so results are compared as
        // numbers and not as exact bits.
        EXPECT_DOUBLE_EQ(ArredondaValor(c.places, c.value), c.expected);
    }
}

// A negative value that rounds to zero must come back as +0.0.
TEST(ArredondaValor, ZeroIsNeverNegative) {
    const RoundCase cases[] = {{2, -0.004, 0}, {0, -0.4, 0}, {4, -0.00005, 0}, {2, -0.0, 0}, {2, -1e-9, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "places " << c.places << ", value " << c.value);
        const double r = ArredondaValor(c.places, c.value);
        EXPECT_EQ(r, 0.0);
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so only signbit can tell the two zeros apart.
        EXPECT_FALSE(std::signbit(r));
    }
}

// Each kind of failure surfaces as the same Exception message: negative places, a non-finite
// value, or places so large (17) that scaling the digits would reach 10^15.
TEST(ArredondaValor, ConversionFailuresRaiseErroNoArredondamento) {
    const RoundCase cases[] = {
        {-1, 1.5, 0},                                      // negative places
        {2, std::numeric_limits<double>::quiet_NaN(), 0},  //
        {2, std::numeric_limits<double>::infinity(), 0},   //
        {2, -std::numeric_limits<double>::infinity(), 0},  //
        {17, 0.1, 0},  // scaling the digits up would need an exponent (10^15 and beyond)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "places " << c.places << ", value " << c.value);
        try {
            ArredondaValor(c.places, c.value);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), "Erro no arredondamento");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// FormataValor

struct FormatCase {
    int places;
    double value;
    const char* expected;
};

// FormataValor rounds with ArredondaValor, then prints with a point and no thousands separator. It
// shows at least two decimals and at most places, dropping zeros past the second: 1234.5 with 4
// places is "1234.50" and 0.1205 with 3 is "0.121". With 0 places it still shows two decimals, so
// 2.5 becomes "3.00".
TEST(FormataValor, TwoToPlacesDecimalsWithAPoint) {
    const FormatCase cases[] = {
        {2, 1234.5, "1234.50"},          // documented examples
        {4, 1234.5, "1234.50"},          //
        {4, 1234.56789, "1234.5679"},    //
        {0, 2.5, "3.00"},                //
        {2, 0, "0.00"},                  //
        {2, -1234.5, "-1234.50"},        //
        {2, 1234567.891, "1234567.89"},  // no thousands separator
        {3, 0.05, "0.05"},
        {4, 0.1234, "0.1234"},
        {4, 0.12, "0.12"},
        {4, 0.1, "0.10"},
        {3, 0.1205, "0.121"},
        {2, -0.004, "0.00"},  // never "-0.00"
        {1, 0.149, "0.20"},
        {2, 0.995, "1.00"},
        {2, 2.675, "2.68"},
        {2, -0.005, "-0.01"},
        {6, 1.0000005, "1.00"},  // a fraction below 0.0001 is dropped whatever the places (step 4)
        {2, 999999999999999.0, "999999999999999.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "places " << c.places << ", value " << c.value);
        EXPECT_EQ(FormataValor(c.places, c.value), c.expected);
    }
}

// Amounts that already have no more decimals than asked for come back unchanged.
TEST(FormataValor, ExactAmountsAreUnchanged) {
    // Builds the reference text from k, a signed count of hundredths (places 2) or ten-thousandths
    // (places 4). It prints the sign, the whole part a / scale and the fraction a % scale
    // zero-padded to places digits through %0*lld. For four places, zeros past the second decimal
    // are trimmed: k = 10000 gives "1.0000", trimmed to "1.00", and k = -12345 gives "-1.2345".
    auto expected = [](long long k, int places) {
        const long long scale = places == 2 ? 100 : 10000;
        const long long a = k < 0 ? -k : k;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s%lld.%0*lld", k < 0 ? "-" : "", a / scale, places, a % scale);
        std::string s = buf;
        while (places == 4 && s.size() > s.find('.') + 3 && s.back() == '0') s.pop_back();
        return s;
    };
    // A step of 31 crosses both signs and many different fractions without trying all 600001
    // values. ASSERT_EQ ends the test at the first mismatch instead of flooding the output.
    for (long long k = -300000; k <= 300000; k += 31) {
        ASSERT_EQ(FormataValor(2, static_cast<double>(k) / 100.0), expected(k, 2)) << k;
        // A fraction of one ten-thousandth may be stored just below 0.0001 (28.0001 - 28 is
        // 9.99999999976694e-05); its text then has an exponent and step 4 drops it: see below.
        if ((k < 0 ? -k : k) % 10000 != 1) {
            ASSERT_EQ(FormataValor(4, static_cast<double>(k) / 10000.0), expected(k, 4)) << k;
        }
    }
    // 28.0001 is the excluded case: its fraction is stored just below 0.0001, step 4 drops it, and
    // only "28.00" is left.
    EXPECT_EQ(FormataValor(4, 28.0001), "28.00");
    EXPECT_EQ(FormataValor(4, 0.0001), "0.0001");  // no whole part: the fraction is exactly 0.0001
    // Large amounts, up to 15 digits of hundredths, must still print exactly.
    for (long long k : {123456789LL, 99999999999LL, 100000000000LL, 123456789012345LL}) {
        ASSERT_EQ(FormataValor(2, static_cast<double>(k) / 100.0), expected(k, 2)) << k;
    }
}

TEST(FormataValor, CurrencyAmounts) {
    // Raw 123450 is 12.3450, which two places round to 12.35; four places keep raw 123456 as
    // 12.3456.
    EXPECT_EQ(FormataValor(2, Currency::FromRaw(123450)), "12.35");
    EXPECT_EQ(FormataValor(2, Currency::FromRaw(-123450)), "-12.35");
    EXPECT_EQ(FormataValor(4, Currency::FromRaw(123456)), "12.3456");
    EXPECT_EQ(FormataValor(2, Currency::FromInt(19)), "19.00");
    EXPECT_EQ(FormataValor(2, Currency()), "0.00");
}

// Amounts in ten-thousandths take a shortcut with two places: the same text as the rounding of the
// amount as a number, for every fraction, both signs and whole parts up to the shortcut's limit.
TEST(FormataValor, CurrencyWithTwoPlacesMatchesTheRoundingOfTheNumber) {
    // 6 whole parts, times 10000 fractions, times 2 signs, make 120000 comparisons between the
    // Currency path and the double path.
    for (int64_t inteiro : {0LL, 1LL, 12LL, 999LL, 123456LL, 99999999LL}) {
        for (int64_t decimais = 0; decimais < 10000; ++decimais) {
            for (int64_t sinal : {1, -1}) {
                const Currency valor = Currency::FromRaw(sinal * (inteiro * 10000 + decimais));
                ASSERT_EQ(FormataValor(2, valor), FormataValor(2, valor.toDouble())) << valor.raw();
            }
        }
    }
    // Raw 10^12 is 100000000.0000, the largest whole part listed above plus one.
    EXPECT_EQ(FormataValor(2, Currency::FromRaw(1'000'000'000'000)), "100000000.00");
    // Raw 4449 is 0.4449. Digit by digit it goes 0.4449 -> 0.445 -> 0.45, where a single rounding
    // to two places would give 0.44.
    EXPECT_EQ(FormataValor(2, Currency::FromRaw(4449)), "0.45");  // the digit-by-digit rounding
    // Raw -1 is -0.0001, which rounds to zero and prints with no minus sign.
    EXPECT_EQ(FormataValor(2, Currency::FromRaw(-1)), "0.00");
}

TEST(FormataValor, FailureIsErroNoArredondamento) {
    try {
        // The NaN failure inside the rounding reaches the caller of FormataValor with the same
        // message.
        FormataValor(2, std::numeric_limits<double>::quiet_NaN());
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Erro no arredondamento");
    }
}

// ---------------------------------------------------------------------------------------------
// SQL literals

TEST(DataSQL, NullForNoDateUnlessAlways) {
    struct Case {
        TDateTime value;
        bool withTime, always;
        const char* expected;
    };
    // DataSQL quotes the date as month/day/year. Values of 1000 or below give null unless always
    // is set, while 1000.5 already passes. The time is printed only when withTime is set, and
    // milliseconds are cut (23:59:59.999 shows 23:59:59). With always set, NaN prints day 0
    // instead of failing.
    const Case cases[] = {
        {0, false, false, "null"},
        {0, false, true, "'12/30/1899'"},  // day 0 with the always flag
        {0, true, true, "'12/30/1899 00:00:00'"},
        {1000, false, false, "null"},  // 26/09/1902 and before: no date
        {1000, false, true, "'09/26/1902'"},
        {1000.5, false, false, "'09/26/1902'"},
        {1001, false, false, "'09/27/1902'"},
        {-5, false, false, "null"},
        {-1, false, true, "'12/29/1899'"},
        {EncodeDateTime(2026, 12, 31, 14, 5, 0), true, false, "'12/31/2026 14:05:00'"},
        {EncodeDateTime(2026, 12, 31, 14, 5, 0), false, false, "'12/31/2026'"},
        {EncodeDateTime(2026, 1, 2, 3, 4, 5), true, false, "'01/02/2026 03:04:05'"},
        {EncodeDateTime(2026, 1, 2, 23, 59, 59, 999), true, false, "'01/02/2026 23:59:59'"},
        {std::numeric_limits<double>::quiet_NaN(), false, true, "'12/30/1899'"},  // never fails
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.withTime << " " << c.always);
        EXPECT_EQ(DataSQL(c.value, c.withTime, c.always), c.expected);
    }
}

TEST(TextoSQL, QuotedLiteralOrNull) {
    struct Case {
        std::string text, expected;
    };
    // Texts made only of blanks or control whitespace give null; any other text is quoted as it
    // is, not trimmed. Single quotes are doubled, a backquote becomes a doubled single quote and
    // double quotes are deleted. The blank check comes before the deletion, so a lone double quote
    // gives an empty literal rather than null.
    const Case cases[] = {
        {"", "null"},
        {"   ", "null"},  // blanks only
        {"\t\r\n ", "null"},
        {"O'Brien", "'O''Brien'"},
        {"d`Avila", "'d''Avila'"},   // backquote becomes a doubled single quote
        {"say \"hi\"", "'say hi'"},  // double quotes deleted
        {"  x  ", "'  x  '"},        // the text itself is not trimmed
        {"\"", "''"},                // not blank, but nothing left after the deletion
        {"ação", "'ação'"},          //
        {"a'`\"b", "'a''''b'"},      //
        {"''", "''''''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextoSQL(c.text), c.expected);
    }
}

TEST(InteiroSQL, PositiveOrFlagged) {
    struct Case {
        int32_t value;
        bool nonPositive;
        const char* expected;
    };
    // Positive values print as the number; zero and negatives give null unless nonPositive is set.
    // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit in an
    // int.
    const Case cases[] = {
        {0, false, "null"},
        {0, true, "0"},
        {-5, false, "null"},
        {-5, true, "-5"},
        {42, false, "42"},
        {1, false, "1"},
        {2147483647, false, "2147483647"},
        {-2147483647 - 1, true, "-2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(InteiroSQL(c.value, c.nonPositive), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Fixed date texts

TEST(DataISO, YearMonthDay) {
    // DataISO pads the year to four digits and ignores the time of day; day 0 is 1899-12-30.
    EXPECT_EQ(DataISO(EncodeDate(2026, 12, 13)), "2026-12-13");
    EXPECT_EQ(DataISO(EncodeDateTime(2020, 3, 7, 23, 59, 59)), "2020-03-07");
    EXPECT_EQ(DataISO(0), "1899-12-30");
    EXPECT_EQ(DataISO(EncodeDate(1, 1, 1)), "0001-01-01");
}

TEST(DataHoraArquivo, YearMonthDayHourMinute) {
    // The text has no seconds, and minutes are cut rather than rounded, so 23:59:59 gives 23-59.
    EXPECT_EQ(DataHoraArquivo(EncodeDateTime(2026, 12, 13, 14, 5, 33)), "2026-12-13_14-05");
    EXPECT_EQ(DataHoraArquivo(EncodeDateTime(2026, 1, 2, 9, 7, 0)), "2026-01-02_09-07");
    EXPECT_EQ(DataHoraArquivo(EncodeDateTime(2026, 1, 2, 23, 59, 59)), "2026-01-02_23-59");
    EXPECT_EQ(DataHoraArquivo(0), "1899-12-30_00-00");
}

// ---------------------------------------------------------------------------------------------
// Text helpers

TEST(CortaTexto, FirstCountCharacters) {
    struct Case {
        std::string text;
        int count;
        std::string expected;
    };
    // The count is in UTF-8 code points, and a count of 0 or less gives an empty text. A byte that
    // does not begin a complete sequence counts as one character by itself.
    const Case cases[] = {
        {"Hello", 3, "Hel"},
        {"Hi", 10, "Hi"},
        {"Hi", 2, "Hi"},
        {"x", 0, ""},
        {"x", -1, ""},
        {"", 5, ""},
        {"ação", 2, "aç"},          // code points, not bytes
        {"ação", 3, "açã"},         //
        {"€uro", 1, "€"},           // a three-byte character
        {"😀x", 1, "😀"},             // a four-byte character
        {"\xE9t\xE9", 2, "\xE9t"},  // an invalid byte is one character
        {"a\xE2\x82", 2, "a\xE2"},  // a truncated sequence: each byte by itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.count);
        EXPECT_EQ(CortaTexto(c.text, c.count), c.expected);
    }
}

TEST(QualificaColunas, EveryCommaGetsTheAlias) {
    struct Case {
        std::string columns, alias, expected;
    };
    // Each comma becomes ", " + alias + ".", and the first column stays bare. Whatever followed a
    // comma is kept, so a blank after a comma ends up after the point: "A,B" with p gives "A,
    // p.B".
    const Case cases[] = {
        {"ID,NOME,CODIGO", "l", "ID, l.NOME, l.CODIGO"},
        // The manufacturers query: a blank after a comma stays after the point.
        {"ID_FABRICANTE, NOME, ULTIMAATUALIZACAO,ID_INTEGRACAOTERCEIROS, NOMEFORCAVENDAWEB", "l",
         "ID_FABRICANTE, l. NOME, l. ULTIMAATUALIZACAO, l.ID_INTEGRACAOTERCEIROS, l. NOMEFORCAVENDAWEB"},
        {"ID", "l", "ID"},
        {"", "l", ""},
        {"A,B", "p", "A, p.B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        EXPECT_EQ(QualificaColunas(c.columns, c.alias), c.expected);
    }
}

struct MaskCase {
    std::string text, expected;
};

TEST(FormataCPF, PunctuatedAndPlainGiveTheSameText) {
    EXPECT_EQ(FormataCPF("123.456.789-01"), "123.456.789-01");
    // The plain eleven digits and the already punctuated text give the same result.
    EXPECT_EQ(FormataCPF("12345678901"), "123.456.789-01");
}

// Input that does not fit the mask (see LayIntoMask in Format.cpp): characters laid
// into the positions in order, missing positions blank, literals always shown, extras dropped.
TEST(FormataCPF, MaskEditorBehaviourForOtherInput) {
    // With "123" the three digits fill the first group, the other positions stay blank, and the
    // two points and the hyphen are still printed.
    const MaskCase cases[] = {
        {"123.456.789/01", "123.456.789-01"},   // the first "/" is deleted too
        {"123456789-01", "123.456.789-01"},     //
        {"123", "123.   .   -  "},              // too few: blanks
        {"", "   .   .   -  "},                 //
        {"123456789012345", "123.456.789-01"},  // too many: dropped
        {"1234567890A", "123.456.789-0A"},      // no digit check
        {"1234567890é", "123.456.789-0é"},      // a character, not a byte
        {"123.456.789.01", "123.456.789-.0"},   // only two points are deleted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormataCPF(c.text), c.expected);
    }
}

TEST(FormataCNPJ, Mask) {
    // The mask has groups of 2, 3, 3, 4 and 2 positions. "123" puts 12 in the first group and 3 at
    // the start of the second, and a text missing its "/" still lands in the right positions.
    const MaskCase cases[] = {
        {"12.345.678/0001-95", "12.345.678/0001-95"},
        {"12345678000195", "12.345.678/0001-95"},
        {"12.345.6780001-95", "12.345.678/0001-95"},
        {"123", "12.3  .   /    -  "},
        {"", "  .   .   /    -  "},
        {"1234567800019599", "12.345.678/0001-95"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormataCNPJ(c.text), c.expected);
    }
}

TEST(FormataTelefone, TenDigitsLandlineElevenMobileOtherwiseTheDigits) {
    struct Case {
        const char* text;
        const char* formatted;
        const char* digits;  // DigitosTelefone of the formatted text
    };
    // Ten digits format as a leading 0, the area code, then 4-4; eleven digits as a leading 0, the
    // area code, then 5-4. Any other count gives the digits alone, and no digits give an empty
    // text. DigitosTelefone drops the added leading 0 again.
    const Case cases[] = {
        {"1140041234", "011 4004-1234", "1140041234"},
        {"11987654321", "011 98765-4321", "11987654321"},
        {"(11) 3456-7890", "011 3456-7890", "1134567890"},
        {"(11) 98765-4321", "011 98765-4321", "11987654321"},
        {"34567890", "34567890", "34567890"},                // no area code: as typed, digits only
        {"+55 11 98765-4321", "5511987654321", "5511987654321"},  // country code: every digit kept
        {"119876", "119876", "119876"},
        {"ramal", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormataTelefone(c.text), c.formatted);
        EXPECT_EQ(DigitosTelefone(c.formatted), c.digits);
    }
}

TEST(ContemLetraContemPonto, Table) {
    struct Case {
        std::string text;
        bool letra, ponto;
    };
    // ContemLetra counts only ASCII letters, so "ç" gives false; ContemPonto looks only for ".",
    // so a comma does not count.
    const Case cases[] = {
        {"123", false, false}, {"12a", true, false}, {"Z9", true, false}, {"1.2", false, true},
        {"", false, false},    {"ç", false, false},  {"A.B", true, true}, {"-1,5", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ContemLetra(c.text), c.letra);
        EXPECT_EQ(ContemPonto(c.text), c.ponto);
    }
}

// ---------------------------------------------------------------------------------------------
// Regional texts

TEST(RegionalTexts, ShortDateLongTime) {
    const TDateTime t = EncodeDateTime(2026, 12, 13, 14, 5, 33);
    // ShortDate is day/month/year and LongTime is hours:minutes:seconds. Milliseconds are cut, but
    // the value is first rounded to a whole millisecond.
    EXPECT_EQ(ShortDate(t), "13/12/2026");
    EXPECT_EQ(LongTime(t), "14:05:33");
    EXPECT_EQ(ShortDateLongTime(t), "13/12/2026 14:05:33");
    EXPECT_EQ(ShortDateLongTime(EncodeDateTime(2020, 3, 7, 4, 5, 9)), "07/03/2020 04:05:09");
    EXPECT_EQ(ShortDateLongTime(0), "30/12/1899 00:00:00");
    EXPECT_EQ(LongTime(EncodeTime(23, 59, 59, 999)), "23:59:59");  // milliseconds are cut
    // Half a millisecond before midnight rounds to the next day.
    EXPECT_EQ(ShortDateLongTime(EncodeDate(2026, 12, 13) + (86400000.0 - 0.4) / 86400000.0),
              "14/12/2026 00:00:00");
}

TEST(StrToDateTime, ReadsDateTimeOrTimeAlone) {
    // The clock is fixed in 2026 so that a missing year and the two-digit window can be checked.
    // The window is 2026 - 50 = 1976, so 76 to 99 fall in the 1900s and 75 becomes 2075.
    ManualClock mc(EncodeDateTime(2026, 6, 1, 10, 0, 0));
    ScopedClock scope(mc);
    struct Case {
        std::string text;
        TDateTime expected;
    };
    // A time alone lands on day 0, and seconds may carry a fraction after "." or ",". Before day 0
    // the time counts away from zero: 29/12/1899 is day -1, and 06:00 adds 0.25 to give -1.25.
    const Case cases[] = {
        {"13/12/2026 14:05:33", EncodeDateTime(2026, 12, 13, 14, 5, 33)},
        {"13/12/2026", EncodeDate(2026, 12, 13)},
        {"13/12/2026 14:05", EncodeDateTime(2026, 12, 13, 14, 5, 0)},
        {"13/12/2026 14", EncodeDateTime(2026, 12, 13, 14, 0, 0)},
        {"  01/12/2026   08:00:00  ", EncodeDateTime(2026, 12, 1, 8, 0, 0)},
        {"1/2/2026 8:5:3", EncodeDateTime(2026, 2, 1, 8, 5, 3)},
        {"13/12/2026 14:05:33.250", EncodeDateTime(2026, 12, 13, 14, 5, 33, 250)},
        {"13/12/2026 14:05:33,5", EncodeDateTime(2026, 12, 13, 14, 5, 33, 500)},
        {"0", 0.0},  // a time alone: that time on day 0
        {"14:05", EncodeTime(14, 5, 0)},
        {"14:05:33", EncodeTime(14, 5, 33)},
        {"29/12/1899 06:00", -1.25},             // before day 0 the time counts away from it
        {"13/12/26", EncodeDate(2026, 12, 13)},  // two-digit years: window of 50 years
        {"13/12/80", EncodeDate(1980, 12, 13)},
        {"13/12/76", EncodeDate(1976, 12, 13)},
        {"13/12/75", EncodeDate(2075, 12, 13)},
        {"13/12", EncodeDate(2026, 12, 13)},  // no year: the current one
        {"29/02/2024", EncodeDate(2024, 2, 29)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(StrToDateTime(c.text), c.expected);
    }
}

TEST(StrToDateTime, RejectsOtherTexts) {
    // Rejected here: impossible calendar dates, other separators or orders, trailing text, hours
    // or minutes out of range (24:00 included), a dangling ":", a five-digit year and more than
    // three date parts. The message quotes the text as given.
    const char* bad[] = {"",
                         "   ",
                         "abc",
                         "31/02/2026",
                         "29/02/2025",
                         "13-12-2026",
                         "2026-12-13",
                         "13/12/2026x",
                         "13/12/2026 25:00",
                         "13/12/2026 10:60",
                         "24:00",
                         "13/13/2026",
                         "00/12/2026",
                         "13/12/2026 10:",
                         "10:00 13/12/2026",
                         "13/12/20260",
                         "1/2/3/4"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        try {
            StrToDateTime(text);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.message(), "'" + std::string(text) + "' is not a valid date and time");
        }
    }
}

TEST(StrToDate, ReadsDayMonthYear) {
    EXPECT_DOUBLE_EQ(StrToDate("01/12/2026"), EncodeDate(2026, 12, 1));
    EXPECT_DOUBLE_EQ(StrToDate(" 30/12/1899 "), 0.0);
    // StrToDate takes a date alone, with surrounding blanks allowed; a time, with or without a
    // date, is an error.
    const char* bad[] = {"", "01/12/2026 10:00", "0", "14:05", "2026/12/01"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        try {
            StrToDate(text);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.message(), "'" + std::string(text) + "' is not a valid date");
        }
    }
}

TEST(StrToDateTime, RoundTripsShortDateLongTime) {
    // The four values include the lowest and highest years shown and a negative date, so the
    // negative time handling is checked in both directions.
    for (TDateTime t : {EncodeDateTime(2026, 12, 13, 14, 5, 33), EncodeDateTime(1900, 1, 1, 0, 0, 0),
                        EncodeDateTime(9999, 12, 31, 23, 59, 59), EncodeDateTime(1899, 12, 29, 6, 0, 0)}) {
        SCOPED_TRACE(t);
        EXPECT_DOUBLE_EQ(StrToDateTime(ShortDateLongTime(t)), t);
    }
}

TEST(StrToInt, DecimalIntegers) {
    struct Case {
        std::string text;
        bool ok;
        int32_t value;
    };
    // Surrounding blanks, a sign and leading zeros are accepted. Inner blanks, hex, decimals and
    // anything outside the 32-bit range are rejected.
    const Case cases[] = {
        {"42", true, 42},
        {" 42 ", true, 42},
        {"-5", true, -5},
        {"+7", true, 7},
        {"0", true, 0},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"-", false, 0},
        {"12a", false, 0},
        {"1 2", false, 0},
        {"0x10", false, 0},
        {"1.5", false, 0},
        {"99999999999", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The sentinel 12345 shows whether a failed parse wrote to out.
        int32_t out = 12345;
        EXPECT_EQ(TryStrToInt(c.text, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.value);
            EXPECT_EQ(StrToInt(c.text), c.value);
        } else {
            EXPECT_EQ(out, 12345);  // untouched
            try {
                StrToInt(c.text);
                ADD_FAILURE() << "no error";
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.message(), "'" + c.text + "' is not a valid integer value");
            }
        }
    }
}

TEST(StrToInt64, DecimalIntegers) {
    struct Case {
        std::string text;
        bool ok;
        int64_t value;
    };
    // The same rules at the 64-bit limits; exponent notation is rejected.
    const Case cases[] = {
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"2147483648", true, 2147483648LL},
        {" -12 ", true, -12},
        {"", false, 0},
        {"1e3", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int64_t out = 777;
        EXPECT_EQ(TryStrToInt64(c.text, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.value);
            EXPECT_EQ(StrToInt64(c.text), c.value);
        } else {
            EXPECT_EQ(out, 777);
            EXPECT_THROW(StrToInt64(c.text), EConvertError);
        }
    }
}

TEST(TextHelpers, TrimCaseAndQuotes) {
    // Trim removes blanks and control characters such as \x01 and \x1f from both ends, but not
    // multi-byte characters.
    EXPECT_EQ(Trim("  a b \t\r\n"), "a b");
    EXPECT_EQ(Trim("\x01x\x1f"), "x");
    EXPECT_EQ(Trim("é "), "é");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    // UpperCase and LowerCase change ASCII letters only, leaving accented letters as they were.
    // SameText compares ignoring case for ASCII letters only.
    EXPECT_EQ(UpperCase("ação Abc"), "AçãO ABC");
    EXPECT_EQ(LowerCase("AÇÃO Abc"), "aÇÃo abc");
    EXPECT_TRUE(SameText("Abc", "aBC"));
    EXPECT_TRUE(SameText("", ""));
    EXPECT_FALSE(SameText("a", "b"));
    EXPECT_FALSE(SameText("ç", "Ç"));  // ASCII letters only
    EXPECT_FALSE(SameText("ab", "abc"));
    // QuotedStr wraps the text in single quotes and doubles each quote inside it.
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(QuotedStr(""), "''");
    EXPECT_EQ(QuotedStr("'"), "''''");
}

}  // namespace
}  // namespace orbelo
