// The scanner half of TFormulaParser: reads the next token of ParseString at the scan
// position, converts numbers, recognises function names and MOD, and resolves every other
// name at once through OnGetVar. Character classes are ASCII only; the decimal point is
// always '.', whatever the user's locale.
#include "parser/FormulaParser.h"
#include "platform/Exceptions.h"

#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace vx {

namespace {

// The longest digit-and-point run a number takes; the next character starts a new token.
constexpr size_t kMaxNumberRun = 80;
// Exponent digits a number takes; a further digit starts a new token.
constexpr size_t kMaxExponentDigits = 4;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsNameChar(char c) {
  return IsLetter(c) || IsDigit(c) || c == '_';
}
char UpCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether `name` equals the upper-case `word` in any mix of case.
bool SameWord(std::string_view name, std::string_view word) {
  if (name.size() != word.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (UpCase(name[i]) != word[i]) return false;
  return true;
}

struct TFunctionName {
  std::string_view Name;
  TFormulaFunction Function;
};

// In the order the names are tested; each matches only as a whole word.
constexpr TFunctionName kFunctionNames[] = {
    {"ABS", TFormulaFunction::Abs}, {"ATAN", TFormulaFunction::Atan},
    {"COS", TFormulaFunction::Cos}, {"EXP", TFormulaFunction::Exp},
    {"LN", TFormulaFunction::Ln},   {"ROUND", TFormulaFunction::Round},
    {"SIN", TFormulaFunction::Sin}, {"SQRT", TFormulaFunction::Sqrt},
    {"SQR", TFormulaFunction::Sqr}, {"TRUNC", TFormulaFunction::Trunc},
};

// Number texts are converted in the C locale, never the user's.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

} // namespace

TTokenKind TFormulaParser::NextToken() {
  const std::string_view text = parseString_;
  while (position_ <= text.size() && text[position_ - 1] == ' ')
    ++position_;
  tokenLen_ = position_;
  if (position_ > text.size()) {
    tokenLen_ = 0;
    return TTokenKind::End;
  }
  const char c = text[position_ - 1];
  if (IsDigit(c) || c == '.') return ScanNumber();
  if (IsLetter(c)) return ScanName();
  TTokenKind kind;
  switch (c) {
  case '+':
    kind = TTokenKind::Plus;
    break;
  case '-':
    kind = TTokenKind::Minus;
    break;
  case '*':
    kind = TTokenKind::Times;
    break;
  case '/':
    kind = TTokenKind::Divide;
    break;
  case '^':
    kind = TTokenKind::Power;
    break;
  case '(':
    kind = TTokenKind::LeftParen;
    break;
  case ')':
    kind = TTokenKind::RightParen;
    break;
  case '!': // the position stays on it
    tokenLen_ = 0;
    return TTokenKind::Fail;
  default: // the position stays on the bad character
    tokenLen_ = 0;
    return TTokenKind::Bad;
  }
  ++position_;
  tokenLen_ = 1;
  return kind;
}

// Digits with at most one point (at most 80 characters), then an optional exponent: E, an
// optional sign and up to 4 digits. A number is unsigned; a minus in front is the grammar's.
TTokenKind TFormulaParser::ScanNumber() {
  const std::string_view text = parseString_;
  const size_t start = position_ - 1;
  // The text to convert, terminated: the run, 'E', a sign, 4 digits and the NUL.
  char number[kMaxNumberRun + 3 + kMaxExponentDigits + 1];
  size_t length = 0;
  size_t p = start;
  bool point = false;
  while (p < text.size() && length < kMaxNumberRun &&
         (IsDigit(text[p]) || (text[p] == '.' && !point))) {
    point = point || text[p] == '.';
    number[length++] = text[p++];
  }
  if (length == 1 && number[0] == '.') { // a point alone
    tokenLen_ = 0;
    return TTokenKind::Bad;
  }
  bool exponentDigits = true;
  if (p < text.size() && UpCase(text[p]) == 'E') {
    number[length++] = 'E';
    ++p;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) number[length++] = text[p++];
    const size_t firstDigit = p;
    while (p < text.size() && p - firstDigit < kMaxExponentDigits && IsDigit(text[p]))
      number[length++] = text[p++];
    exponentDigits = p > firstDigit;
  }
  number[length] = '\0';

  if (!exponentDigits) {
    // An exponent without digits cannot be converted. The conversion reports the place
    // just behind the text, counted in the text it converts, which carries a '0' in front
    // of a leading point; the position moves by that place - 1.
    const size_t errorIndex = (number[0] == '.' ? 1 : 0) + length + 1;
    position_ += errorIndex - 1;
    mathError_ = true;
    tokenError_ = peBadNumber;
    return TTokenKind::Bad;
  }
  // strtold reads ".5" and "12." as they stand; the text has no other form by now.
  const Extended value = strtold_l(number, nullptr, CLocale());
  // A literal beyond the extended range is the machine's overflow.
  if (std::isinf(value)) throw EOverflow();
  tokenSlot_ = top_ + 1;
  values_[tokenSlot_] = value;
  position_ += length;
  tokenLen_ = length;
  return TTokenKind::Number;
}

TTokenKind TFormulaParser::ScanName() {
  const std::string_view text = parseString_;
  const size_t start = position_ - 1;
  size_t end = start + 1;
  while (end < text.size() && IsNameChar(text[end]))
    ++end;
  const std::string_view name = text.substr(start, end - start);
  position_ += name.size();

  for (const TFunctionName& f : kFunctionNames) {
    if (SameWord(name, f.Name)) {
      functions_[top_ + 1] = f.Function;
      tokenLen_ = name.size();
      return TTokenKind::Function;
    }
  }
  if (SameWord(name, "MOD")) {
    tokenLen_ = name.size();
    return TTokenKind::Mod;
  }
  // The handler's value is the token record's value field: it arrives holding the
  // record's present value, in the entry above the top, where a shift will push it.
  const int slot = top_ + 1;
  values_[slot] = values_[tokenSlot_];
  tokenSlot_ = slot;
  bool found = false;
  if (onGetVar_) onGetVar_(this, name, values_[slot], found);
  if (!found) { // the position stays behind the name
    tokenLen_ = 0;
    return TTokenKind::Bad;
  }
  tokenLen_ = name.size();
  return TTokenKind::Number;
}

} // namespace vx
