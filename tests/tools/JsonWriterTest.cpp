/*
 * Checks the JSON writer's output text. Chained calls on one writer nest arrays and objects,
 * separating items with ", " and keys from values with ": ". Strings are escaped, and malformed
 * UTF-8 bytes are replaced. Numbers are written with enough digits to read back as the same
 * double, and infinity and NaN are written as null.
 */
#include "tools/JsonWriter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace vx::tools {
namespace {

TEST(JsonWriter, NestsAndSeparates) {
  TJsonWriter json;
  json.BeginObject();
  json.Key("a").Integer(-1);
  json.Key("b").BeginArray().Bool(true).Null().BeginObject().EndObject().EndArray();
  json.Key("c").BeginArray().EndArray();
  json.EndObject();
  EXPECT_EQ(json.Text(), R"({"a": -1, "b": [true, null, {}], "c": []})");
}

TEST(JsonWriter, EscapesStrings) {
  const struct {
    std::string_view text;
    const char* json;
  } cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string_view("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
      {"Значение €", "\"Значение €\""},
      {"a\xff"
       "b\xd0",
       "\"a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\""},                                          // malformed UTF-8
      {"\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // a surrogate is not UTF-8
  };
  for (const auto& c : cases)
    EXPECT_EQ(TJsonWriter().String(c.text).Text(), c.json) << c.json;
}

TEST(JsonWriter, NumbersRoundTrip) {
  const struct {
    double value;
    const char* json;
  } cases[] = {
      {0, "0"},
      {512, "512"},
      {-2.5, "-2.5"},
      {0.1, "0.10000000000000001"},
      {1e300, "1.0000000000000001e+300"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  // 0.1 needs 17 significant digits, 0.10000000000000001, to name the same double, while whole
  // values such as 512 are written without a decimal point.
  for (const auto& c : cases)
    EXPECT_EQ(TJsonWriter().Number(c.value).Text(), c.json);
}

} // namespace
} // namespace vx::tools
