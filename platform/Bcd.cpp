/*
 * Converts packed decimal records to and from text and floating point, with decimal text as the
 * common form. BcdToText lays out the Precision digits with the last Places() of them after the
 * separator. TextToBcd parses and rounds a string into a record. The float conversions go through
 * these two with '.' as the separator, so the decimal digits come from text rather than from
 * arithmetic on the binary value.
 */
#include "platform/Bcd.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vx {

// Two digits share a byte, and the even index takes the high nibble: a byte 0x47 holds digit 0 = 4
// and digit 1 = 7.
int TBcd::Digit(int i) const {
  const uint8_t pair = Fraction[static_cast<size_t>(i / 2)];
  return i % 2 == 0 ? pair >> 4 : pair & 0x0F;
}

// Replaces only the nibble of digit i and keeps its neighbour in the same byte.
void TBcd::SetDigit(int i, int digit) {
  uint8_t& pair = Fraction[static_cast<size_t>(i / 2)];
  pair = i % 2 == 0 ? static_cast<uint8_t>((pair & 0x0F) | (digit << 4))
                    : static_cast<uint8_t>((pair & 0xF0) | digit);
}

std::string BcdToText(const TBcd& value, char decimalSeparator) {
  const int places = value.Places();
  const int precision = std::min<int>(value.Precision, TBcd::MaxDigits);
  std::string digits;
  digits.reserve(static_cast<size_t>(std::max(precision, places + 1)));
  for (int i = 0; i < precision; ++i)
    digits += static_cast<char>('0' + value.Digit(i));
  // Pads on the left so that at least one digit comes before the places: 3 digits 125 with 4
  // places become 00125, printed as 0.0125.
  if (static_cast<int>(digits.size()) < places + 1)
    digits.insert(0, static_cast<size_t>(places + 1) - digits.size(), '0');
  std::string integer = digits.substr(0, digits.size() - static_cast<size_t>(places));
  const size_t firstNonZero = integer.find_first_not_of('0');
  integer = firstNonZero == std::string::npos ? "0" : integer.substr(firstNonZero);
  std::string out;
  // The sign is printed only when some digit is nonzero, so a negative zero comes out without '-'.
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  if (value.Negative() && !zero) out += '-';
  out += integer;
  if (places > 0) {
    out += decimalSeparator;
    out += digits.substr(digits.size() - static_cast<size_t>(places));
  }
  return out;
}

std::optional<TBcd> TextToBcd(std::string_view text, char decimalSeparator, int places) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::string integer, fraction;
  bool point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      (point ? fraction : integer) += c;
    else if (c == decimalSeparator && !point)
      point = true;
    else
      return std::nullopt;
  }
  // Empty text, a lone sign or a lone separator is not a number.
  if (integer.empty() && fraction.empty()) return std::nullopt;
  if (places > TBcd::MaxPlaces) return std::nullopt;
  if (places >= 0 && static_cast<int>(fraction.size()) > places) {
    // Round half away from zero on the digit that falls off.
    const bool up = fraction[static_cast<size_t>(places)] >= '5';
    fraction.resize(static_cast<size_t>(places));
    // Adds one in the last kept place, working on the decimal text; the leading '0' takes a carry
    // out of the integer part, so 9.96 at one place becomes 099, then 100, giving integer 10 and
    // fraction 0.
    if (up) {
      std::string all = "0" + integer + fraction;
      int i = static_cast<int>(all.size()) - 1;
      while (i >= 0 && all[static_cast<size_t>(i)] == '9')
        all[static_cast<size_t>(i--)] = '0';
      if (i >= 0) ++all[static_cast<size_t>(i)];
      integer = all.substr(0, all.size() - fraction.size());
      fraction = all.substr(all.size() - fraction.size());
    }
  }
  // With places given, the fraction now has exactly that many digits; without them it keeps the
  // text's digits and must fit in 63 places.
  if (places >= 0) fraction.resize(static_cast<size_t>(places), '0');
  if (static_cast<int>(fraction.size()) > TBcd::MaxPlaces) return std::nullopt;
  const size_t firstNonZero = integer.find_first_not_of('0');
  // Leading integer zeros are dropped so they take no digit of Precision; leading fraction zeros
  // stay because they fix the value, so 0.05 keeps the digits 05.
  integer = firstNonZero == std::string::npos ? "" : integer.substr(firstNonZero);
  std::string digits = integer + fraction;
  if (static_cast<int>(digits.size()) > TBcd::MaxDigits) return std::nullopt;
  TBcd result;
  result.SignSpecialPlaces = static_cast<uint8_t>(fraction.size());
  // A zero keeps its places but neither sign nor digits, so -0.00 reads as an unsigned zero with
  // two places.
  if (digits.find_first_not_of('0') == std::string::npos) return result; // the value 0
  if (negative) result.SignSpecialPlaces |= 0x80;
  result.Precision = static_cast<uint8_t>(digits.size());
  for (size_t i = 0; i < digits.size(); ++i)
    result.SetDigit(static_cast<int>(i), digits[i] - '0');
  return result;
}

Extended BcdToFloat(const TBcd& value) {
  const std::string text = BcdToText(value, '.');
  return std::strtold(text.c_str(), nullptr);
}

std::optional<TBcd> FloatToBcd(Extended value, int places) {
  if (!std::isfinite(value) || places < 0 || places > TBcd::MaxPlaces) return std::nullopt;
  // From 1e64 up a value would need more than 64 integer digits; below it the printed text (at
  // most a sign, 64 digits, a point and 63 places) fits the buffer.
  if (std::fabs(value) >= 1e64L) return std::nullopt;
  // One digit more than kept, then rounded as decimal text: 1.005 (stored as 1.00499...)
  // gives 1.01 at two places, as a person reading the number expects.
  std::vector<char> buffer(160);
  // At 63 places no extra digit is printed, so the only rounding is the one snprintf does.
  std::snprintf(buffer.data(), buffer.size(), "%.*Lf", std::min(places + 1, TBcd::MaxPlaces),
                value);
  return TextToBcd(buffer.data(), '.', places);
}

} // namespace vx
