/*
 * Checks conversions between text and packed decimal. It covers the layout of precision, sign,
 * decimal places and two digits per byte, as well as rounding to a number of places and conversion
 * to and from floating point.
 */
#include "platform/Bcd.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Bcd, TextRoundTripAndLayout) {
  // Leading zeros are dropped, which leaves the four digits 1, 2, 5, 0 packed as 0x12 and 0x50,
  // with two of them after the point.
  auto value = TextToBcd("-0012.50", '.');
  ASSERT_TRUE(value);
  EXPECT_EQ(value->Precision, 4);
  EXPECT_TRUE(value->Negative());
  EXPECT_EQ(value->Places(), 2);
  EXPECT_EQ(value->Fraction[0], 0x12);
  EXPECT_EQ(value->Fraction[1], 0x50);
  EXPECT_EQ(BcdToText(*value, ','), "-12,50");

  auto zero = TextToBcd("-0.000", '.');
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->Precision, 0);
  // A negative zero has no digits and prints without its sign, but it keeps its three places.
  EXPECT_EQ(BcdToText(*zero, '.'), "0.000");
  EXPECT_EQ(BcdToText(*TextToBcd(".5", '.'), '.'), "0.5");

  const std::string big = "1234567890123456789012345678901234567890.123456789012345678901234";
  EXPECT_EQ(BcdToText(*TextToBcd(big, '.'), '.'), big);
  // The 40 integer digits and 24 fraction digits make 64, which is accepted; one more is refused.
  EXPECT_FALSE(TextToBcd(big + "5", '.')); // 65 digits
  EXPECT_FALSE(TextToBcd("1.2.3", '.'));
  EXPECT_FALSE(TextToBcd("", '.'));
  EXPECT_FALSE(TextToBcd("1,5", '.'));
}

TEST(Bcd, RoundsToPlaces) {
  struct Case {
    const char* text;
    int places;
    const char* expected;
  } cases[] = {
      {"12.345", 2, "12.35"}, {"-12.345", 2, "-12.35"}, {"9.995", 2, "10.00"},
      {"0.004", 2, "0.00"},   {"7", 3, "7.000"},        {"99.5", 0, "100"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BcdToText(*TextToBcd(c.text, '.', c.places), '.'), c.expected) << c.text;
  // The double nearest 1.005 lies just below it, yet the expected result is 1.01.
  EXPECT_EQ(BcdToText(*FloatToBcd(1.005, 2), '.'), "1.01");
  EXPECT_EQ(BcdToFloat(*TextToBcd("-2.25", '.')), -2.25L);
  // 1e70 needs 71 integer digits, beyond the 64 allowed.
  EXPECT_FALSE(FloatToBcd(1e70, 0));
}

} // namespace
} // namespace vx
