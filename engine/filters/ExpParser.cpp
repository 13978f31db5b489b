/*
 * Turns filter text into a TExpToken tree by recursive descent. ParseExpression resets the scanner
 * and primes one token of lookahead. Each grammar method reads token_ and calls Next to move on,
 * from OR down through AND, NOT, comparisons, additive and multiplicative terms and signs to
 * Primary. Primary handles literals, names, parentheses and function calls described by the
 * kFunctions and kCastTypes tables. Every node carries its token's text and position for messages.
 * Grown keeps Depth as the subtree height so that a tree over MaxDepth is refused, and nesting_
 * bounds how many OrExpression and function calls are open at once.
 */
#include "engine/filters/ExpParser.h"

#include "storage/FieldTypes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace vx {

namespace {

using O = TExpOperator;

// ASCII-only case folding: a to z are shifted to upper case by subtracting 32, and all other bytes
// must match exactly. Words of different lengths never match, so "or" equals "OR" but "ORS" does
// not.
bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
         });
}

bool IsIdentifierStart(unsigned char c) {
  // Bytes 128 to 254 count as letters, and byte 255 does not. The digits and the characters !, $
  // and @ may only follow the first character.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254);
}
bool IsIdentifierPart(unsigned char c) {
  return IsIdentifierStart(c) || (c >= '0' && c <= '9') || c == '!' || c == '$' || c == '@';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view Trimmed(std::string_view text) {
  // Every byte up to and including the space counts as blank, so control characters are stripped
  // as well.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
    text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
    text.remove_suffix(1);
  return text;
}

// How a function's arguments are written.
enum class TForm {
  One,          // (a)
  Two,          // (a KEYWORD b), or (a, b)
  TwoOptional,  // (a [KEYWORD b])
  NoneOptional, // [()]
  Substring,    // (s FROM start [FOR length])
  Replace,      // (find WITH replacement IN s)
  Trim,         // (LEADING|TRAILING|BOTH c FROM s)
  TrimSpace,    // (s): TRIM of the blank
  Cast,         // (e AS type)
  Extract,      // (part FROM e)
  Rand,         // [([RANGE] n)]
  IfThenElse,   // (c THEN a ELSE b)
  List,         // (e1, e2, ...)
  TextSearch,   // (words IN column), column a primary
  Table,        // (table), a primary
  Case,         // CASE ... END
  // Aggregates are listed so that Primary can refuse them with RaiseInvalid at their name.
  Aggregate,    // SQL only
};

struct TFunction {
  std::string_view Name;
  O Code;
  TForm Form;
  // An empty Keyword leaves the comma as the only separator for the Two form (MOD, ATAN2, NULLIF).
  std::string_view Keyword = {}; // between the arguments
  bool Full = false;             // arguments are or-expressions, not additive ones
};

// Scanned in order by FindFunction. The explicit codes 62 to 65 fill the gap between
// YearsFromMSecs and MSecsFromMSecs in the order the header gives.
constexpr TFunction kFunctions[] = {
    {"LOWER", O::Lower, TForm::One},
    {"LCASE", O::Lower, TForm::One},
    {"UPPER", O::Upper, TForm::One},
    {"UCASE", O::Upper, TForm::One},
    {"LEFT", O::Left, TForm::Two, "FOR"},
    {"RIGHT", O::Right, TForm::Two, "FOR"},
    {"REPEAT", O::Repeat, TForm::Two, "FOR"},
    {"CONCAT", O::Concat, TForm::Two, "WITH"},
    {"LENGTH", O::Length, TForm::One},
    {"SUBSTRING", O::Substring, TForm::Substring},
    {"REPLACE", O::Replace, TForm::Replace},
    {"POS", O::Position, TForm::Two, "IN"},
    {"POSITION", O::Position, TForm::Two, "IN"},
    {"OCCURS", O::Occurs, TForm::Two, "IN"},
    {"TRIM", O::TrimBoth, TForm::Trim},
    {"LTRIM", O::TrimLeading, TForm::TrimSpace},
    {"RTRIM", O::TrimTrailing, TForm::TrimSpace},
    {"ALLTRIM", O::TrimBoth, TForm::TrimSpace},
    {"CAST", O::Cast, TForm::Cast},
    {"EXTRACT", O::ExtractYear, TForm::Extract},
    {"YEARSFROMMSECS", O::YearsFromMSecs, TForm::One},
    {"DAYSFROMMSECS", static_cast<O>(62), TForm::One},
    {"HOURSFROMMSECS", static_cast<O>(63), TForm::One},
    {"MINSFROMMSECS", static_cast<O>(64), TForm::One},
    {"SECSFROMMSECS", static_cast<O>(65), TForm::One},
    {"MSECSFROMMSECS", O::MSecsFromMSecs, TForm::One},
    {"ABS", O::Abs, TForm::One},
    {"ROUND", O::Round, TForm::TwoOptional, "TO"},
    {"MOD", O::Mod, TForm::Two},
    {"ACOS", O::ACos, TForm::One},
    {"ASIN", O::ASin, TForm::One},
    {"ATAN", O::ATan, TForm::One},
    {"ATAN2", O::ATan2, TForm::Two},
    {"CEILING", O::Ceiling, TForm::One},
    {"CEIL", O::Ceiling, TForm::One},
    {"COS", O::Cos, TForm::One},
    {"COT", O::Cot, TForm::One},
    {"DEGREES", O::Degrees, TForm::One},
    {"EXP", O::Exp, TForm::One},
    {"FLOOR", O::Floor, TForm::One},
    {"LOG", O::Log, TForm::One},
    {"LOG10", O::Log10, TForm::One},
    {"PI", O::Pi, TForm::NoneOptional},
    {"POWER", O::Power, TForm::Two, "TO"},
    {"RADIANS", O::Radians, TForm::One},
    {"RAND", O::Rand, TForm::Rand},
    {"SIGN", O::Sign, TForm::One},
    {"SIN", O::Sin, TForm::One},
    {"SQRT", O::Sqrt, TForm::One},
    {"TAN", O::Tan, TForm::One},
    {"TRUNCATE", O::Truncate, TForm::TwoOptional, "TO"},
    {"TRUNC", O::Truncate, TForm::TwoOptional, "TO"},
    {"IF", O::If, TForm::IfThenElse, {}, true},
    {"IFNULL", O::IfNull, TForm::IfThenElse, {}, true},
    {"NULLIF", O::NullIf, TForm::Two, {}, true},
    {"COALESCE", O::Coalesce, TForm::List, {}, true},
    {"CASE", O::Case, TForm::Case},
    {"TEXTSEARCH", O::TextSearch, TForm::TextSearch},
    {"TEXTOCCURS", O::TextOccurs, TForm::TextSearch},
    {"LASTAUTOINC", O::LastAutoInc, TForm::Table},
    {"IDENT_CURRENT", O::IdentCurrent, TForm::Table},
    {"CURRENT_DATE", O::CurrentDate, TForm::NoneOptional},
    {"CURRENT_TIME", O::CurrentTime, TForm::NoneOptional},
    {"CURRENT_TIMESTAMP", O::CurrentTimestamp, TForm::NoneOptional},
    {"CURRENT_GUID", O::CurrentGuid, TForm::NoneOptional},
    {"SUM", O::None, TForm::Aggregate},
    {"RUNSUM", O::None, TForm::Aggregate},
    {"AVG", O::None, TForm::Aggregate},
    {"STDDEV", O::None, TForm::Aggregate},
    {"MIN", O::None, TForm::Aggregate},
    {"MAX", O::None, TForm::Aggregate},
    {"COUNT", O::None, TForm::Aggregate},
};

// Linear, case-insensitive search. Because Primary tries this table before treating an identifier
// as a column, a bare name such as LEFT or PI always parses as a function and must be written in
// brackets or quotes to name a column.
const TFunction* FindFunction(std::string_view name) {
  for (const TFunction& f : kFunctions)
    if (SameWord(f.Name, name)) return &f;
  return nullptr;
}

// The order matters: FunctionCall adds a part's index to ExtractYear. For example, DAY at index 3
// gives ExtractYear plus 3.
constexpr std::string_view kExtractParts[] = {"YEAR",      "MONTH", "WEEK",   "DAY",    "DAYOFWEEK",
                                              "DAYOFYEAR", "HOUR",  "MINUTE", "SECOND", "MSECOND"};

struct TCastType {
  std::string_view Name;
  uint8_t Type;
  uint8_t Subtype;
  int32_t Size; // the value's size when the type names no size
};

// Matched by whole-word comparison, so INT and INTEGER cannot shadow each other. The sizes are
// defaults that CastType may replace for string and byte types.
constexpr TCastType kCastTypes[] = {
    {"SMALLINT", etSmallInt, estNone, 2},
    {"WORD", etWord, estNone, 2},
    {"INTEGER", etInteger, estNone, 4},
    {"INT", etInteger, estNone, 4},
    {"IDENTITY", etInteger, estAutoInc, 4},
    {"LARGEINT", etLargeInt, estNone, 8},
    {"AUTOINC", etInteger, estAutoInc, 4},
    {"DECIMAL", etBCD, estNone, 34},
    {"NUMERIC", etBCD, estNone, 34},
    {"FLOAT", etFloat, estNone, 8},
    {"MONEY", etFloat, estCurrency, 8},
    {"CHARACTER", etString, estNone, 1},
    {"CHAR", etString, estNone, 1},
    {"VARCHAR", etString, estNone, kMaxStringSize},
    {"WIDECHAR", etString, estNone, kMaxStringSize},
    {"GUID", etString, estGuid, kGuidStringSize},
    {"BYTES", etBytes, estNone, 1},
    {"BINARY", etBytes, estNone, 1},
    {"VARBYTES", etVarBytes, estNone, kMaxStringSize},
    {"VARBINARY", etVarBytes, estNone, kMaxStringSize},
    {"DATE", etDate, estNone, 4},
    {"TIME", etTime, estNone, 4},
    {"TIMESTAMP", etTimestamp, estNone, 8},
    {"BOOLEAN", etBoolean, estNone, 2},
    {"BOOL", etBoolean, estNone, 2},
    {"BIT", etBoolean, estNone, 2},
    {"BLOB", etBlob, estNone, 0},
    {"LONGVARBINARY", etBlob, estNone, 0},
    {"LONGVARCHAR", etBlob, estMemo, 0},
    {"MEMO", etBlob, estMemo, 0},
    {"GRAPHIC", etBlob, estGraphic, 0},
};

template <class T> void StoreValue(TExpToken& node, uint8_t type, T value) {
  // Sets the type, sets Size to sizeof(T) and copies the object representation of value into
  // Value. For example, a uint16_t gives a 2-byte Value.
  node.DataType = type;
  node.Size = sizeof(T);
  node.Value.resize(sizeof(T));
  std::memcpy(node.Value.data(), &value, sizeof(T));
}

} // namespace

std::unique_ptr<TExpToken> TExpressionParser::ParseExpression(std::string_view text) {
  // All scanner state is reset so that one parser can parse several texts in turn. Next then loads
  // the first token.
  text_.assign(text);
  pos_ = 0;
  line_ = 1;
  lineStart_ = 0;
  nesting_ = 0;
  Next();
  auto root = OrExpression();
  // Depth held the subtree heights while parsing; it is the optimiser's from here on.
  std::vector<TExpToken*> pending{root.get()};
  // An explicit stack visits every node and clears Depth, whatever order the children are met in.
  while (!pending.empty()) {
    TExpToken* node = pending.back();
    pending.pop_back();
    node->Depth = 0;
    if (node->Left) pending.push_back(node->Left.get());
    if (node->Right) pending.push_back(node->Right.get());
    for (auto& argument : node->Arguments)
      pending.push_back(argument.get());
  }
  return root;
}

// ---- Scanner ----

void TExpressionParser::LineEnd() {
  // CR followed by LF counts as one line end. lineStart_ marks where the new line begins, for
  // 1-based column numbers.
  if (Peek() == '\r' && Peek(1) == '\n') ++pos_;
  ++pos_;
  ++line_;
  lineStart_ = pos_;
}

void TExpressionParser::SkipBlanks() {
  for (;;) {
    if (AtEnd()) return;
    const auto c = static_cast<unsigned char>(Peek());
    if (c == '\r' || c == '\n') {
      LineEnd();
    } else if (c < 33) {
      ++pos_;
    } else if (c == '-' && Peek(1) == '-') {
      while (!AtEnd() && Peek() != '\r' && Peek() != '\n')
        ++pos_;
    } else if (c == '/' && Peek(1) == '*') {
      pos_ += 2;
      while (!(Peek() == '*' && Peek(1) == '/')) {
        if (AtEnd()) errors_.RaiseMissing("/", line_, static_cast<int32_t>(pos_ - lineStart_ + 1));
        if (Peek() == '\r' || Peek() == '\n')
          LineEnd();
        else
          ++pos_;
      }
      pos_ += 2;
    } else {
      return;
    }
  }
}

// Replaces token_ with a fresh token whose Line and Column are those of its first byte. Column is
// pos_ - lineStart_ + 1, so the first byte of a line is column 1.
void TExpressionParser::Next() {
  SkipBlanks();
  token_ = TToken{};
  token_.Line = line_;
  token_.Column = static_cast<int32_t>(pos_ - lineStart_ + 1);
  if (AtEnd()) return;
  const size_t start = pos_;
  const auto c = static_cast<unsigned char>(Peek());
  if (IsIdentifierStart(c)) {
    while (!AtEnd() && IsIdentifierPart(static_cast<unsigned char>(Peek())))
      ++pos_;
    token_.Type = TTokenType::Identifier;
    token_.Value = text_.substr(start, pos_ - start);
  } else if (c == '[') {
    ScanDelimited(']', TTokenType::BracketName);
  } else if (c == '"') {
    ScanDelimited('"', TTokenType::QuotedName);
  } else if (c == '\'') {
    ScanDelimited('\'', TTokenType::String);
  } else if (c == '#') {
    // # takes only decimal digits, and Value holds them without the #. A # with no digits leaves
    // Value empty, which Literal refuses.
    ++pos_;
    while (IsDigit(Peek()))
      ++pos_;
    token_.Type = TTokenType::CharCode;
    token_.Value = text_.substr(start + 1, pos_ - start - 1);
  } else if (IsDigit(static_cast<char>(c)) || (c == '.' && IsDigit(Peek(1)))) {
    ScanNumber();
  } else {
    // Any other byte becomes a one-byte Char token. The grammar builds <=, <>, >= and >< from
    // successive tokens, so blanks between the two bytes are allowed, as in < =.
    ++pos_;
    token_.Type = TTokenType::Char;
  }
  // Text is the raw source slice unless a scan filled it. Bracketed and quoted names then take
  // their cleaned Value as their Text.
  if (token_.Text.empty()) token_.Text = text_.substr(start, pos_ - start);
  if (token_.Type == TTokenType::BracketName || token_.Type == TTokenType::QuotedName)
    token_.Text = token_.Value;
}

// Names and string literals: a doubled closing character stands for one (brackets take
// none); the text may not hold a line end. Names are trimmed.
void TExpressionParser::ScanDelimited(char close, TTokenType type) {
  // For example, the literal 'it''s' yields it's. A bracket name ends at its first ], because a
  // doubled ] is not collapsed.
  ++pos_;
  std::string value;
  for (;;) {
    if (AtEnd() || Peek() == '\r' || Peek() == '\n')
      errors_.RaiseMissing(std::string(1, close), line_,
                           static_cast<int32_t>(pos_ - lineStart_ + 1));
    const char c = Peek();
    ++pos_;
    if (c == close) {
      if (close != ']' && Peek() == close) {
        value += close;
        ++pos_;
        continue;
      }
      break;
    }
    value += c;
  }
  token_.Type = type;
  if (type == TTokenType::String) {
    token_.Value = std::move(value);
  } else {
    // In names, doubled quote characters of either kind stand for one (a quoted name's
    // doubled double quotes were collapsed as it was read).
    std::string name(Trimmed(value));
    // The erase keeps one character of each pair and resumes one position on. For example, the
    // quoted name "a''b" becomes a'b, and four quote characters in a row become two.
    for (const char* doubled : {"''", "\"\""}) {
      if (type == TTokenType::QuotedName && doubled[0] == '"') continue;
      for (size_t at = name.find(doubled); at != std::string::npos; at = name.find(doubled, at + 1))
        name.erase(at, 1);
    }
    token_.Value = std::move(name);
  }
}

// Only advances pos_; Next takes Text from the scanned slice. An exponent marker with no digits is
// still scanned as a Float, but Literal then refuses it because from_chars stops before the E.
void TExpressionParser::ScanNumber() {
  bool isFloat = false;
  while (IsDigit(Peek()))
    ++pos_;
  if (Peek() == '.') {
    isFloat = true;
    ++pos_;
    while (IsDigit(Peek()))
      ++pos_;
  }
  if (Peek() == 'E' || Peek() == 'e') {
    isFloat = true;
    ++pos_;
    if (Peek() == '+' || Peek() == '-') ++pos_;
    while (IsDigit(Peek()))
      ++pos_;
  }
  token_.Type = isFloat ? TTokenType::Float : TTokenType::Integer;
}

// ---- Token tests ----

bool TExpressionParser::IsKeyword(std::string_view word) const {
  // Only identifier tokens can be keywords, so a quoted or bracketed AND is always a name.
  return token_.Type == TTokenType::Identifier && SameWord(token_.Value, word);
}

bool TExpressionParser::AcceptChar(char c) {
  if (!IsChar(c)) return false;
  Next();
  return true;
}

bool TExpressionParser::AcceptKeyword(std::string_view word) {
  if (!IsKeyword(word)) return false;
  Next();
  return true;
}

// A required character: missing when the text has ended, else expected.
void TExpressionParser::ExpectChar(char c) {
  if (AcceptChar(c)) return;
  // At the end of the text the error reports the character as missing; otherwise it names the
  // token actually found.
  if (token_.Type == TTokenType::End)
    errors_.RaiseMissing(std::string(1, c), token_.Line, token_.Column);
  RaiseExpected(std::string(1, c));
}

void TExpressionParser::ExpectSeparator(std::string_view word) {
  // A keyword and a comma are interchangeable, so SUBSTRING(s, 2, 3) parses like SUBSTRING(s FROM
  // 2 FOR 3).
  if (AcceptKeyword(word) || AcceptChar(',')) return;
  RaiseExpected(std::string(word) + " or ,");
}

void TExpressionParser::RaiseExpected(std::string_view what) const {
  errors_.RaiseExpected(what, token_.Text, token_.Line, token_.Column);
}

void TExpressionParser::RaiseInvalid() const {
  errors_.RaiseInvalid(token_.Text, token_.Line, token_.Column);
}

// ---- Nodes ----

std::unique_ptr<TExpToken> TExpressionParser::NewNode(TExpKind kind, const TToken& at) const {
  auto node = std::make_unique<TExpToken>();
  node->Kind = kind;
  node->Text = at.Text;
  node->Line = at.Line;
  node->Column = at.Column;
  // Depth 1 is the height of a leaf. Inner nodes are recomputed by Grown once their children are
  // attached.
  node->Depth = 1;
  return node;
}

void TExpressionParser::Grown(TExpToken& node) const {
  // Height is one more than the tallest child. For example, a comparison of a column with a
  // constant has Depth 2, and an AND of two such comparisons has Depth 3.
  int32_t height = 0;
  if (node.Left) height = std::max(height, node.Left->Depth);
  if (node.Right) height = std::max(height, node.Right->Depth);
  for (const auto& argument : node.Arguments)
    height = std::max(height, argument->Depth);
  node.Depth = height + 1;
  if (node.Depth > MaxDepth) errors_.RaiseInvalid(node.Text, node.Line, node.Column);
}

std::unique_ptr<TExpToken> TExpressionParser::Binary(TExpOperator op, const TToken& at,
                                                     std::unique_ptr<TExpToken> left,
                                                     std::unique_ptr<TExpToken> right) const {
  // BinaryNode sets both Parent links. The node then takes the operator token's text and position,
  // and Grown checks the new height.
  auto node = BinaryNode(op, std::move(left), std::move(right));
  node->Text = at.Text;
  node->Line = at.Line;
  node->Column = at.Column;
  Grown(*node);
  return node;
}

void TExpressionParser::AddArgument(TExpToken& node, std::unique_ptr<TExpToken> argument) const {
  // Grown runs after each argument, so an over-deep argument list is refused as soon as the limit
  // is passed.
  argument->Parent = &node;
  node.Arguments.push_back(std::move(argument));
  Grown(node);
}

// ---- Grammar ----

std::unique_ptr<TExpToken> TExpressionParser::OrExpression() {
  // Each parenthesised group, IN-less subexpression and Full function argument passes through
  // here. The count is undone on return, so it measures open calls only.
  if (++nesting_ > MaxNesting) RaiseInvalid();
  auto left = AndExpression();
  // Left-associative: a OR b OR c builds (a OR b) OR c. AND binds tighter, because each operand is
  // a whole AndExpression.
  while (IsKeyword("OR")) {
    const TToken at = token_;
    Next();
    left = Binary(O::Or, at, std::move(left), AndExpression());
  }
  --nesting_;
  return left;
}

std::unique_ptr<TExpToken> TExpressionParser::AndExpression() {
  auto left = NotExpression();
  while (IsKeyword("AND")) {
    const TToken at = token_;
    Next();
    left = Binary(O::And, at, std::move(left), NotExpression());
  }
  return left;
}

std::unique_ptr<TExpToken> TExpressionParser::NotExpression() {
  // NOT applies to a single Comparison, so NOT a = b means NOT (a = b).
  if (!IsKeyword("NOT")) return Comparison();
  auto node = NewNode(TExpKind::Unary, token_);
  node->Operator = O::Not;
  Next();
  node->Left = Comparison();
  node->Left->Parent = node.get();
  Grown(*node);
  return node;
}

std::unique_ptr<TExpToken> TExpressionParser::Comparison() {
  auto left = Additive();
  // The token after the left operand is kept for the position of any comparison or extended node
  // built below.
  const TToken at = token_;
  if (token_.Type == TTokenType::Char) {
    O op = O::None;
    if (IsChar('=')) {
      op = O::Equal;
      Next();
    } else if (IsChar('<')) {
      Next();
      // Both <> and >< give NotEqual. Only one comparison is taken at this level, so in a < b < c
      // the second < is left for the caller.
      op = AcceptChar('=') ? O::LessEqual : AcceptChar('>') ? O::NotEqual : O::Less;
    } else if (IsChar('>')) {
      Next();
      op = AcceptChar('=') ? O::GreaterEqual : AcceptChar('<') ? O::NotEqual : O::Greater;
    }
    // Any other character, such as ) or a comma, ends the comparison and returns the operand
    // unchanged.
    if (op == O::None) return left;
    return Binary(op, at, std::move(left), Additive());
  }
  // IS NULL and IS NOT NULL become Equal and NotEqual against a NULL constant node.
  if (IsKeyword("IS")) {
    Next();
    const bool negated = AcceptKeyword("NOT");
    if (!IsKeyword("NULL")) RaiseExpected("NULL");
    auto null = NewNode(TExpKind::Constant, token_);
    null->IsNull = true;
    Next();
    return Binary(negated ? O::NotEqual : O::Equal, at, std::move(left), std::move(null));
  }
  // NOT after an operand may only introduce BETWEEN, LIKE or IN.
  const bool negated = IsKeyword("NOT");
  if (negated) Next();
  if (!IsKeyword("BETWEEN") && !IsKeyword("LIKE") && !IsKeyword("IN")) {
    if (negated) RaiseExpected("BETWEEN, LIKE or IN");
    return left;
  }
  auto extended = NewNode(TExpKind::Extended, token_);
  // Bounds are parsed as Additive, so the AND between them is read as BETWEEN's separator and not
  // as a logical AND.
  if (AcceptKeyword("BETWEEN")) {
    extended->Operator = negated ? O::NotBetween : O::Between;
    AddArgument(*extended, std::move(left));
    AddArgument(*extended, Additive());
    if (!AcceptKeyword("AND")) RaiseExpected("AND");
    AddArgument(*extended, Additive());
  } else if (AcceptKeyword("LIKE")) {
    extended->Operator = negated ? O::NotLike : O::Like;
    AddArgument(*extended, std::move(left));
    AddArgument(*extended, Additive());
    // The escape character is a single Primary and becomes the third argument.
    if (AcceptKeyword("ESCAPE")) AddArgument(*extended, Primary());
  } else {
    // The keyword is known to be IN here, so it is skipped without a further test.
    Next(); // IN
    extended->Operator = negated ? O::NotIn : O::In;
    AddArgument(*extended, std::move(left));
    ExpectChar('(');
    if (IsKeyword("SELECT")) RaiseInvalid(); // sub-queries belong to SQL
    // The first argument is the tested value, followed by at least one list item.
    do {
      AddArgument(*extended, Additive());
    } while (AcceptChar(','));
    ExpectChar(')');
  }
  // The node's Text is that of the token after the operand: NOT when negated, otherwise the
  // keyword.
  extended->Text = at.Text;
  return extended;
}

std::unique_ptr<TExpToken> TExpressionParser::Additive() {
  auto left = Multiplicative();
  for (;;) {
    const TToken at = token_;
    if (AcceptChar('+')) {
      left = Binary(O::Add, at, std::move(left), Multiplicative());
    } else if (AcceptChar('-')) {
      left = Binary(O::Subtract, at, std::move(left), Multiplicative());
    } else if (IsChar('|') && Peek() == '|') {
      Next(); // the first bar; the second follows at once
      Next();
      left = Binary(O::Add, at, std::move(left), Multiplicative());
    } else {
      return left;
    }
  }
}

std::unique_ptr<TExpToken> TExpressionParser::Multiplicative() {
  auto left = Unary();
  for (;;) {
    const TToken at = token_;
    // MOD works as an infix operator here. As a name at the start of a primary it is the MOD(a, b)
    // function.
    O op = IsChar('*')        ? O::Multiply
           : IsChar('/')      ? O::Divide
           : IsKeyword("MOD") ? O::Mod
                              : O::None;
    if (op == O::None) return left;
    Next();
    left = Binary(op, at, std::move(left), Unary());
  }
}

std::unique_ptr<TExpToken> TExpressionParser::Unary() {
  // A sign applies to a single Primary, so - -x is refused, and -- would start a comment.
  if (!IsChar('-') && !IsChar('+')) return Primary();
  auto node = NewNode(TExpKind::Unary, token_);
  node->Operator = IsChar('-') ? O::Negate : O::UnaryPlus;
  Next();
  node->Left = Primary();
  node->Left->Parent = node.get();
  Grown(*node);
  return node;
}

std::unique_ptr<TExpToken> TExpressionParser::Primary() {
  const TToken at = token_;
  // The End and Char cases that raise an error are not followed by a return.
  switch (token_.Type) {
  case TTokenType::End:
    RaiseExpected("expression");
  case TTokenType::String:
  case TTokenType::CharCode:
  case TTokenType::Integer:
  case TTokenType::Float:
    return Literal();
  case TTokenType::BracketName:
  case TTokenType::QuotedName: {
    auto column = NewNode(TExpKind::Column, at);
    column->Name = at.Value;
    Next();
    // A dot after a name is refused, so table.column cannot be written.
    if (IsChar('.')) RaiseInvalid(); // table.column belongs to SQL
    return column;
  }
  case TTokenType::Char:
    if (IsChar('(')) {
      Next();
      auto inner = OrExpression();
      ExpectChar(')');
      return inner;
    }
    // * and ? are refused as invalid, where any other character reports that an expression was
    // expected.
    if (IsChar('*') || IsChar('?')) RaiseInvalid();
    RaiseExpected("expression");
  case TTokenType::Identifier:
    break;
  }
  if (IsKeyword("TRUE") || IsKeyword("FALSE")) {
    auto constant = NewNode(TExpKind::Constant, at);
    // Booleans are stored as a 16-bit 1 or 0, as the header's encoding requires.
    StoreValue<uint16_t>(*constant, etBoolean, IsKeyword("TRUE") ? 1 : 0);
    Next();
    return constant;
  }
  if (IsKeyword("NULL")) {
    auto constant = NewNode(TExpKind::Constant, at);
    constant->IsNull = true;
    Next();
    return constant;
  }
  // An identifier that names a function is always a call. Each call counts as one nesting level,
  // like a parenthesised group.
  if (const TFunction* function = FindFunction(token_.Value)) {
    if (function->Form == TForm::Aggregate) RaiseInvalid();
    Next();
    if (++nesting_ > MaxNesting) RaiseInvalid();
    auto call =
        function->Form == TForm::Case ? CaseExpression(at) : FunctionCall(at, function->Code);
    --nesting_;
    return call;
  }
  auto column = NewNode(TExpKind::Column, at);
  column->Name = std::string(Trimmed(at.Value));
  Next();
  if (IsChar('.')) RaiseInvalid();
  return column;
}

std::unique_ptr<TExpToken> TExpressionParser::Literal() {
  auto constant = NewNode(TExpKind::Constant, token_);
  switch (token_.Type) {
  case TTokenType::String:
    // An empty string literal is the NULL constant.
    constant->DataType = etString;
    constant->IsNull = token_.Value.empty();
    constant->Value.assign(token_.Value.begin(), token_.Value.end());
    constant->Size = static_cast<int32_t>(token_.Value.size()) + 1;
    break;
  case TTokenType::CharCode: {
    // code starts out of range, so a failed conversion is also caught by the > 255 test. For
    // example, #200 becomes the single byte 200 with Size 2, and #300 is refused.
    unsigned code = 256;
    const std::string& digits = token_.Value;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
        code > 255)
      RaiseExpected("character constant");
    constant->DataType = etString;
    constant->Value.assign(1, static_cast<uint8_t>(code));
    constant->Size = 2;
    break;
  }
  case TTokenType::Integer: {
    const std::string& digits = token_.Text;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Numbers up to INT32_MAX are stored as a 4-byte Integer, and larger ones as an 8-byte
    // LargeInt; 3000000000 becomes a LargeInt. Literals are never negative here, because a sign is
    // a separate Unary node.
    if (error == std::errc{} && end == digits.data() + digits.size()) {
      if (value <= INT32_MAX)
        StoreValue<int32_t>(*constant, etInteger, static_cast<int32_t>(value));
      else
        StoreValue<int64_t>(*constant, etLargeInt, value);
      break;
    }
    [[fallthrough]]; // too large for 64 bits: read as a Float
  }
  default: {
    double value = 0;
    const std::string& digits = token_.Text;
    // A value out of the double range makes from_chars report an error, and the literal is
    // refused.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits beyond the range of a Float (1E400) form no number either.
    if (end != digits.data() + digits.size() || error != std::errc{})
      RaiseExpected("numeric expression");
    StoreValue<double>(*constant, etFloat, value);
    break;
  }
  }
  Next();
  return constant;
}

std::unique_ptr<TExpToken> TExpressionParser::FunctionCall(const TToken& name, TExpOperator code) {
  // The entry is looked up again by name; Primary has already found it, so the lookup cannot fail.
  const TFunction& function = *FindFunction(name.Value);
  auto call = NewNode(TExpKind::Function, name);
  call->Operator = code;
  call->Name = std::string(function.Name);
  // Full functions take whole boolean expressions as arguments; the others take additive ones, so
  // a keyword such as FOR or IN is not swallowed by a comparison.
  auto argument = [&] { return function.Full ? OrExpression() : Additive(); };
  auto add = [&](std::unique_ptr<TExpToken> a) { AddArgument(*call, std::move(a)); };

  switch (function.Form) {
  case TForm::NoneOptional:
    // Parentheses are optional for these forms. If present they must be empty, so PI and PI() give
    // the same node.
    if (AcceptChar('(')) ExpectChar(')');
    return call;
  case TForm::Rand:
    if (AcceptChar('(')) {
      // RANGE and the bound are both optional, so RAND, RAND() and RAND(RANGE n) are all accepted.
      AcceptKeyword("RANGE");
      if (!IsChar(')')) add(Additive());
      ExpectChar(')');
    }
    return call;
  default:
    break;
  }
  ExpectChar('(');
  switch (function.Form) {
  case TForm::One:
    add(argument());
    break;
  case TForm::Two:
    add(argument());
    if (function.Keyword.empty())
      ExpectChar(',');
    else
      ExpectSeparator(function.Keyword);
    add(argument());
    break;
  case TForm::TwoOptional:
    add(argument());
    // The second argument is optional: ROUND(x) has one argument, and ROUND(x TO 2) or ROUND(x, 2)
    // has two.
    if (AcceptKeyword(function.Keyword) || AcceptChar(',')) add(argument());
    break;
  case TForm::Substring:
    add(argument());
    ExpectSeparator("FROM");
    add(argument());
    if (AcceptKeyword("FOR") || AcceptChar(',')) add(argument());
    break;
  case TForm::Replace:
    add(argument());
    ExpectSeparator("WITH");
    add(argument());
    ExpectSeparator("IN");
    add(argument());
    break;
  case TForm::Trim: {
    // One of LEADING, TRAILING or BOTH is required and replaces the TrimBoth code taken from the
    // table. The character to trim is a Primary and comes before the string in Arguments.
    if (AcceptKeyword("LEADING"))
      call->Operator = O::TrimLeading;
    else if (AcceptKeyword("TRAILING"))
      call->Operator = O::TrimTrailing;
    else if (!AcceptKeyword("BOTH"))
      RaiseExpected("LEADING, TRAILING, or BOTH");
    add(Primary());
    ExpectSeparator("FROM");
    add(argument());
    break;
  }
  case TForm::TrimSpace: {
    // A one-blank string constant is added as the first argument, so LTRIM(s) gets the same
    // argument layout as TRIM(LEADING ' ' FROM s).
    auto blank = NewNode(TExpKind::Constant, name);
    blank->DataType = etString;
    blank->Value.assign(1, ' ');
    blank->Size = 2;
    add(std::move(blank));
    add(argument());
    break;
  }
  case TForm::Cast:
    // The operand is always a full expression. The target type goes on the call node itself and
    // not into Arguments.
    add(OrExpression());
    ExpectSeparator("AS");
    CastType(*call);
    break;
  case TForm::Extract: {
    const auto* part = std::find_if(std::begin(kExtractParts), std::end(kExtractParts),
                                    [&](std::string_view p) { return IsKeyword(p); });
    if (part == std::end(kExtractParts))
      RaiseExpected("YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or "
                    "MSECOND");
    // The part's index in kExtractParts selects the operator. For example, DAYOFWEEK at index 4
    // gives ExtractYear plus 4.
    call->Operator = static_cast<O>(static_cast<int>(O::ExtractYear) + (part - kExtractParts));
    Next();
    ExpectSeparator("FROM");
    add(argument());
    break;
  }
  case TForm::IfThenElse:
    // IF and IFNULL both take three full expressions, separated by THEN and ELSE or by commas.
    add(OrExpression());
    ExpectSeparator("THEN");
    add(OrExpression());
    ExpectSeparator("ELSE");
    add(OrExpression());
    break;
  case TForm::List:
    do {
      // COALESCE takes one or more arguments.
      add(OrExpression());
    } while (AcceptChar(','));
    break;
  case TForm::TextSearch:
    add(argument());
    ExpectSeparator("IN");
    // The searched column must be a Primary, usually a name, so it is not joined into a larger
    // expression.
    add(Primary());
    break;
  case TForm::Table:
    // The table is read as a Primary, so a bare or bracketed name becomes a Column node that holds
    // the table's name.
    add(Primary());
    break;
  default:
    break;
  }
  ExpectChar(')');
  return call;
}

// CAST's type name, with an optional size (and scale) in parentheses.
void TExpressionParser::CastType(TExpToken& cast) {
  // The default size comes from the table. A size in parentheses must be an integer token.
  const auto* type = std::find_if(std::begin(kCastTypes), std::end(kCastTypes),
                                  [&](const TCastType& t) { return IsKeyword(t.Name); });
  if (type == std::end(kCastTypes)) RaiseExpected("SQL data type");
  cast.DataType = type->Type;
  cast.SubType = type->Subtype;
  cast.Size = type->Size;
  Next();
  if (!AcceptChar('(')) return;
  if (token_.Type != TTokenType::Integer) RaiseExpected("numeric expression");
  int32_t size = 0;
  std::from_chars(token_.Text.data(), token_.Text.data() + token_.Text.size(), size);
  Next();
  if (AcceptChar(',')) {
    if (token_.Type != TTokenType::Integer) RaiseExpected("numeric expression");
    int32_t scale = 0;
    std::from_chars(token_.Text.data(), token_.Text.data() + token_.Text.size(), scale);
    // The scale is clamped to 0 through 4 and kept for any type. For example, DECIMAL(10,6) gets
    // Scale 4 and keeps Size 34.
    cast.Scale = static_cast<uint8_t>(std::clamp(scale, 0, 4));
    Next();
  }
  ExpectChar(')');
  // A given size replaces the default only for String, Bytes and VarBytes, clamped to 1 through
  // kMaxStringSize. VARCHAR(0) therefore gets Size 1.
  if (type->Type == etString || type->Type == etBytes || type->Type == etVarBytes)
    cast.Size = std::clamp(size, 1, kMaxStringSize);
}

// CASE [e] WHEN w THEN r {WHEN w THEN r} [ELSE r] END: arguments are the WHEN conditions
// and their results in pairs, then the ELSE result (the NULL constant when missing). With
// e, each condition is the comparison e = w, over its own copy of e.
std::unique_ptr<TExpToken> TExpressionParser::CaseExpression(const TToken& name) {
  auto call = NewNode(TExpKind::Function, name);
  call->Operator = O::Case;
  call->Name = "CASE";
  std::unique_ptr<TExpToken> subject;
  // The subject is optional, but at least one WHEN must follow.
  if (!IsKeyword("WHEN")) subject = OrExpression();
  if (!IsKeyword("WHEN")) RaiseExpected("WHEN");
  while (IsKeyword("WHEN")) {
    const TToken at = token_;
    Next();
    auto condition = OrExpression();
    // Each WHEN gets its own copy of the subject, because a node has a single owner and parent.
    // The original subject is dropped when the function returns.
    if (subject) condition = Binary(O::Equal, at, CopyNode(*subject), std::move(condition));
    AddArgument(*call, std::move(condition));
    if (!AcceptKeyword("THEN")) RaiseExpected("THEN");
    AddArgument(*call, OrExpression());
  }
  if (AcceptKeyword("ELSE")) {
    AddArgument(*call, OrExpression());
  } else {
    // Without ELSE, the NULL constant takes the position of the token at which ELSE was expected.
    // Arguments therefore always number 2n+1 for n WHEN clauses.
    auto null = NewNode(TExpKind::Constant, token_);
    null->IsNull = true;
    AddArgument(*call, std::move(null));
  }
  if (!AcceptKeyword("END")) RaiseExpected("END");
  return call;
}

} // namespace vx
