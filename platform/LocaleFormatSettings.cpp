/*
 * Builds the format settings of an ICU locale from what ICU reports: number and currency symbols,
 * the currency pattern, date and time patterns, and month, weekday and AM/PM names.
 * LocaleFormatSettings first widens the locale with FormattingLocale, then runs ReadNumberSettings
 * and ReadDateSettings on the same TFormatSettings. Within the date step, the separators are set
 * before any pattern is converted, because PictureFromIcuPattern quotes every '/' or ':' that
 * differs from them. An ICU call that fails or returns empty text leaves the field as it was, and
 * ICU handles close through unique_ptr deleters.
 */
#include "platform/LocaleFormatSettings.h"

#include <memory>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

namespace vx {

namespace {

constexpr char16_t CurrencySign = 0x00A4;

bool IsAsciiLetter(char16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Spaces of any width count as the plain space: separators and pictures are typed and read
// back by people.
bool IsSpace(char16_t c) {
  return c == ' ' || c == 0x00A0 || c == 0x2007 || c == 0x2009 || c == 0x202F;
}

// Direction marks of right-to-left patterns; pictures leave them out.
bool IsDirectionMark(char16_t c) {
  return c == 0x200E || c == 0x200F || c == 0x061C;
}

// Three bytes per UTF-16 unit is enough, since no unit takes more than three UTF-8 bytes and a
// surrogate pair takes four for two units. A failed conversion gives an empty string.
std::string Utf8(std::u16string_view text) {
  std::string result(text.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(result.data(), static_cast<int32_t>(result.size()), &length, text.data(),
              static_cast<int32_t>(text.size()), &status);
  result.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
  return result;
}

// Reads an ICU text through a function of (buffer, capacity, status); empty on failure.
template <typename Read> std::u16string ReadText(Read read) {
  // The buffer holds 256 units. A longer text makes ICU report a buffer overflow, which counts as
  // failure, so the result is empty and the caller keeps its fallback.
  UChar buffer[256];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = read(buffer, static_cast<int32_t>(std::size(buffer)), &status);
  if (U_FAILURE(status)) return {};
  return std::u16string(buffer, static_cast<size_t>(length));
}

// A one-character separator as an 8-bit character: ASCII as it stands, a space of any width
// as ' ', the typographic apostrophe (Swiss grouping) as '\''; anything else gives fallback.
char SeparatorChar(std::u16string_view text, char fallback) {
  // Letters and '"' fall back, since a picture would read them as specifiers or quotes. For
  // example "." gives '.', U+00A0 gives ' ', and a two-unit text gives fallback.
  if (text.size() != 1) return fallback;
  const char16_t c = text[0];
  if (IsSpace(c)) return ' ';
  if (c == 0x2019) return '\'';
  if (c < 0x80 && !IsAsciiLetter(c) && c != '"') return static_cast<char>(c);
  return fallback;
}

// The first separator that follows one of the given fields in a pattern.
char PatternSeparator(std::u16string_view pattern, std::u16string_view fields, char fallback) {
  // For "dd.MM.y", the 'd' run sets afterField, and '.' is then returned as '.'. A letter outside
  // fields clears afterField, and spaces and direction marks after a field are skipped. A quote
  // reached first ends the search with fallback, because quoted text is not examined.
  bool afterField = false;
  for (char16_t c : pattern) {
    if (c == '\'') return fallback;
    if (IsAsciiLetter(c)) {
      afterField = fields.find(c) != std::u16string_view::npos;
      continue;
    }
    if (afterField && !IsSpace(c) && !IsDirectionMark(c))
      return SeparatorChar(std::u16string_view(&c, 1), fallback);
  }
  return fallback;
}

// The picture of one pattern field (a letter repeated count times); empty for fields that
// pictures do not have.
std::string FieldPicture(char16_t letter, size_t count) {
  // 'M' gives "m" or "mm" for one or two letters, "mmmm" for four, and "mmm" for three or five or
  // more. 'S' gives "z" below three letters and "zzz" from three on. Eras ('G') and zones ('z')
  // reach default and give an empty picture.
  auto bySize = [count](const char* one, const char* two) { return count == 1 ? one : two; };
  switch (letter) {
  case 'y':
  case 'Y':
  case 'u':
    return "yyyy";
  case 'M':
  case 'L':
    return count <= 2 ? bySize("m", "mm") : count == 4 ? "mmmm" : "mmm";
  case 'd':
    return bySize("d", "dd");
  case 'E':
  case 'c':
  case 'e':
    return count == 4 ? "dddd" : "ddd";
  case 'a':
  case 'b':
  case 'B':
    return "ampm";
  case 'h':
  case 'H':
  case 'k':
  case 'K':
    return bySize("h", "hh");
  case 'm':
    return bySize("n", "nn");
  case 's':
    return bySize("s", "ss");
  case 'S':
    return count >= 3 ? "zzz" : "z";
  default:
    return {};
  }
}

// Appends literal pattern text, quoting the characters a picture would read as specifiers.
void AppendLiteral(std::string& out, std::u16string_view text, char dateSeparator,
                   char timeSeparator) {
  // quote is the quote character of the open run, or 0. A run of consecutive special characters is
  // wrapped once. '"' is wrapped in '\'' and the others in '"', so a quote never appears inside a
  // run of its own kind. With dateSeparator '.', "/" becomes "\"/\"" and "de" becomes "\"de\"".
  char quote = 0;
  for (char16_t c : text) {
    if (IsSpace(c)) c = ' ';
    const bool special = IsAsciiLetter(c) || c == '\'' || c == '"' ||
                         (c == '/' && dateSeparator != '/') || (c == ':' && timeSeparator != ':');
    const char wanted = !special ? 0 : c == '"' ? '\'' : '"';
    if (wanted != quote) {
      if (quote != 0) out += quote;
      if (wanted != 0) out += wanted;
      quote = wanted;
    }
    out += Utf8(std::u16string_view(&c, 1));
  }
  if (quote != 0) out += quote;
}

struct TDateFormatCloser {
  void operator()(UDateFormat* format) const { udat_close(format); }
};
struct TNumberFormatCloser {
  void operator()(UNumberFormat* format) const { unum_close(format); }
};
using TDateFormatPtr = std::unique_ptr<UDateFormat, TDateFormatCloser>;
using TNumberFormatPtr = std::unique_ptr<UNumberFormat, TNumberFormatCloser>;

// udat_open takes the time style before the date style. A failed open becomes a null pointer,
// which callers test.
TDateFormatPtr OpenDateFormat(const char* locale, UDateFormatStyle time, UDateFormatStyle date) {
  UErrorCode status = U_ZERO_ERROR;
  TDateFormatPtr format(udat_open(time, date, locale, nullptr, 0, nullptr, 0, &status));
  if (U_FAILURE(status)) format.reset();
  return format;
}

TNumberFormatPtr OpenNumberFormat(const char* locale, UNumberFormatStyle style) {
  UErrorCode status = U_ZERO_ERROR;
  TNumberFormatPtr format(unum_open(style, nullptr, 0, locale, nullptr, &status));
  if (U_FAILURE(status)) format.reset();
  return format;
}

std::u16string DatePattern(const char* locale, UDateFormatStyle time, UDateFormatStyle date) {
  TDateFormatPtr format = OpenDateFormat(locale, time, date);
  if (!format) return {};
  return ReadText([&](UChar* buffer, int32_t capacity, UErrorCode* status) {
    return udat_toPattern(format.get(), false, buffer, capacity, status);
  });
}

std::string DateSymbol(const UDateFormat* format, UDateFormatSymbolType type, int32_t index) {
  return Utf8(ReadText([&](UChar* buffer, int32_t capacity, UErrorCode* status) {
    return udat_getSymbols(format, type, index, buffer, capacity, status);
  }));
}

std::u16string NumberSymbol(const UNumberFormat* format, UNumberFormatSymbol symbol) {
  return ReadText([&](UChar* buffer, int32_t capacity, UErrorCode* status) {
    return unum_getSymbol(format, symbol, buffer, capacity, status);
  });
}

// The locale with its likely script and region (so that a language alone has a currency),
// the Gregorian calendar (the one TDateTime counts in) and Latin digits.
std::string FormattingLocale(const std::string& icuLocale) {
  // Example: "de" becomes "de_Latn_DE@calendar=gregorian;numbers=latn". The two keyword calls
  // share status, so after a failure the second does nothing and the unchanged locale is returned.
  char buffer[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  uloc_addLikelySubtags(icuLocale.c_str(), buffer, ULOC_FULLNAME_CAPACITY, &status);
  if (U_FAILURE(status)) return icuLocale;
  uloc_setKeywordValue("calendar", "gregorian", buffer, ULOC_FULLNAME_CAPACITY, &status);
  uloc_setKeywordValue("numbers", "latn", buffer, ULOC_FULLNAME_CAPACITY, &status);
  return U_SUCCESS(status) ? std::string(buffer) : icuLocale;
}

void ReadNumberSettings(const char* locale, TFormatSettings& settings) {
  if (TNumberFormatPtr number = OpenNumberFormat(locale, UNUM_DECIMAL)) {
    settings.DecimalSeparator =
        SeparatorChar(NumberSymbol(number.get(), UNUM_DECIMAL_SEPARATOR_SYMBOL), '.');
    settings.ThousandSeparator =
        SeparatorChar(NumberSymbol(number.get(), UNUM_GROUPING_SEPARATOR_SYMBOL), ',');
    // If both symbols end up the same, for example a decimal ',' with the grouping symbol falling
    // back to ',', the thousand separator becomes the other one of ',' and '.'.
    if (settings.ThousandSeparator == settings.DecimalSeparator)
      settings.ThousandSeparator = settings.DecimalSeparator == ',' ? '.' : ',';
  }
  TNumberFormatPtr currency = OpenNumberFormat(locale, UNUM_CURRENCY);
  if (!currency) return;
  // The currency's maximum fraction digits, for example 2.
  settings.CurrencyDecimals = unum_getAttribute(currency.get(), UNUM_MAX_FRACTION_DIGITS);
  const std::u16string symbol = NumberSymbol(currency.get(), UNUM_CURRENCY_SYMBOL);
  if (!symbol.empty()) settings.CurrencyString = Utf8(symbol);
  std::u16string pattern = ReadText([&](UChar* buffer, int32_t capacity, UErrorCode* status) {
    return unum_toPattern(currency.get(), false, buffer, capacity, status);
  });
  // Only the positive subpattern, the text before ';', is examined. An empty or unreadable pattern
  // finds neither the sign nor a digit and returns below with the defaults.
  pattern = pattern.substr(0, pattern.find(u';'));
  const size_t sign = pattern.find(CurrencySign);
  const size_t digits = pattern.find_first_of(u"#0");
  if (sign == std::u16string::npos || digits == std::u16string::npos) return;
  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"; the negative forms put the minus sign in front.
  const bool after = sign > digits;
  // Trace "#,##0.00 ¤": the sign at 9 follows the digits at 0, and pattern[8] is a space, so
  // CurrencyFormat is 1 + 2 = 3 and NegCurrFormat is 8. "¤#,##0.00" gives 0 and 1.
  const bool spaced = after ? sign > 0 && IsSpace(pattern[sign - 1])
                            : sign + 1 < pattern.size() && IsSpace(pattern[sign + 1]);
  settings.CurrencyFormat = (after ? 1 : 0) + (spaced ? 2 : 0);
  constexpr int NegativeForms[] = {1, 5, 9, 8};
  settings.NegCurrFormat = NegativeForms[settings.CurrencyFormat];
}

void ReadDateSettings(const char* locale, TFormatSettings& settings) {
  // The long date uses the FULL style, which carries the weekday, and the long time uses MEDIUM,
  // which carries seconds. The date separator comes from the short date's day, month and year
  // fields, and the time separator from the long time's hour fields.
  const std::u16string shortDate = DatePattern(locale, UDAT_NONE, UDAT_SHORT);
  const std::u16string longDate = DatePattern(locale, UDAT_NONE, UDAT_FULL);
  const std::u16string shortTime = DatePattern(locale, UDAT_SHORT, UDAT_NONE);
  const std::u16string longTime = DatePattern(locale, UDAT_MEDIUM, UDAT_NONE);
  settings.DateSeparator = PatternSeparator(shortDate, u"dMLy", '-');
  settings.TimeSeparator = PatternSeparator(longTime, u"HhKk", ':');
  auto picture = [&](const std::u16string& pattern, std::string& target) {
    std::string converted =
        PictureFromIcuPattern(pattern, settings.DateSeparator, settings.TimeSeparator);
    if (!converted.empty()) target = std::move(converted);
  };
  picture(shortDate, settings.ShortDateFormat);
  picture(longDate, settings.LongDateFormat);
  picture(shortTime, settings.ShortTimeFormat);
  picture(longTime, settings.LongTimeFormat);

  // All month, weekday and AM/PM names come from one LONG-date formatter. Month indexes run 0 to
  // 11.
  TDateFormatPtr format = OpenDateFormat(locale, UDAT_NONE, UDAT_LONG);
  if (!format) return;
  auto symbol = [&](UDateFormatSymbolType type, int32_t index, std::string& target) {
    std::string text = DateSymbol(format.get(), type, index);
    if (!text.empty()) target = std::move(text);
  };
  symbol(UDAT_AM_PMS, 0, settings.TimeAMString);
  symbol(UDAT_AM_PMS, 1, settings.TimePMString);
  for (int32_t i = 0; i < 12; ++i) {
    symbol(UDAT_SHORT_MONTHS, i, settings.ShortMonthNames[static_cast<size_t>(i)]);
    symbol(UDAT_MONTHS, i, settings.LongMonthNames[static_cast<size_t>(i)]);
  }
  // ICU numbers the weekdays from 1 (Sunday), as the settings do from 0.
  for (int32_t i = 0; i < 7; ++i) {
    symbol(UDAT_SHORT_WEEKDAYS, i + 1, settings.ShortDayNames[static_cast<size_t>(i)]);
    symbol(UDAT_WEEKDAYS, i + 1, settings.LongDayNames[static_cast<size_t>(i)]);
  }
}

} // namespace

// Non-letters and quoted text collect in literal, which is flushed before each field. A run of one
// repeated letter is one field. A doubled apostrophe gives one apostrophe, inside or outside
// quotes. Trace "h:mm a": "h", then ":" (unquoted when timeSeparator is ':'), "nn", " ", "ampm",
// giving "h:nn ampm".
std::string PictureFromIcuPattern(std::u16string_view pattern, char dateSeparator,
                                  char timeSeparator) {
  std::string out;
  std::u16string literal;
  bool inQuote = false;
  bool afterDropped = false;
  auto flushLiteral = [&] {
    std::u16string_view text = literal;
    // A field left out takes the spaces that followed it along.
    if (afterDropped)
      while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    AppendLiteral(out, text, dateSeparator, timeSeparator);
    literal.clear();
  };
  for (size_t i = 0; i < pattern.size();) {
    const char16_t c = pattern[i];
    if (c == '\'') {
      if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        literal += c;
        i += 2;
      } else {
        inQuote = !inQuote;
        ++i;
      }
      continue;
    }
    if (inQuote || !IsAsciiLetter(c)) {
      if (!IsDirectionMark(c)) literal += c;
      ++i;
      continue;
    }
    size_t count = 1;
    while (i + count < pattern.size() && pattern[i + count] == c)
      ++count;
    i += count;
    const std::string field = FieldPicture(c, count);
    flushLiteral();
    if (field.empty()) {
      afterDropped = true;
      continue;
    }
    afterDropped = false;
    out += field;
  }
  flushLiteral();
  // A dropped field at the end leaves the space before it: "HH:mm:ss zzzz" becomes "hh:nn:ss" once
  // that space is trimmed.
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

TFormatSettings LocaleFormatSettings(const std::string& icuLocale) {
  TFormatSettings settings;
  // These two fallbacks are set before ICU is read. A picture that ICU yields replaces them.
  settings.ShortDateFormat = "m/d/yyyy";
  settings.LongDateFormat = "dddd, mmmm dd, yyyy";
  const std::string locale = FormattingLocale(icuLocale);
  ReadNumberSettings(locale.c_str(), settings);
  ReadDateSettings(locale.c_str(), settings);
  return settings;
}

} // namespace vx
