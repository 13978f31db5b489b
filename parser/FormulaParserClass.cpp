// Publishes TFormulaParser to stored descriptions: its text and its two events.
#include "parser/FormulaParserClass.h"

#include "framework/ClassRegistry.h"
#include "parser/FormulaParser.h"

namespace vx {

void RegisterParserClasses() {
  static const bool registered = [] {
    RegisterClass<TFormulaParser, TComponent>(
        "TFormulaParser",
        {
            Property("ParseString", &TFormulaParser::ParseString, &TFormulaParser::SetParseString),
            Event("OnGetVar", &TFormulaParser::SetOnGetVar),
            Event("OnParseError", &TFormulaParser::SetOnParseError),
        });
    return true;
  }();
  (void)registered;
}

} // namespace vx
