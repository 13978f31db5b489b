// The formula language: precedence and grouping, powers and remainders, functions and their
// domains, syntax errors with their codes and positions, math errors, the depth of the
// parse stack, and the arithmetic errors raised out of Parse.
#include "FormulaHarness.h"
#include "platform/Exceptions.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace vx::test {
namespace {

std::string Nested(const std::string& open, int depth, const std::string& inner) {
  std::string text;
  for (int i = 0; i < depth; ++i)
    text += open;
  text += inner;
  return text + std::string(static_cast<size_t>(depth), ')');
}

TEST(FormulaParser, Values) {
  const struct {
    const char* text;
    Extended value;
  } cases[] = {
      {"2+3*4", 14},
      {"2*(3+4)", 14},
      {"10-4-3", 3},
      {"64/4/2", 8},
      {"2^3^2", 512}, // right to left
      {"2^-2", 0.25L},
      {"2^2^-1", sqrtl(2)},
      {"2^16383", powl(2, 16383)}, // b ln a just inside the limit
      {"1.0001^100000", powl(1.0001L, 100000)},
      {"2*-3", -6},
      {"2--3", 5},
      {"-(2+1)*2", -6},
      {"17 MOD 5 MOD 3", 2},
      {"10 MOD 4 MOD 3", 2},
      {"(2*7) MOD 3", 2},
      {"7 MOD 3*2", 2}, // (7 MOD 3)*2
      {"3^2 MOD 5", 4},
      {"7 MOD 2^2", 3},
      {"-7 MOD 3", -1}, // the sign of the dividend
      {"7 MOD -3", 1},
      {"0.5 MOD 2", 0}, // halves round to even
      {"2.5 MOD 3", 2},
      {"3.5 MOD 3", 1},
      {"9223372036854775807 MOD 10", 7},
      {"-9223372036854775808 MOD -1", 0},
      {"ABS(-3)", 3},
      {"ATAN(1)*4", atanl(1) * 4},
      {"COS(0)+SIN(0)", 1},
      {"EXP(0)", 1},
      {"SQRT(16)+SQR(3)", 13},
      {"ROUND(2.5)+ROUND(3.5)", 6},
      {"ROUND(-2.5)", -2},
      {"TRUNC(-2.7)", -2},
      {"TRUNC(1E9)", 1e9L}, // the domains are inclusive
      {"ROUND(-1E9)", -1e9L},
      {"SQR(1E2466)", 1e2466L * 1e2466L},
      {"EXP(-11356)", expl(-11356)},
      {"COS(9E18)", cosl(9e18L)},
  };
  TFormulaHarness h;
  for (const auto& c : cases) {
    TOutcome o = h.Evaluate(c.text);
    EXPECT_FALSE(o.Failed) << c.text;
    EXPECT_EQ(o.Result, c.value) << c.text;
    EXPECT_EQ(o.ErrorCalls, 0) << c.text;
    EXPECT_EQ(o.Position, std::string(c.text).size() + 1) << c.text;
  }
  EXPECT_NEAR(static_cast<double>(h.Evaluate("LN(EXP(2))").Result), 2, 1e-15);
}

// A value that cannot be computed fails the formula without OnParseError.
TEST(FormulaParser, MathErrors) {
  const char* cases[] = {
      "1/0",       "-2^2",       "(-8)^(1/3)",  "0^2",          "2^20000",       "5 MOD 0.3",
      "2^16384",   "0.5^-16384", "1E-4000^3",   "1.0001^-2E8",  "2 MOD 0",       "!",
      "2+!",       "SQRT(-1)",   "LN(0)",       "TRUNC(1.5E9)", "ROUND(-1.5E9)", "EXP(11357)",
      "COS(1E19)", "SIN(-1E19)", "SQR(2E2466)", "SIN(1/0)",     "1/0*2+3",
  };
  TFormulaHarness h;
  for (const char* text : cases) {
    TOutcome o = h.Evaluate(text);
    EXPECT_TRUE(o.Failed) << text;
    EXPECT_EQ(o.Result, 0) << text;
    EXPECT_EQ(o.ErrorCalls, 0) << text;
  }
}

// The first math error is placed just behind the operation or call that failed (a '!' at
// its own place); a formula without one has none.
TEST(FormulaParser, MathErrorPosition) {
  const struct {
    const char* text;
    size_t position;
  } cases[] = {
      {"1/0", 4},        {"1/0+2", 4}, {"2+SQRT(-1)*3", 11}, {"LN(0)+1/0", 6},
      {"2^3 MOD 0", 10}, {"2+!", 3},   {"1+2", 0},           {"1+", 0},
  };
  TFormulaHarness h;
  for (const auto& c : cases) {
    h.Evaluate(c.text);
    EXPECT_EQ(h.Parser.MathErrorPosition(), c.position) << c.text;
  }
}

TEST(FormulaParser, SyntaxErrors) {
  const struct {
    const char* text;
    int error;
    size_t position; // the start of the offending token
  } cases[] = {
      {"(1+2", 6, 5},        {"((2)", 6, 5},      {"1+2)", 4, 4},   {"1+2 3", 4, 5},
      {"SIN 2", 5, 5},       {"SQRT", 5, 5},      {"SQRT()", 3, 6}, {"SIN(1,2)", 6, 6},
      {"MOD 3", 3, 1},       {"2+3!", 4, 4},      {"--2", 3, 2},    {"+2", 3, 1},
      {"(1)(2)", 4, 4},      {"2*7 MOD 3", 4, 5}, // MOD only after the first operand of a product
      {"(2*7 MOD 3)", 6, 6}, {"1/0+", 3, 5}, // a later syntax error is reported over a math error
  };
  TFormulaHarness h;
  for (const auto& c : cases)
    h.ExpectSyntaxError(c.text, c.error, c.position);
}

// The stack holds 15 entries: the initial one, then two per function call and one per
// parenthesis still open, plus the operand.
TEST(FormulaParser, NestingDepth) {
  TFormulaHarness h;
  EXPECT_EQ(h.Evaluate(Nested("(", 12, "1")).Result, 1);
  const Extended sin6 = sinl(sinl(sinl(sinl(sinl(sinl(1))))));
  EXPECT_EQ(h.Evaluate(Nested("SIN(", 6, "1")).Result, sin6);

  TOutcome o = h.Evaluate(Nested("(", 13, "1"));
  EXPECT_TRUE(o.Failed);
  EXPECT_EQ(o.Error, 1);
  // The shift that found the stack full still scanned the next token.
  EXPECT_EQ(o.Position, 17u);

  o = h.Evaluate(Nested("SIN(", 7, "1"));
  EXPECT_TRUE(o.Failed);
  EXPECT_EQ(o.Error, 1);

  h.Vars = {{"x", 1}};
  o = h.Evaluate(std::string(13, '(') + "1+x");
  EXPECT_EQ(o.Error, 1);
  EXPECT_EQ(o.Lookups, std::vector<std::string>{"x"});
}

// Overflow of + - * / and MOD operands beyond 64 bits are the machine's arithmetic errors:
// they leave Parse as exceptions and do not call OnParseError.
TEST(FormulaParser, ArithmeticErrorsAreRaised) {
  const struct {
    const char* text;
    bool overflow; // else invalid operation
  } cases[] = {
      {"1E4000*1E4000", true},  {"1E4932+1E4932", true}, {"-1E4932-1E4932", true},
      {"1E4000/1E-4000", true}, {"1E5000", true}, // a literal beyond the extended range
      {"1E19 MOD 3", false},    {"3 MOD -1E19", false},  {"9223372036854775808 MOD 2", false},
  };
  TFormulaHarness h;
  for (const auto& c : cases) {
    if (c.overflow)
      EXPECT_THROW(h.Evaluate(c.text), EOverflow) << c.text;
    else
      EXPECT_THROW(h.Evaluate(c.text), EInvalidOp) << c.text;
    TOutcome o = h.Evaluate("1+1");
    EXPECT_FALSE(o.Failed);
    EXPECT_EQ(o.Result, 2);
    EXPECT_EQ(o.ErrorCalls, 0);
  }
}

TEST(FormulaParser, EachParseStartsAfresh) {
  TFormulaHarness h;
  TFormulaParser fresh;
  EXPECT_FALSE(fresh.ParseFailed());
  EXPECT_EQ(fresh.ParseResult(), 0);
  EXPECT_EQ(fresh.ParseString(), "");

  const std::string failures[] = {"1/0", "(1", "2E", std::string(13, '(') + "1"};
  for (const std::string& failing : failures) {
    ASSERT_TRUE(h.Evaluate(failing).Failed) << failing;
    TOutcome o = h.Evaluate("6*7");
    EXPECT_FALSE(o.Failed) << failing;
    EXPECT_EQ(o.Result, 42) << failing;
    EXPECT_EQ(o.ErrorCalls, 0) << failing;
    EXPECT_EQ(o.Position, 4u) << failing;
  }
}

TEST(FormulaParser, ParseFromItsOwnHandlerIsRefused) {
  TFormulaParser parser;
  parser.SetOnGetVar([&](TComponent*, std::string_view, Extended&, bool&) { parser.Parse(); });
  parser.SetParseString("x");
  EXPECT_THROW(parser.Parse(), Exception);
  parser.SetOnGetVar(nullptr);
  parser.SetParseString("1");
  parser.Parse();
  EXPECT_EQ(parser.ParseResult(), 1);
}

} // namespace
} // namespace vx::test
