/*
 * Tests number-to-text and text-to-number conversion: picture formatting with FormatFloat, general
 * and currency formatting, and TextToFloat parsing. Each formatting test installs separators with
 * TFormatSettingsScope, and the functions read them from the settings in force.
 */
#include "platform/NumberFormat.h"

#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// Starts from default settings and changes only the two separators.
TFormatSettings WithSeparators(char decimal, char thousand) {
  TFormatSettings settings;
  settings.DecimalSeparator = decimal;
  settings.ThousandSeparator = thousand;
  return settings;
}

struct PictureCase {
  const char* picture;
  long double value;
  const char* expected;
};

TEST(FormatFloat, Pictures) {
  TFormatSettingsScope scope(WithSeparators('.', ','));
  // In these cases, halves round to even in the "0" picture: 2.5 gives 2 and 3.5 gives 4. A value
  // that rounds to zero loses its minus sign. Sections separated by ; format negative and zero
  // values. An empty picture gives general format.
  const PictureCase cases[] = {
      {"0.000", 2.5L, "2.500"},
      {"0.000", -1.23456L, "-1.235"},
      {"0.000", 0, "0.000"},
      {"0.000", -0.0001L, "0.000"},
      {"0.000", 1e20L, "100000000000000000000.000"},
      {"#,##0.00", 1234567.891L, "1,234,567.89"},
      {"#,##0.00", 12.5L, "12.50"},
      {"#,##0.00", 0.5L, "0.50"},
      {"0.##", 1, "1"},
      {"0.##", 1.5L, "1.5"},
      {"#.##", 0.25L, ".25"},
      {"000", 7, "007"},
      {"0", 2.5L, "2"},
      {"0", 3.5L, "4"},
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.00E-00", 0.00123L, "1.23E-03"},
      {"0.0E+0", 5, "5.0E+0"},
      {"'$'0.00", 3, "$3.00"},
      {"0.00;(0.00)", -2, "(2.00)"},
      {"0.00;(0.00);'zero'", 0, "zero"},
      {"", 1.5L, "1.5"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatFloat(c.picture, c.value), c.expected) << c.picture << " " << (double)c.value;
}

TEST(FormatFloat, UsesSeparatorsInForce) {
  TFormatSettingsScope scope(WithSeparators(',', '.'));
  EXPECT_EQ(FormatFloat("#,##0.000", 1234.5L), "1.234,500");
  // FloatToStrGeneral also takes its decimal separator from the scope.
  EXPECT_EQ(FloatToStrGeneral(2.25L, 15), "2,25");
}

TEST(FloatToStrGeneral, ChoosesFixedOrScientific) {
  TFormatSettingsScope scope(WithSeparators('.', ','));
  // Fixed notation is kept while the integer digits fit the precision. 16 digits at precision 15
  // switch to E15, rounded to 15 significant digits. Small values switch at 1E-6, and precision 30
  // prints the same as 21.
  const struct {
    long double value;
    int precision;
    const char* expected;
  } cases[] = {
      {0, 15, "0"},
      {1, 15, "1"},
      {-2.5L, 15, "-2.5"},
      {0.1L, 15, "0.1"},
      {1.0L / 3, 15, "0.333333333333333"},
      {123456789012345.0L, 15, "123456789012345"},
      {1234567890123456.0L, 15, "1.23456789012346E15"},
      {1e20L, 15, "1E20"},
      {0.00001L, 15, "0.00001"},
      {0.000001L, 15, "1E-6"},
      {2.0L / 3, 4, "0.6667"},
      {12345.678L, 3, "1.23E4"},
      {1.0L / 3, 21, "0.333333333333333333342"},
      {512, 21, "512"},
      {1.0L / 3, 30, "0.333333333333333333342"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FloatToStrGeneral(c.value, c.precision), c.expected) << (double)c.value;
}

TEST(FloatToStrCurrency, FollowsSettings) {
  TFormatSettings settings = WithSeparators('.', ',');
  settings.CurrencyString = "$";
  settings.CurrencyFormat = 0;
  settings.NegCurrFormat = 1;
  settings.CurrencyDecimals = 2;
  TFormatSettingsScope scope(settings);
  EXPECT_EQ(FloatToStrCurrency(1234.5L), "$1,234.50");
  EXPECT_EQ(FloatToStrCurrency(-3), "-$3.00");
  // FormatSettings() returns the settings in force by reference, so assigning through it changes
  // the next call while the scope is active.
  FormatSettings().CurrencyFormat = 3;
  FormatSettings().NegCurrFormat = 8;
  FormatSettings().CurrencyString = "EUR";
  EXPECT_EQ(FloatToStrCurrency(-3), "-3.00 EUR");
}

TEST(TextToFloat, AcceptsAndRejects) {
  const struct {
    const char* text;
    char separator;
    bool ok;
    long double value;
  } cases[] = {
      {"12", '.', true, 12},  {" -1.5 ", '.', true, -1.5L}, {"1,5", ',', true, 1.5L},
      {"1.5", ',', false, 0}, {"2e3", '.', true, 2000},     {"2e", '.', false, 0},
      {"", '.', false, 0},    {".5", '.', true, 0.5L},      {"1.2.3", '.', false, 0},
      {"abc", '.', false, 0}, {"+7", '.', true, 7},
  };
  for (const auto& c : cases) {
    // The separator is passed in rather than read from settings, so "1.5" is rejected when ',' is
    // given. Rejection is nullopt.
    auto value = TextToFloat(c.text, c.separator);
    EXPECT_EQ(value.has_value(), c.ok) << c.text;
    // The value is read only for cases that should succeed and did, so a wrong rejection reports
    // one failure, not two.
    if (c.ok && value) {
      EXPECT_EQ(*value, c.value) << c.text;
    }
  }
}

} // namespace
} // namespace vx
