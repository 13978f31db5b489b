// Dates and times: TDateTime is a day number from 30 December 1899 as a double, its
// fraction the time of day. The stored forms used by records and fields are derived from
// it: a day number from 1 January 0001 (1 = that day) and milliseconds since midnight.
// Text conversions use the format settings in force (FormatSettings.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

using TDateTime = double;

// Days from 1 January 0001 (day 1) to 30 December 1899 (day 693594).
inline constexpr int32_t DateDelta = 693594;
inline constexpr int32_t MSecsPerDay = 86400000;

// A date and time split into whole days and milliseconds.
struct TTimeStamp {
  int32_t Time = 0; // milliseconds since midnight, 0 .. MSecsPerDay - 1
  int32_t Date = 0; // days, 1 = 1 January 0001
};

// For a negative TDateTime the whole part counts days back from 30 December 1899 and the
// fraction is still the time of that day (-1.25 is 29 December 1899, 06:00).
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
// A time stamp as one count of milliseconds (Date x MSecsPerDay + Time) and back.
double TimeStampToMSecs(const TTimeStamp& stamp);
TTimeStamp MSecsToTimeStamp(double msecs);

bool IsLeapYear(int year);
// Years 1 to 9999, hours 0 to 23 and so on; false (result untouched) when out of range.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);

// The present local date and time.
TDateTime Now();

// Formats by a picture of date and time specifiers: c (short date, then the long time
// unless it is midnight), d dd ddd dddd ddddd (short date) dddddd (long date), m mm mmm
// mmmm (minutes right after an hour), yy yyyy, h hh, n nn, s ss, z zzz, t (short time),
// tt (long time), am/pm a/p ampm (12-hour clock), / and : (the separators of the
// settings), text in quotes; other characters stand for themselves. An empty picture is c.
std::string FormatDateTime(std::string_view picture, TDateTime value);
std::string DateToStr(TDateTime value);     // short date
std::string TimeToStr(TDateTime value);     // long time
std::string DateTimeToStr(TDateTime value); // picture c

// Reads text written in the order of the short date format (day, month and year numbers
// separated by the date separator or '/', the year optional and two-digit years taken in
// the present century), times as h[:n[:s[.z]]] with an optional AM/PM, and date-times as a
// date optionally followed by a time. No value when the text is not one.
std::optional<TDateTime> TextToDate(std::string_view text);
std::optional<TDateTime> TextToTime(std::string_view text);
std::optional<TDateTime> TextToDateTime(std::string_view text);

} // namespace vx
