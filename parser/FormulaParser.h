// TFormulaParser: evaluates one arithmetic formula in a single left-to-right sweep. The
// scanner pulls one token at a time from ParseString and asks the owner for each variable
// through OnGetVar; a recursive-descent parser, one function per level of precedence,
// recognises the formula and computes each value as soon as the token after its operands
// is known, in 80-bit extended precision. There is no syntax tree and no second pass, and
// Parse allocates nothing: values live in the parser's own frames and the scanner works on
// the text in place.
//
// The language is that of a shift-reduce automaton with a 15-entry stack, and the parser
// keeps everything of it that a caller can see: it counts the entries that stack would
// hold, so that a formula nested too deeply fails at the same token; it computes each
// operation at the moment the automaton would reduce it, after the same scans and lookups;
// and it keeps the automaton's current token record (see record_).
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

class TFormulaVariables;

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
  // A handler made by a TFormulaVariables list (GetVarHandler) is not called through the
  // std::function: the parser finds names in the list itself, with the same outcome.
  void SetOnGetVar(TGetVarEvent handler);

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

  // The grammar, one function per symbol. Each starts at the lookahead and leaves the
  // token after its phrase in the lookahead; it gives the phrase's value in `value`, or
  // false when the parse has stopped (an error, or '!' where an operand belongs).
  bool ParseSum(Extended& value);        // products joined by + and -
  bool ParseProduct(Extended& value);    // a remainder chain, then powers joined by * and /
  bool ParseRemainders(Extended& value); // powers joined by MOD
  bool ParsePower(Extended& value);      // a signed operand, then ^ and a power
  bool ParseSigned(Extended& value);     // an operand, with or without a unary minus
  bool ParsePrimary(Extended& value);    // a number or variable, (sum), function(sum)
  bool ParseClosing();
  bool Shift();
  void Reduce(int entries);
  bool Fail(ParseErrorCode code);
  void Result(Extended& value, std::optional<Extended> result);
  void SetMathError();

  std::string parseString_;
  TGetVarEvent onGetVar_;
  const TFormulaVariables* variables_ = nullptr; // the list onGetVar_ finds names in, if any
  TParseErrorEvent onParseError_;
  bool parseFailed_ = false;
  Extended parseResult_ = 0;

  // Scan and parse state, shared by the scanner and the parser.
  TTokenKind lookahead_ = TTokenKind::End;
  // The current token record's value: a scanned number, or what a variable handler left
  // there (the handler is handed it); then, once the token after an operand is scanned, the
  // operand's value; and each operation's result. An operation that meets a math error
  // leaves the record as it is, and that becomes its result: it reaches later arithmetic
  // (and its overflow) even though the formula has failed.
  //
  // The record is not copied about: record_ points at the value it holds, which is either
  // scanned_ (the scanner's own slot), a value in the variable list, or the variable of a
  // running parse function that holds the last operand or result. Every function that completes a
  // phrase points it at the value it gives, which lives in its caller, so it never points into a
  // frame that has returned while the parse goes on.
  Extended scanned_ = 0;
  const Extended* record_ = &scanned_;
  TFormulaFunction function_{}; // the function a Function token names
  // The entries the automaton's stack would hold: a token shifted adds one, an operation
  // replaces the entries of its operands and operators by one.
  int depth_ = 0;
  size_t position_ = 0; // 1-based index of the next character to scan
  size_t tokenLen_ = 0; // length of the token just scanned (0 for End, Bad and Fail)
  uint8_t tokenError_ = 0;
  bool mathError_ = false;
  size_t mathErrorPosition_ = 0;
  bool parsing_ = false;
};

} // namespace vx
