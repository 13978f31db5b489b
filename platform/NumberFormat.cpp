/*
 * Formats Extended values as text by picture formats, the general and fixed formats and the
 * currency form, and parses text back. FormatFloat splits a picture into sections and picks one by
 * the value's sign. Analyse then counts its placeholders, SectionDigits gets the rounded digit
 * strings from printf-style conversion, and Render walks the section again to lay the digits out
 * with the separators of the format settings. FloatToStrFixed and FloatToStrCurrency build
 * pictures for FormatFloat, while FloatToStrGeneral works from SignificantDigits directly.
 */
#include "platform/NumberFormat.h"

#include "platform/FormatSettings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace vx {

namespace {

// Decimal digits of |value| rounded to `significant` digits, and the decimal exponent of
// the first digit (value = d.ddd x 10^exponent).
struct Digits {
  std::string digits;
  int exponent = 0;
};

// Lets %Le do the rounding: with significant 3 and value 1234.5 the buffer holds "1.23e+03", the
// loop keeps "123" and atoi reads 3 after the 'e'. fabs drops the sign, so callers add their own.
Digits SignificantDigits(Extended value, int significant) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%.*Le", significant - 1, std::fabs(value));
  Digits result;
  const char* p = buffer;
  for (; *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') result.digits += *p;
  result.exponent = std::atoi(p + 1);
  return result;
}

// Integer and fraction digits of |value| rounded to `decimals` places.
void FixedDigits(Extended value, int decimals, std::string& integer, std::string& fraction) {
  // %Lf of the largest long double needs up to LDBL_MAX_10_EXP + 1 integer digits plus the point,
  // `decimals` digits and the terminator.
  std::vector<char> buffer(static_cast<size_t>(LDBL_MAX_10_EXP + decimals + 8));
  std::snprintf(buffer.data(), buffer.size(), "%.*Lf", decimals, std::fabs(value));
  std::string_view text(buffer.data());
  size_t point = text.find('.');
  integer = std::string(text.substr(0, point));
  // With 0 decimals %Lf prints no point, so the fraction stays empty.
  fraction = point == std::string_view::npos ? std::string() : std::string(text.substr(point + 1));
}

std::string SpecialValue(Extended value) {
  // NaN goes first: it compares false with 0 and would otherwise come out as "INF".
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

// Splits a picture into its sections at ';' outside quotes.
std::vector<std::string_view> Sections(std::string_view picture) {
  // A ';' inside quotes does not split. There is always at least one section, and "0.00;" yields
  // an empty second one.
  std::vector<std::string_view> sections;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i < picture.size(); ++i) {
    char c = picture[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      sections.push_back(picture.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(picture.substr(start));
  return sections;
}

// What one section asks for.
struct Picture {
  int integerPlaces = 0;  // '0' and '#' before the decimal point
  int minInteger = 0;     // placeholders from the first '0' before the point
  int fractionPlaces = 0; // '0' and '#' after the decimal point
  int minFraction = 0;    // up to the last '0' after the point
  bool thousands = false;
  bool scientific = false;
  int exponentDigits = 0;
};

Picture Analyse(std::string_view section) {
  Picture pic;
  int firstZero = -1; // index of the first '0' among the integer placeholders
  bool afterPoint = false;
  char quote = 0;
  for (size_t i = 0; i < section.size(); ++i) {
    char c = section[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    switch (c) {
    case '\'':
    case '"':
      quote = c;
      break;
    case '0':
    case '#':
      if (afterPoint) {
        ++pic.fractionPlaces;
        // Marks the last '0' seen: ".##0#" gives fractionPlaces 4 and minFraction 3.
        if (c == '0') pic.minFraction = pic.fractionPlaces;
      } else {
        if (c == '0' && firstZero < 0) firstZero = pic.integerPlaces;
        ++pic.integerPlaces;
      }
      break;
    case '.':
      afterPoint = true;
      break;
    case ',':
      pic.thousands = true;
      break;
    case 'E':
    case 'e':
      // 'E' counts as scientific only when a sign follows; the zeros after the sign are exponent
      // digits, not integer placeholders. For "0.00E+00" it counts 2 of them.
      if (i + 1 < section.size() && (section[i + 1] == '+' || section[i + 1] == '-')) {
        pic.scientific = true;
        size_t j = i + 2;
        while (j < section.size() && section[j] == '0')
          ++pic.exponentDigits, ++j;
        // The loop's ++i then lands on the first character after those zeros.
        i = j - 1;
      }
      break;
    default:
      break;
    }
  }
  // "#,#00" has four placeholders and its first zero at index 2, so minInteger is 2.
  if (firstZero >= 0) pic.minInteger = pic.integerPlaces - firstZero;
  return pic;
}

std::string Render(std::string_view section, const Picture& pic, const std::string& integer,
                   const std::string& fraction, int exponent) {
  const TFormatSettings& fs = FormatSettings();
  std::string out;
  int placeholder = 0; // integer placeholders seen so far
  int fractionIndex = 0;
  bool afterPoint = false;
  // Integer digits beyond the placeholders all come out at the first placeholder. For "12345"
  // under "#,##0", extra is 1. When extra is negative, the first placeholders show nothing.
  const int extra = static_cast<int>(integer.size()) - pic.integerPlaces;
  auto emitDigit = [&](int index) {
    out += integer[static_cast<size_t>(index)];
    int fromRight = static_cast<int>(integer.size()) - index - 1;
    // A separator follows a digit when a positive multiple of three digits remains to its right,
    // whatever the position of ',' in the picture. "12345" gives "12,345".
    if (pic.thousands && fromRight > 0 && fromRight % 3 == 0) out += fs.ThousandSeparator;
  };
  char quote = 0;
  for (size_t i = 0; i < section.size(); ++i) {
    char c = section[i];
    if (quote != 0) {
      if (c == quote)
        quote = 0;
      else
        out += c;
      continue;
    }
    switch (c) {
    case '\'':
    case '"':
      quote = c;
      break;
    case '0':
    case '#':
      if (afterPoint) {
        // Placeholders beyond the trimmed fraction print nothing.
        if (fractionIndex < static_cast<int>(fraction.size()))
          out += fraction[static_cast<size_t>(fractionIndex)];
        ++fractionIndex;
      } else {
        if (placeholder == 0)
          for (int k = 0; k < extra; ++k)
            emitDigit(k);
        int index = extra + placeholder;
        if (index >= 0) emitDigit(index);
        ++placeholder;
      }
      break;
    case '.':
      // No separator when the fraction is empty: "0.##" shows 3.0 as "3".
      if (!afterPoint && !fraction.empty()) out += fs.DecimalSeparator;
      afterPoint = true;
      break;
    case ',':
      break;
    case 'E':
    case 'e':
      if (pic.scientific && i + 1 < section.size() &&
          (section[i + 1] == '+' || section[i + 1] == '-')) {
        out += c;
        // A negative exponent always shows '-'. '+' appears only under "E+", so exponent 5 with
        // two exponent digits gives "E+05".
        if (exponent < 0)
          out += '-';
        else if (section[i + 1] == '+')
          out += '+';
        std::string digits = std::to_string(std::abs(exponent));
        if (static_cast<int>(digits.size()) < pic.exponentDigits)
          digits.insert(0, static_cast<size_t>(pic.exponentDigits) - digits.size(), '0');
        out += digits;
        // Skips the sign and the exponent zeros that Analyse already counted.
        i += 1;
        while (i + 1 < section.size() && section[i + 1] == '0')
          ++i;
      } else {
        out += c;
      }
      break;
    default:
      out += c;
      break;
    }
  }
  return out;
}

// The digits a section shows for |value|: integer and fraction parts and, in scientific
// notation, the exponent.
void SectionDigits(const Picture& pic, Extended value, std::string& integer, std::string& fraction,
                   int& exponent) {
  exponent = 0;
  if (pic.scientific) {
    // The first intPlaces digits go before the point. For "00.0E+0" and 12345, the digits are
    // "123" with exponent 4, which gives integer "12", fraction "3" and exponent 3.
    int intPlaces = pic.integerPlaces > 0 ? pic.integerPlaces : 1;
    int significant = intPlaces + pic.fractionPlaces;
    if (value == 0) {
      integer = std::string(static_cast<size_t>(intPlaces), '0');
      fraction = std::string(static_cast<size_t>(pic.fractionPlaces), '0');
    } else {
      Digits d = SignificantDigits(value, significant);
      integer = d.digits.substr(0, static_cast<size_t>(intPlaces));
      fraction = d.digits.substr(static_cast<size_t>(intPlaces));
      exponent = d.exponent - (intPlaces - 1);
    }
  } else {
    FixedDigits(value, pic.fractionPlaces, integer, fraction);
  }
  // Leading zeros beyond the required integer digits go.
  size_t strip = 0;
  // Drops leading zeros while more than minInteger digits remain. 0.5 under "#.00" leaves an empty
  // integer and renders ".50".
  while (strip < integer.size() && integer[strip] == '0' &&
         static_cast<int>(integer.size() - strip) > pic.minInteger)
    ++strip;
  integer.erase(0, strip);
  while (static_cast<int>(integer.size()) < pic.minInteger)
    integer.insert(0, 1, '0');
  // Trailing zeros past minFraction go: 1.5 under "0.0##" becomes "500", then "5".
  while (static_cast<int>(fraction.size()) > pic.minFraction && !fraction.empty() &&
         fraction.back() == '0')
    fraction.pop_back();
}

bool AllZero(const std::string& integer, const std::string& fraction) {
  return integer.find_first_not_of('0') == std::string::npos &&
         fraction.find_first_not_of('0') == std::string::npos;
}

} // namespace

std::string FormatFloat(std::string_view picture, Extended value) {
  if (!std::isfinite(value)) return SpecialValue(value);
  // An empty picture falls back to the general format with 15 digits.
  if (picture.empty()) return FloatToStrGeneral(value, 15);
  std::vector<std::string_view> sections = Sections(picture);
  std::string_view section = sections[0];
  bool sign = false;
  // A negative value takes a non-empty second section without a sign, since the digits are
  // unsigned; otherwise a minus is prefixed.
  if (value < 0) {
    if (sections.size() > 1 && !sections[1].empty())
      section = sections[1];
    else
      sign = true;
  }
  Picture pic = Analyse(section);
  std::string integer, fraction;
  int exponent = 0;
  SectionDigits(pic, value, integer, fraction, exponent);
  if (AllZero(integer, fraction)) {
    // A value that rounds to zero shows as zero: the zero section when there is one, never
    // with a minus sign.
    sign = false;
    if (sections.size() > 2 && !sections[2].empty()) {
      section = sections[2];
      pic = Analyse(section);
      SectionDigits(pic, 0, integer, fraction, exponent);
    } else if (value < 0 && section != sections[0]) {
      section = sections[0];
      pic = Analyse(section);
      SectionDigits(pic, 0, integer, fraction, exponent);
    }
  }
  std::string out = Render(section, pic, integer, fraction, exponent);
  return sign ? "-" + out : out;
}

std::string FloatToStrGeneral(Extended value, int precision, int exponentDigits) {
  return FloatToStrGeneral(value, precision, exponentDigits, FormatSettings().DecimalSeparator);
}

std::string FloatToStrGeneral(Extended value, int precision, int exponentDigits,
                              char decimalSeparator) {
  if (!std::isfinite(value)) return SpecialValue(value);
  // Negative zero also returns "0".
  if (value == 0) return "0";
  if (precision < 1) precision = 1;
  // 21 digits tell every extended value apart; more would only show conversion noise.
  if (precision > 21) precision = 21;
  Digits d = SignificantDigits(value, precision);
  // Keeps at least one digit.
  while (d.digits.size() > 1 && d.digits.back() == '0')
    d.digits.pop_back();
  std::string out = value < 0 ? "-" : "";
  const int e = d.exponent;
  // Fixed notation for exponents from -5 up to precision - 1. 1234.5 has digits "12345" and e 3,
  // which gives "1234.5".
  if (e < precision && e >= -5) {
    if (e >= 0) {
      std::string digits = d.digits;
      // Too few digits for the integer part are padded: 1500 has digits "15" and becomes "1500".
      if (static_cast<int>(digits.size()) < e + 1)
        digits.append(static_cast<size_t>(e + 1) - digits.size(), '0');
      out += digits.substr(0, static_cast<size_t>(e + 1));
      if (static_cast<int>(digits.size()) > e + 1)
        out += decimalSeparator + digits.substr(static_cast<size_t>(e + 1));
    } else {
      // 0.00012 has e -4, which gives "0." followed by three zeros and then "12".
      out += '0';
      out += decimalSeparator;
      out.append(static_cast<size_t>(-e - 1), '0');
      out += d.digits;
    }
    return out;
  }
  // Otherwise scientific, with no '+' for positive exponents: 1.5e20 at precision 15 gives
  // "1.5E20".
  out += d.digits[0];
  if (d.digits.size() > 1) out += decimalSeparator + d.digits.substr(1);
  out += 'E';
  if (e < 0) out += '-';
  std::string exp = std::to_string(std::abs(e));
  if (static_cast<int>(exp.size()) < exponentDigits)
    exp.insert(0, static_cast<size_t>(exponentDigits) - exp.size(), '0');
  return out + exp;
}

std::string FloatToStrFixed(Extended value, int decimals, bool thousands) {
  if (!std::isfinite(value)) return SpecialValue(value);
  std::string picture = thousands ? "#,##0" : "0";
  if (decimals > 0) picture += "." + std::string(static_cast<size_t>(decimals), '0');
  return FormatFloat(picture, value);
}

std::string FloatToStrCurrency(Extended value) {
  const TFormatSettings& fs = FormatSettings();
  // Formats the magnitude; the sign is placed by the negative patterns below.
  std::string amount = FloatToStrFixed(std::fabs(value), fs.CurrencyDecimals, true);
  const std::string& cur = fs.CurrencyString;
  // An amount that rounds to all zeros shows as positive.
  bool negative = value < 0 && amount.find_first_of("123456789") != std::string::npos;
  if (!negative) {
    switch (fs.CurrencyFormat) {
    case 1:
      return amount + cur;
    case 2:
      return cur + " " + amount;
    case 3:
      return amount + " " + cur;
    default:
      return cur + amount;
    }
  }
  // Patterns other than 0, 5, 8 and 9 use the leading minus with the symbol directly before the
  // amount.
  switch (fs.NegCurrFormat) {
  case 0:
    return "(" + cur + amount + ")";
  case 5:
    return "-" + amount + cur;
  case 8:
    return "-" + amount + " " + cur;
  case 9:
    return "-" + cur + " " + amount;
  default:
    return "-" + cur + amount;
  }
}

std::optional<Extended> TextToFloat(std::string_view text, char decimalSeparator) {
  // Only spaces are trimmed.
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return std::nullopt;
  size_t end = text.find_last_not_of(' ') + 1;
  text = text.substr(begin, end - begin);
  std::string normal;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) normal += text[i++];
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      normal += c;
      digits = true;
    } else if (c == decimalSeparator && !point) {
      normal += '.';
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    normal += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) normal += text[i++];
    bool expDigits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      normal += text[i];
      expDigits = true;
    }
    // An 'e' with no digits after it fails.
    if (!expDigits) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // Conversion runs in the C locale, so the process locale cannot change how '.' is read; the
  // locale is created once.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtold_l(normal.c_str(), nullptr, cLocale);
}

std::optional<Extended> TextToFloat(std::string_view text) {
  return TextToFloat(text, FormatSettings().DecimalSeparator);
}

} // namespace vx
