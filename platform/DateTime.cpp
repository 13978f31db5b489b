/*
 * Encodes, decodes, formats and parses date-time values. The integer part counts days from day
 * DateDelta of a count in which 1 January 0001 is day 1, and the fraction is the time of day.
 * Decoding goes through DateTimeToTimeStamp, which rounds to whole milliseconds, so the date and
 * time parts agree. FormatDateTime splits a value into Parts, and AppendFormatted walks the
 * picture with the current FormatSettings for names, separators and composite formats. The Text*
 * functions run a Scanner through ScanDate and ScanTime.
 */
#include "platform/DateTime.h"

#include "platform/FormatSettings.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>

namespace vx {

namespace {

// Day 1 January 1970 in the count where 1 January 0001 is day 1.
constexpr int64_t UnixEpochDay = 719163;

// Days from 1 January 1970 to the given proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so the leap day is the last day of its year and January and
  // February belong to the year before. Traced for 1 January 1970: y 1969, era 4, year of era 369,
  // day of year 306, day of era 135080; 4 * 146097 + 135080 = 719468, so the result is 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  // The inverse of DaysFromCivil: it moves to the March-based count, finds the 400-year era and
  // the year of era, then the month from March (mp 0 is March) and the day.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February (mp 10 and 11) fall in the next calendar year.
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

int DaysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

std::string Padded(int value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) !=
        std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// Whether the picture asks for a 12-hour clock.
bool HasAmPm(std::string_view picture) {
  // Quoted text is skipped. A marker anywhere else makes every h of the picture twelve-hour, even
  // an h that comes before the marker.
  char quote = 0;
  for (size_t i = 0; i < picture.size(); ++i) {
    char c = picture[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (StartsWithNoCase(picture.substr(i), "am/pm") ||
               StartsWithNoCase(picture.substr(i), "a/p") ||
               StartsWithNoCase(picture.substr(i), "ampm")) {
      return true;
    }
  }
  return false;
}

// weekDay is as DayOfWeek gives it, 1 for Sunday to 7 for Saturday, so weekDay - 1 indexes the
// day-name arrays.
struct Parts {
  int year, month, day, hour, minute, second, msec, weekDay;
};

void AppendFormatted(std::string& out, std::string_view picture, const Parts& p, TDateTime value,
                     int depth);

// Expands one of the composite specifiers (c, ddddd, dddddd, t, tt).
void AppendPicture(std::string& out, const std::string& picture, const Parts& p, TDateTime value,
                   int depth) {
  // Composite specifiers nest at most two levels deep, and at depth 2 nothing is appended. This
  // stops a settings format that itself holds c or t from recursing without end.
  if (depth < 2) AppendFormatted(out, picture, p, value, depth + 1);
}

void AppendFormatted(std::string& out, std::string_view picture, const Parts& p, TDateTime value,
                     int depth) {
  const TFormatSettings& fs = FormatSettings();
  // Worked out for each picture, so a nested format is twelve-hour only when it has its own
  // marker.
  const bool twelveHour = HasAmPm(picture);
  // An h run sets this and every other letter run except z clears it; separators and literals
  // leave it alone, so the mm in hh:mm and in h mm is minutes.
  bool afterHour = false;
  size_t i = 0;
  auto run = [&](char letter) {
    size_t n = 0;
    while (i + n < picture.size() &&
           std::tolower(static_cast<unsigned char>(picture[i + n])) == letter)
      ++n;
    return n;
  };
  while (i < picture.size()) {
    const char c = picture[i];
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == '\'' || c == '"') {
      // A quoted run is copied without its quotes. An unclosed quote takes the rest of the
      // picture, and i then passes the end, which ends the loop.
      size_t end = picture.find(c, i + 1);
      if (end == std::string_view::npos) end = picture.size();
      out.append(picture.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    if (StartsWithNoCase(picture.substr(i), "am/pm")) {
      out += p.hour < 12 ? fs.TimeAMString : fs.TimePMString;
      i += 5;
      continue;
    }
    if (StartsWithNoCase(picture.substr(i), "ampm")) {
      out += p.hour < 12 ? fs.TimeAMString : fs.TimePMString;
      i += 4;
      continue;
    }
    if (StartsWithNoCase(picture.substr(i), "a/p")) {
      // a/p takes its case from the picture: A/P gives A or P, and a/p gives a or p.
      const bool upper = c == 'A';
      out += p.hour < 12 ? (upper ? 'A' : 'a') : (upper ? 'P' : 'p');
      i += 3;
      continue;
    }
    switch (lower) {
    case 'c': {
      AppendPicture(out, fs.ShortDateFormat, p, value, depth);
      if (p.hour != 0 || p.minute != 0 || p.second != 0 || p.msec != 0) {
        out += ' ';
        AppendPicture(out, fs.LongTimeFormat, p, value, depth);
      }
      i += 1;
      afterHour = false;
      break;
    }
    case 'd': {
      size_t n = run('d');
      if (n == 1)
        out += std::to_string(p.day);
      else if (n == 2)
        out += Padded(p.day, 2);
      else if (n == 3)
        out += fs.ShortDayNames[static_cast<size_t>(p.weekDay - 1)];
      else if (n == 4)
        out += fs.LongDayNames[static_cast<size_t>(p.weekDay - 1)];
      else if (n == 5)
        AppendPicture(out, fs.ShortDateFormat, p, value, depth);
      else
        AppendPicture(out, fs.LongDateFormat, p, value, depth);
      i += n;
      afterHour = false;
      break;
    }
    case 'm': {
      size_t n = run('m');
      // Only m and mm become minutes after an hour; mmm and longer stay month names.
      if (afterHour && n <= 2) {
        out += n == 1 ? std::to_string(p.minute) : Padded(p.minute, 2);
      } else if (n == 1) {
        out += std::to_string(p.month);
      } else if (n == 2) {
        out += Padded(p.month, 2);
      } else if (n == 3) {
        out += fs.ShortMonthNames[static_cast<size_t>(p.month - 1)];
      } else {
        out += fs.LongMonthNames[static_cast<size_t>(p.month - 1)];
      }
      i += n;
      afterHour = false;
      break;
    }
    case 'y': {
      size_t n = run('y');
      // Two letters or fewer print the year modulo 100, zero-padded: year 1205 with y or yy gives
      // 05.
      out += n <= 2 ? Padded(p.year % 100, 2) : Padded(p.year, 4);
      i += n;
      afterHour = false;
      break;
    }
    case 'h': {
      size_t n = run('h');
      int hour = p.hour;
      if (twelveHour) {
        // 0 becomes 12, and 13 to 23 become 1 to 11.
        hour %= 12;
        if (hour == 0) hour = 12;
      }
      out += n == 1 ? std::to_string(hour) : Padded(hour, 2);
      i += n;
      afterHour = true;
      break;
    }
    case 'n': {
      size_t n = run('n');
      out += n == 1 ? std::to_string(p.minute) : Padded(p.minute, 2);
      i += n;
      afterHour = false;
      break;
    }
    case 's': {
      size_t n = run('s');
      out += n == 1 ? std::to_string(p.second) : Padded(p.second, 2);
      i += n;
      afterHour = false;
      break;
    }
    case 'z': {
      size_t n = run('z');
      // z and zz print milliseconds unpadded, and zzz or longer prints three digits: 7 ms gives 7
      // or 007.
      out += n < 3 ? std::to_string(p.msec) : Padded(p.msec, 3);
      i += n;
      break;
    }
    case 't': {
      size_t n = run('t');
      AppendPicture(out, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, value, depth);
      i += n;
      afterHour = false;
      break;
    }
    // These stand for the settings' separators, not for themselves.
    case '/':
      out += fs.DateSeparator;
      ++i;
      break;
    case ':':
      out += fs.TimeSeparator;
      ++i;
      break;
    default:
      out += c;
      ++i;
      break;
    }
  }
}

// Unsigned numbers of the text, in order, with the separators between them skipped; the
// rest after the last number is returned in `rest`.
struct Scanner {
  std::string_view text;
  size_t pos = 0;

  void SkipBlanks() {
    while (pos < text.size() && text[pos] == ' ')
      ++pos;
  }
  bool Number(int& value, int& digits) {
    SkipBlanks();
    value = 0;
    digits = 0;
    // Stops after nine digits, which always fit an int; a tenth digit is left in the text for the
    // next read.
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && digits < 9) {
      value = value * 10 + (text[pos++] - '0');
      ++digits;
    }
    return digits > 0;
  }
  bool Separator(char expected) {
    SkipBlanks();
    if (pos < text.size() && text[pos] == expected) {
      ++pos;
      return true;
    }
    return false;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos == text.size();
  }
};

bool IsDateSeparator(Scanner& s) {
  const char separator = FormatSettings().DateSeparator;
  // Accepts the settings' date separator, and '/' as well when that separator is something else.
  return s.Separator(separator) || (separator != '/' && s.Separator('/'));
}

// The order of year, month and day in the short date format, e.g. "ymd".
std::string DateOrder() {
  std::string order;
  for (char c : FormatSettings().ShortDateFormat) {
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if ((lower == 'y' || lower == 'm' || lower == 'd') && order.find(lower) == std::string::npos)
      order += lower;
  }
  // Falls back to month, day, year when the short date format lacks one of the three letters.
  return order.size() == 3 ? order : "mdy";
}

std::optional<TDateTime> ScanDate(Scanner& s) {
  int values[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int count = 0;
  if (!s.Number(values[0], digits[0])) return std::nullopt;
  count = 1;
  while (count < 3) {
    // A separator with no number after it is given back, so the scanner rests before it.
    size_t mark = s.pos;
    if (!IsDateSeparator(s)) break;
    if (!s.Number(values[count], digits[count])) {
      s.pos = mark;
      break;
    }
    ++count;
  }
  if (count < 2) return std::nullopt;
  std::string order = DateOrder();
  // yearDigits starts at 4 so that the present year taken for a two-number date is not shifted by
  // a century.
  int year = 0, month = 0, day = 0, yearDigits = 4;
  if (count == 3) {
    for (int k = 0; k < 3; ++k) {
      if (order[k] == 'y')
        year = values[k], yearDigits = digits[k];
      else if (order[k] == 'm')
        month = values[k];
      else
        day = values[k];
    }
  } else {
    // Without a year: the month and day in their order, the present year.
    std::string md;
    for (char c : order)
      if (c != 'y') md += c;
    month = md[0] == 'm' ? values[0] : values[1];
    day = md[0] == 'm' ? values[1] : values[0];
    int d = 0;
    DecodeDate(Now(), year, d, d);
  }
  // A year of one or two digits is put in the present century: with a present year of 1234, 56
  // becomes 1256. Three digits are taken as they stand.
  if (yearDigits <= 2) {
    int present = 0, d = 0;
    DecodeDate(Now(), present, d, d);
    year += present - present % 100;
  }
  TDateTime result = 0;
  if (!TryEncodeDate(year, month, day, result)) return std::nullopt;
  return result;
}

std::optional<TDateTime> ScanTime(Scanner& s) {
  const TFormatSettings& fs = FormatSettings();
  int parts[4] = {0, 0, 0, 0};
  int digits = 0;
  if (!s.Number(parts[0], digits)) return std::nullopt;
  int count = 1;
  while (count < 3) {
    size_t mark = s.pos;
    if (!s.Separator(fs.TimeSeparator) && !(fs.TimeSeparator != ':' && s.Separator(':'))) break;
    if (!s.Number(parts[count], digits)) {
      s.pos = mark;
      break;
    }
    ++count;
  }
  // A fraction of a second is read only after hours, minutes and seconds. Its digits are scaled to
  // milliseconds: .5 gives 500 and .05 gives 50, and more than three digits fail.
  if (count == 3 && s.Separator('.')) {
    if (!s.Number(parts[3], digits) || digits > 3) return std::nullopt;
    for (; digits < 3; ++digits)
      parts[3] *= 10;
  }
  s.SkipBlanks();
  std::string_view rest = s.text.substr(s.pos);
  int offset = -1;
  // The settings' strings are tried first, then the English ones. Empty settings are skipped, and
  // a match moves the scanner past it.
  for (const std::string& am : {fs.TimeAMString, std::string("AM")})
    if (offset < 0 && !am.empty() && StartsWithNoCase(rest, am)) {
      offset = 0;
      s.pos += am.size();
    }
  for (const std::string& pm : {fs.TimePMString, std::string("PM")})
    if (offset < 0 && !pm.empty() && StartsWithNoCase(rest, pm)) {
      offset = 12;
      s.pos += pm.size();
    }
  if (offset >= 0) {
    // With a marker the hour must be 1 to 12: 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
    if (parts[0] < 1 || parts[0] > 12) return std::nullopt;
    parts[0] = parts[0] % 12 + offset;
  }
  TDateTime result = 0;
  if (!TryEncodeTime(parts[0], parts[1], parts[2], parts[3], result)) return std::nullopt;
  return result;
}

} // namespace

// Rounds to whole milliseconds, then splits. Date truncates toward zero and Time is the size of
// the remainder, so -1.25 gives the day before day DateDelta at 6:00. TimeStampToDateTime
// subtracts the time for negative days to undo this.
TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  const int64_t ms = std::llround(value * MSecsPerDay);
  TTimeStamp stamp;
  stamp.Date = static_cast<int32_t>(DateDelta + ms / MSecsPerDay);
  stamp.Time = static_cast<int32_t>(std::llabs(ms) % MSecsPerDay);
  return stamp;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  const double days = static_cast<double>(stamp.Date) - DateDelta;
  const double time = static_cast<double>(stamp.Time) / MSecsPerDay;
  return days >= 0 ? days + time : days - time;
}

double TimeStampToMSecs(const TTimeStamp& stamp) {
  return static_cast<double>(stamp.Date) * MSecsPerDay + stamp.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  const int64_t ms = std::llround(msecs);
  TTimeStamp stamp;
  stamp.Date = static_cast<int32_t>(ms / MSecsPerDay);
  stamp.Time = static_cast<int32_t>(ms % MSecsPerDay);
  return stamp;
}

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  // DaysFromCivil counts from 1970. Adding UnixEpochDay moves to the count where 1 January 0001 is
  // day 1, and subtracting DateDelta moves to the value's own zero.
  result = static_cast<double>(DaysFromCivil(year, month, day) + UnixEpochDay - DateDelta);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    return false;
  // The time as a fraction of a day: 12:00:00.000 gives 0.5.
  result = ((hour * 3600000.0) + minute * 60000.0 + second * 1000.0 + msec) / MSecsPerDay;
  return true;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  // Stamp dates are in the count from 1 January 0001; subtracting UnixEpochDay gives the
  // 1970-based days that CivilFromDays reads.
  CivilFromDays(DateTimeToTimeStamp(value).Date - UnixEpochDay, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  int32_t ms = DateTimeToTimeStamp(value).Time;
  hour = ms / 3600000;
  minute = ms / 60000 % 60;
  second = ms / 1000 % 60;
  msec = ms % 1000;
}

// Returns 1 for Sunday to 7 for Saturday: a Monday, day 1, gives 1 % 7 + 1 = 2.
int DayOfWeek(TDateTime value) {
  // Day 1 (1 January 0001) was a Monday.
  return static_cast<int>(DateTimeToTimeStamp(value).Date % 7) + 1;
}

TDateTime Now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const time_t seconds = system_clock::to_time_t(now);
  tm local{};
  localtime_r(&seconds, &local);
  const int ms =
      static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  TDateTime date = 0, time = 0;
  TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
  // A leap second, tm_sec 60, is held at 59 so that TryEncodeTime accepts it.
  TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), ms, time);
  return date + time;
}

std::string FormatDateTime(std::string_view picture, TDateTime value) {
  Parts p{};
  DecodeDate(value, p.year, p.month, p.day);
  DecodeTime(value, p.hour, p.minute, p.second, p.msec);
  p.weekDay = DayOfWeek(value);
  std::string out;
  // An empty picture is formatted as c: the short date and, unless the time is midnight, the long
  // time.
  AppendFormatted(out, picture.empty() ? std::string_view("c") : picture, p, value, 0);
  return out;
}

std::string DateToStr(TDateTime value) {
  return FormatDateTime(FormatSettings().ShortDateFormat, value);
}

std::string TimeToStr(TDateTime value) {
  return FormatDateTime(FormatSettings().LongTimeFormat, value);
}

std::string DateTimeToStr(TDateTime value) {
  return FormatDateTime("c", value);
}

std::optional<TDateTime> TextToDate(std::string_view text) {
  Scanner s{text};
  auto date = ScanDate(s);
  if (!date || !s.AtEnd()) return std::nullopt;
  return date;
}

std::optional<TDateTime> TextToTime(std::string_view text) {
  Scanner s{text};
  auto time = ScanTime(s);
  if (!time || !s.AtEnd()) return std::nullopt;
  return time;
}

std::optional<TDateTime> TextToDateTime(std::string_view text) {
  Scanner s{text};
  auto date = ScanDate(s);
  if (date) {
    if (s.AtEnd()) return date;
    auto time = ScanTime(s);
    if (!time || !s.AtEnd()) return std::nullopt;
    // For a negative date the time is subtracted, matching how TimeStampToDateTime builds negative
    // values.
    return *date >= 0 ? *date + *time : *date - *time;
  }
  // Text that does not begin with a date is read anew as a time alone; a date followed by anything
  // but a time fails.
  return TextToTime(text);
}

} // namespace vx
