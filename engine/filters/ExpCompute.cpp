/*
 * Evaluates a prepared filter expression tree against one record buffer and stores each node's
 * result in the node itself, so a parent reads its operands' tokens once it has computed them.
 * ComputeNode dispatches on the node's kind: constants keep their value, columns are read from the
 * record through the context's fields and locale, operators recurse into their operands, BETWEEN,
 * IN and LIKE are handled inline, and every other function goes to ComputeFunction. Comparisons
 * read a text operand as the other side's type, and integer arithmetic wraps. LIKE runs through
 * TLikePattern, which searches each run between percent signs in linear time. Several helpers keep
 * thread_local scratch buffers, so evaluations on one thread reuse them and other threads get
 * their own.
 */
#include "engine/filters/ExpCompute.h"

#include "engine/filters/ExpValue.h"
#include "platform/DateTime.h"
#include "platform/Locale.h"
#include "storage/FieldDescriptor.h"
#include "storage/FieldTypes.h"
#include "storage/FullText.h"
#include "storage/IndexDescriptor.h"
#include "storage/LittleEndian.h"
#include "storage/Record.h"
#include "storage/ValueText.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace vx {

namespace {

using O = TExpOperator;

// The longest text REPEAT builds: a count from a record cannot make a filter exhaust memory.
constexpr size_t kMaxRepeatedText = 65536;

constexpr int64_t kMSecsPerDay = MSecsPerDay;
// A year of 365 days, with no leap days; only YearsFromMSecs uses it, as the divisor for whole
// years.
constexpr int64_t kMSecsPerYear = 365 * kMSecsPerDay;

// The = rule: two NULLs are equal, one NULL is not.
bool EqualValues(const TExpToken& a, const TExpToken& b, const TTextLocale& locale,
                 uint16_t partialLength = 0, bool ignoreCase = false) {
  if (a.IsNull || b.IsNull) return a.IsNull && b.IsNull;
  return CompareValues(a, b, locale, partialLength, ignoreCase) == 0;
}

// A text compared with a value of another type is read as a value of that type, as a
// constant is converted when a filter is prepared (Born > '2000-01-01').
const TExpToken& AsTypeOf(const TExpToken& text, const TExpToken& other, TExpToken& scratch,
                          const TTextLocale& locale) {
  // The text is returned unchanged when it is NULL, is not text, or when the other side is text or
  // has no type family; only a text compared with a typed value is converted.
  const TTypeFamily family = FamilyOf(other);
  if (text.IsNull || FamilyOf(text) != TTypeFamily::Text || IsTextFamily(family) ||
      family == TTypeFamily::None)
    return text;
  // The conversion works on the caller's scratch token, so the operand node keeps its text for the
  // next record; the returned reference to scratch holds only until that scratch is used again.
  scratch.DataType = text.DataType;
  scratch.SubType = text.SubType;
  scratch.IsNull = false;
  scratch.Value.assign(text.Value.begin(), text.Value.end());
  ConvertValue(scratch, other.DataType, other.SubType, other.Size, other.Scale, locale, false);
  return scratch;
}

// Equal and NotEqual follow the = rule. For ordering, NULL text reads as the empty string, so 'a'
// > NULL is true. A NULL on a non-text side makes every ordering false except <= and >= with both
// sides NULL: NULL < 5 is false, NULL <= NULL is true.
bool Compared(TExpOperator op, const TExpToken& left, const TExpToken& right,
              const TTextLocale& locale, uint16_t partialLength = 0, bool ignoreCase = false) {
  // One scratch token per side, so converting the right operand cannot overwrite the converted
  // left one while both are still in use.
  static thread_local TExpToken leftScratch, rightScratch;
  const TExpToken& a = AsTypeOf(left, right, leftScratch, locale);
  const TExpToken& b = AsTypeOf(right, left, rightScratch, locale);
  switch (op) {
  case O::Equal:
    return EqualValues(a, b, locale, partialLength, ignoreCase);
  case O::NotEqual:
    return !EqualValues(a, b, locale, partialLength, ignoreCase);
  default:
    break;
  }
  int order;
  if (IsTextFamily(FamilyOf(a)) || IsTextFamily(FamilyOf(b))) {
    // A NULL string orders as the empty one.
    static const TExpToken empty = [] {
      TExpToken e;
      e.DataType = etString;
      return e;
    }();
    order = CompareValues(a.IsNull ? empty : a, b.IsNull ? empty : b, locale);
  } else if (a.IsNull || b.IsNull) {
    const bool both = a.IsNull && b.IsNull;
    return (op == O::LessEqual || op == O::GreaterEqual) && both;
  } else {
    order = CompareValues(a, b, locale);
  }
  switch (op) {
  case O::Less:
    return order < 0;
  case O::Greater:
    return order > 0;
  case O::LessEqual:
    return order <= 0;
  case O::GreaterEqual:
    return order >= 0;
  default:
    return false;
  }
}

// Copies a computed operand's value into `node`, in the node's own type.
void TakeValue(TExpToken& node, const TExpToken& from, const TTextLocale& locale) {
  // The node's prepared type is saved first; the operand's type is copied in so that ConvertValue
  // knows what it converts from, and then the value is converted back to the saved type.
  const uint8_t type = node.DataType, subtype = node.SubType, scale = node.Scale;
  const int32_t size = node.Size;
  node.DataType = from.DataType;
  node.SubType = from.SubType;
  node.Scale = from.Scale;
  node.IsNull = from.IsNull;
  node.Value.assign(from.Value.begin(), from.Value.end());
  if (node.DataType != type || node.SubType != subtype || node.Scale != scale)
    ConvertValue(node, type, subtype, size, scale, locale, false);
  // Size is never taken from the operand: the node keeps its own declared size.
  node.Size = size;
}

// Encodes one code point as one to four UTF-8 bytes. For U+00E9: 0xE9 >> 6 is 3, giving 0xC3, and
// 0xE9 & 0x3F is 0x29, giving 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A wide string's UTF-16 value (zero-terminated, little-endian units) as text of the
// table's code page, in which filter texts and every other string are computed. A
// character the code page cannot hold becomes DEL (0x7F), which no filter text holds, so
// that it equals nothing a user types.
void ReadWideText(TExpToken& node, const uint8_t* value, size_t bytes, const TTextLocale& locale) {
  static thread_local std::string utf8, text;
  utf8.clear();
  text.clear();
  // Units are read in pairs of bytes while a whole unit remains, and the loop stops at the first
  // zero unit or at the end of the field.
  for (size_t at = 0; at + 1 < bytes;) {
    char32_t c = GetLE<uint16_t>(value + at);
    at += 2;
    if (c == 0) break;
    // A high surrogate followed by a low one forms one code point: 0xD83D then 0xDE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate without a valid low one is
    // encoded alone.
    if (c >= 0xD800 && c < 0xDC00 && at + 1 < bytes) {
      const char32_t low = GetLE<uint16_t>(value + at);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        at += 2;
      }
    }
    const size_t from = utf8.size();
    AppendUtf8(utf8, c);
    // Only the bytes just appended are converted, so each character becomes its own code-page text
    // or its own DEL.
    if (const auto narrow = locale.FromUtf8(std::string_view(utf8).substr(from)))
      text += *narrow;
    else
      text += '\x7F';
  }
  SetText(node, text);
}

// The node ends either NULL or holding the field's value.
void ReadColumn(TExpToken& node, const uint8_t* record, const TExpContext& context) {
  // The descriptor is looked up once, on the first record, and kept by the node.
  if (node.Field == nullptr)
    node.Field = FindTableField(context.Fields, static_cast<int16_t>(node.FieldNumber));
  const TFieldDescriptor* field = node.Field;
  // A field missing from the table or a missing record gives NULL.
  if (field == nullptr || record == nullptr) return SetNull(node);
  // A blob yields text only for a node of the Memo family, and only when the context supplies
  // MemoText and that callback succeeds; every other blob reads as NULL.
  if (field->IsBlob()) {
    static thread_local std::string text;
    if (FamilyOf(node) != TTypeFamily::Memo || !context.MemoText ||
        !context.MemoText(*field, record, text))
      return SetNull(node);
    return SetText(node, text);
  }
  // The buffer is sized to the field's value before GetFieldValue writes into it; a NULL field
  // then leaves it empty.
  node.Value.resize(static_cast<size_t>(field->ValueSize()));
  node.IsNull = !GetFieldValue(record, *field, node.Value.data());
  if (node.IsNull) return node.Value.clear();
  // A wide string is read again from its raw UTF-16 units, PhysicalSize bytes starting one byte
  // past the field's offset, and replaces the value just read with code-page text.
  if (field->Type() == etString && field->Subtype() == estWideString)
    ReadWideText(node, record + field->Offset() + 1, static_cast<size_t>(field->PhysicalSize()),
                 *context.Locale);
}

// A LargeInt count keeps only its low 32 bits, read as signed: 2^32 + 5 gives 5, and 0xFFFFFFFF
// gives -1.
int64_t CountOf(const TExpToken& node) {
  return node.DataType == etLargeInt ? static_cast<int32_t>(IntegerOf(node)) : IntegerOf(node);
}

// NULL reads as empty text where NULL must not make the result NULL: LENGTH(NULL) is 0 and 'a' +
// NULL is 'a'.
std::string_view TextOrEmpty(const TExpToken& node) {
  return node.IsNull ? std::string_view{} : TextOf(node);
}

// Integer +, - and * wrap around in 64 bits (then narrow to the result's type), as the
// integer types do in every other computation: a result beyond the range is never UB.
int64_t Wrapped(TExpOperator op, int64_t x, int64_t y) {
  // Unsigned arithmetic is defined modulo 2^64: INT64_MAX + 1 gives INT64_MIN.
  const auto ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y);
  return static_cast<int64_t>(op == O::Add ? ux + uy : op == O::Subtract ? ux - uy : ux * uy);
}

void Arithmetic(TExpToken& node, const TExpToken& a, const TExpToken& b) {
  const TTypeFamily family = FamilyOf(node);
  const TTypeFamily fa = FamilyOf(a), fb = FamilyOf(b);
  // Text addition comes before the NULL check, so a NULL operand joins as empty text rather than
  // making the sum NULL.
  if (node.Operator == O::Add && IsTextFamily(family)) {
    static thread_local std::string joined;
    joined.assign(TextOrEmpty(a));
    joined.append(TextOrEmpty(b));
    return SetText(node, joined);
  }
  if (a.IsNull || b.IsNull) return SetNull(node);
  const bool dateA =
      fa == TTypeFamily::Date || fa == TTypeFamily::Time || fa == TTypeFamily::Timestamp;
  const bool dateB =
      fb == TTypeFamily::Date || fb == TTypeFamily::Time || fb == TTypeFamily::Timestamp;
  if (dateA || dateB) {
    if (node.Operator == O::Subtract && dateA && dateB) {
      // Date - Date in days, Time - Time in milliseconds, Timestamp - any as a Float count
      // of milliseconds (a Date at its midnight, a Time as its time of day).
      if (fa == TTypeFamily::Date && fb == TTypeFamily::Date)
        return SetInteger(node, IntegerOf(a) - IntegerOf(b));
      return SetNumber(node, MSecsOf(a) - MSecsOf(b));
    }
    // Whichever side the date is on, the result is the date moved by the count, negated for
    // subtraction: 5 - D gives D - 5.
    const TExpToken& date = dateA ? a : b;
    const TExpToken& count = dateA ? b : a;
    const int64_t n =
        node.Operator == O::Subtract ? Wrapped(O::Subtract, 0, IntegerOf(count)) : IntegerOf(count);
    // A Timestamp adds the count to its number as it stands; a Date or Time adds it to its integer
    // with wrapping.
    if (FamilyOf(date) == TTypeFamily::Timestamp)
      return SetNumber(node, NumberOf(date) + static_cast<Extended>(n));
    return SetInteger(node, Wrapped(O::Add, IntegerOf(date), n));
  }
  const bool integral = family == TTypeFamily::Integer || family == TTypeFamily::LargeInt;
  // The test uses NumberOf, so a divisor of 0 or 0.0 makes both / and MOD give NULL in the integer
  // and the float paths alike: 7 / 0 is NULL.
  if (node.Operator == O::Divide || node.Operator == O::Mod) {
    if (NumberOf(b) == 0) return SetNull(node);
  }
  if (integral) {
    const int64_t x = IntegerOf(a), y = IntegerOf(b);
    switch (node.Operator) {
    case O::Add:
    case O::Subtract:
    case O::Multiply:
      return SetInteger(node, Wrapped(node.Operator, x, y));
    case O::Mod:
      // The remainder of truncating division: its sign is the dividend's.
      return SetInteger(node, y == -1 ? 0 : x % y);
    default:
      // Integer division is not truncated: 7 / 2 is computed as 3.5.
      return SetNumber(node, static_cast<Extended>(x) / static_cast<Extended>(y));
    }
  }
  const Extended x = NumberOf(a), y = NumberOf(b);
  switch (node.Operator) {
  case O::Add:
    return SetNumber(node, x + y);
  case O::Subtract:
    return SetNumber(node, x - y);
  case O::Multiply:
    return SetNumber(node, x * y);
  case O::Mod:
    // fmod keeps the dividend's sign: -7 MOD 2 gives -1.
    return SetNumber(node, std::fmod(x, y));
  default:
    return SetNumber(node, x / y);
  }
}

// The parts of a date and a time that EXTRACT names.
int64_t Extracted(TExpOperator part, const TExpToken& value) {
  const TTypeFamily family = FamilyOf(value);
  const bool hasDate = family == TTypeFamily::Date || family == TTypeFamily::Timestamp;
  const bool hasTime = family == TTypeFamily::Time || family == TTypeFamily::Timestamp;
  // The value is split into a day number and the milliseconds into that day; floor keeps the time
  // of day non-negative for values before day zero.
  const Extended msecs = MSecsOf(value);
  const auto day = static_cast<int32_t>(std::floor(msecs / kMSecsPerDay));
  const auto time = static_cast<int32_t>(msecs - static_cast<Extended>(day) * kMSecsPerDay);
  const TDateTime date = static_cast<TDateTime>(day - DateDelta);
  int year = 0, month = 0, dayOfMonth = 0;
  if (hasDate) DecodeDate(date, year, month, dayOfMonth);
  auto dayOfYear = [](int32_t dayNumber, int y) {
    TDateTime first = 0;
    TryEncodeDate(y, 1, 1, first);
    return dayNumber - (static_cast<int32_t>(first) + DateDelta) + 1;
  };
  auto isoWeekday = [](int32_t dayNumber) {
    // (d + 5) % 7 + 1 turns a DayOfWeek result of 2 into 1 and one of 1 into 7.
    return (DayOfWeek(dayNumber - DateDelta) + 5) % 7 + 1;
  };
  // Weeks begin on Monday; week 1 holds 4 January.
  auto week = [&](int32_t dayNumber, int y) {
    // With ordinal 1 and weekday 5, (1 - 5 + 10) / 7 is 0, so the day belongs to the previous
    // year; with ordinal 4 and weekday 1, it is 13 / 7, which is 1.
    return (dayOfYear(dayNumber, y) - isoWeekday(dayNumber) + 10) / 7;
  };
  auto weeksIn = [&](int y) {
    TDateTime d28 = 0;
    TryEncodeDate(y, 12, 28, d28);
    // 28 December always lies in its year's last week, so that week's number is the year's count
    // of weeks.
    return week(static_cast<int32_t>(d28) + DateDelta, y);
  };
  // The parts follow the switch below: year, month, week, day, weekday, day of year, hour, minute,
  // second, and millisecond as the default. The operators from ExtractYear on must be declared in
  // that order.
  const int index = static_cast<int>(part) - static_cast<int>(O::ExtractYear);
  switch (index) {
  case 0:
    return hasDate ? year : 0;
  case 1:
    return hasDate ? month : 0;
  case 2: {
    if (!hasDate) return 0;
    const int w = week(day, year);
    // Week 0 is the last week of the previous year; a week past the year's count, such as 53 in a
    // year of 52 weeks, is week 1 of the next year.
    if (w < 1) return weeksIn(year - 1);
    return w > weeksIn(year) ? 1 : w;
  }
  case 3:
    return hasDate ? dayOfMonth : 0;
  case 4:
    return hasDate ? isoWeekday(day) : 0;
  case 5:
    return hasDate ? dayOfYear(day, year) : 0;
  case 6:
    // A part the value's type lacks gives 0. For 45296789 ms into the day: hour 12, minute 754 %
    // 60 = 34, second 45296 % 60 = 56, millisecond 789.
    return hasTime ? time / 3600000 : 0;
  case 7:
    return hasTime ? time / 60000 % 60 : 0;
  case 8:
    return hasTime ? time / 1000 % 60 : 0;
  default:
    return hasTime ? time % 1000 : 0;
  }
}

// Occurrences of `find` in `text`, from the left, without overlapping.
template <class F> void EachOccurrence(std::string_view text, std::string_view find, F&& visit) {
  // An empty search text has no occurrences, which also keeps the loop from never advancing. 'aa'
  // in 'aaaa' is found at 0 and 2.
  if (find.empty()) return;
  for (size_t at = text.find(find); at != std::string_view::npos;
       at = text.find(find, at + find.size()))
    visit(at);
}

// A result of the operand's own type, unchanged.
void TakeValueSame(TExpToken& node, const TExpToken& from) {
  // The node keeps its own type fields; only the NULL flag and the value bytes are copied.
  node.IsNull = from.IsNull;
  node.Value.assign(from.Value.begin(), from.Value.end());
}

Extended Power10(int64_t places) {
  return std::pow(10.0L, static_cast<Extended>(places));
}

void RoundOrTruncate(TExpToken& node, const TExpToken& n, const TExpToken* placesNode) {
  const TTypeFamily family = FamilyOf(n);
  // Only Float and Bcd values are rounded; every other type passes through unchanged.
  if (family != TTypeFamily::Float && family != TTypeFamily::Bcd) return TakeValueSame(node, n);
  const int64_t limit = family == TTypeFamily::Bcd ? 4 : 20;
  // Places default to 0 and are clamped to 0..4 for Bcd and 0..20 for Float, so ROUND(1234.5, -2)
  // rounds to a whole number.
  const int64_t places = std::clamp<int64_t>(placesNode ? CountOf(*placesNode) : 0, 0, limit);
  const Extended value = NumberOf(n);
  const Extended scale = Power10(places);
  if (value == 0) return SetNumber(node, 0);
  if (node.Operator == O::Round) {
    // Halves round away from zero: -2.5 at 0 places gives trunc(-3.0), which is -3.
    const Extended shifted = value * scale + (value < 0 ? -0.5L : 0.5L);
    return SetNumber(node, std::trunc(shifted) / scale);
  }
  const Extended shifted = value * scale;
  // A shifted value beyond the int64 range is truncated in Extended, since the integer cast below
  // would overflow.
  if (std::fabs(shifted) >= 9.2e18L) return SetNumber(node, std::trunc(shifted) / scale);
  return SetNumber(node, static_cast<Extended>(static_cast<int64_t>(shifted)) / scale);
}

bool TextWordsMatch(const TWordSplitter& words, std::string_view search, std::string_view text,
                    bool occurs, int64_t& count) {
  // The search text is split with the flag set to true and the record's text with it set to false.
  // A search word ending in '*' is a prefix, whose stem ends before its first '*'.
  const std::vector<TTextWord> wanted = words.Split(search, true);
  const std::vector<TTextWord> present = words.Split(text, false);
  bool all = true;
  count = 0;
  for (const TTextWord& w : wanted) {
    const bool prefix = !w.Text.empty() && w.Text.back() == '*';
    const std::string_view stem =
        prefix ? std::string_view(w.Text).substr(0, w.Text.find('*')) : std::string_view(w.Text);
    // A plain stop word counts as found for a search and adds nothing to a count.
    bool matched = !prefix && words.IsStopWord(stem);
    if (matched && occurs) continue; // a stop word counts nothing
    for (const TTextWord& p : present) {
      // The full-text index never holds stop words, so a search does not find them by a
      // prefix either: the answer is the same with the index and without it.
      if (prefix && !occurs && words.IsStopWord(p.Text)) continue;
      const bool hit =
          prefix ? p.Text.size() >= stem.size() &&
                       words.SameWord(std::string_view(p.Text).substr(0, stem.size()), stem)
                 : words.SameWord(p.Text, stem);
      if (!hit) continue;
      matched = true;
      count += p.Occurrences;
      // A search needs one hit per word and stops at the first word that is not found; a count
      // sums the occurrences of every present word that matches.
      if (!occurs) break;
    }
    all = all && matched;
    if (!all && !occurs) break;
  }
  return all;
}

const TWordSplitter& DefaultWords(const TTextLocale& locale) {
  // One splitter per thread, built again when the locale object differs by address from the one it
  // was made for.
  static thread_local std::unique_ptr<TWordSplitter> words;
  if (!words || &words->Locale() != &locale)
    words = std::make_unique<TWordSplitter>(TTextIndexParams::Defaults(), locale.Lcid());
  return *words;
}

void ComputeFunction(TExpToken& node, const uint8_t* record, const TExpContext& context) {
  const TTextLocale& locale = *context.Locale;
  // Arguments are computed only when asked for, so IF, IFNULL, COALESCE and CASE leave the
  // branches they do not choose uncomputed.
  auto argument = [&](size_t i) -> TExpToken& {
    ComputeNode(*node.Arguments[i], record, context);
    return *node.Arguments[i];
  };
  const size_t count = node.Arguments.size();
  static thread_local std::string text;

  // Functions that choose what they compute, or that take NULL arguments themselves.
  switch (node.Operator) {
  case O::If:
    // The chosen branch is converted to the node's own type by TakeValue.
    return TakeValue(node, argument(IsTrue(argument(0)) ? 1 : 2), locale);
  case O::IfNull:
    return TakeValue(node, argument(argument(0).IsNull ? 1 : 2), locale);
  case O::NullIf: {
    const TExpToken& a = argument(0);
    // By the = rule, NULLIF(NULL, NULL) is NULL as well.
    if (EqualValues(a, argument(1), locale)) return SetNull(node);
    return TakeValue(node, a, locale);
  }
  case O::Coalesce:
    for (size_t i = 0; i < count; ++i)
      if (!argument(i).IsNull) return TakeValue(node, *node.Arguments[i], locale);
    return SetNull(node);
  case O::Case:
    // Conditions and values alternate; the last argument is the result when no condition holds.
    for (size_t i = 0; i + 1 < count; i += 2)
      if (IsTrue(argument(i))) return TakeValue(node, argument(i + 1), locale);
    return TakeValue(node, argument(count - 1), locale);
  case O::Length:
    // The length counts bytes of code-page text, and NULL has length 0.
    return SetInteger(node, static_cast<int64_t>(TextOrEmpty(argument(0)).size()));
  case O::Position:
  case O::Occurs: {
    const std::string_view find = TextOrEmpty(argument(0));
    const std::string_view in = TextOrEmpty(argument(1));
    int64_t result = 0;
    // POSITION gives the 1-based place of the first occurrence, or 0 when there is none:
    // POSITION('b' IN 'abcb') is 2, and OCCURS of the same is 2.
    EachOccurrence(in, find, [&](size_t at) {
      if (node.Operator == O::Occurs)
        ++result;
      else if (result == 0)
        result = static_cast<int64_t>(at) + 1;
    });
    return SetInteger(node, result);
  }
  case O::Concat:
    text.assign(TextOrEmpty(argument(0)));
    text.append(TextOrEmpty(argument(1)));
    return SetText(node, text);
  case O::TextSearch:
  case O::TextOccurs: {
    const TExpToken& search = argument(0);
    const TExpToken& column = argument(1);
    // A NULL search gives NULL; a NULL column reads as empty text, which holds no words.
    if (search.IsNull) return SetNull(node);
    const TWordSplitter& words = context.Words ? context.Words() : DefaultWords(locale);
    int64_t occurrences = 0;
    const bool all = TextWordsMatch(words, TextOf(search), TextOrEmpty(column),
                                    node.Operator == O::TextOccurs, occurrences);
    if (node.Operator == O::TextSearch) return SetBoolean(node, all);
    return SetInteger(node, occurrences);
  }
  case O::Rand: {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    // A uniform value in [0, 1), drawn from a generator seeded once per thread.
    const Extended unit = std::uniform_real_distribution<double>(0.0, 1.0)(random);
    if (count == 0 || argument(0).IsNull) return SetNumber(node, unit);
    const int64_t range = CountOf(*node.Arguments[0]);
    // With a positive range n the result is a whole number in 0..n-1; a range of 0 or less gives
    // 0.
    return SetNumber(node, range > 0 ? std::floor(unit * static_cast<Extended>(range)) : 0);
  }
  case O::Pi:
    return SetNumber(node, std::numbers::pi_v<double>);
  case O::LastAutoInc:
  case O::IdentCurrent:
    // Both functions give 0 here.
    return SetInteger(node, 0);
  case O::CurrentDate:
  case O::CurrentTime:
  case O::CurrentTimestamp: {
    // The clock is read on each evaluation, so different records may see different times.
    const TTimeStamp now = DateTimeToTimeStamp(Now());
    if (node.Operator == O::CurrentDate) return SetInteger(node, now.Date);
    if (node.Operator == O::CurrentTime) return SetInteger(node, now.Time);
    return SetNumber(node, TimeStampToMSecs(now));
  }
  case O::CurrentGuid:
    return SetText(node, NewGuidText());
  default:
    break;
  }

  // The rest: a NULL argument makes the result NULL.
  for (size_t i = 0; i < count; ++i)
    if (argument(i).IsNull) return SetNull(node);
  const TExpToken* a = count > 0 ? node.Arguments[0].get() : nullptr;
  const TExpToken* b = count > 1 ? node.Arguments[1].get() : nullptr;
  // x, the first argument as a number, is used only by the numeric cases.
  const Extended x = a ? NumberOf(*a) : 0;
  // The functions whose mathematical errors give NULL.
  auto checked = [&](Extended value) {
    // LOG(0) and EXP(1000) give NULL rather than an infinity.
    if (!std::isfinite(value) || std::fabs(value) > static_cast<Extended>(DBL_MAX))
      return SetNull(node);
    SetNumber(node, value);
  };

  switch (node.Operator) {
  case O::Upper:
  case O::Lower:
    text.assign(TextOf(*a));
    if (node.Operator == O::Upper)
      locale.UpperCase(text.data(), text.size());
    else
      locale.LowerCase(text.data(), text.size());
    return SetText(node, text);
  case O::Left:
  case O::Right: {
    const std::string_view s = TextOf(*a);
    // The count is clamped to 0..INT32_MAX, and a count at or beyond the length gives the whole
    // text: LEFT('abcdef', 2) is 'ab' and RIGHT of the same is 'ef'.
    const auto n = static_cast<size_t>(std::clamp<int64_t>(CountOf(*b), 0, INT32_MAX));
    if (n >= s.size()) return SetText(node, s);
    return SetText(node, node.Operator == O::Left ? s.substr(0, n) : s.substr(s.size() - n));
  }
  case O::Repeat: {
    const std::string_view s = TextOf(*a);
    text.clear();
    // A copy is appended only while the total stays within kMaxRepeatedText: 'abc' stops at 21845
    // copies (65535 bytes), since one more would make 65538.
    for (int64_t i = 0; i < CountOf(*b) && text.size() + s.size() <= kMaxRepeatedText; ++i)
      text.append(s);
    return SetText(node, text);
  }
  case O::Substring: {
    const std::string_view s = TextOf(*a);
    // The start is 1-based and anything below 1 reads as 1. A start past the end gives NULL, and a
    // negative length gives empty text: SUBSTRING('abcdef', 3, 2) is 'cd'.
    const int64_t start = std::max<int64_t>(CountOf(*b), 1) - 1;
    if (start >= static_cast<int64_t>(s.size())) return SetNull(node);
    const int64_t length = count > 2 ? std::max<int64_t>(CountOf(*node.Arguments[2]), 0)
                                     : static_cast<int64_t>(s.size());
    return SetText(node, s.substr(static_cast<size_t>(start), static_cast<size_t>(length)));
  }
  case O::Replace: {
    // The argument order is find, replacement, text. Occurrences are replaced left to right
    // without overlapping, and a replacement equal to the search leaves the text unchanged:
    // replacing 'a' with 'xy' in 'banana' gives 'bxynxynxy'.
    const std::string_view find = TextOf(*a), with = TextOf(*b), in = TextOf(*node.Arguments[2]);
    text.clear();
    size_t from = 0;
    if (find != with)
      EachOccurrence(in, find, [&](size_t at) {
        text.append(in.substr(from, at - from));
        text.append(with);
        from = at + find.size();
      });
    text.append(in.substr(from));
    return SetText(node, text);
  }
  case O::TrimLeading:
  case O::TrimTrailing:
  case O::TrimBoth: {
    // The first argument names the character and the second the text, and only the first character
    // of the first argument is trimmed: BOTH 'x' from 'xxabx' gives 'ab'.
    std::string_view s = TextOf(*b);
    const std::string_view c = TextOf(*a);
    if (!c.empty()) {
      if (node.Operator != O::TrimTrailing)
        while (!s.empty() && s.front() == c[0])
          s.remove_prefix(1);
      if (node.Operator != O::TrimLeading)
        while (!s.empty() && s.back() == c[0])
          s.remove_suffix(1);
    }
    return SetText(node, s);
  }
  case O::Cast:
    TakeValue(node, *a, locale);
    return ConvertValue(node, node.DataType, node.SubType, node.Size, node.Scale, locale, true);
  case O::Abs:
    if (a->DataType == etWord) return TakeValueSame(node, *a);
    if (FamilyOf(*a) == TTypeFamily::Integer || FamilyOf(*a) == TTypeFamily::LargeInt)
      return SetInteger(node,
                        IntegerOf(*a) < 0 ? Wrapped(O::Subtract, 0, IntegerOf(*a)) : IntegerOf(*a));
    return SetNumber(node, std::fabs(x));
  case O::Round:
  case O::Truncate:
    return RoundOrTruncate(node, *a, b);
  case O::Mod: // as the MOD operator, which shares its code
    return Arithmetic(node, *a, *b);
  case O::Ceiling:
  case O::Floor: {
    const Extended v = node.Operator == O::Ceiling ? std::ceil(x) : std::floor(x);
    // The result is clamped to the int32 range: CEILING(-2.5) is -2, and FLOOR(1e12) is INT32_MAX.
    return SetInteger(node, static_cast<int32_t>(std::clamp<Extended>(v, INT32_MIN, INT32_MAX)));
  }
  case O::Sign:
    return SetInteger(node, x > 0 ? 1 : x < 0 ? -1 : 0);
  case O::ACos:
    // An argument outside -1..1 becomes NaN, which checked turns into NULL.
    return checked(std::fabs(x) > 1 ? NAN : std::acos(x));
  case O::ASin:
    return checked(std::fabs(x) > 1 ? NAN : std::asin(x));
  case O::Cot:
    // COT(0) divides by tan(0) = 0, so the infinity becomes NULL.
    return checked(1 / std::tan(x));
  case O::Exp:
    return checked(std::exp(x));
  case O::Log:
    return checked(x > 0 ? std::log(x) : NAN);
  case O::Log10:
    return checked(x > 0 ? std::log10(x) : NAN);
  case O::ATan:
    return SetNumber(node, std::atan(x));
  case O::Cos:
    return SetNumber(node, std::cos(x));
  case O::Sin:
    return SetNumber(node, std::sin(x));
  case O::Tan:
    return SetNumber(node, std::tan(x));
  case O::Sqrt:
    return SetNumber(node, std::sqrt(x));
  case O::Degrees:
    return SetNumber(node, x * 180 / std::numbers::pi_v<Extended>);
  case O::Radians:
    return SetNumber(node, x * std::numbers::pi_v<Extended> / 180);
  case O::ATan2:
    return SetNumber(node, std::atan2(x, NumberOf(*b)));
  case O::Power:
    return SetNumber(node, std::pow(x, NumberOf(*b)));
  default:
    break;
  }
  const int op = static_cast<int>(node.Operator);
  // These operators are chosen by their range of enumerator values, so they must stay consecutive
  // and in the order that Extracted expects.
  if (op >= static_cast<int>(O::ExtractYear) && op <= static_cast<int>(O::ExtractMSecond))
    return SetInteger(node, Extracted(node.Operator, *a));
  if (op >= static_cast<int>(O::YearsFromMSecs) && op <= static_cast<int>(O::MSecsFromMSecs)) {
    // A non-finite value or one beyond the int64 range reads as 0.
    const int64_t n = std::isfinite(x) && std::fabs(x) < 9.2e18L ? static_cast<int64_t>(x) : 0;
    static constexpr int64_t units[] = {kMSecsPerYear, kMSecsPerDay, 3600000, 60000, 1000, 1};
    const int part = op - static_cast<int>(O::YearsFromMSecs);
    // Each part is what is left after the next larger unit, divided by its own unit: for 3661001
    // ms, minutes are (3661001 % 3600000) / 60000 = 1, and seconds are (3661001 % 60000) / 1000 =
    // 1.
    const int64_t rest = part == 0 ? n : n % units[part - 1];
    return SetInteger(node, rest / units[part]);
  }
  // Any other operator gives NULL.
  SetNull(node);
}

// The items of a LIKE pattern: a percent sign (any run of characters), or a one-character
// item: the underscore (any character), the escape character with the character after it
// (that character itself), or another character.
class TLikePattern {
public:
  // The pattern text and the locale are held by view and by reference, so both must outlive the
  // object.
  TLikePattern(std::string_view text, char escape, const TTextLocale& locale)
      : text_(text), escape_(escape), locale_(locale) {}

  size_t Size() const { return text_.size(); }
  bool IsPercent(size_t p) const { return text_[p] == '%'; }
  // The end of the run of one-character items from p: the next percent sign or the end.
  size_t RunEnd(size_t p, size_t& items) const {
    // Items are counted, not bytes: with '\' as the escape, 'a\_b' is three items over four bytes.
    items = 0;
    for (; p < text_.size() && !IsPercent(p); ++items)
      p += Escaped(p) ? 2 : 1;
    return p;
  }
  // Whether the items [from, to) match the characters of value from v on.
  bool RunMatches(std::string_view value, size_t v, size_t from, size_t to) const {
    // Each item consumes one character of the value, an underscore matches any character, and
    // every other item must be the same character by the locale. Running out of value fails, but
    // any characters left over are not checked here.
    for (size_t p = from; p < to; ++v) {
      if (v >= value.size()) return false;
      const bool escaped = Escaped(p);
      const char c = escaped ? text_[p + 1] : text_[p];
      if ((escaped || c != '_') && !locale_.SameCharacter(static_cast<unsigned char>(c),
                                                          static_cast<unsigned char>(value[v])))
        return false;
      p += escaped ? 2 : 1;
    }
    return true;
  }

  // The leftmost place from v on where the items [from, to), `items` of them, match, or
  // npos. Long texts and long patterns must not multiply: a run of characters is searched
  // in linear time (Knuth, Morris and Pratt, over the classes of equal characters), a run
  // with underscores in one pass that follows every place at once, a bit per item.
  size_t Find(std::string_view value, size_t v, size_t from, size_t to, size_t items) const {
    static thread_local std::string run;
    run.clear();
    // Callers pass from < to, so the run has at least one character. A single unescaped underscore
    // sends the whole run to the bit-parallel search.
    for (size_t p = from; p < to; p += Escaped(p) ? 2 : 1) {
      if (!Escaped(p) && text_[p] == '_') return FindWithUnderscores(value, v, from, to, items);
      run += Escaped(p) ? text_[p + 1] : text_[p];
    }
    auto same = [this](char a, char b) {
      return locale_.SameCharacter(static_cast<unsigned char>(a), static_cast<unsigned char>(b));
    };
    // fallback[i]: the length of the longest proper prefix of run[0, i] that is also its
    // suffix.
    static thread_local std::vector<size_t> fallback;
    // For the run 'abab' the table is 0, 0, 1, 2.
    fallback.assign(run.size(), 0);
    for (size_t i = 1, k = 0; i < run.size(); ++i) {
      while (k > 0 && !same(run[i], run[k]))
        k = fallback[k - 1];
      if (same(run[i], run[k])) ++k;
      fallback[i] = k;
    }
    for (size_t k = 0; v < value.size(); ++v) {
      while (k > 0 && !same(value[v], run[k]))
        k = fallback[k - 1];
      if (same(value[v], run[k])) ++k;
      // k reaching the run's length means a match ending at v; its start is returned.
      if (k == run.size()) return v + 1 - run.size();
    }
    return std::string_view::npos;
  }

private:
  // Shift-and: bit i of `state` says that the items before i + 1 match the characters just
  // read; a character keeps the bits of the items it may stand for (its class's mask).
  size_t FindWithUnderscores(std::string_view value, size_t v, size_t from, size_t to,
                             size_t items) const {
    // One bit per item in 64-bit words, so 70 items need 2 words; the masks hold one row of words
    // per character class.
    const size_t words = (items + 63) / 64;
    static thread_local std::vector<uint64_t> masks, state;
    masks.assign(256 * words, 0);
    state.assign(words, 0);
    size_t i = 0;
    for (size_t p = from; p < to; p += Escaped(p) ? 2 : 1, ++i) {
      const uint64_t bit = uint64_t{1} << (i % 64);
      if (!Escaped(p) && text_[p] == '_') {
        // An underscore sets its bit in every class's row.
        for (size_t c = 0; c < 256; ++c)
          masks[c * words + i / 64] |= bit;
      } else {
        const char c = Escaped(p) ? text_[p + 1] : text_[p];
        masks[locale_.CharacterClass(static_cast<unsigned char>(c)) * words + i / 64] |= bit;
      }
    }
    const uint64_t last = uint64_t{1} << ((items - 1) % 64);
    for (; v < value.size(); ++v) {
      const uint64_t* mask =
          &masks[locale_.CharacterClass(static_cast<unsigned char>(value[v])) * words];
      uint64_t carry = 1; // a match may start at every character
      // The shift carries bit 63 of each word into bit 0 of the next.
      for (size_t w = 0; w < words; ++w) {
        const uint64_t next = state[w] >> 63;
        state[w] = ((state[w] << 1) | carry) & mask[w];
        carry = next;
      }
      // For 'a_c' in 'xabc', bit 2 is set when 'c' is read at 3, so the match starts at 3 + 1 - 3
      // = 1.
      if ((state[words - 1] & last) != 0) return v + 1 - items;
    }
    return std::string_view::npos;
  }

  // The escape character stands for the character after it (at the end: for itself).
  bool Escaped(size_t p) const {
    // A zero escape means no escape character.
    return escape_ != '\0' && text_[p] == escape_ && p + 1 < text_.size();
  }

  std::string_view text_;
  char escape_;
  const TTextLocale& locale_;
};

} // namespace

// The runs between percent signs match in order: the first at the start of the value, the
// last at its end, each one between at its leftmost place after the one before (the
// leftmost place leaves the most room for the rest, so no other place need be tried).
bool LikeMatches(std::string_view value, std::string_view text, char escape,
                 const TTextLocale& locale) {
  const TLikePattern pattern(text, escape, locale);
  size_t items = 0;
  size_t p = pattern.RunEnd(0, items);
  // The first run is anchored at the start of the value.
  if (!pattern.RunMatches(value, 0, 0, p)) return false;
  // Without a percent sign the run must cover the value exactly: 'ab' does not match 'abc'.
  if (p == pattern.Size()) return items == value.size();
  size_t v = items;
  for (;;) {
    while (p < pattern.Size() && pattern.IsPercent(p))
      ++p;
    // A trailing percent sign accepts whatever is left.
    if (p == pattern.Size()) return true;
    const size_t runEnd = pattern.RunEnd(p, items);
    // The last run is anchored at the end and must not overlap what earlier runs matched: for
    // 'a%b%c' and 'axbyc', 'a' matches at 0, 'b' is found at 2, and 'c' matches at 4.
    if (runEnd == pattern.Size())
      return value.size() >= v + items &&
             pattern.RunMatches(value, value.size() - items, p, runEnd);
    const size_t at = pattern.Find(value, v, p, runEnd, items);
    if (at == std::string_view::npos) return false;
    v = at + items;
    p = runEnd;
  }
}

void ComputeNode(TExpToken& node, const uint8_t* record, const TExpContext& context) {
  const TTextLocale& locale = *context.Locale;
  auto compute = [&](TExpToken& operand) -> TExpToken& {
    ComputeNode(operand, record, context);
    return operand;
  };
  auto argument = [&](size_t i) -> TExpToken& { return compute(*node.Arguments[i]); };

  switch (node.Kind) {
  case TExpKind::Constant:
  case TExpKind::FunctionName:
    // These nodes already hold their value.
    return;
  case TExpKind::Column:
    return ReadColumn(node, record, context);
  case TExpKind::Unary: {
    TExpToken& operand = compute(*node.Left);
    if (node.Operator == O::Not) return SetBoolean(node, !IsTrue(operand));
    if (operand.IsNull) return SetNull(node);
    if (node.Operator == O::UnaryPlus) return TakeValueSame(node, operand);
    const TTypeFamily family = FamilyOf(node);
    if (family == TTypeFamily::Integer || family == TTypeFamily::LargeInt)
      return SetInteger(node, Wrapped(O::Subtract, 0, IntegerOf(operand)));
    return SetNumber(node, -NumberOf(operand));
  }
  case TExpKind::Binary:
  case TExpKind::PreparedCompare: {
    // The right operand is computed only when the left does not decide the result; when it is
    // skipped, its node still holds what it held before.
    if (node.Operator == O::And)
      return SetBoolean(node, IsTrue(compute(*node.Left)) && IsTrue(compute(*node.Right)));
    if (node.Operator == O::Or)
      return SetBoolean(node, IsTrue(compute(*node.Left)) || IsTrue(compute(*node.Right)));
    const TExpToken& a = compute(*node.Left);
    const TExpToken& b = compute(*node.Right);
    if (IsComparison(node.Operator))
      return SetBoolean(node,
                        Compared(node.Operator, a, b, locale, node.PartialLength, node.IgnoreCase));
    return Arithmetic(node, a, b);
  }
  case TExpKind::Extended: {
    const TExpToken& x = argument(0);
    switch (node.Operator) {
    case O::Between:
    case O::NotBetween: {
      // The upper bound is computed only when the lower test passes. With Compared's NULL rules, a
      // NULL number is outside every range, so NOT BETWEEN is true for it.
      const bool inside = Compared(O::GreaterEqual, x, argument(1), locale) &&
                          Compared(O::LessEqual, x, argument(2), locale);
      return SetBoolean(node, inside == (node.Operator == O::Between));
    }
    case O::In:
    case O::NotIn: {
      bool found = false;
      // Values are compared by the = rule, so NULL IN (NULL) is true, and computing stops at the
      // first match.
      for (size_t i = 1; i < node.Arguments.size() && !found; ++i)
        found = EqualValues(x, argument(i), locale);
      return SetBoolean(node, found == (node.Operator == O::In));
    }
    default: {
      const TExpToken& pattern = argument(1);
      char escape = '\0';
      if (node.Arguments.size() > 2) {
        const TExpToken& e = argument(2);
        // The escape is the first character of the third argument, if it is present and not empty.
        if (!e.IsNull && !TextOf(e).empty()) escape = TextOf(e)[0];
      }
      // A NULL value or pattern never matches, which makes NOT LIKE true for it.
      const bool matches =
          !x.IsNull && !pattern.IsNull && LikeMatches(TextOf(x), TextOf(pattern), escape, locale);
      return SetBoolean(node, matches == (node.Operator == O::Like));
    }
    }
  }
  case TExpKind::Function:
    // Function nodes fall through to ComputeFunction below.
    break;
  }
  ComputeFunction(node, record, context);
}

} // namespace vx
