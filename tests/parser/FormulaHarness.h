// A formula parser wired to a small variable list, recording what its events saw.
#pragma once

#include "framework/Component.h"
#include "parser/FormulaParser.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx::test {

struct TOutcome {
  bool Failed = false;
  Extended Result = 0;
  int Error = 0; // the code given to OnParseError, 0 when it was not called
  int ErrorCalls = 0;
  size_t Position = 0;
  std::vector<std::string> Lookups; // names passed to OnGetVar, in call order
};

class TFormulaHarness {
public:
  // Variables are found without regard to case, as the solver finds them.
  std::vector<std::pair<std::string, Extended>> Vars;
  TFormulaParser Parser;

  TFormulaHarness() {
    Parser.SetOnGetVar(
        [this](TComponent* sender, std::string_view name, Extended& value, bool& found) {
          EXPECT_EQ(sender, &Parser);
          EXPECT_FALSE(found);
          outcome_.Lookups.emplace_back(name);
          for (const auto& [varName, varValue] : Vars) {
            if (SameText(varName, std::string(name))) {
              value = varValue;
              found = true;
              return;
            }
          }
        });
    Parser.SetOnParseError([this](TComponent* sender, int code) {
      EXPECT_EQ(sender, &Parser);
      outcome_.Error = code;
      ++outcome_.ErrorCalls;
    });
  }

  TOutcome Evaluate(std::string_view text) {
    outcome_ = TOutcome{};
    Parser.SetParseString(text);
    Parser.Parse();
    outcome_.Failed = Parser.ParseFailed();
    outcome_.Result = Parser.ParseResult();
    outcome_.Position = Parser.Position();
    return outcome_;
  }

  // Evaluates a text that must fail with a syntax or number error: reported once with
  // `error`, the value 0, the scan position at `position`.
  void ExpectSyntaxError(std::string_view text, int error, size_t position) {
    TOutcome o = Evaluate(text);
    EXPECT_TRUE(o.Failed) << text;
    EXPECT_EQ(o.Result, 0) << text;
    EXPECT_EQ(o.Error, error) << text;
    EXPECT_EQ(o.ErrorCalls, 1) << text;
    EXPECT_EQ(o.Position, position) << text;
  }

private:
  TOutcome outcome_;
};

} // namespace vx::test
