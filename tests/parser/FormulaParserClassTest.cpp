/*
 * Checks that a formula parser described in component text is built under its owning data module,
 * gets its formula, and has OnGetVar bound by name to a registered method of that owner. The parse
 * then asks the owner for each variable.
 */
#include "parser/FormulaParserClass.h"

#include "framework/ClassRegistry.h"
#include "framework/DataModule.h"
#include "framework/Reader.h"
#include "parser/FormulaParser.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vx {
namespace {

// A data module that answers the parser's variable requests through a published method.
class TCalcModule : public TDataModule {
public:
  using TDataModule::TDataModule;
  // Records every name the parser asks for and answers 4 for any of them, so 'x * 2 + 1' evaluates
  // to 4*2+1 = 9.
  void fpGetVar(TComponent*, std::string_view name, Extended& value, bool& found) {
    asked.emplace_back(name);
    value = 4;
    found = true;
  }
  std::vector<std::string> asked;
};

TEST(FormulaParserClass, ReadFromADescriptionWithItsEventBound) {
  RegisterParserClasses();
  RegisterParserClasses(); // registering again does nothing
  // The static initializer registers TCalcModule and its fpGetVar method only once per process.
  // The reader needs this to resolve the line OnGetVar = fpGetVar by name.
  static const bool registered = [] {
    RegisterClass<TCalcModule, TDataModule>("TCalcModule", {},
                                            {Method("fpGetVar", &TCalcModule::fpGetVar)});
    return true;
  }();
  (void)registered;

  TCalcModule module;
  TReader reader("object calc: TCalcModule\n"
                 "  object fpMain: TFormulaParser\n"
                 "    ParseString = 'x * 2 + 1'\n"
                 "    OnGetVar = fpGetVar\n"
                 "  end\n"
                 "end\n");
  reader.ReadRootComponent(module);
  auto* parser = dynamic_cast<TFormulaParser*>(module.FindComponent("fpMain"));
  ASSERT_NE(parser, nullptr);
  parser->Parse();
  EXPECT_FALSE(parser->ParseFailed());
  EXPECT_EQ(parser->ParseResult(), 9);
  // The handler was asked once, for x alone.
  EXPECT_EQ(module.asked, std::vector<std::string>{"x"});
}

} // namespace
} // namespace vx
