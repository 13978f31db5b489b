// The JSON reader: values and their kinds, strings with escapes and surrogate pairs, numbers
// kept as written, and the faults it must refuse with the column where they lie.
#include "tools/JsonReader.h"

#include <gtest/gtest.h>
#include <string>

namespace vx::tools {
namespace {

using TKind = TJsonValue::TKind;

TEST(JsonReader, ReadsAnObjectWithEveryKindOfValue) {
  // The leading and trailing spaces check that whitespace around the value and between tokens is
  // skipped; the escape \/ must decode to a plain slash.
  const TJsonValue value =
      ParseJson(R"( {"s": "a\"\\\/\b\f\n\r\t", "n": -12.5e+3, "t": true, "f": false, "z": null,)"
                R"( "a": [1, [], {}], "o": {"k": 0}} )");
  ASSERT_EQ(value.Kind, TKind::Object);
  // Members keep their written order, so indexes 0 to 6 line up with s, n, t, f, z, a and o.
  ASSERT_EQ(value.Members.size(), 7u);
  EXPECT_EQ(value.Members[0].first, "s");
  EXPECT_EQ(value.Members[0].second.Text, "a\"\\/\b\f\n\r\t");
  EXPECT_EQ(value.Members[1].second.Kind, TKind::Number);
  // A number is kept as its source text, exponent sign included, so nothing is lost to rounding.
  EXPECT_EQ(value.Members[1].second.Text, "-12.5e+3"); // as written
  EXPECT_TRUE(value.Members[2].second.Boolean);
  EXPECT_EQ(value.Members[3].second.Kind, TKind::Boolean);
  EXPECT_FALSE(value.Members[3].second.Boolean);
  EXPECT_TRUE(value.Members[4].second.IsNull());
  EXPECT_EQ(value.Members[5].second.Items.size(), 3u);
  EXPECT_EQ(value.Members[6].second.Members[0].first, "k");
}

TEST(JsonReader, DecodesUnicodeEscapesAndKeepsUtf8) {
  const struct {
    const char* json;
    std::string utf8;
  } cases[] = {
      {R"("\u0041\u00e9")", "A\xC3\xA9"},
      {R"("\u20AC")", "\xE2\x82\xAC"},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"}, // a surrogate pair: U+1F600
      {"\"\xD0\x96\xF0\x9F\x98\x80\"", "\xD0\x96\xF0\x9F\x98\x80"},
      {R"("a\u0000b")", std::string("a\0b", 3)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseJson(c.json).Text, c.utf8) << c.json;
}

TEST(JsonReader, RefusesWhatIsNotJsonNamingTheColumn) {
  const struct {
    std::string json;
    const char* message;
  } cases[] = {
      {"", "column 1: unexpected end, expected a value"},
      {"{\"a\": 1,}", "column 9: expected a member name"},
      {"[1,]", "column 4: expected a value"},
      {"{\"a\" 1}", "column 6: expected ':'"},
      {"{\"a\": 1", "column 8: unexpected end, expected ',' or '}'"},
      {"{'a': 1}", "column 2: expected a member name"},
      {"01", "column 2: a number must not start with 0"},
      {"1.", "column 3: expected a digit after '.'"},
      {"-", "column 2: expected a digit"},
      {"1e", "column 3: expected a digit in the exponent"},
      {"+1", "column 1: expected a value"},
      {"NaN", "column 1: expected a value"},
      {"tru", "column 1: expected a value"},
      {"1 2", "column 3: unexpected text after the value"},
      {"\"abc", "column 5: unexpected end, unterminated string"},
      {"\"a\tb\"", "column 3: a control character in a string must be escaped"},
      {R"("\x")", "column 2: an unknown escape"},
      {R"("\u12G4")", "column 6: expected four hex digits after \\u"},
      {R"("\uDE00")", "column 2: a lone low surrogate"},
      {R"("ab\uD83D")", "column 4: a high surrogate without its low half"},
      {R"("\uD83D\u0041")", "column 8: a high surrogate without its low half"},
      {"\"\xC3\"", "column 2: text that is not UTF-8"},
      {"\"\xED\xA0\x80\"", "column 2: text that is not UTF-8"}, // an encoded surrogate
      {std::string(300, '[') + std::string(300, ']'), "column 257: nested too deeply"},
  };
  // Messages are compared whole, and columns count from 1. For {"a": 1,} the closing brace at
  // column 9 is where a member name was due. The 300-deep nesting fails on the 257th bracket, so
  // the depth limit lets 256 levels through.
  for (const auto& c : cases) {
    try {
      ParseJson(c.json);
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const EJsonError& e) {
      EXPECT_EQ(e.Message(), c.message) << c.json;
    }
  }
}

} // namespace
} // namespace vx::tools
