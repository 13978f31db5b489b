/*
 * Turns the text of a form description into a TDescObject tree with a hand-written tokenizer and a
 * recursive-descent parser. TParser holds one token of lookahead in token_. Next() skips blanks
 * and // comments, keeps line_ and lineStart_ current so each token gets its line and character
 * column, and then reads the token. ParseBlock, ParseProperty and ParseValue consume tokens in
 * grammar order. Every syntax error throws EReadError through Fail, so a caller gets a whole tree
 * or none.
 */
#include "framework/FormDescription.h"

#include "framework/Component.h"
#include "platform/MessageFormat.h"
#include "platform/NumberFormat.h"

#include <charconv>

namespace vx {

std::string ReadErrorMessage(std::string_view source, TTextPosition position,
                             std::string_view message) {
  return Format("%s, line %d, column %d: %s",
                {source.empty() ? std::string_view("Form description") : source, position.Line,
                 position.Column, message});
}

namespace {

// Deeper nesting than any real form has; it keeps hostile input from exhausting the stack.
constexpr int kMaxDepth = 64;

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Encodes one code point as one to four UTF-8 bytes, chosen by its range; ReadPiece, the only
// caller, keeps the code at most 0x10FFFF and outside the surrogates. Example: 233 (0xE9) gives
// 0xC3 (0xC0 | 0xE9 >> 6) and 0xA9 (0x80 | 0xE9 & 0x3F).
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

enum class TTokenKind { Ident, String, Integer, Float, Symbol, End };

// Raw views into the parsed text and is what errors quote and IsSymbol tests; Text, Integer and
// Float are filled only for their own kinds.
struct TToken {
  TTokenKind Kind = TTokenKind::End;
  TTextPosition Position;
  std::string_view Raw; // the token as written
  std::string Text;     // Ident: the identifier; String: its value
  int64_t Integer = 0;
  Extended Float = 0;
};

class TParser {
public:
  TParser(std::string_view text, std::string_view source) : text_(text), source_(source) {
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = lineStart_ = 3;
  }

  // Reads exactly one root block at depth 0 and then requires the end, so any text after the
  // root's end is an error.
  TDescObject ParseDescription() {
    Next();
    TDescObject root = ParseBlock(0);
    if (token_.Kind != TTokenKind::End) FailFound("the end of the text");
    return root;
  }

private:
  // ---- tokens

  char Peek(size_t ahead = 0) const {
    // Past the end it returns '\0', which matches no character class, so the scanning loops stop
    // at the end without their own bound check.
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }

  // Counts characters, not bytes, by skipping UTF-8 continuation bytes: in "é=" the '=' is at byte
  // 2 of its line but gets column 2. It needs line_ and lineStart_ current, so it is called after
  // SkipBlanks has passed any line ends.
  TTextPosition PositionAt(size_t offset) const {
    int column = 1;
    for (size_t i = lineStart_; i < offset; ++i)
      if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
    return {line_, column};
  }

  [[noreturn]] void Fail(TTextPosition position, std::string_view message) const {
    throw EReadError(ReadErrorMessage(source_, position, message));
  }

  // Strings are named generically, the end in words and anything else by its raw text, as in
  // "Expected ':' but found 'Font'".
  [[noreturn]] void FailFound(std::string_view expected) const {
    std::string found;
    switch (token_.Kind) {
    case TTokenKind::End:
      found = "the end of the text";
      break;
    case TTokenKind::String:
      found = "a string";
      break;
    default:
      found = "'" + std::string(token_.Raw) + "'";
    }
    Fail(token_.Position, Format("Expected %s but found %s", {expected, found}));
  }

  // '\r' is an ordinary blank, so CRLF counts as one line. A comment stops before its '\n' so that
  // this loop still counts that line.
  void SkipBlanks() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        lineStart_ = ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '/' && Peek(1) == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n')
          ++pos_;
      } else {
        break;
      }
    }
  }

  void Next() {
    SkipBlanks();
    const size_t start = pos_;
    // Resetting drops the Text and numbers of the previous token; the position is taken before
    // reading, so errors point at the token's first character.
    token_ = TToken{};
    token_.Position = PositionAt(start);
    const char c = Peek();
    if (pos_ >= text_.size()) {
      token_.Kind = TTokenKind::End;
    } else if (IsLetter(c)) {
      ReadIdent();
    } else if (c == '\'' || c == '#') {
      ReadString();
    } else if (IsDigit(c) || c == '$' ||
               ((c == '-' || c == '+') && (IsDigit(Peek(1)) || Peek(1) == '$'))) {
      ReadNumber();
    } else if (std::string_view("=:[]()<>,").find(c) != std::string_view::npos) {
      token_.Kind = TTokenKind::Symbol;
      ++pos_;
    } else {
      size_t end = pos_ + 1;
      // Extends over UTF-8 continuation bytes so that a multi-byte character is quoted whole.
      while (end < text_.size() && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80)
        ++end;
      Fail(token_.Position, Format("Unexpected character '%s'", {text_.substr(pos_, end - pos_)}));
    }
    token_.Raw = text_.substr(start, pos_ - start);
  }

  // A '.' joins the identifier only when a letter follows, so "dmMain.dsVars" and "Font.Name" are
  // single tokens, while a trailing '.' is left for the next token.
  void ReadIdent() {
    const size_t start = pos_;
    for (;;) {
      while (IsLetter(Peek()) || IsDigit(Peek()))
        ++pos_;
      if (Peek() != '.' || !IsLetter(Peek(1))) break;
      ++pos_;
    }
    token_.Kind = TTokenKind::Ident;
    token_.Text = std::string(text_.substr(start, pos_ - start));
  }

  // Pieces that touch are joined directly; across blanks or lines only a '+' continues the string.
  // So ( 'a' 'b' ) stays two strings of a string list, while 'a' + 'b' is the one string "ab".
  void ReadString() {
    token_.Kind = TTokenKind::String;
    for (;;) {
      ReadPiece();
      if (Peek() == '\'' || Peek() == '#') continue;
      SkipBlanks();
      if (Peek() != '+') break;
      ++pos_;
      SkipBlanks();
      if (Peek() != '\'' && Peek() != '#') Fail(PositionAt(pos_), "Expected a string after '+'");
    }
  }

  // A '#' code is read in decimal and checked after every digit, so it cannot overflow, and
  // surrogate codes are refused because UTF-8 cannot encode them alone; #13#10 appends CR and LF.
  // A quoted piece copies its bytes unchanged, turns '' into one quote, and reports an
  // unterminated string at the piece's start.
  void ReadPiece() {
    const TTextPosition start = PositionAt(pos_);
    if (Peek() == '#') {
      ++pos_;
      uint32_t code = 0;
      if (!IsDigit(Peek())) Fail(start, "Expected a character code after '#'");
      while (IsDigit(Peek())) {
        code = code * 10 + static_cast<uint32_t>(Peek() - '0');
        if (code > 0x10FFFF) Fail(start, "Character code out of range");
        ++pos_;
      }
      if (code >= 0xD800 && code <= 0xDFFF) Fail(start, "Character code out of range");
      AppendUtf8(token_.Text, code);
      return;
    }
    ++pos_; // opening quote
    for (;;) {
      const char c = Peek();
      if (pos_ >= text_.size() || c == '\n' || c == '\r') Fail(start, "Unterminated string");
      ++pos_;
      if (c != '\'') {
        token_.Text += c;
      } else if (Peek() == '\'') {
        token_.Text += '\'';
        ++pos_;
      } else {
        return;
      }
    }
  }

  // Hexadecimal is parsed as unsigned and limited to INT64_MAX before any negation, so -$FF gives
  // -255 and the negation cannot overflow.
  void ReadNumber() {
    const size_t start = pos_;
    const bool negative = Peek() == '-';
    if (Peek() == '-' || Peek() == '+') ++pos_;
    if (Peek() == '$') {
      ++pos_;
      const size_t digits = pos_;
      while (IsHexDigit(Peek()))
        ++pos_;
      uint64_t value = 0;
      auto [end, error] = std::from_chars(text_.data() + digits, text_.data() + pos_, value, 16);
      if (digits == pos_) Fail(token_.Position, "Expected hexadecimal digits after '$'");
      if (error != std::errc() || value > static_cast<uint64_t>(INT64_MAX))
        Fail(token_.Position, "Integer out of range");
      token_.Kind = TTokenKind::Integer;
      token_.Integer = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
      return;
    }
    while (IsDigit(Peek()))
      ++pos_;
    bool isFloat = false;
    // A point makes a float only when a digit follows, so in "1." the number stops after 1 and the
    // '.' then fails as an unexpected character.
    if (Peek() == '.' && IsDigit(Peek(1))) {
      isFloat = true;
      ++pos_;
      while (IsDigit(Peek()))
        ++pos_;
    }
    if ((Peek() == 'e' || Peek() == 'E') &&
        (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
      isFloat = true;
      // Skips the 'e' and the sign or first digit that the check above proved present; 1E-3 and
      // 2.5 are floats.
      pos_ += 2;
      while (IsDigit(Peek()))
        ++pos_;
    }
    const std::string_view number = text_.substr(start, pos_ - start);
    if (isFloat) {
      std::optional<Extended> value = TextToFloat(number, '.');
      if (!value) Fail(token_.Position, Format("Invalid number '%s'", {number}));
      token_.Kind = TTokenKind::Float;
      token_.Float = *value;
      return;
    }
    // std::from_chars takes a leading '-' but not '+', so the plus is dropped; a value outside
    // int64_t fails as out of range.
    const std::string_view digits = number.starts_with('+') ? number.substr(1) : number;
    auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), token_.Integer);
    if (error != std::errc()) Fail(token_.Position, "Integer out of range");
    token_.Kind = TTokenKind::Integer;
  }

  // ---- syntax

  bool IsKeyword(std::string_view keyword) const {
    // Only identifier tokens are keywords, matched without regard to case, so a string 'end' is a
    // value while END closes a block.
    return token_.Kind == TTokenKind::Ident && SameText(token_.Text, std::string(keyword));
  }

  bool IsBlockStart() const { return IsKeyword("object") || IsKeyword("inherited"); }

  bool IsSymbol(char symbol) const {
    return token_.Kind == TTokenKind::Symbol && token_.Raw.size() == 1 && token_.Raw[0] == symbol;
  }

  void Expect(char symbol) {
    if (!IsSymbol(symbol)) FailFound(Format("'%s'", {std::string(1, symbol)}));
    Next();
  }

  void ExpectKeyword(std::string_view keyword) {
    if (!IsKeyword(keyword)) FailFound(Format("'%s'", {keyword}));
    Next();
  }

  // A plain identifier: a component or class name, a set element.
  std::string ExpectName(std::string_view what) {
    if (token_.Kind != TTokenKind::Ident || token_.Text.find('.') != std::string::npos)
      FailFound(what);
    std::string name = std::move(token_.Text);
    Next();
    return name;
  }

  bool IsPropertyStart() const {
    return token_.Kind == TTokenKind::Ident && !IsBlockStart() && !IsKeyword("end");
  }

  // Depth starts at 0, so 65 levels of blocks pass and the 66th fails. A property after a nested
  // block is caught here to give its own message, instead of "Expected 'end'".
  TDescObject ParseBlock(int depth) {
    if (depth > kMaxDepth) Fail(token_.Position, "Blocks are nested too deeply");
    TDescObject block;
    block.Position = token_.Position;
    block.Inherited = IsKeyword("inherited");
    if (!IsBlockStart()) FailFound("'object'");
    Next();
    block.Name = ExpectName("a component name");
    Expect(':');
    block.ClassName = ExpectName("a class name");
    while (IsPropertyStart())
      block.Properties.push_back(ParseProperty(depth));
    while (IsBlockStart()) {
      block.Children.push_back(ParseBlock(depth + 1));
      if (IsPropertyStart())
        Fail(token_.Position,
             Format("Property %s must come before the nested blocks", {token_.Text}));
    }
    ExpectKeyword("end");
    return block;
  }

  TDescProperty ParseProperty(int depth) {
    TDescProperty property;
    property.Position = token_.Position;
    property.Path = std::move(token_.Text);
    Next();
    Expect('=');
    property.Value = ParseValue(depth);
    return property;
  }

  // Keyword identifiers are refused as values; other identifiers, such as True, nil or
  // dmMain.dsVars, are kept as text for the reader to interpret. A set may be empty and takes
  // names without dots; a string list is strings with no separators.
  TDescValue ParseValue(int depth) {
    using TKind = TDescValue::TKind;
    TDescValue value;
    value.Position = token_.Position;
    switch (token_.Kind) {
    case TTokenKind::String:
      value.Kind = TKind::String;
      value.Text = std::move(token_.Text);
      Next();
      return value;
    case TTokenKind::Integer:
      value.Kind = TKind::Integer;
      value.Integer = token_.Integer;
      Next();
      return value;
    case TTokenKind::Float:
      value.Kind = TKind::Float;
      value.Float = token_.Float;
      Next();
      return value;
    case TTokenKind::Ident:
      if (IsKeyword("end") || IsKeyword("item") || IsBlockStart()) FailFound("a value");
      value.Kind = TKind::Ident;
      value.Text = std::move(token_.Text);
      Next();
      return value;
    default:
      break;
    }
    if (IsSymbol('[')) {
      value.Kind = TKind::Set;
      Next();
      if (!IsSymbol(']')) {
        value.Items.push_back(ExpectName("an identifier"));
        while (IsSymbol(',')) {
          Next();
          value.Items.push_back(ExpectName("an identifier"));
        }
      }
      Expect(']');
    } else if (IsSymbol('(')) {
      value.Kind = TKind::StringList;
      Next();
      while (token_.Kind == TTokenKind::String) {
        value.Items.push_back(std::move(token_.Text));
        Next();
      }
      if (!IsSymbol(')')) FailFound("a string or ')'");
      Next();
    } else if (IsSymbol('<')) {
      // Collections share the blocks' depth limit, and item properties are read at depth + 1, so
      // nested collections count toward it too.
      if (depth > kMaxDepth) Fail(token_.Position, "Collections are nested too deeply");
      value.Kind = TKind::Collection;
      Next();
      while (IsKeyword("item")) {
        TDescItem item;
        item.Position = token_.Position;
        Next();
        while (IsPropertyStart())
          item.Properties.push_back(ParseProperty(depth + 1));
        ExpectKeyword("end");
        value.CollectionItems.push_back(std::move(item));
      }
      if (!IsSymbol('>')) FailFound("'item' or '>'");
      Next();
    } else {
      FailFound("a value");
    }
    return value;
  }

  // text_ and source_ are views, so the caller's text must outlive the parser and every token's
  // Raw; pos_ and lineStart_ are byte offsets into it.
  std::string_view text_;
  std::string_view source_;
  size_t pos_ = 0;
  int line_ = 1;
  size_t lineStart_ = 0;
  TToken token_;
};

} // namespace

TDescObject ParseFormDescription(std::string_view text, std::string_view source) {
  return TParser(text, source).ParseDescription();
}

} // namespace vx
