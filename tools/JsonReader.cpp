/*
 * Parses one JSON document from UTF-8 text into a tree of TJsonValue by recursive descent.
 * Document reads a single value and refuses anything but whitespace after it. Value dispatches on
 * the first character to objects, arrays, strings, literals and numbers. Strings come back decoded
 * to UTF-8 with escapes resolved, while numbers keep their source text unconverted. Every error
 * throws EJsonError with a 1-based column counted in bytes.
 */
#include "tools/JsonReader.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace vx::tools {
namespace {

// Deeper nesting is refused; records are flat, so any real input stays far below it.
constexpr int MaxDepth = 256;

class TParser {
public:
  explicit TParser(std::string_view text) : text_(text) {}

  TJsonValue Document() {
    SkipWhitespace();
    TJsonValue value = Value(0);
    SkipWhitespace();
    if (at_ < text_.size()) Fail("unexpected text after the value");
    return value;
  }

private:
  // The reported column is the byte offset plus one, so the first byte is column 1.
  [[noreturn]] void Fail(const std::string& what) const { throw EJsonError(at_ + 1, what); }
  [[noreturn]] void FailAt(size_t at, const std::string& what) const {
    throw EJsonError(at + 1, what);
  }

  bool AtEnd() const { return at_ >= text_.size(); }
  // Returning '\0' at the end lets every character test simply fail there, with no separate bounds
  // check.
  char Peek() const { return AtEnd() ? '\0' : text_[at_]; }

  void SkipWhitespace() {
    // Only the four JSON whitespace bytes are skipped. Anything else, such as a form feed, ends
    // the skip.
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
      ++at_;
  }

  void Expect(char c, const char* what) {
    if (Peek() != c) Fail(AtEnd() ? std::string("unexpected end, ") + what : what);
    ++at_;
  }

  // depth grows only when an object or array is entered. Scalars never count toward MaxDepth.
  TJsonValue Value(int depth) {
    if (AtEnd()) Fail("unexpected end, expected a value");
    switch (Peek()) {
    case '{':
      return Object(depth + 1);
    case '[':
      return Array(depth + 1);
    case '"': {
      TJsonValue value;
      value.Kind = TJsonValue::TKind::String;
      value.Text = String();
      return value;
    }
    case 't':
      return Literal("true", TJsonValue::TKind::Boolean, true);
    case 'f':
      return Literal("false", TJsonValue::TKind::Boolean, false);
    case 'n':
      return Literal("null", TJsonValue::TKind::Null, false);
    default:
      if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9')) return Number();
      Fail("expected a value");
    }
  }

  // substr clamps at the text's end, so a truncated word such as "tru" fails the comparison
  // instead of reading past the end.
  TJsonValue Literal(std::string_view word, TJsonValue::TKind kind, bool flag) {
    if (text_.substr(at_, word.size()) != word) Fail("expected a value");
    at_ += word.size();
    TJsonValue value;
    value.Kind = kind;
    value.Boolean = flag;
    return value;
  }

  // The outermost object or array is depth 1, so nesting 257 levels deep fails.
  void CheckDepth(int depth) const {
    if (depth > MaxDepth) Fail("nested too deeply");
  }

  TJsonValue Object(int depth) {
    CheckDepth(depth);
    TJsonValue value;
    value.Kind = TJsonValue::TKind::Object;
    ++at_; // {
    SkipWhitespace();
    if (Peek() == '}') {
      ++at_;
      return value;
    }
    for (;;) {
      SkipWhitespace();
      if (Peek() != '"')
        Fail(AtEnd() ? "unexpected end, expected a member name" : "expected a member name");
      std::string name = String();
      SkipWhitespace();
      Expect(':', "expected ':'");
      SkipWhitespace();
      // Members are kept in their order of appearance, and a repeated name is kept as a second
      // member.
      value.Members.emplace_back(std::move(name), Value(depth));
      SkipWhitespace();
      if (Peek() == ',') {
        ++at_;
        continue;
      }
      Expect('}', "expected ',' or '}'");
      return value;
    }
  }

  TJsonValue Array(int depth) {
    CheckDepth(depth);
    TJsonValue value;
    value.Kind = TJsonValue::TKind::Array;
    ++at_; // [
    SkipWhitespace();
    if (Peek() == ']') {
      ++at_;
      return value;
    }
    for (;;) {
      SkipWhitespace();
      value.Items.push_back(Value(depth));
      SkipWhitespace();
      if (Peek() == ',') {
        ++at_;
        continue;
      }
      Expect(']', "expected ',' or ']'");
      return value;
    }
  }

  // int = "0" / digit1-9 *digit; frac = "." 1*digit; exp = ("e" / "E") ["+" / "-"] 1*digit
  TJsonValue Number() {
    const size_t start = at_;
    auto digits = [this](const char* what) {
      if (!(Peek() >= '0' && Peek() <= '9')) Fail(what);
      while (Peek() >= '0' && Peek() <= '9')
        ++at_;
    };
    if (Peek() == '-') ++at_;
    if (Peek() == '0') {
      ++at_;
      if (Peek() >= '0' && Peek() <= '9') Fail("a number must not start with 0");
    } else {
      digits("expected a digit");
    }
    if (Peek() == '.') {
      ++at_;
      digits("expected a digit after '.'");
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      digits("expected a digit in the exponent");
    }
    TJsonValue value;
    value.Kind = TJsonValue::TKind::Number;
    value.Text = std::string(text_.substr(start, at_ - start));
    return value;
  }

  // Four hex digits of a \u escape.
  uint32_t HexUnit() {
    uint32_t unit = 0;
    for (int i = 0; i < 4; ++i, ++at_) {
      const char c = Peek();
      unit <<= 4;
      if (c >= '0' && c <= '9')
        unit |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        unit |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        unit |= static_cast<uint32_t>(c - 'A' + 10);
      else
        Fail("expected four hex digits after \\u");
    }
    return unit;
  }

  static void AppendUtf8(std::string& out, UChar32 c) {
    uint8_t bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    // Unsafe append is enough here because the buffer holds U8_MAX_LENGTH bytes.
    U8_APPEND_UNSAFE(bytes, length, c); // c is a scalar value: at most U8_MAX_LENGTH bytes
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  }

  // A \u escape, joined with the low half that must follow a high surrogate.
  UChar32 UnicodeEscape(size_t escapeStart) {
    const uint32_t unit = HexUnit();
    if (U16_IS_TRAIL(unit)) FailAt(escapeStart, "a lone low surrogate");
    if (!U16_IS_LEAD(unit)) return static_cast<UChar32>(unit);
    if (text_.substr(at_, 2) != "\\u") FailAt(escapeStart, "a high surrogate without its low half");
    const size_t second = at_;
    at_ += 2;
    const uint32_t low = HexUnit();
    if (!U16_IS_TRAIL(low)) FailAt(second, "a high surrogate without its low half");
    return U16_GET_SUPPLEMENTARY(unit, low);
  }

  std::string String() {
    ++at_; // "
    std::string out;
    for (;;) {
      if (AtEnd()) Fail("unexpected end, unterminated string");
      const auto c = static_cast<unsigned char>(Peek());
      if (c == '"') {
        ++at_;
        return out;
      }
      // Raw bytes below 0x20, including tab and newline, must be written as escapes inside
      // strings.
      if (c < 0x20) Fail("a control character in a string must be escaped");
      if (c == '\\') {
        const size_t escapeStart = at_;
        ++at_;
        // A backslash at the very end reads '\0' and ends up as an unknown escape.
        const char e = Peek();
        ++at_;
        switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          AppendUtf8(out, UnicodeEscape(escapeStart));
          break;
        default:
          FailAt(escapeStart, "an unknown escape");
        }
        continue;
      }
      if (c < 0x80) {
        out += static_cast<char>(c);
        ++at_;
        continue;
      }
      // A UTF-8 sequence, taken whole when valid.
      const auto* bytes = reinterpret_cast<const uint8_t*>(text_.data());
      auto next = static_cast<int32_t>(at_);
      UChar32 decoded;
      U8_NEXT(bytes, next, static_cast<int32_t>(text_.size()), decoded);
      if (decoded < 0) Fail("text that is not UTF-8");
      out.append(text_.substr(at_, static_cast<size_t>(next) - at_));
      at_ = static_cast<size_t>(next);
    }
  }

  std::string_view text_;
  size_t at_ = 0;
};

} // namespace

// Names carry their article so messages can say, for example, "expected a string". An out-of-range
// kind gives "?".
std::string_view TJsonValue::KindName(TKind kind) {
  switch (kind) {
  case TKind::Null:
    return "null";
  case TKind::Boolean:
    return "a Boolean";
  case TKind::Number:
    return "a number";
  case TKind::String:
    return "a string";
  case TKind::Array:
    return "an array";
  case TKind::Object:
    return "an object";
  }
  return "?";
}

// The column is stored apart from the message so callers can read it directly.
EJsonError::EJsonError(size_t column, const std::string& what)
    : Exception("column " + std::to_string(column) + ": " + what), column_(column) {}

// Each call parses with a fresh parser over a view of text, so text only has to live for the call.
TJsonValue ParseJson(std::string_view text) {
  return TParser(text).Document();
}

} // namespace vx::tools
