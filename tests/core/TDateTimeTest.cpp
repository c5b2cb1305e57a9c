// TDateTime: days since 30/12/1899, the fraction being the time of day.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Errors.h"
#include "core/TDateTime.h"

namespace orbelo {
namespace {

// A calendar date and the day serial it should encode to.
struct DateCase {
    int y, m, d;
    double serial;
};

// Covers serial 0 and its neighbours, negative serials, a leap day, and the first and last
// accepted years, whose serials -693593 and 2958465 bound the range.
const DateCase kDates[] = {
    {1899, 12, 30, 0},     {1899, 12, 31, 1},      {1900, 1, 1, 2},     {1899, 12, 29, -1},
    {1902, 9, 26, 1000},   {1970, 1, 1, 25569},    {2000, 1, 1, 36526}, {2024, 2, 29, 45351},
    {2026, 12, 13, 46369}, {1600, 2, 29, -109512}, {1, 1, 1, -693593},  {9999, 12, 31, 2958465},
};

TEST(TDateTime, EncodeDateGivesTheDayCount) {
    for (const auto& c : kDates) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
        // Preset to a value no case gives, so the check proves TryEncodeDate wrote the result.
        TDateTime out = -12345;
        EXPECT_TRUE(TryEncodeDate(c.y, c.m, c.d, out));
        EXPECT_EQ(out, c.serial);
    }
}

TEST(TDateTime, DecodeDateGivesTheCalendarDate) {
    for (const auto& c : kDates) {
        SCOPED_TRACE(c.serial);
        const CalendarDate d = DecodeDate(c.serial);
        EXPECT_EQ(d.year, c.y);
        EXPECT_EQ(d.month, c.m);
        EXPECT_EQ(d.day, c.d);
    }
}

TEST(TDateTime, EveryDayRoundTrips) {
    // Steps of 13 spread the visited days over the whole range without decoding all of them.
    // -693593 plus multiples of 13 stays at or below 2958465.
    for (int serial = -693593; serial <= 2958465; serial += 13) {
        const CalendarDate d = DecodeDate(serial);
        ASSERT_EQ(EncodeDate(d.year, d.month, d.day), serial) << serial;
    }
}

TEST(TDateTime, InvalidDatesAreRefused) {
    // Includes a non-leap century year, month and day one past their limits, and the years 0,
    // 10000 and -1 outside 1..9999.
    const int bad[][3] = {{2026, 2, 29}, {1900, 2, 29}, {2026, 4, 31}, {2026, 13, 1}, {2026, 0, 1},
                          {2026, 1, 0},  {2026, 1, 32}, {0, 1, 1},     {10000, 1, 1}, {-1, 1, 1}};
    for (const auto& b : bad) {
        SCOPED_TRACE(testing::Message() << b[0] << "-" << b[1] << "-" << b[2]);
        TDateTime out = 7;
        EXPECT_FALSE(TryEncodeDate(b[0], b[1], b[2], out));
        // On failure the output keeps its old value.
        EXPECT_EQ(out, 7);
        EXPECT_THROW(EncodeDate(b[0], b[1], b[2]), EConvertError);
    }
    EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
}

TEST(TDateTime, EncodeTime) {
    struct Case {
        int h, m, s, ms;
        double fraction;
    };
    // Fractions of a day: 0.5 is noon, one second is 1/86400, and the last millisecond of the day
    // is 86399999/86400000.
    const Case cases[] = {
        {0, 0, 0, 0, 0.0},
        {12, 0, 0, 0, 0.5},
        {6, 0, 0, 0, 0.25},
        {18, 0, 0, 0, 0.75},
        {0, 0, 1, 0, 1 / 86400.0},
        {23, 59, 59, 999, 86399999 / 86400000.0},
        {14, 5, 33, 0, (14 * 3600 + 5 * 60 + 33) / 86400.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << ":" << c.m << ":" << c.s << "." << c.ms);
        // DOUBLE_EQ because the expected fraction is itself computed in floating point.
        EXPECT_DOUBLE_EQ(EncodeTime(c.h, c.m, c.s, c.ms), c.fraction);
        const TimeOfDay t = DecodeTime(c.fraction);
        EXPECT_EQ(t.hour, c.h);
        EXPECT_EQ(t.minute, c.m);
        EXPECT_EQ(t.second, c.s);
        EXPECT_EQ(t.millisecond, c.ms);
    }
    // Each field is either one past its upper limit or negative.
    const int bad[][4] = {{24, 0, 0, 0},   {0, 60, 0, 0}, {0, 0, 60, 0},
                          {0, 0, 0, 1000}, {-1, 0, 0, 0}, {0, 0, 0, -1}};
    for (const auto& b : bad) {
        TDateTime out = 3;
        EXPECT_FALSE(TryEncodeTime(b[0], b[1], b[2], b[3], out));
        EXPECT_EQ(out, 3);
        EXPECT_THROW(EncodeTime(b[0], b[1], b[2], b[3]), EConvertError);
    }
}

// Decoding rounds to the nearest millisecond: 0.4 ms rounds down to 0 and 0.6 ms rounds up to 1.
TEST(TDateTime, DecodeTimeRoundsToTheMillisecond) {
    const double ms = 1 / 86400000.0;
    TimeOfDay t = DecodeTime(0.5 + 0.4 * ms);
    EXPECT_EQ(t.hour, 12);
    EXPECT_EQ(t.millisecond, 0);
    t = DecodeTime(0.5 + 0.6 * ms);
    EXPECT_EQ(t.millisecond, 1);
    // Rounding up to midnight moves to the next day.
    const TDateTime almost = 46369 + (1 - 0.3 * ms);
    t = DecodeTime(almost);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(DecodeDate(almost).day, 14);
    EXPECT_EQ(DateOf(almost), 46370);
    EXPECT_EQ(TimeOf(almost), 0);
}

TEST(TDateTime, EncodeDateTimeRoundTrips) {
    struct Case {
        int y, mo, d, h, mi, s, ms;
    };
    const Case cases[] = {
        {2026, 12, 13, 14, 5, 33, 0}, {2026, 12, 13, 0, 0, 0, 0},      {2026, 12, 13, 23, 59, 59, 999},
        {1899, 12, 30, 12, 0, 0, 0},  {1899, 12, 29, 6, 0, 0, 0},      {1800, 7, 14, 18, 30, 15, 250},
        {1, 1, 1, 1, 2, 3, 4},        {9999, 12, 31, 23, 59, 59, 999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi);
        const TDateTime v = EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
        const CalendarDate d = DecodeDate(v);
        const TimeOfDay t = DecodeTime(v);
        EXPECT_EQ(d.year, c.y);
        EXPECT_EQ(d.month, c.mo);
        EXPECT_EQ(d.day, c.d);
        EXPECT_EQ(t.hour, c.h);
        EXPECT_EQ(t.minute, c.mi);
        EXPECT_EQ(t.second, c.s);
        EXPECT_EQ(t.millisecond, c.ms);
    }
}

TEST(TDateTime, NegativeValuesCountTheTimeAwayFromDayZero) {
    // -1.25 is 29/12/1899 06:00; -0.5 is 30/12/1899 12:00.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0), -1.25);
    const CalendarDate d = DecodeDate(-1.25);
    EXPECT_EQ(d.day, 29);
    EXPECT_EQ(DecodeTime(-1.25).hour, 6);
    // DateOf truncates toward zero, giving -1, and TimeOf gives the fraction 0.25 as a positive
    // time.
    EXPECT_EQ(DateOf(-1.25), -1);
    EXPECT_DOUBLE_EQ(TimeOf(-1.25), 0.25);
    EXPECT_EQ(DecodeDate(-0.5).day, 30);
    EXPECT_EQ(DecodeTime(-0.5).hour, 12);
}

TEST(TDateTime, DateOfTimeOf) {
    EXPECT_EQ(DateOf(46000.75), 46000);
    EXPECT_DOUBLE_EQ(TimeOf(46000.75), 0.75);
    EXPECT_EQ(DateOf(0), 0);
    EXPECT_EQ(TimeOf(0), 0);
}

// NaN, both infinities and huge magnitudes decode to serial 0's date at hour 0, instead of
// overflowing a conversion to an integer.
TEST(TDateTime, ValuesOutsideTheCalendarDoNotOverflow) {
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), 1e300, -1e300}) {
        SCOPED_TRACE(v);
        const CalendarDate d = DecodeDate(v);
        EXPECT_EQ(d.year, 1899);
        EXPECT_EQ(d.month, 12);
        EXPECT_EQ(d.day, 30);
        EXPECT_EQ(DecodeTime(v).hour, 0);
    }
}

// The cases cover the 4-, 100- and 400-year leap rules, plus year 4.
TEST(TDateTime, LeapYearsAndMonthLengths) {
    struct Case {
        int year;
        bool leap;
    };
    for (const auto& c : {Case{2024, true}, Case{2026, false}, Case{1900, false}, Case{2000, true},
                          Case{1600, true}, Case{2100, false}, Case{4, true}}) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(IsLeapYear(c.year), c.leap);
        EXPECT_EQ(DaysInMonth(c.year, 2), c.leap ? 29 : 28);
    }
    const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(DaysInMonth(2026, m), lengths[m - 1]) << m;
    // A month outside 1..12 gives 0 instead of an error.
    EXPECT_EQ(DaysInMonth(2026, 0), 0);
    EXPECT_EQ(DaysInMonth(2026, 13), 0);
}

}  // namespace
}  // namespace orbelo
