// The automaton half of TFormulaParser: the parse loop over the action table, reductions
// that compute values as they go, and the final outcome.
#include "parser/FormulaParser.h"

#include "parser/FormulaMath.h"
#include "parser/FormulaTables.h"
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
  stackTop_ = 0;
  tokenError_ = 0;
  mathError_ = false;
  mathErrorPosition_ = 0;
  parseFailed_ = false;
  token_ = TEntry{};
  Push(0);

  lookahead_ = NextToken();
  bool running = tokenError_ == 0;
  while (running) {
    const TAction action = kActions[stack_[stackTop_ - 1].State][static_cast<int>(lookahead_)];
    switch (action.Kind) {
    case TActionKind::Shift:
      Push(action.Arg);
      lookahead_ = NextToken();
      break;
    case TActionKind::Reduce:
      Reduce(action.Arg);
      break;
    case TActionKind::Accept:
      running = false;
      break;
    case TActionKind::Error:
      tokenError_ = action.Arg;
      position_ -= tokenLen_; // back to the start of the offending token
      break;
    case TActionKind::StopOnFail:
      SetMathError();
      running = false;
      break;
    case TActionKind::Invalid:
      RaiseError("Bad token state");
    }
    if (tokenError_ != 0) running = false;
  }

  if (tokenError_ != 0 && onParseError_) onParseError_(this, tokenError_);
  if (mathError_ || tokenError_ != 0) {
    parseFailed_ = true;
    parseResult_ = 0;
  } else {
    parseFailed_ = false;
    parseResult_ = stack_[stackTop_ - 1].Value;
  }
}

// Pushes the current token record with `state`. A full stack is error 1 and pushes
// nothing; the action still completes and the loop stops after it.
void TFormulaParser::Push(uint8_t state) {
  if (stackTop_ == kStackSize) {
    tokenError_ = peStackFull;
    return;
  }
  TEntry& top = stack_[stackTop_++];
  top.Value = token_.Value;
  top.Function = token_.Function;
  top.State = state;
}

void TFormulaParser::Reduce(int rule) {
  if (rule <= 0 || rule >= kRuleCount) RaiseError("Invalid reduction");
  const TRule& r = kRules[rule];
  // The automaton only reduces a right side it has pushed, above the initial entry.
  stackTop_ -= r.Pops;
  const TEntry& first = stack_[stackTop_];
  if (r.Pops == 1) { // the popped entry becomes the current token record
    token_.Value = first.Value;
    token_.Function = first.Function;
  } else {
    ComputeRule(rule, &first);
  }
  const uint8_t next = kGoto[static_cast<int>(r.Result)][stack_[stackTop_ - 1].State];
  if (next == kNoState) RaiseError("Bad token state");
  Push(next);
}

// Computes rule `rule` (of more than one entry) from its right side `rhs` into the current
// token record. A math error leaves the record's value as it was and only marks the formula
// failed.
void TFormulaParser::ComputeRule(int rule, const TEntry* rhs) {
  std::optional<Extended> value;
  switch (rule) {
  case 1:
    token_.Value = Add(rhs[0].Value, rhs[2].Value);
    return;
  case 2:
    token_.Value = Subtract(rhs[0].Value, rhs[2].Value);
    return;
  case 4:
    token_.Value = Multiply(rhs[0].Value, rhs[2].Value);
    return;
  case 5:
    value = Divide(rhs[0].Value, rhs[2].Value);
    break;
  case 7:
    value = Power(rhs[0].Value, rhs[2].Value);
    break;
  case 9:
    value = Remainder(rhs[0].Value, rhs[2].Value);
    break;
  case 10:
    token_.Value = -rhs[1].Value;
    return;
  case 13:
    token_.Value = rhs[1].Value;
    return;
  case 15:
    value = ApplyFunction(rhs[0].Function, rhs[2].Value);
    break;
  default:
    RaiseError("Invalid reduction");
  }
  if (value)
    token_.Value = *value;
  else
    SetMathError();
}

// A reduction runs with the token after its right side scanned: the place where that token
// starts is just behind the operation that failed.
void TFormulaParser::SetMathError() {
  if (!mathError_) mathErrorPosition_ = position_ - tokenLen_;
  mathError_ = true;
}

} // namespace vx
