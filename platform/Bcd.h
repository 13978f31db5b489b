// Packed decimal numbers (BCD) as records and fields keep them: 34 bytes, byte 0 the
// number of digits (0 for the value 0), byte 1 the sign in bit 7 and the number of decimal
// places in bits 0 to 5, bytes 2 to 33 the digits two per byte, most significant first.
// Conversions go through decimal text so that no digit is lost on the way.
#pragma once

#include "platform/Extended.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

struct TBcd {
  static constexpr int MaxDigits = 64;
  static constexpr int MaxPlaces = 63;

  uint8_t Precision = 0;
  uint8_t SignSpecialPlaces = 0;
  std::array<uint8_t, 32> Fraction{};

  bool Negative() const { return (SignSpecialPlaces & 0x80) != 0; }
  int Places() const { return SignSpecialPlaces & 0x3F; }
  // Digit i (0 = the most significant of the Precision digits).
  int Digit(int i) const;
  void SetDigit(int i, int digit);

  bool operator==(const TBcd&) const = default;
};
static_assert(sizeof(TBcd) == 34, "TBcd is the 34-byte stored form");

// The value as text: an optional '-', the integer digits (at least "0"), and when the
// number has decimal places the separator and exactly that many digits.
std::string BcdToText(const TBcd& value, char decimalSeparator);

// Reads an optional sign, digits and at most one separator (blanks around allowed). With
// `places` >= 0 the value is rounded (half away from zero) or padded to that many decimal
// places. No value when the text is not a number or needs more than 64 digits.
std::optional<TBcd> TextToBcd(std::string_view text, char decimalSeparator, int places = -1);

Extended BcdToFloat(const TBcd& value);
// No value for infinities, NaN and magnitudes that need more than 64 digits.
std::optional<TBcd> FloatToBcd(Extended value, int places);

} // namespace vx
