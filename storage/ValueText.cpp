/*
 * Converts field values between their stored little-endian encodings and text: dates as
 * year-month-day, times as hours and minutes with optional seconds, milliseconds and AM or PM,
 * timestamps as a date, a blank and a time, booleans as TRUE or FALSE, and numbers in decimal with
 * '.' as separator. TextToFieldValue parses into a zeroed area of ExpectedPhysicalSize() bytes and
 * FieldValueToText reads one back. IsValidValueText lets the CURRENT_ keywords through and checks
 * other texts by parsing them into scratch space. NewGuidText makes random GUID texts.
 */
#include "storage/ValueText.h"

#include "platform/Bcd.h"
#include "platform/DateTime.h"
#include "platform/NumberFormat.h"
#include "storage/FieldDescriptor.h"
#include "storage/LittleEndian.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace vx {

namespace {

constexpr int32_t MSecsPerHour = 3600000;
constexpr int32_t MSecsPerMinute = 60000;
// Day 30 December 1899, on which a timestamp given as a bare time falls.
constexpr int32_t TimeOnlyDay = DateDelta;

// Only the blank character is trimmed; tabs and other white space stay and make parsing fail.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return text;
}

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

std::string Padded2(int value) {
  // Keeps the last two decimal digits: 7 gives "07" and 123 gives "23".
  char text[3] = {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
  return {text, 2};
}

// Reads a run of decimal digits (at least one, at most nine) at the front of the text.
bool TakeNumber(std::string_view& text, int& value) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
    ++digits;
  // More than nine digits could overflow an int, so such text is refused.
  if (digits == 0 || digits > 9) return false;
  std::from_chars(text.data(), text.data() + digits, value);
  text.remove_prefix(digits);
  return true;
}

bool TakeChar(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// A decimal integer within [low, high], with an optional sign and blanks around it.
template <class T> std::optional<T> ParseInteger(std::string_view text) {
  text = Trimmed(text);
  // from_chars takes no '+', so one is dropped when something follows it; a lone "+" stays and
  // fails.
  if (text.size() > 1 && text.front() == '+') text.remove_prefix(1);
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number within T's range: "70000" fails for int16_t and "-1" fails for
  // uint16_t.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool IsKeyword(std::string_view text, std::string_view keyword) {
  return SameAscii(Trimmed(text), keyword);
}

} // namespace

std::string DateValueText(int32_t dayNumber) {
  int year = 0, month = 0, day = 0;
  DecodeDate(TimeStampToDateTime({0, dayNumber}), year, month, day);
  std::string text = std::to_string(year);
  // Years under 1000 get leading zeros: year 5 gives "0005".
  if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
  return text + "-" + Padded2(month) + "-" + Padded2(day);
}

std::optional<int32_t> ParseDateValue(std::string_view text) {
  text = Trimmed(text);
  int year = 0, month = 0, day = 0;
  if (!TakeNumber(text, year) || !TakeChar(text, '-') || !TakeNumber(text, month) ||
      !TakeChar(text, '-') || !TakeNumber(text, day) || !text.empty())
    return std::nullopt;
  TDateTime date = 0;
  // TryEncodeDate refuses impossible dates such as month 13; adding DateDelta turns the encoded
  // date into the stored day number.
  if (!TryEncodeDate(year, month, day, date)) return std::nullopt;
  return static_cast<int32_t>(date) + DateDelta;
}

// For example, 49530250 ms is 13 h, 45 min, 30 s and 250 ms, giving "13:45:30.250", or
// "01:45:30.250 PM" in 12-hour form; 46800000 gives just "13:00".
std::string TimeValueText(int32_t msecs, TTimeForm form) {
  const int hour = msecs / MSecsPerHour;
  const int minute = msecs / MSecsPerMinute % 60;
  const int second = msecs / 1000 % 60;
  const int msec = msecs % 1000;
  const bool twelveHour = form == TTimeForm::TwelveHour;
  // In 12-hour form hours 0 and 12 both show as 12, and the others show modulo 12.
  const int shownHour = twelveHour && hour % 12 == 0 ? 12 : twelveHour ? hour % 12 : hour;
  std::string text = Padded2(shownHour) + ":" + Padded2(minute);
  // The seconds are shown with nonzero milliseconds too, so that no time loses its
  // milliseconds on the way through its text.
  if (second != 0 || msec != 0) text += ":" + Padded2(second);
  if (msec != 0) text += "." + std::to_string(msec);
  if (twelveHour) text += hour < 12 ? " AM" : " PM";
  return text;
}

std::optional<int32_t> ParseTimeValue(std::string_view text) {
  // "AM" or "PM" anywhere, in any case, is taken out and makes the hour 12-hour based.
  std::string rest(text);
  enum { None, Am, Pm } suffix = None;
  // Only the first A or P followed by M, in any case, counts; it is cut out before trimming, so
  // "1:05pm" and "pm 1:05" both parse.
  for (size_t i = 0; i + 1 < rest.size(); ++i) {
    const char first = UpperAscii(rest[i]);
    if ((first == 'A' || first == 'P') && UpperAscii(rest[i + 1]) == 'M') {
      suffix = first == 'A' ? Am : Pm;
      rest.erase(i, 2);
      break;
    }
  }
  std::string_view s = Trimmed(rest);
  int hour = 0, minute = 0, second = 0, msec = 0;
  if (!TakeNumber(s, hour) || !TakeChar(s, ':') || !TakeNumber(s, minute)) return std::nullopt;
  if (TakeChar(s, ':')) {
    if (!TakeNumber(s, second)) return std::nullopt;
    // Milliseconds are accepted only after seconds; a '.' not followed by digits fails.
    if (TakeChar(s, '.') && !TakeNumber(s, msec)) return std::nullopt;
  }
  if (!s.empty()) return std::nullopt;
  if (suffix != None) {
    // With a suffix, 12 AM becomes 0 and 1 to 11 PM gain 12, so "1:05 PM" is 47100000 ms; 12 PM
    // and 0 stay as they are, and hours above 12 fail.
    if (hour > 12) return std::nullopt;
    if (suffix == Am && hour == 12) hour = 0;
    if (suffix == Pm && hour >= 1 && hour <= 11) hour += 12;
  }
  if (hour > 23 || minute > 59 || second > 59 || msec > 999) return std::nullopt;
  return hour * MSecsPerHour + minute * MSecsPerMinute + second * 1000 + msec;
}

std::string TimestampValueText(double msecs, TTimeForm form) {
  const TTimeStamp stamp = MSecsToTimeStamp(msecs);
  return DateValueText(stamp.Date) + " " + TimeValueText(stamp.Time, form);
}

std::optional<double> ParseTimestampValue(std::string_view text) {
  text = Trimmed(text);
  auto stamp = [](int32_t day, int32_t time) {
    return static_cast<double>(day) * MSecsPerDay + time;
  };
  // Text before the first blank is tried as a date; only when it parses must the rest be a time,
  // so a date followed by a bad time fails instead of being tried another way.
  if (const size_t blank = text.find(' '); blank != std::string_view::npos) {
    if (std::optional<int32_t> day = ParseDateValue(text.substr(0, blank))) {
      std::optional<int32_t> time = ParseTimeValue(text.substr(blank + 1));
      if (!time) return std::nullopt;
      return stamp(*day, *time);
    }
  }
  // A colon anywhere makes the whole text a time on TimeOnlyDay; otherwise it must be a date at
  // midnight.
  if (text.find(':') != std::string_view::npos) {
    std::optional<int32_t> time = ParseTimeValue(text);
    if (!time) return std::nullopt;
    return stamp(TimeOnlyDay, *time);
  }
  std::optional<int32_t> day = ParseDateValue(text);
  if (!day) return std::nullopt;
  return stamp(*day, 0);
}

std::string BooleanValueText(bool value) {
  return value ? "TRUE" : "FALSE";
}

std::optional<bool> ParseBooleanValue(std::string_view text) {
  text = Trimmed(text);
  if (SameAscii(text, "TRUE")) return true;
  if (SameAscii(text, "FALSE")) return false;
  return std::nullopt;
}

TValueKeyword ValueKeywordOf(uint8_t type, std::string_view text) {
  const bool date = IsKeyword(text, "CURRENT_DATE");
  const bool time = IsKeyword(text, "CURRENT_TIME");
  // Only timestamps take all three date and time keywords, and CURRENT_GUID is recognized only for
  // strings; comparison ignores case and surrounding blanks.
  switch (type) {
  case etDate:
    return date ? TValueKeyword::CurrentDate : TValueKeyword::None;
  case etTime:
    return time ? TValueKeyword::CurrentTime : TValueKeyword::None;
  case etTimestamp:
    if (IsKeyword(text, "CURRENT_TIMESTAMP")) return TValueKeyword::CurrentTimestamp;
    return date   ? TValueKeyword::CurrentDate
           : time ? TValueKeyword::CurrentTime
                  : TValueKeyword::None;
  case etString:
    return IsKeyword(text, "CURRENT_GUID") ? TValueKeyword::CurrentGuid : TValueKeyword::None;
  default:
    return TValueKeyword::None;
  }
}

bool TextToFieldValue(const TFieldDescriptor& field, std::string_view text, uint8_t* value) {
  const size_t area = static_cast<size_t>(field.ExpectedPhysicalSize());
  // Zeroing first leaves string terminators and every unused byte zero.
  std::memset(value, 0, area);
  auto put = [value](auto parsed) {
    if (!parsed) return false;
    PutLE(value, *parsed);
    return true;
  };
  switch (field.Type()) {
  case etString:
    if (field.Subtype() == estWideString) {
      // Two bytes per character: each 8-bit character widened, zero-terminated.
      const size_t count = std::min(text.size(), (area - 1) / 2);
      for (size_t i = 0; i < count; ++i)
        PutLE<uint16_t>(value + 2 * i, static_cast<unsigned char>(text[i]));
    } else {
      if (!text.empty()) std::memcpy(value, text.data(), std::min(text.size(), area - 1));
    }
    return true;
  case etBytes:
  case etVarBytes:
    // Byte fields take the text raw, up to the whole area, with no terminator.
    if (!text.empty()) std::memcpy(value, text.data(), std::min(text.size(), area));
    return true;
  case etBlob:
    return false;
  case etDate:
    return put(ParseDateValue(text));
  case etTime:
    return put(ParseTimeValue(text));
  case etTimestamp:
    return put(ParseTimestampValue(text));
  case etBoolean: {
    std::optional<bool> flag = ParseBooleanValue(text);
    if (!flag) return false;
    PutLE<uint16_t>(value, *flag ? 1 : 0);
    return true;
  }
  case etSmallInt:
    return put(ParseInteger<int16_t>(text));
  case etWord:
    return put(ParseInteger<uint16_t>(text));
  case etInteger:
    return put(ParseInteger<int32_t>(text));
  case etLargeInt:
    return put(ParseInteger<int64_t>(text));
  case etFloat: {
    std::optional<Extended> number = TextToFloat(text, '.');
    // Infinities and NaN are refused.
    if (!number || !std::isfinite(static_cast<double>(*number))) return false;
    PutLE<double>(value, static_cast<double>(*number));
    return true;
  }
  case etBCD: {
    std::optional<TBcd> number = TextToBcd(text, '.');
    if (!number) return false;
    // The BCD image is the precision byte, the sign-and-places byte and then the fraction digits.
    value[0] = number->Precision;
    value[1] = number->SignSpecialPlaces;
    std::memcpy(value + 2, number->Fraction.data(), number->Fraction.size());
    return true;
  }
  default:
    return false;
  }
}

std::string FieldValueToText(const TFieldDescriptor& field, const uint8_t* value, TTimeForm form) {
  const size_t area = static_cast<size_t>(field.ExpectedPhysicalSize());
  switch (field.Type()) {
  case etString:
    if (field.Subtype() == estWideString) {
      std::string text;
      for (size_t at = 0; at + 1 < area; at += 2) {
        const uint16_t unit = GetLE<uint16_t>(value + at);
        if (unit == 0) break;
        // Each unit keeps only its low byte, the reverse of the widening in TextToFieldValue.
        text += static_cast<char>(unit);
      }
      return text;
    }
    return {reinterpret_cast<const char*>(value),
            strnlen(reinterpret_cast<const char*>(value), area)};
  case etBytes:
  case etVarBytes:
    // The whole area is returned, zero bytes included.
    return {reinterpret_cast<const char*>(value), area};
  case etDate:
    return DateValueText(GetLE<int32_t>(value));
  case etTime:
    return TimeValueText(GetLE<int32_t>(value), form);
  case etTimestamp:
    return TimestampValueText(GetLE<double>(value), form);
  case etBoolean:
    return BooleanValueText(GetLE<uint16_t>(value) != 0);
  case etSmallInt:
    return std::to_string(GetLE<int16_t>(value));
  case etWord:
    return std::to_string(GetLE<uint16_t>(value));
  case etInteger:
    return std::to_string(GetLE<int32_t>(value));
  case etLargeInt:
    return std::to_string(GetLE<int64_t>(value));
  case etFloat:
    return FloatToStrGeneral(GetLE<double>(value), 15, 0, '.');
  case etBCD: {
    TBcd number;
    number.Precision = value[0];
    number.SignSpecialPlaces = value[1];
    std::memcpy(number.Fraction.data(), value + 2, number.Fraction.size());
    return BcdToText(number, '.');
  }
  default:
    return {};
  }
}

bool IsValidValueText(const TFieldDescriptor& field, std::string_view text) {
  // An empty text is valid for every field, BLOBs included, since it is tested first.
  if (text.empty()) return true;
  if (field.IsBlob()) return false;
  if (ValueKeywordOf(field.Type(), text) != TValueKeyword::None) return true;
  if (field.Type() == etString || field.Type() == etBytes || field.Type() == etVarBytes)
    return true;
  uint8_t scratch[64];
  // Only values of at most 64 bytes can be test-parsed; a larger field is refused.
  if (field.ExpectedPhysicalSize() > static_cast<int>(sizeof scratch)) return false;
  return TextToFieldValue(field, text, scratch);
}

std::string NewGuidText() {
  // One generator per thread, seeded once from the system's random device.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  uint8_t bytes[16];
  for (size_t i = 0; i < sizeof bytes; i += 8) {
    const uint64_t r = random();
    std::memcpy(bytes + i, &r, 8);
  }
  // Setting the version nibble to 4 and the variant bits to 10 makes a random (version 4) GUID,
  // printed in uppercase as {8-4-4-4-12} hex digits.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string text = "{";
  for (size_t i = 0; i < sizeof bytes; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += hex[bytes[i] >> 4];
    text += hex[bytes[i] & 0x0F];
  }
  return text + "}";
}

} // namespace vx
