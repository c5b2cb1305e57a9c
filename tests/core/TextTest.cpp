// UTF-8 <-> code page conversion at the database boundary.
#include <gtest/gtest.h>

#include <string>

#include "core/Errors.h"
#include "core/Text.h"

namespace orbelo {
namespace {

// A UTF-8 text, a code page name, and the bytes the text should map to in that code page.
struct ConvCase {
    std::string utf8;
    std::string codePage;
    std::string bytes;
};

TEST(Utf8ToCodePage, ConvertsToTheCodePage) {
    const ConvCase cases[] = {
        {"", "WIN1252", ""},
        {"abc", "WIN1252", "abc"},
        {"ação", "WIN1252", "a\xE7\xE3o"},
        {"€ 5", "WIN1252", "\x80 5"},
        {"ação", "win1252", "a\xE7\xE3o"},       // names without regard to case
        {"ação", "WINDOWS-1252", "a\xE7\xE3o"},  // iconv's own names pass through
        {"ação", "CP1252", "a\xE7\xE3o"},
        {"ação", "ISO8859_1", "a\xE7\xE3o"},
        {"ç", "DOS850", "\x87"},
        {"Привет", "WIN1251", "\xCF\xF0\xE8\xE2\xE5\xF2"},
        {"ł", "WIN1250", "\xB3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8 + " " + c.codePage);
        EXPECT_EQ(Utf8ToCodePage(c.utf8, c.codePage), c.bytes);
    }
}

// Each character the code page lacks becomes exactly one '?', including one outside the basic
// plane that takes four UTF-8 bytes.
TEST(Utf8ToCodePage, MissingCharactersBecomeQuestionMarks) {
    const ConvCase cases[] = {
        {"日本", "WIN1252", "??"},  // one "?" per character, never dropped
        {"a😀b", "WIN1252", "a?b"},
        {"€", "ISO8859_1", "?"},
        {"ação ✓ fim", "WIN1252", "a\xE7\xE3o ? fim"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8 + " " + c.codePage);
        EXPECT_EQ(Utf8ToCodePage(c.utf8, c.codePage), c.bytes);
    }
}

// Bytes that do not form valid UTF-8 are copied as if they were already code page bytes. Valid
// sequences next to them are still converted, as the second case shows.
TEST(Utf8ToCodePage, InvalidUtf8IsTakenAsCodePageBytes) {
    const ConvCase cases[] = {
        {"Jos\xE9", "WIN1252", "Jos\xE9"},
        {"Jos\xE9 ação", "WIN1252", "Jos\xE9 a\xE7\xE3o"},
        {"\xC3", "WIN1252", "\xC3"},                  // truncated sequence at the end
        {"\xC3(", "WIN1252", "\xC3("},                //
        {"\xED\xA0\x80", "WIN1252", "\xED\xA0\x80"},  // a surrogate is not valid UTF-8
        {"\xC0\xAF", "WIN1252", "\xC0\xAF"},          // overlong
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(Utf8ToCodePage(c.utf8, c.codePage), c.bytes);
    }
}

// UTF8 and UNICODE_FSS pass valid text unchanged but replace invalid bytes with '?'. NONE, OCTETS
// and the empty name copy every byte as it is.
TEST(Utf8ToCodePage, Utf8AndNoneCodePages) {
    EXPECT_EQ(Utf8ToCodePage("ação", "UTF8"), "ação");
    EXPECT_EQ(Utf8ToCodePage("ação", "UNICODE_FSS"), "ação");
    EXPECT_EQ(Utf8ToCodePage("ação", "utf-8"), "ação");
    EXPECT_EQ(Utf8ToCodePage("Jos\xE9!", "UTF8"), "Jos?!");  // the database would refuse the byte
    EXPECT_EQ(Utf8ToCodePage("Jos\xE9 ação", "NONE"), "Jos\xE9 ação");
    EXPECT_EQ(Utf8ToCodePage("ação", "OCTETS"), "ação");
    EXPECT_EQ(Utf8ToCodePage("ação", ""), "ação");
}

// The reverse direction, where a byte the code page leaves undefined becomes '?'.
TEST(CodePageToUtf8, ConvertsFromTheCodePage) {
    const ConvCase cases[] = {
        {"", "WIN1252", ""},
        {"abc", "WIN1252", "abc"},
        {"ação", "WIN1252", "a\xE7\xE3o"},
        {"€", "WIN1252", "\x80"},
        {"ação", "ISO8859_1", "a\xE7\xE3o"},
        {"ç", "DOS850", "\x87"},
        {"Привет", "WIN1251", "\xCF\xF0\xE8\xE2\xE5\xF2"},
        {"?", "WIN1252", "\x81"},  // a byte the code page does not define
        {"a?b", "WIN1252",
         "a\x81"
         "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8 + " " + c.codePage);
        EXPECT_EQ(CodePageToUtf8(c.bytes, c.codePage), c.utf8);
    }
    EXPECT_EQ(CodePageToUtf8("ação", "UTF8"), "ação");
    EXPECT_EQ(CodePageToUtf8("a\xE7", "NONE"), "a\xE7");
}

TEST(CodePage, RoundTripOfEveryDefinedWin1252Byte) {
    std::string all;
    // Byte 0 and five byte values the code page leaves undefined are left out. Each remaining byte
    // must become one code point and convert back to itself.
    for (int b = 1; b < 256; ++b)
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) all += static_cast<char>(b);
    const std::string utf8 = CodePageToUtf8(all, "WIN1252");
    EXPECT_EQ(Utf8Length(utf8), all.size());
    EXPECT_EQ(Utf8ToCodePage(utf8, "WIN1252"), all);
}

TEST(CodePage, LongTextsCrossTheBufferSize) {
    std::string utf8, bytes;
    // Each pass adds 6 UTF-8 bytes and 3 code page bytes, so 5000 passes give 30000 and 15000
    // bytes, spanning many buffer fills in both directions.
    for (int i = 0; i < 5000; ++i) {
        utf8 += "ç€x";
        bytes += "\xE7\x80x";
    }
    EXPECT_EQ(Utf8ToCodePage(utf8, "WIN1252"), bytes);
    EXPECT_EQ(CodePageToUtf8(bytes, "WIN1252"), utf8);
}

// An unknown name is an EConvertError in both directions, not a silent copy.
TEST(CodePage, UnknownCodePageIsAConversionError) {
    EXPECT_THROW(Utf8ToCodePage("ação", "NO_SUCH_CHARSET_42"), EConvertError);
    EXPECT_THROW(CodePageToUtf8("a\xE7", "NO_SUCH_CHARSET_42"), EConvertError);
}

// A byte that starts no valid sequence counts as one code point, a truncated sequence counts per
// byte, and an embedded zero byte is counted too.
TEST(Utf8Length, CountsCodePoints) {
    struct Case {
        std::string text;
        size_t length;
    };
    const Case cases[] = {
        {"", 0}, {"abc", 3}, {"ação", 4}, {"€", 1}, {"😀", 1}, {"\xE9t", 2}, {"\xE2\x82", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utf8Length(c.text), c.length);
    }
    EXPECT_EQ(Utf8Length(std::string("a\0b", 3)), 3u);
}

}  // namespace
}  // namespace orbelo
