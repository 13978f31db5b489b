// TExpressionParser: turns the text of a filter into an expression tree. A scanner over a
// private copy of the text (comments, bracketed and quoted names, string literals,
// character codes, numbers) feeds a recursive-descent parser with one function per
// precedence level, from OR down to the primaries and the function calls.
//
// Constructs that only the SQL engine has (qualified names, the asterisk operand,
// parameters, aggregates, sub-queries) are refused with the invalid-expression error. The
// text ends where the expression ends: what follows a complete expression is not read.
//
// Nodes get their source text, line and column for messages; constants get their type and
// value; column nodes only their name, which the verifier resolves. Parentheses and calls
// nest at most MaxNesting deep, and trees are at most MaxDepth nodes high (a long chain of
// ORs), so that neither parsing nor computing a tree can exhaust the stack: deeper texts
// are refused with the invalid-expression error.
#pragma once

#include "engine/filters/ExpErrors.h"
#include "engine/filters/ExpNode.h"

#include <memory>
#include <string>
#include <string_view>

namespace vx {

class TExpressionParser {
public:
  static constexpr int MaxNesting = 100;
  static constexpr int MaxDepth = 1000;

  explicit TExpressionParser(TExpErrorSource errors) : errors_(std::move(errors)) {}

  const TExpErrorSource& Errors() const { return errors_; }
  std::unique_ptr<TExpToken> ParseExpression(std::string_view text);

private:
  enum class TTokenType {
    End,
    Identifier,
    BracketName,
    QuotedName,
    String,
    CharCode,
    Integer,
    Float,
    Char,
  };
  struct TToken {
    TTokenType Type = TTokenType::End;
    std::string Text;  // as written (names without delimiters, literals with their quotes)
    std::string Value; // names and literals: their contents
    int32_t Line = 1;
    int32_t Column = 1;
  };

  // Scanner.
  void Next();
  void SkipBlanks();
  void LineEnd();
  void ScanDelimited(char close, TTokenType type);
  void ScanNumber();
  char Peek(size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  bool AtEnd(size_t ahead = 0) const { return pos_ + ahead >= text_.size(); }

  // Token tests.
  bool IsChar(char c) const { return token_.Type == TTokenType::Char && token_.Text[0] == c; }
  bool IsKeyword(std::string_view word) const;
  bool AcceptChar(char c);
  bool AcceptKeyword(std::string_view word);
  void ExpectChar(char c);
  // A keyword separator or a comma in its place; else "Expected WORD or , ...".
  void ExpectSeparator(std::string_view word);
  [[noreturn]] void RaiseExpected(std::string_view what) const;
  [[noreturn]] void RaiseInvalid() const;

  // Grammar.
  std::unique_ptr<TExpToken> OrExpression();
  std::unique_ptr<TExpToken> AndExpression();
  std::unique_ptr<TExpToken> NotExpression();
  std::unique_ptr<TExpToken> Comparison();
  std::unique_ptr<TExpToken> Additive();
  std::unique_ptr<TExpToken> Multiplicative();
  std::unique_ptr<TExpToken> Unary();
  std::unique_ptr<TExpToken> Primary();
  std::unique_ptr<TExpToken> Literal();
  std::unique_ptr<TExpToken> FunctionCall(const TToken& name, TExpOperator code);
  std::unique_ptr<TExpToken> CaseExpression(const TToken& name);
  void CastType(TExpToken& cast);

  // Node building; every node starts at the token it was made from.
  std::unique_ptr<TExpToken> NewNode(TExpKind kind, const TToken& at) const;
  std::unique_ptr<TExpToken> Binary(TExpOperator op, const TToken& at,
                                    std::unique_ptr<TExpToken> left,
                                    std::unique_ptr<TExpToken> right) const;
  void AddArgument(TExpToken& node, std::unique_ptr<TExpToken> argument) const;
  // Keeps node->Depth as the height of its subtree while parsing, refusing trees deeper
  // than MaxDepth at `node`.
  void Grown(TExpToken& node) const;

  TExpErrorSource errors_;
  std::string text_;
  size_t pos_ = 0;
  int32_t line_ = 1;
  size_t lineStart_ = 0;
  TToken token_;
  int nesting_ = 0; // recursion of the grammar functions through parentheses and calls
};

} // namespace vx
