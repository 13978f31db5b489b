// The one number formatter: picture formats ("0.000", "#,##0.00", "0.00E+00", sections
// separated by ';'), the general format with N significant digits, fixed decimals, and the
// reverse conversion from text. The decimal and thousands separators come from the
// process-wide format settings unless given.
#pragma once

#include "platform/Extended.h"

#include <optional>
#include <string>
#include <string_view>

namespace vx {

// Formats by a picture: '0' a digit, '#' a digit shown only when significant, '.' the
// decimal point, ',' thousands separators, "E+"/"E-" (or "e+"/"e-") scientific notation,
// text in single or double quotes and any other character literally. Up to three sections
// separated by ';' format positive, negative and zero values.
std::string FormatFloat(std::string_view picture, Extended value);

// The shortest text of `value` with at most `precision` significant digits: fixed notation
// while the integer part has at most `precision` digits and the value is at least 1E-5,
// else scientific ("1.5E20", "1E-7") with at least `exponentDigits` exponent digits.
// At most 21 significant digits, enough to tell every extended value apart.
std::string FloatToStrGeneral(Extended value, int precision, int exponentDigits = 0);
std::string FloatToStrGeneral(Extended value, int precision, int exponentDigits,
                              char decimalSeparator);

// `decimals` digits after the decimal point; with `thousands`, separators in the integer part.
std::string FloatToStrFixed(Extended value, int decimals, bool thousands = false);

// The currency format of the settings in force (symbol, position, negative form, decimals).
std::string FloatToStrCurrency(Extended value);

// Converts text written with the given decimal separator (leading and trailing blanks
// allowed, an optional sign, digits with at most one separator, an optional exponent).
std::optional<Extended> TextToFloat(std::string_view text, char decimalSeparator);
// With the decimal separator in force.
std::optional<Extended> TextToFloat(std::string_view text);

} // namespace vx
