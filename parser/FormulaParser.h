// TFormulaParser: evaluates one arithmetic formula in a single left-to-right sweep. The
// scanner pulls one token at a time from ParseString and asks the owner for each variable
// through OnGetVar; a table-driven shift-reduce automaton recognises the formula and
// computes each value as it reduces, in 80-bit extended precision. There is no syntax tree
// and no second pass, and Parse allocates nothing: the stack is a fixed array in the
// instance and the scanner works on the text in place. The automaton runs on tables
// compiled from the grammar at build time (FormulaMachine.h).
//
// Outcome: ParseFailed() and ParseResult() (0 after a failure). A syntax or number error
// calls OnParseError once with its code; a math error (division by zero, a function or
// power outside its domain, '!' where an operand belongs) only fails the formula. Overflow
// of + - * / and MOD operands beyond 64 bits raise EOverflow / EInvalidOp out of Parse.
//
// Error codes: 1 the formula nests too deeply (the 15-entry stack is full); 3 an operand
// was expected; 4 an operator or the end was expected at the outer level; 5 a function name
// without '('; 6 an operator or ')' was expected inside parentheses; 7 a number literal
// cannot be converted.
#pragma once

#include "framework/Component.h"
#include "parser/FormulaTokens.h"
#include "platform/Extended.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

namespace formula {
struct TMachineAction;
}

// Asks for a variable's value. `varName` is the name exactly as written in the formula (a
// view into ParseString, valid during the call: passing it as a view keeps Parse free of
// allocation). `found` arrives false; a handler that knows the name sets `value` and `found`.
using TGetVarEvent =
    std::function<void(TComponent* sender, std::string_view varName, Extended& value, bool& found)>;
using TParseErrorEvent = std::function<void(TComponent* sender, int parseError)>;

class TFormulaParser : public TComponent {
public:
  static constexpr int kStackSize = 15;

  enum ParseErrorCode : uint8_t {
    peStackFull = 1,
    peOperandExpected = 3,
    peOperatorExpected = 4,
    peLeftParenExpected = 5,
    peRightParenExpected = 6,
    peBadNumber = 7,
  };

  explicit TFormulaParser(TComponent* owner = nullptr) : TComponent(owner) {}

  const std::string& ParseString() const { return parseString_; }
  void SetParseString(std::string_view text) { parseString_.assign(text); }

  const TGetVarEvent& OnGetVar() const { return onGetVar_; }
  void SetOnGetVar(TGetVarEvent handler) { onGetVar_ = std::move(handler); }

  const TParseErrorEvent& OnParseError() const { return onParseError_; }
  void SetOnParseError(TParseErrorEvent handler) { onParseError_ = std::move(handler); }

  // Evaluates ParseString. Must not be called from this instance's own event handlers.
  void Parse();

  bool ParseFailed() const { return parseFailed_; }
  Extended ParseResult() const { return parseResult_; }
  // The 1-based scan position after Parse; after a syntax error, the start of the offending
  // token (for a name that is not a variable, the place just behind it).
  size_t Position() const { return position_; }
  // Where the first math error of the last Parse was found: the 1-based position just
  // behind the operation or function call that could not be computed, or the place of a
  // '!' where an operand belongs; 0 when there was none.
  size_t MathErrorPosition() const { return mathErrorPosition_; }

private:
  TTokenKind NextToken();
  TTokenKind ScanNumber();
  TTokenKind ScanName();
  void Run(TTokenKind lookahead);
  void Stop(formula::TMachineAction action);
  void Store(int slot, std::optional<Extended> value);
  void SetMathError();

  std::string parseString_;
  TGetVarEvent onGetVar_;
  TParseErrorEvent onParseError_;
  bool parseFailed_ = false;
  Extended parseResult_ = 0;

  // Scan and parse state, shared by the scanner and the automaton.
  //
  // The parse stack, as parallel arrays indexed from 1: entries 1 to top_ are in use, and
  // index 0 stands for the place below the initial entry (its state is the machine's "no
  // entry"). The entry above the top receives the token being scanned, so that shifting a
  // Number or a Function pushes it where it already is; when the stack is full, the spare
  // last index takes that role. An entry holds a value or, for a Function, the function.
  uint8_t states_[kStackSize + 2] = {};
  Extended values_[kStackSize + 2] = {};
  TFormulaFunction functions_[kStackSize + 2] = {};
  int top_ = 0;
  // Where the value of the current token record lives: the entry a scan, a variable handler
  // or the last reduction wrote it to. A handler is handed this value, and a reduction that
  // meets a math error leaves it as its result, as the record would keep it.
  int tokenSlot_ = 0;
  size_t position_ = 0; // 1-based index of the next character to scan
  size_t tokenLen_ = 0; // length of the token just scanned (0 for End, Bad and Fail)
  uint8_t tokenError_ = 0;
  bool mathError_ = false;
  size_t mathErrorPosition_ = 0;
  bool parsing_ = false;
};

} // namespace vx
