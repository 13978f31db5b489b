// The scanner as the parser sees it: numbers, names, bad characters and the calls to
// OnGetVar, observed through whole evaluations.
#include "FormulaHarness.h"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <locale.h>
#include <random>
#include <string>

namespace vx::test {
namespace {

TEST(FormulaScanner, NumberLiterals) {
  const struct {
    std::string text;
    Extended value;
  } cases[] = {
      {"12", 12},
      {"12.", 12},
      {"12.5", 12.5L},
      {".5", 0.5L},
      {"1e3", 1000},
      {"1E+3", 1000},
      {"1.5e-3", 1.5e-3L},
      {"12.E3", 12000},
      {".5+1", 1.5L},
      {"  7  ", 7},
      // Converted exactly, in extended precision, whatever the user's locale.
      {"0.1", 0.1L},
      {"3.14159265358979323846", 3.14159265358979323846L},
      {"1E1234", 1e1234L},
      {"1E-4950", 1e-4950L},
      {"1" + std::string(79, '0'), 1e79L}, // an 80-character run is one number
  };
  TFormulaHarness h;
  for (const auto& c : cases) {
    TOutcome o = h.Evaluate(c.text);
    EXPECT_FALSE(o.Failed) << c.text;
    EXPECT_EQ(o.Result, c.value) << c.text;
  }
}

// Every literal converts to the correctly rounded extended value, as strtold in the C
// locale gives it: short ones, which are converted without it, and long ones alike.
// Digit counts, point places and exponents around the limits of the short way.
TEST(FormulaScanner, NumberLiteralsAreCorrectlyRounded) {
  std::mt19937 random(7);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  TFormulaParser parser;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int digits = 1 + pick(24);
    const int point = pick(digits + 2) - 1; // -1: none; digits: a point at the end
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + (d == 0 && pick(3) == 0 ? 0 : pick(10)));
    }
    if (point == digits) text += '.';
    if (pick(2) == 0) {
      text += pick(2) == 0 ? "E" : "e";
      if (pick(2) == 0) text += pick(2) == 0 ? "-" : "+";
      text += std::to_string(pick(40));
    }
    std::string converted = text[0] == '.' ? "0" + text : text;
    locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    const Extended expected = strtold_l(converted.c_str(), nullptr, c);
    freelocale(c);
    parser.SetParseString(text);
    parser.Parse();
    ASSERT_FALSE(parser.ParseFailed()) << text;
    ASSERT_EQ(parser.ParseResult(), expected) << text;
  }
}

// What the scanner cannot take, and where the scan position stops.
TEST(FormulaScanner, BadTextIsReportedAtItsPlace) {
  const struct {
    std::string text;
    int error;
    size_t position;
  } cases[] = {
      {"1.2.3", 4, 4}, // the number 1.2, then the number .3
      {"2+.", 3, 3},   // a point alone
      {"2E", 7, 3},    // an exponent without digits cannot be converted
      {"1+2E+", 7, 6},
      {"1E12345", 4, 7},             // at most 4 exponent digits: 1E1234, then 5
      {std::string(81, '1'), 4, 81}, // the 81st digit starts a new number
      {"2x", 4, 2},                  // the number 2, then the variable x
      {"2 e3", 4, 3},                // the number 2, then the variable e3
      {"1\t+2", 4, 2},               // a tab is not a blank
      {"", 3, 1},
      {"   ", 3, 4},
      {"\xD0\x96x", 3, 1}, // a Cyrillic letter is a bad character
      {"2+_a", 3, 3},      // a name cannot start with an underscore
      {"y+1", 3, 2},       // a name that is not a variable: just behind it
      {"2+sine2", 3, 8},
  };
  TFormulaHarness h;
  h.Vars = {{"x", 1}, {"e3", 1}};
  for (const auto& c : cases)
    h.ExpectSyntaxError(c.text, c.error, c.position);
}

// Function names and MOD match as whole words in any case; every other name is asked for,
// as written, once per occurrence, in the order of the text.
TEST(FormulaScanner, NamesAndLookups) {
  const struct {
    const char* text;
    Extended value;
    std::vector<std::string> lookups;
  } cases[] = {
      {"sin(0)+Sin(0)+SIN(0)", 0, {}},
      {"sine+SIN_+SQRT2", 6, {"sine", "SIN_", "SQRT2"}},
      {"x+X", 10, {"x", "X"}},
      {"abs(x)+x mod 3", 7, {"x", "x"}},
  };
  TFormulaHarness h;
  h.Vars = {{"x", 5}, {"sine", 1}, {"SIN_", 2}, {"SQRT2", 3}};
  for (const auto& c : cases) {
    TOutcome o = h.Evaluate(c.text);
    EXPECT_FALSE(o.Failed) << c.text;
    EXPECT_EQ(o.Result, c.value) << c.text;
    EXPECT_EQ(o.Lookups, c.lookups) << c.text;
  }
}

TEST(FormulaScanner, VariablesNamedLikeKeywordsCannotBeReferredTo) {
  TFormulaHarness h;
  h.Vars = {{"MOD", 1}, {"SIN", 2}};
  for (const char* text : {"MOD", "SIN"}) {
    TOutcome o = h.Evaluate(text);
    EXPECT_TRUE(o.Failed) << text;
    EXPECT_TRUE(o.Lookups.empty()) << text;
  }
}

// Names are looked up as the scan reaches them: also after a math error, and never beyond
// the point where the parse stopped.
TEST(FormulaScanner, LookupsFollowTheScan) {
  const struct {
    const char* text;
    int error;
    std::vector<std::string> lookups;
  } cases[] = {
      {"x+", 3, {"x"}}, {"1/0+x", 0, {"x"}},      {"1/0+", 3, {}},
      {"1+)+x", 3, {}}, {"x+y+x", 3, {"x", "y"}},
  };
  TFormulaHarness h;
  h.Vars = {{"x", 5}};
  for (const auto& c : cases) {
    TOutcome o = h.Evaluate(c.text);
    EXPECT_TRUE(o.Failed) << c.text;
    EXPECT_EQ(o.Error, c.error) << c.text;
    EXPECT_EQ(o.Lookups, c.lookups) << c.text;
  }
}

TEST(FormulaScanner, WithoutAHandlerNoNameIsAVariable) {
  TFormulaParser parser;
  parser.SetParseString("1+x");
  parser.Parse();
  EXPECT_TRUE(parser.ParseFailed());
  EXPECT_EQ(parser.Position(), 4u);
}

} // namespace
} // namespace vx::test
