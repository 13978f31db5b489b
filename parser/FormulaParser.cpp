// The automaton half of TFormulaParser: the parse loop over the action table, reductions
// that compute values as they go, and the final outcome.
#include "parser/FormulaParser.h"

#include "parser/FormulaMachine.h"
#include "parser/FormulaMath.h"
#include "platform/Exceptions.h"

namespace vx {

using namespace formula;

namespace {

// Marks the parser busy for the length of Parse, also when a handler throws.
class TParsingGuard {
public:
  explicit TParsingGuard(bool& parsing) : parsing_(parsing) {
    // A nested Parse would reset the stack under the outer one.
    if (parsing_) RaiseError("Parse called from its own event handler");
    parsing_ = true;
  }
  ~TParsingGuard() { parsing_ = false; }
  TParsingGuard(const TParsingGuard&) = delete;
  TParsingGuard& operator=(const TParsingGuard&) = delete;

private:
  bool& parsing_;
};

} // namespace

void TFormulaParser::Parse() {
  TParsingGuard guard(parsing_);
  position_ = 1;
  tokenError_ = 0;
  mathError_ = false;
  mathErrorPosition_ = 0;
  parseFailed_ = false;
  // The initial entry, state 0 and value 0, over the place of no entry; the token record
  // starts zeroed, so it holds the initial entry's value.
  states_[0] = kNoEntry;
  top_ = 1;
  states_[1] = kMachineStart;
  values_[1] = 0;
  functions_[1] = TFormulaFunction{};
  tokenSlot_ = 1;

  const TTokenKind lookahead = NextToken();
  if (tokenError_ == 0) Run(lookahead);

  if (tokenError_ != 0 && onParseError_) onParseError_(this, tokenError_);
  if (mathError_ || tokenError_ != 0) {
    parseFailed_ = true;
    parseResult_ = 0;
  } else {
    parseFailed_ = false;
    parseResult_ = values_[top_];
  }
}

// The automaton's loop: runs until an accept, a stop on '!' or an error.
void TFormulaParser::Run(TTokenKind lookahead) {
  for (;;) {
    const TMachineAction& action =
        kMachine[states_[top_]][states_[top_ - 1]][static_cast<int>(lookahead)];
    // A one-symbol reduction makes the popped entry the token record: the record then
    // holds the top entry's value.
    if (action.Folded) tokenSlot_ = top_;
    switch (action.Step) {
    case TStep::Shift:
      states_[top_] = action.Top;
      // A full stack is error 1 and pushes nothing; the shift still scans the next token.
      if (top_ == kStackSize)
        tokenError_ = peStackFull;
      else
        states_[++top_] = action.Arg;
      lookahead = NextToken();
      if (tokenError_ != 0) return;
      break;
    case TStep::Accept:
      return;
    case TStep::Error:
      tokenError_ = action.Arg;
      position_ -= tokenLen_; // back to the start of the offending token
      return;
    case TStep::StopOnFail:
      SetMathError();
      return;
    case TStep::Invalid:
      RaiseError("Bad token state");
    default:
      Reduce(action);
    }
  }
}

// A reduction by a rule of several entries: they are replaced by one, at the place of the
// first, which takes the computed value. The automaton only reduces a right side it has
// pushed, above the initial entry, so the push after the pops always fits.
void TFormulaParser::Reduce(const TMachineAction& action) {
  const TRule& rule = kRules[action.Arg];
  const int first = top_ - rule.Pops + 1;
  const Extended* rhs = &values_[first];
  switch (action.Step) {
  case TStep::Add:
    values_[first] = Add(rhs[0], rhs[2]);
    break;
  case TStep::Subtract:
    values_[first] = Subtract(rhs[0], rhs[2]);
    break;
  case TStep::Multiply:
    values_[first] = Multiply(rhs[0], rhs[2]);
    break;
  case TStep::Divide:
    Store(first, Divide(rhs[0], rhs[2]));
    break;
  case TStep::Power:
    Store(first, Power(rhs[0], rhs[2]));
    break;
  case TStep::Remainder:
    Store(first, Remainder(rhs[0], rhs[2]));
    break;
  case TStep::Negate:
    values_[first] = -rhs[1];
    break;
  case TStep::Group:
    values_[first] = rhs[1];
    break;
  case TStep::Call:
    Store(first, ApplyFunction(functions_[first], rhs[2]));
    break;
  default:
    RaiseError("Invalid reduction");
  }
  const uint8_t next = kMachineGoto[static_cast<int>(rule.Result)][states_[first - 1]];
  if (next == kNoState) RaiseError("Bad token state");
  top_ = first;
  states_[first] = next;
  tokenSlot_ = first;
}

// Stores the value of an operation that may meet a math error into entry `slot`. On a
// math error the token record keeps its value, which becomes the result: it reaches later
// arithmetic (and its overflow) even though the formula has failed.
void TFormulaParser::Store(int slot, std::optional<Extended> value) {
  if (value) {
    values_[slot] = *value;
  } else {
    values_[slot] = values_[tokenSlot_];
    SetMathError();
  }
}

// A reduction runs with the token after its right side scanned: the place where that token
// starts is just behind the operation that failed.
void TFormulaParser::SetMathError() {
  if (!mathError_) mathErrorPosition_ = position_ - tokenLen_;
  mathError_ = true;
}

} // namespace vx
