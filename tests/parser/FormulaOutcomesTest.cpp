// Every observable outcome of Parse, pinned bit for bit over a large set of formulas: the
// exact extended result, failure, error code and its one call, scan position, math error
// position, each OnGetVar call with the value it was handed, and the exceptions that leave
// Parse. The formulas come from a fixed-seed generator (well-formed expressions, deep
// nesting, and damaged ones); the outcomes recorded in FormulaOutcomes.txt are compared
// line by line, so that work on the evaluator's speed cannot change what a formula gives.
//
// After a deliberate change of behaviour, rewrite the file and review its diff:
//   VXDB_RECORD_FORMULA_OUTCOMES=1 build/tests/parser/parser_tests --gtest_filter='*Outcomes*'
#include "parser/FormulaParser.h"
#include "parser/FormulaVariables.h"
#include "platform/Exceptions.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx {
namespace {

constexpr int kFormulaCount = 1000;

std::string Hex(Extended value) {
  char text[64];
  std::snprintf(text, sizeof text, "%La", value);
  return text;
}

// A variable table that also exposes the value handed in: `keep` is found without a value
// of its own, `drop` writes a value but is not found.
struct TVariable {
  const char* Name;
  Extended Value;
};
const TVariable kVariables[] = {
    {"a", 2},          {"b", 0.1L},        {"x", -3.25L}, {"y", 7},     {"big", 1E3000L},
    {"huge", 1E4932L}, {"tiny", 1E-4000L}, {"zero", 0},   {"n", 1E19L}, {"Rate", 0.045L},
};

// Runs one formula with the parser's variable handler and describes its outcome as text.
std::string Evaluated(TFormulaParser& parser, const std::string& text) {
  int error = 0;
  int calls = 0;
  parser.SetOnParseError([&](TComponent*, int code) {
    error = code;
    ++calls;
  });
  parser.SetParseString(text);
  try {
    parser.Parse();
    return "failed=" + std::to_string(parser.ParseFailed()) + " error=" + std::to_string(error) +
           " calls=" + std::to_string(calls) + " pos=" + std::to_string(parser.Position()) +
           " mathpos=" + std::to_string(parser.MathErrorPosition()) +
           " result=" + Hex(parser.ParseResult());
  } catch (const EOverflow&) {
    return "overflow";
  } catch (const EInvalidOp&) {
    return "invalid";
  } catch (const Exception& e) {
    return std::string("exception ") + e.what();
  }
}

// Runs one formula and describes everything it did as one line.
std::string Outcome(TFormulaParser& parser, const std::string& text) {
  std::string lookups;
  parser.SetOnGetVar([&](TComponent*, std::string_view name, Extended& value, bool& found) {
    lookups += std::string(lookups.empty() ? "" : ",") + std::string(name) + ":" + Hex(value);
    if (name == "keep") {
      found = true;
    } else if (name == "drop") {
      value = 1E4000L;
    } else {
      for (const TVariable& v : kVariables) {
        if (name == v.Name) {
          value = v.Value;
          found = true;
        }
      }
    }
  });
  return Evaluated(parser, text) + " lookups=[" + lookups + "]";
}

// Formulas from a fixed seed. Only the generator's raw output is used (the standard fixes
// it), never a distribution, whose results differ between libraries.
class TFormulaGenerator {
public:
  std::string Formula() {
    std::string text;
    clean_ = Pick(3) == 0; // only ordinary numbers and known variables, undamaged
    switch (clean_ ? 9 : Pick(10)) {
    case 0: // deep nesting around the stack's limit
      text = Nested(Pick(2) == 0 ? "(" : Function() + "(", 4 + Pick(11), Expression(1));
      break;
    case 1: // token soup
      for (int i = Pick(8); i >= 0; --i)
        text += Token();
      break;
    default:
      text = Expression(3);
    }
    if (!clean_ && Pick(5) == 0) Damage(text);
    return text;
  }

private:
  std::mt19937 random_{20261213};
  bool clean_ = false;

  int Pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  template <size_t N> const char* Pick(const char* const (&items)[N]) {
    return items[Pick(static_cast<int>(N))];
  }

  // Mostly ordinary numbers and known variables, so that most formulas compute; the rest
  // reach the edges: the extended range, the 64-bit MOD operands, bad literals.
  std::string Number() {
    static const char* const common[] = {
        "0",      "1",      "2",   "3",     "7",   "0.5", ".5",    "12.",
        "1.5e-3", "2.5E+3", "0.1", "0.125", "100", "2.5", "1E-20", "3.14159265358979323846"};
    static const char* const edges[] = {"1E4000",
                                        "1E-4000",
                                        "1E3000",
                                        "1E4932",
                                        "2E",
                                        "1E12345",
                                        "1.2.3",
                                        "1E19",
                                        "11356",
                                        "11357",
                                        "1E9",
                                        "1E2466",
                                        "9E18",
                                        "9223372036854775807",
                                        "9223372036854775808",
                                        "123456789012345678901234",
                                        "12345678901234567890.5",
                                        "0.000000000000000000001",
                                        "1E27",
                                        "1E28",
                                        "4.9406564584124654e-324",
                                        "1.7976931348623157e308"};
    return !clean_ && Pick(5) == 0 ? Pick(edges) : Pick(common);
  }
  std::string Variable() {
    static const char* const known[] = {"a", "b", "x", "y", "Rate", "zero"};
    static const char* const others[] = {"big",  "huge", "tiny", "n",  "RATE", "keep",
                                         "drop", "q",    "SINE", "e3", "X_1"};
    return !clean_ && Pick(4) == 0 ? Pick(others) : Pick(known);
  }
  std::string Function() {
    static const char* const names[] = {"ABS", "ATAN", "COS", "EXP",   "LN",  "ROUND",
                                        "SIN", "SQRT", "SQR", "TRUNC", "sin", "Sqrt"};
    return Pick(names);
  }
  std::string Operator() {
    static const char* const operators[] = {"+", "-", "*", "/", "^", " MOD ", "mod "};
    return Pick(operators);
  }
  std::string Token() {
    static const char* const others[] = {"(", ")", "!", " ", "\t", "#", ".", "-", "MOD", "_"};
    switch (Pick(4)) {
    case 0:
      return Number();
    case 1:
      return Variable();
    case 2:
      return Function();
    default:
      return Pick(others);
    }
  }
  std::string Operand(int depth) {
    switch (Pick(depth > 0 ? 9 : 5)) {
    case 0:
    case 1:
      return Number();
    case 2:
    case 3:
      return Variable();
    case 4:
      return !clean_ && Pick(20) == 0 ? "!" : "-" + Number();
    case 5:
    case 6:
      return "(" + Expression(depth - 1) + ")";
    case 7:
      return "-(" + Expression(depth - 1) + ")";
    default:
      return Function() + "(" + Expression(depth - 1) + ")";
    }
  }
  std::string Expression(int depth) {
    std::string text = Operand(depth);
    for (int i = Pick(4); i > 0; --i)
      text += Operator() + Operand(depth);
    return text;
  }
  static std::string Nested(const std::string& open, int depth, const std::string& inner) {
    std::string text;
    for (int i = 0; i < depth; ++i)
      text += open;
    return text + inner + std::string(static_cast<size_t>(depth), ')');
  }
  void Damage(std::string& text) {
    const size_t at = text.empty() ? 0 : static_cast<size_t>(Pick(static_cast<int>(text.size())));
    if (Pick(2) == 0 && !text.empty())
      text.erase(at, 1);
    else
      text.insert(at, Token());
  }
};

// Tabs and line breaks in a formula are written escaped so that each stays on one line.
std::string Escaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\t')
      escaped += "\\t";
    else if (c == '\\')
      escaped += "\\\\";
    else
      escaped += c;
  }
  return escaped;
}

// Chosen by hand: what a variable handler is handed and what a failed operation leaves
// behind (the value then in the current token record) both reach later arithmetic.
const char* const kChosen[] = {
    "keep",
    "2*keep",
    "a+b*keep",
    "(1+2)*keep",
    "SQRT(4)+keep",
    "-keep",
    "1E3000*SQRT(-1)1E3000", // the failed call's value is the number scanned after it
    "1E3000*SQRT(-1) 5",
    "1E3000*LN(0)*1E3000",
    "1E3000*(2/0)*1E3000",
    "2/0 1E3000*1E3000",
    "1E3000*(1/0)1E3000",
    "big*SQRT(-big)*big",
    "big*(1 MOD 0)*big",
    "big*(2^big)*big",
    "big*SQRT(-1)drop",
    "big*SQRT(-1)*drop",
    "drop",
    "2+drop",
    "SQRT(-1)keep",
    "SQRT(-1)+keep",
    "(((((((((((((keep",
    "(((((((((((((1+keep",
    "SIN(SIN(SIN(SIN(SIN(SIN(SIN(keep",
    "a*y*(1+b/100)",
    "SQRT(a^2+y^2)",
    "ROUND(a*(1+b/100)*100)/100",
    "ATAN(y/x)*180/(ATAN(1)*4)",
    "LN(y/a)/LN(1+Rate/12)",
    "SIN(b)^2+COS(b)^2",
    "TRUNC(y/7)*7+SQR(x-y)",
    "a*Rate/12/(1-(1+Rate/12)^-(y*12))",
    "2.5E-3*y+0.125*a",
};

TEST(FormulaParser, OutcomesAsRecorded) {
  TFormulaGenerator generator;
  TFormulaParser parser;
  std::vector<std::string> lines;
  for (const char* text : kChosen)
    lines.push_back(Escaped(text) + "\t" + Outcome(parser, text));
  for (int i = 0; i < kFormulaCount; ++i) {
    const std::string text = generator.Formula();
    lines.push_back(Escaped(text) + "\t" + Outcome(parser, text));
  }

  if (std::getenv("VXDB_RECORD_FORMULA_OUTCOMES") != nullptr) {
    std::ofstream out(FORMULA_OUTCOMES);
    for (const std::string& line : lines)
      out << line << '\n';
    ASSERT_TRUE(out.good()) << FORMULA_OUTCOMES;
    GTEST_SKIP() << "recorded " << FORMULA_OUTCOMES;
  }

  std::ifstream in(FORMULA_OUTCOMES);
  ASSERT_TRUE(in.good()) << FORMULA_OUTCOMES;
  std::string recorded;
  size_t line = 0;
  while (std::getline(in, recorded) && line < lines.size()) {
    EXPECT_EQ(lines[line], recorded) << "line " << line + 1;
    ++line;
  }
  EXPECT_EQ(line, lines.size());
}

// A parser given a variable list's own handler finds names in the list without calling it.
// Every formula must come out as it does when the same handler is called.
TEST(FormulaParser, VariableListGivesTheOutcomesOfItsHandler) {
  std::vector<std::pair<std::string, Extended>> list;
  for (const TVariable& v : kVariables)
    list.emplace_back(v.Name, v.Value);
  const TFormulaVariables variables(std::move(list));
  TFormulaParser direct;
  direct.SetOnGetVar(variables.GetVarHandler());
  TFormulaParser called;
  called.SetOnGetVar([handler = variables.GetVarHandler()](
                         TComponent* sender, std::string_view name, Extended& value, bool& found) {
    handler(sender, name, value, found);
  });

  // A name after a failed call leaves the token record (found: its value; not found: as it
  // was), which the call then gives as its result, and the product overflows or not.
  const char* const kRecordAfterName[] = {"big*SQRT(-big)q", "big*SQRT(-1)big", "big*SQRT(-1)q",
                                          "big*SQRT(-1)b*huge"};
  for (const char* text : kRecordAfterName)
    EXPECT_EQ(Evaluated(direct, text), Evaluated(called, text)) << text;
  TFormulaGenerator generator;
  for (const char* text : kChosen)
    EXPECT_EQ(Evaluated(direct, text), Evaluated(called, text)) << text;
  for (int i = 0; i < kFormulaCount; ++i) {
    const std::string text = generator.Formula();
    EXPECT_EQ(Evaluated(direct, text), Evaluated(called, text)) << text;
  }
}

} // namespace
} // namespace vx
