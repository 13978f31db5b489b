// The automaton half of TFormulaParser: the parse loop over the compiled action table,
// reductions that compute values as they go, and the final outcome.
#include "parser/FormulaParser.h"

#include "parser/FormulaMachine.h"
#include "parser/FormulaMath.h"
#include "parser/FormulaScanner.h"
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

// The automaton's loop: runs until an accept, a stop on '!' or an error. Each action is
// found from the one before: after a shift, by the pushed state and the one it was pushed
// on; after a reduction, by the rule's result and the entry it lands on. The states of
// entries below the top are kept on the stack, where a reduction finds them again.
void TFormulaParser::Run(TTokenKind lookahead) {
  int top = top_;
  TMachineAction action = kMachine[states_[top]][states_[top - 1]][static_cast<int>(lookahead)];
  for (;;) {
    // A one-symbol reduction makes the popped entry the token record: the record then
    // holds the top entry's value.
    if (action.Folded) tokenSlot_ = top;
    if (action.Step == TStep::Shift) {
      states_[top] = action.Top;
      // A full stack is error 1 and pushes nothing; the shift still scans the next token.
      if (top == kStackSize) {
        tokenError_ = peStackFull;
      } else {
        states_[++top] = action.Arg;
        top_ = top;
      }
      lookahead = NextToken();
      if (tokenError_ != 0) return;
      action = kMachine[action.Arg][action.Top][static_cast<int>(lookahead)];
      continue;
    }

    if (action.Step < TStep::Add) { // not a reduction: the loop ends
      Stop(action);
      return;
    }

    // A reduction by a rule of several entries replaces them by one, at the place of the
    // first, which takes the computed value. The automaton only reduces a right side it
    // has pushed, above the initial entry, so the push after the pops always fits.
    const TRule& rule = kRules[action.Arg];
    const int first = top - rule.Pops + 1;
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
    top = top_ = first;
    tokenSlot_ = first;
    action = kAfterReduction[static_cast<int>(rule.Result)][states_[first - 1]]
                            [static_cast<int>(lookahead)];
  }
}

// The actions that end the loop.
void TFormulaParser::Stop(TMachineAction action) {
  switch (action.Step) {
  case TStep::Accept:
    return;
  case TStep::Error:
    tokenError_ = action.Arg;
    position_ -= tokenLen_; // back to the start of the offending token
    return;
  case TStep::StopOnFail:
    SetMathError();
    return;
  default:
    RaiseError("Bad token state");
  }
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
