/*
 * Values live in each node's Value byte vector in little-endian form, one layout per engine type.
 * Readers check the vector's length and read 0 when it is too short, and writers replace the whole
 * vector and set IsNull. ConvertValue moves the old bytes aside, retypes the node, then picks a
 * path by the target family. CompareValues chooses text, byte, integer or floating-point ordering
 * from the two families.
 */
#include "engine/filters/ExpValue.h"

#include "platform/Bcd.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/Locale.h"
#include "platform/NumberFormat.h"
#include "storage/FieldTypes.h"
#include "storage/LittleEndian.h"
#include "storage/ValueText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace vx {

namespace {

// Kept as Extended so that day counts scale to milliseconds, and back, in floating point rather
// than in integers.
constexpr Extended kMSecsPerDay = MSecsPerDay;

// Copies at most sizeof(TBcd) bytes over a default TBcd. An empty Value yields the default, and a
// short one leaves the remaining bytes at their defaults.
TBcd BcdOf(const TExpToken& node) {
  TBcd value;
  if (!node.Value.empty())
    std::memcpy(&value, node.Value.data(), std::min(sizeof value, node.Value.size()));
  return value;
}

// Replaces the whole vector with exactly sizeof(T) bytes, so a value that was longer before is
// trimmed.
template <class T> void Store(TExpToken& node, T value) {
  node.IsNull = false;
  node.Value.resize(sizeof(T));
  PutLE<T>(node.Value.data(), value);
}

// Upper-cases `text` into a per-thread scratch string, so that comparisons ignoring case
// allocate only while the scratch grows.
std::string_view UpperInto(std::string& scratch, std::string_view text, const TTextLocale& locale) {
  // assign reuses the scratch's capacity. The returned view points into the scratch, so it stays
  // valid only until the next call with that same scratch.
  scratch.assign(text);
  locale.UpperCase(scratch.data(), scratch.size());
  return scratch;
}

// from_chars accepts neither blanks nor a leading plus sign, so spaces at both ends and one plus
// are removed first. " +42 " gives 42, while "4x", "++1", "+" and "" give nullopt, as do
// out-of-range values.
template <class T> std::optional<T> ParseNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The value as text, as conversions to String write it.
std::string TextForm(const TExpToken& node, const TTextLocale& locale) {
  // Text written here passes through SetText afterwards, so an empty result, such as the None
  // family's, becomes NULL there.
  switch (FamilyOf(node)) {
  case TTypeFamily::Text:
  case TTypeFamily::Memo:
  case TTypeFamily::Bytes:
  case TTypeFamily::Blob:
    return std::string(TextOf(node));
  case TTypeFamily::Date:
    return DateValueText(static_cast<int32_t>(IntegerOf(node)));
  case TTypeFamily::Time:
    return TimeValueText(static_cast<int32_t>(IntegerOf(node)), TTimeForm::TwentyFourHour);
  case TTypeFamily::Timestamp:
    return TimestampValueText(GetLE<double>(node.Value.data()), TTimeForm::TwentyFourHour);
  case TTypeFamily::Boolean:
    return IsTrue(node) ? "True" : "False";
  case TTypeFamily::Integer:
  case TTypeFamily::LargeInt:
    return std::to_string(IntegerOf(node));
  case TTypeFamily::Float:
    return FloatToStrGeneral(NumberOf(node), 15, 0, '.');
  case TTypeFamily::Bcd:
    return BcdToText(BcdOf(node), locale.FormatSettings().DecimalSeparator);
  case TTypeFamily::None:
    break;
  }
  return {};
}

} // namespace

bool IsNumericFamily(TTypeFamily family) {
  return family == TTypeFamily::Integer || family == TTypeFamily::LargeInt ||
         family == TTypeFamily::Float || family == TTypeFamily::Bcd;
}

// IntegerOf uses these sizes as the minimum length it needs before it reads a value.
int32_t FixedValueSize(uint8_t type) {
  switch (type) {
  case etSmallInt:
  case etWord:
  case etBoolean:
    return 2;
  case etInteger:
  case etDate:
  case etTime:
    return 4;
  case etLargeInt:
  case etFloat:
  case etTimestamp:
    return 8;
  case etBCD:
    return 34;
  default:
    return 0;
  }
}

// Bytes and BLOBs come back whole, zeros included. Other families stop at the first zero byte, so
// a stored terminator is never part of the text.
std::string_view TextOf(const TExpToken& node) {
  if (node.Value.empty()) return {};
  const auto* data = reinterpret_cast<const char*>(node.Value.data());
  if (FamilyOf(node) == TTypeFamily::Bytes || FamilyOf(node) == TTypeFamily::Blob)
    return {data, node.Value.size()};
  const void* zero = std::memchr(data, 0, node.Value.size());
  return {data, zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - data)
                                : node.Value.size()};
}

int64_t IntegerOf(const TExpToken& node) {
  // A too-short Value reads as 0 rather than past its end. Texts have a fixed size of 0, so they
  // pass this check and reach the default case.
  if (node.Value.size() < static_cast<size_t>(FixedValueSize(node.DataType))) return 0;
  const uint8_t* v = node.Value.data();
  switch (node.DataType) {
  case etSmallInt:
    return GetLE<int16_t>(v);
  case etWord:
    return GetLE<uint16_t>(v);
  case etBoolean:
    return GetLE<uint16_t>(v) != 0 ? 1 : 0;
  case etInteger:
  case etDate:
  case etTime:
    return GetLE<int32_t>(v);
  case etLargeInt:
    return GetLE<int64_t>(v);
  case etFloat:
  case etTimestamp:
  case etBCD: {
    const Extended number = NumberOf(node);
    // Truncates towards zero, so -2.7 gives -2. NaN, infinities and magnitudes from about 9.2e18
    // up, near the int64 limit, read as 0.
    return std::isfinite(number) && std::fabs(number) < 9.2e18L ? static_cast<int64_t>(number) : 0;
  }
  default:
    return 0;
  }
}

// Types other than Float, Timestamp and BCD go through IntegerOf, so Booleans read 1 or 0.
Extended NumberOf(const TExpToken& node) {
  switch (node.DataType) {
  case etFloat:
  case etTimestamp:
    return node.Value.size() >= 8 ? GetLE<double>(node.Value.data()) : 0;
  case etBCD:
    return node.Value.size() >= sizeof(TBcd) ? BcdToFloat(BcdOf(node)) : 0;
  default:
    return static_cast<Extended>(IntegerOf(node));
  }
}

// A Date holds a day count, which is scaled here. Times and timestamps already hold milliseconds
// and are returned as NumberOf reads them.
Extended MSecsOf(const TExpToken& node) {
  switch (node.DataType) {
  case etDate:
    return static_cast<Extended>(IntegerOf(node)) * kMSecsPerDay;
  default:
    return NumberOf(node);
  }
}

// NULL is never true. Non-Boolean types are true when their number is not 0, so 0.5 counts as
// true.
bool IsTrue(const TExpToken& node) {
  return !node.IsNull && (node.DataType == etBoolean ? IntegerOf(node) != 0 : NumberOf(node) != 0);
}

void SetNull(TExpToken& node) {
  node.IsNull = true;
  node.Value.clear();
}

// The narrowing casts wrap rather than saturate. For example, 70000 stored into a SmallInt becomes
// 4464.
void SetInteger(TExpToken& node, int64_t value) {
  switch (node.DataType) {
  case etSmallInt:
    return Store<int16_t>(node, static_cast<int16_t>(value));
  case etWord:
    return Store<uint16_t>(node, static_cast<uint16_t>(value));
  case etBoolean:
    return Store<uint16_t>(node, value != 0 ? 1 : 0);
  case etInteger:
  case etDate:
  case etTime:
    return Store<int32_t>(node, static_cast<int32_t>(value));
  case etLargeInt:
    return Store<int64_t>(node, value);
  default:
    return SetNumber(node, static_cast<Extended>(value));
  }
}

// Float results must be finite and fit a double. BCD is made with at most 4 decimal places and
// becomes NULL when FloatToBcd fails. Integer types become NULL outside the int64 range.
void SetNumber(TExpToken& node, Extended value) {
  switch (node.DataType) {
  case etFloat:
  case etTimestamp:
    if (std::isnan(value)) throw EInvalidOp();
    if (std::isinf(value) || std::fabs(value) > static_cast<Extended>(DBL_MAX)) throw EOverflow();
    return Store<double>(node, static_cast<double>(value));
  case etBCD: {
    const std::optional<TBcd> bcd = FloatToBcd(value, std::min<int>(node.Scale, 4));
    if (!bcd) return SetNull(node);
    node.IsNull = false;
    node.Value.resize(sizeof(TBcd));
    std::memcpy(node.Value.data(), &*bcd, sizeof(TBcd));
    return;
  }
  default:
    // Truncated towards zero, as conversions to the integer types are.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18L) return SetNull(node);
    return SetInteger(node, static_cast<int64_t>(value));
  }
}

// Bytes and BLOBs keep an empty value as a non-NULL empty value. No terminating zero is stored.
void SetText(TExpToken& node, std::string_view text) {
  // An empty String result is NULL.
  if (text.empty() && IsTextFamily(FamilyOf(node))) return SetNull(node);
  node.IsNull = false;
  node.Value.assign(text.begin(), text.end());
}

// Writes 2 bytes whatever DataType says, the same encoding SetInteger uses for etBoolean.
void SetBoolean(TExpToken& node, bool value) {
  node.IsNull = false;
  node.Value.resize(2);
  PutLE<uint16_t>(node.Value.data(), value ? 1 : 0);
}

// The node's type fields are set before anything is written, so every exit, NULL included, leaves
// the node of the requested type.
void ConvertValue(TExpToken& node, uint8_t type, uint8_t subtype, int32_t size, uint8_t scale,
                  const TTextLocale& locale, bool cut) {
  const TTypeFamily from = FamilyOf(node);
  const TTypeFamily to = FamilyOf(type, subtype);
  TExpToken source;
  source.DataType = node.DataType;
  source.SubType = node.SubType;
  source.Scale = node.Scale;
  source.IsNull = node.IsNull;
  // Swapping moves the old bytes into source without a copy and leaves node.Value empty for the
  // branches below to fill.
  source.Value.swap(node.Value);
  node.DataType = type;
  node.SubType = subtype;
  node.Size = size;
  node.Scale = scale;
  if (source.IsNull) return SetNull(node);

  auto cutTo = [&](size_t limit) {
    if (cut && node.Value.size() > limit) node.Value.resize(limit);
  };
  switch (to) {
  case TTypeFamily::Text:
  case TTypeFamily::Memo:
    SetText(node, TextForm(source, locale));
    // A String's size counts its terminating zero, so with size 5 and cut only 4 characters are
    // kept. Memo is never cut.
    cutTo(to == TTypeFamily::Text && size > 0 ? static_cast<size_t>(size - 1) : SIZE_MAX);
    return;
  case TTypeFamily::Bytes:
  case TTypeFamily::Blob:
    node.IsNull = false;
    // The raw bytes are copied whatever the source family was, so a number becomes its stored
    // encoding.
    node.Value = source.Value;
    cutTo(size > 0 ? static_cast<size_t>(size) : SIZE_MAX);
    return;
  default:
    break;
  }
  // A text that does not parse as the target type becomes NULL, never an error.
  if (IsTextFamily(from)) {
    const std::string_view text = TextOf(source);
    switch (to) {
    case TTypeFamily::Date:
      if (auto day = ParseDateValue(text)) return SetInteger(node, *day);
      return SetNull(node);
    case TTypeFamily::Time:
      if (auto msecs = ParseTimeValue(text)) return SetInteger(node, *msecs);
      return SetNull(node);
    case TTypeFamily::Timestamp:
      if (auto msecs = ParseTimestampValue(text)) return SetNumber(node, *msecs);
      return SetNull(node);
    case TTypeFamily::Boolean:
      if (auto value = ParseBooleanValue(text)) return SetBoolean(node, *value);
      return SetNull(node);
    case TTypeFamily::Integer:
    case TTypeFamily::LargeInt:
      if (auto value = ParseNumber<int64_t>(text)) return SetInteger(node, *value);
      return SetNull(node);
    case TTypeFamily::Float:
      if (auto value = ParseNumber<double>(text)) return SetNumber(node, *value);
      return SetNull(node);
    case TTypeFamily::Bcd:
      if (auto value = TextToBcd(text, locale.FormatSettings().DecimalSeparator, scale)) {
        node.IsNull = false;
        node.Value.assign(reinterpret_cast<const uint8_t*>(&*value),
                          reinterpret_cast<const uint8_t*>(&*value) + sizeof(TBcd));
        return;
      }
      return SetNull(node);
    default:
      return SetNull(node);
    }
  }
  // Booleans count as numbers here: True converted to Integer gives 1, and any non-zero number
  // converted to Boolean gives True.
  const bool fromNumber = IsNumericFamily(from) || from == TTypeFamily::Boolean;
  if (to == TTypeFamily::Boolean && fromNumber) return SetBoolean(node, NumberOf(source) != 0);
  if (IsNumericFamily(to) && fromNumber) {
    // Integer sources go through IntegerOf, so large LargeInt values keep their exact digits
    // instead of passing through Extended.
    if (from == TTypeFamily::Integer || from == TTypeFamily::LargeInt ||
        from == TTypeFamily::Boolean)
      return SetInteger(node, IntegerOf(source));
    return SetNumber(node, NumberOf(source));
  }
  // Date and Timestamp conversions share the millisecond scale: a Date becomes a Timestamp at the
  // start of its day.
  const Extended msecs = MSecsOf(source);
  if (from == TTypeFamily::Date && to == TTypeFamily::Date)
    return SetInteger(node, IntegerOf(source));
  if (from == TTypeFamily::Time && to == TTypeFamily::Time)
    return SetInteger(node, IntegerOf(source));
  if ((from == TTypeFamily::Date || from == TTypeFamily::Timestamp) && to == TTypeFamily::Timestamp)
    return SetNumber(node, msecs);
  if (from == TTypeFamily::Timestamp && to == TTypeFamily::Date)
    return SetInteger(node, static_cast<int64_t>(std::floor(msecs / kMSecsPerDay)));
  if (from == TTypeFamily::Timestamp && to == TTypeFamily::Time)
    return SetInteger(node, static_cast<int64_t>(std::fmod(msecs, kMSecsPerDay)));
  // Pairs with no rule above, such as Date to Time or Time to Date, give NULL.
  SetNull(node);
}

int CompareValues(const TExpToken& a, const TExpToken& b, const TTextLocale& locale,
                  uint16_t partialLength, bool ignoreCase) {
  const TTypeFamily fa = FamilyOf(a);
  const TTypeFamily fb = FamilyOf(b);
  // Text ordering is chosen when either side is a text, before any numeric rule is checked.
  if (IsTextFamily(fa) || IsTextFamily(fb)) {
    std::string_view x = TextOf(a);
    std::string_view y = TextOf(b);
    // Both sides are cut to the same length: with partialLength 3, "Smithson" and "Smi" compare
    // equal.
    if (partialLength > 0) {
      x = x.substr(0, partialLength);
      y = y.substr(0, partialLength);
    }
    if (ignoreCase) {
      // Two buffers are needed because both upper-cased views must stay alive until the locale
      // compares them.
      static thread_local std::string upperX, upperY;
      x = UpperInto(upperX, x, locale);
      y = UpperInto(upperY, y, locale);
    }
    const int order = locale.Compare(x, y);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  }
  if (fa == TTypeFamily::Bytes || fa == TTypeFamily::Blob) {
    const std::string_view x = TextOf(a), y = TextOf(b);
    // Compares byte by byte as memcmp does; a value that is a prefix of the other sorts first.
    return x < y ? -1 : x > y ? 1 : 0;
  }
  // When either side is a Date or a Timestamp, both sides go to milliseconds, so a Date equals a
  // Timestamp at midnight of that day.
  const bool dated = fa == TTypeFamily::Date || fa == TTypeFamily::Timestamp ||
                     fb == TTypeFamily::Date || fb == TTypeFamily::Timestamp;
  const bool integral = (fa == TTypeFamily::Integer || fa == TTypeFamily::LargeInt ||
                         fa == TTypeFamily::Boolean || fa == TTypeFamily::Time) &&
                        (fb == TTypeFamily::Integer || fb == TTypeFamily::LargeInt ||
                         fb == TTypeFamily::Boolean || fb == TTypeFamily::Time);
  if (integral && !dated) {
    const int64_t x = IntegerOf(a), y = IntegerOf(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  // Floating-point comparison; a NaN compares neither below nor above, so it yields 0.
  const Extended x = dated ? MSecsOf(a) : NumberOf(a);
  const Extended y = dated ? MSecsOf(b) : NumberOf(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

} // namespace vx
