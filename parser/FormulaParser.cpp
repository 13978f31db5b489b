// The parser half of TFormulaParser: recursive descent over the formula grammar, computing
// each value as it goes, and the final outcome.
//
// Grammar (E sum, T product, M power or remainder, F signed operand, U operand, P primary):
//   E -> E + T | E - T | T          T -> T * M | T / M | M
//   M -> F ^ M | F | M MOD M        F -> - U | U          U -> P
//   P -> ( E ) | Number | Function ( E )
// MOD joins only the powers that begin a product: after an operand of * or / it ends the
// product (2*7 MOD 3 fails), and the exponent of a power takes no MOD (3^2 MOD 5 is 4).
// So a product is a chain of powers joined by MOD, then powers joined by * and /.
//
// Each operation is computed once the token after its right operand has been scanned, and
// before the next scan: at the moment a shift-reduce automaton would reduce it. Variables
// are looked up, math errors found and arithmetic errors raised in the same order, at the
// same places, and with the same current token record as there.
#include "parser/FormulaParser.h"

#include "parser/FormulaMath.h"
#include "parser/FormulaScanner.h"
#include "parser/FormulaVariables.h"
#include "platform/Exceptions.h"

namespace vx {

using namespace formula;

namespace {

// Marks the parser busy for the length of Parse, also when a handler throws.
class TParsingGuard {
public:
  explicit TParsingGuard(bool& parsing) : parsing_(parsing) {
    // A nested Parse would reset the state under the outer one.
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

void TFormulaParser::SetOnGetVar(TGetVarEvent handler) {
  onGetVar_ = std::move(handler);
  const auto* listHandler = onGetVar_.target<TFormulaVariables::TGetVar>();
  variables_ = listHandler != nullptr ? listHandler->Variables : nullptr;
}

void TFormulaParser::Parse() {
  TParsingGuard guard(parsing_);
  position_ = 1;
  tokenError_ = 0;
  mathError_ = false;
  mathErrorPosition_ = 0;
  parseFailed_ = false;
  // The stack's initial entry, and the token record, hold 0.
  depth_ = 1;
  scanned_ = 0;
  record_ = &scanned_;

  Extended value = 0;
  lookahead_ = NextToken();
  if (tokenError_ == 0 && ParseSum(value) && lookahead_ != TTokenKind::End)
    Fail(peOperatorExpected);

  if (tokenError_ != 0 && onParseError_) onParseError_(this, tokenError_);
  if (mathError_ || tokenError_ != 0) {
    parseFailed_ = true;
    parseResult_ = 0;
  } else {
    parseFailed_ = false;
    parseResult_ = value;
  }
}

bool TFormulaParser::ParseSum(Extended& value) {
  if (!ParseProduct(value)) return false;
  for (;;) {
    const TTokenKind op = lookahead_;
    if (op != TTokenKind::Plus && op != TTokenKind::Minus) return true;
    Extended term;
    if (!Shift() || !ParseProduct(term)) return false;
    Reduce(3);
    value = op == TTokenKind::Plus ? Add(value, term) : Subtract(value, term);
    record_ = &value;
  }
}

[[gnu::always_inline]] inline bool TFormulaParser::ParseProduct(Extended& value) {
  if (!ParseRemainders(value)) return false;
  for (;;) {
    const TTokenKind op = lookahead_;
    if (op != TTokenKind::Times && op != TTokenKind::Divide) return true;
    Extended factor;
    if (!Shift() || !ParsePower(factor)) return false;
    Reduce(3);
    if (op == TTokenKind::Times) {
      value = Multiply(value, factor);
      record_ = &value;
    } else {
      Result(value, Divide(value, factor));
    }
  }
}

[[gnu::always_inline]] inline bool TFormulaParser::ParseRemainders(Extended& value) {
  if (!ParsePower(value)) return false;
  while (lookahead_ == TTokenKind::Mod) {
    Extended divisor;
    if (!Shift() || !ParsePower(divisor)) return false;
    Reduce(3);
    Result(value, Remainder(value, divisor));
  }
  return true;
}

// Powers group to the right: 2^3^2 is 2^9.
bool TFormulaParser::ParsePower(Extended& value) {
  if (!ParseSigned(value)) return false;
  if (lookahead_ != TTokenKind::Power) return true;
  Extended exponent;
  if (!Shift() || !ParsePower(exponent)) return false;
  Reduce(3);
  Result(value, Power(value, exponent));
  return true;
}

// Where an operand must begin. A unary minus binds tighter than ^ (-2^2 is (-2)^2) and
// takes no second minus, no '!'.
[[gnu::always_inline]] inline bool TFormulaParser::ParseSigned(Extended& value) {
  switch (lookahead_) {
  case TTokenKind::Number:
  case TTokenKind::Function:
  case TTokenKind::LeftParen:
    return ParsePrimary(value);
  case TTokenKind::Minus: {
    if (!Shift()) return false;
    const TTokenKind next = lookahead_;
    if (next != TTokenKind::Number && next != TTokenKind::Function && next != TTokenKind::LeftParen)
      return Fail(peOperandExpected);
    if (!ParsePrimary(value)) return false;
    Reduce(2);
    value = -value;
    record_ = &value;
    return true;
  }
  case TTokenKind::Fail:
    SetMathError();
    return false;
  default:
    return Fail(peOperandExpected);
  }
}

// Called with a Number, a Function or a '(' in the lookahead.
[[gnu::always_inline]] inline bool TFormulaParser::ParsePrimary(Extended& value) {
  switch (lookahead_) {
  case TTokenKind::Number:
    value = *record_; // the number's value, as the scan left it
    if (!Shift()) return false;
    // The token after the number may have been scanned into the token record; the number's
    // own entry becomes the record again as it is reduced.
    record_ = &value;
    return true;
  case TTokenKind::LeftParen:
    if (!Shift() || !ParseSum(value) || !ParseClosing()) return false;
    Reduce(3);
    record_ = &value;
    return true;
  default: { // a Function
    const TFormulaFunction function = function_;
    if (!Shift()) return false;
    if (lookahead_ != TTokenKind::LeftParen) return Fail(peLeftParenExpected);
    Extended argument;
    if (!Shift() || !ParseSum(argument) || !ParseClosing()) return false;
    Reduce(4);
    Result(value, ApplyFunction(function, argument));
    return true;
  }
  }
}

// The ')' after a sum inside parentheses or a function's argument.
[[gnu::always_inline]] inline bool TFormulaParser::ParseClosing() {
  if (lookahead_ != TTokenKind::RightParen) return Fail(peRightParenExpected);
  return Shift();
}

// Takes the lookahead onto the stack and scans the next token. A full stack is error 1: the
// token is not pushed, the next one is still scanned, and the parse stops. A number that
// cannot be converted (error 7) stops it too.
[[gnu::always_inline]] inline bool TFormulaParser::Shift() {
  if (depth_ == kStackSize)
    tokenError_ = peStackFull;
  else
    ++depth_;
  lookahead_ = NextToken();
  return tokenError_ == 0;
}

// An operation replaces the entries of its right side by the one of its result.
void TFormulaParser::Reduce(int entries) {
  depth_ -= entries - 1;
}

// A syntax error at the lookahead: the position goes back to the start of the offending
// token, and the parse stops.
bool TFormulaParser::Fail(ParseErrorCode code) {
  tokenError_ = code;
  position_ -= tokenLen_;
  return false;
}

// Gives `value` the result of an operation that may meet a math error, which then leaves
// the token record's value as its result.
void TFormulaParser::Result(Extended& value, std::optional<Extended> result) {
  if (result) {
    value = *result;
  } else {
    SetMathError();
    value = *record_;
  }
  record_ = &value;
}

// An operation runs with the token after its right side scanned: the place where that token
// starts is just behind the operation that failed.
void TFormulaParser::SetMathError() {
  if (!mathError_) mathErrorPosition_ = position_ - tokenLen_;
  mathError_ = true;
}

} // namespace vx
