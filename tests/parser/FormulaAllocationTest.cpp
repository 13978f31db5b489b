// Parse runs on every record read and must not allocate: counts the allocations made
// through operator new while formulas of every kind are parsed.
#include "parser/FormulaParser.h"
#include "support/AllocationCount.h"

#include <gtest/gtest.h>
#include <string_view>

namespace vx {
namespace {

TEST(FormulaParser, ParseDoesNotAllocate) {
  TFormulaParser parser;
  int errors = 0;
  parser.SetOnGetVar([](TComponent*, std::string_view name, Extended& value, bool& found) {
    found = name != "unknown";
    value = 2;
  });
  parser.SetOnParseError([&](TComponent*, int) { ++errors; });
  const char* formulas[] = {
      "Price*Qty*(1+Tax/100)",
      "SQRT(X^2+Y^2)-ROUND(INPUT/3) MOD 7",
      "1.5E-3*x+.25",
      "1/0+y",
      "(((1+2)",
      "2E+",
      "unknown*2",
      "SIN(COS(ATAN(LN(EXP(ABS(-1))))))",
  };
  for (const char* formula : formulas) {
    parser.SetParseString(formula); // may grow the text's buffer: not part of Parse
    const size_t before = test::Allocations();
    parser.Parse();
    EXPECT_EQ(test::Allocations(), before) << formula;
  }
  EXPECT_EQ(errors, 3);
}

} // namespace
} // namespace vx
