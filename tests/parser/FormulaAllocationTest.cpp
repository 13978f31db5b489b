// Parse runs on every record read and must not allocate: counts the allocations made
// through operator new while formulas of every kind are parsed.
#include "parser/FormulaParser.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <string_view>

namespace {
size_t allocations = 0;
}

void* operator new(size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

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
    const size_t before = allocations;
    parser.Parse();
    EXPECT_EQ(allocations, before) << formula;
  }
  EXPECT_EQ(errors, 3);
}

} // namespace
} // namespace vx
