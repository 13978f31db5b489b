// The scanner half of TFormulaParser: converts numbers, recognises function names and MOD,
// and resolves every other name at once through OnGetVar. NextToken, which finds the token
// at the scan position and hands numbers and names over to these, is in FormulaScanner.h.
// The decimal point is always '.', whatever the user's locale.
#include "parser/FormulaScanner.h"

#include "parser/FormulaParser.h"
#include "parser/FormulaVariables.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

namespace vx {

using namespace formula;

namespace {

// The longest digit-and-point run a number takes; the next character starts a new token.
constexpr size_t kMaxNumberRun = 80;
// Exponent digits a number takes; a further digit starts a new token.
constexpr size_t kMaxExponentDigits = 4;

// Names are told from the keywords by their length and lower head (FormulaVariables.h),
// which the lookup of a variable uses too.
constexpr size_t kMaxKeywordLength = 5;

struct TKeyword {
  uint64_t Head = 0;
  size_t Length = 0; // 0 for a free slot
  TTokenKind Kind = TTokenKind::Bad;
  TFormulaFunction Function{};
};

constexpr TKeyword kKeywordList[] = {
    {LowerHead("ABS"), 3, TTokenKind::Function, TFormulaFunction::Abs},
    {LowerHead("ATAN"), 4, TTokenKind::Function, TFormulaFunction::Atan},
    {LowerHead("COS"), 3, TTokenKind::Function, TFormulaFunction::Cos},
    {LowerHead("EXP"), 3, TTokenKind::Function, TFormulaFunction::Exp},
    {LowerHead("LN"), 2, TTokenKind::Function, TFormulaFunction::Ln},
    {LowerHead("ROUND"), 5, TTokenKind::Function, TFormulaFunction::Round},
    {LowerHead("SIN"), 3, TTokenKind::Function, TFormulaFunction::Sin},
    {LowerHead("SQRT"), 4, TTokenKind::Function, TFormulaFunction::Sqrt},
    {LowerHead("SQR"), 3, TTokenKind::Function, TFormulaFunction::Sqr},
    {LowerHead("TRUNC"), 5, TTokenKind::Function, TFormulaFunction::Trunc},
    {LowerHead("MOD"), 3, TTokenKind::Mod, TFormulaFunction{}},
};

// The function names and MOD, each in its own slot of a table of 64 by a multiplicative
// hash of its head, with the first multiplier of a fixed sequence under which the heads do
// not collide: telling a name from the keywords takes one look and one comparison. Each
// keyword matches only as a whole word, so the order in which the names are tested does not
// change the outcome.
constexpr int kKeywordBits = 6;
constexpr size_t kKeywordSlots = size_t{1} << kKeywordBits;

constexpr size_t KeywordSlot(uint64_t head, uint64_t multiplier) {
  return static_cast<size_t>((head * multiplier) >> (64 - kKeywordBits));
}

constexpr bool KeywordsCollide(uint64_t multiplier) {
  for (const TKeyword& a : kKeywordList)
    for (const TKeyword& b : kKeywordList)
      if (&a != &b && KeywordSlot(a.Head, multiplier) == KeywordSlot(b.Head, multiplier))
        return true;
  return false;
}

constexpr uint64_t KeywordMultiplier() {
  uint64_t multiplier = 0x9E3779B97F4A7C15;
  while (KeywordsCollide(multiplier))
    multiplier += 0xD1B54A32D192ED02; // stays odd
  return multiplier;
}

constexpr uint64_t kKeywordMultiplier = KeywordMultiplier();

constexpr std::array<TKeyword, kKeywordSlots> BuildKeywords() {
  std::array<TKeyword, kKeywordSlots> table{};
  for (const TKeyword& keyword : kKeywordList)
    table[KeywordSlot(keyword.Head, kKeywordMultiplier)] = keyword;
  return table;
}

constexpr std::array<TKeyword, kKeywordSlots> kKeywords = BuildKeywords();

// Powers of ten that the extended type holds exactly: 10^27 = 2^27 * 5^27, and 5^27 still
// fits the 64-bit mantissa.
constexpr int kExactPowers = 27;
constexpr Extended kPowersOfTen[kExactPowers + 1] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L,
};
// Significant digits a 64-bit integer always holds.
constexpr int kExactDigits = 19;

// Number texts are converted in the C locale, never the user's.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

} // namespace

// Digits with at most one point (at most 80 characters), then an optional exponent: E, an
// optional sign and up to 4 digits. A number is unsigned; a minus in front is the grammar's.
//
// The value must be the correctly rounded one, as strtold gives it. A number of at most 19
// digits (an integer that 64 bits hold) whose decimal exponent is at most 27 either way is an
// integer and a power of ten that are both exact in extended precision: one multiplication
// or division rounds their exact quotient or product once, which is that value. Every other
// number is converted by strtold.
TTokenKind TFormulaParser::ScanNumber() {
  const std::string_view text = parseString_;
  const size_t start = position_ - 1;
  const size_t runEnd = std::min(text.size(), start + kMaxNumberRun);
  // The value is digits * 10^scale when there are at most kExactDigits digits (beyond, the
  // sum wraps and is not used).
  uint64_t digits = 0;
  size_t p = start;
  for (; p < runEnd && IsDigit(text[p]); ++p)
    digits = digits * 10 + static_cast<uint64_t>(text[p] - '0');
  size_t count = p - start;
  int scale = 0;
  if (p < runEnd && text[p] == '.') {
    const size_t fraction = ++p;
    for (; p < runEnd && IsDigit(text[p]); ++p)
      digits = digits * 10 + static_cast<uint64_t>(text[p] - '0');
    count += p - fraction;
    scale = -static_cast<int>(p - fraction);
  }
  const bool exact = count <= kExactDigits;
  if (p - start == 1 && text[start] == '.') { // a point alone
    tokenLen_ = 0;
    return TTokenKind::Bad;
  }
  bool exponentDigits = true;
  if (p < text.size() && UpCase(text[p]) == 'E') {
    ++p;
    int sign = 1;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) sign = text[p++] == '-' ? -1 : 1;
    const size_t firstDigit = p;
    const size_t digitsEnd = std::min(text.size(), firstDigit + kMaxExponentDigits);
    int exponent = 0;
    for (; p < digitsEnd && IsDigit(text[p]); ++p)
      exponent = exponent * 10 + (text[p] - '0');
    exponentDigits = p > firstDigit;
    scale += sign * exponent;
  }
  const size_t length = p - start; // the characters the number takes

  if (!exponentDigits) {
    // An exponent without digits cannot be converted. The conversion reports the place
    // just behind the text, counted in the text it converts, which carries a '0' in front
    // of a leading point; the position moves by that place - 1.
    const size_t errorIndex = (text[start] == '.' ? 1 : 0) + length + 1;
    position_ += errorIndex - 1;
    mathError_ = true;
    tokenError_ = peBadNumber;
    return TTokenKind::Bad;
  }
  Extended value;
  if (exact && digits == 0) {
    value = 0;
  } else if (exact && scale >= -kExactPowers && scale <= kExactPowers) {
    value = scale >= 0 ? static_cast<Extended>(digits) * kPowersOfTen[scale]
                       : static_cast<Extended>(digits) / kPowersOfTen[-scale];
  } else {
    // strtold reads ".5" and "12." as they stand, and the text has no other form.
    char number[kMaxNumberRun + 2 + kMaxExponentDigits + 1];
    text.copy(number, length, start);
    number[length] = '\0';
    value = strtold_l(number, nullptr, CLocale());
    // A literal beyond the extended range is the machine's overflow.
    if (std::isinf(value)) throw EOverflow();
  }
  scanned_ = value;
  record_ = &scanned_;
  position_ += length;
  tokenLen_ = length;
  return TTokenKind::Number;
}

TTokenKind TFormulaParser::ScanName() {
  const std::string_view text = parseString_;
  const size_t start = position_ - 1;
  size_t end = start + 1;
  while (end < text.size() && kNameChars[static_cast<uint8_t>(text[end])])
    ++end;
  const std::string_view name = text.substr(start, end - start);
  position_ += name.size();

  const uint64_t head = LowerHead(name);
  if (name.size() <= kMaxKeywordLength) {
    const TKeyword& keyword = kKeywords[KeywordSlot(head, kKeywordMultiplier)];
    if (keyword.Head == head && keyword.Length == name.size()) {
      function_ = keyword.Function; // of use only to a Function
      tokenLen_ = name.size();
      return keyword.Kind;
    }
  }
  bool found = false;
  if (variables_ != nullptr) {
    // The list's handler would give the record the variable's value, or leave it alone.
    if (const Extended* known = variables_->Find(name, head)) {
      record_ = known;
      found = true;
    }
  } else if (onGetVar_) {
    // The handler's value is the token record's value field: it arrives holding the
    // record's present value.
    scanned_ = *record_;
    record_ = &scanned_;
    onGetVar_(this, name, scanned_, found);
  }
  if (!found) { // the position stays behind the name
    tokenLen_ = 0;
    return TTokenKind::Bad;
  }
  tokenLen_ = name.size();
  return TTokenKind::Number;
}

} // namespace vx
