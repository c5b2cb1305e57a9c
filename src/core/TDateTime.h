#pragma once
// Date-time as the ERP and the settings keep it: days since 30 December 1899, the fraction being the
// time of day (local time). 0 means "no date".
#include <cstdint>
#include <string>

namespace orbelo {

using TDateTime = double;

struct CalendarDate {
    int year = 1899;
    int month = 12;
    int day = 30;
};

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Calendar date to day count (proleptic Gregorian calendar). Throws EConvertError on an invalid date.
TDateTime EncodeDate(int year, int month, int day);
// Time of day to fraction of a day. Throws EConvertError on an invalid time.
TDateTime EncodeTime(int hour, int minute, int second, int millisecond = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond = 0);

// Day count to calendar date; the date part of negative values counts backwards from 30/12/1899.
CalendarDate DecodeDate(TDateTime value);
// Fraction to time of day, rounded to the nearest millisecond.
TimeOfDay DecodeTime(TDateTime value);

// Whole days (date part) and time part.
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& out);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

}  // namespace orbelo
