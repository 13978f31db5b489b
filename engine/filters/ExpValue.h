// The values of expression nodes: how a node's Value is read and written in the stored
// encoding of its type, the type families the language's rules speak of, the conversions
// between types, and the comparison of two values. ComputeNode, the verifier and the
// preparation of filters all go through these, so that a constant folded at preparation
// and the same value computed per record behave alike.
#pragma once

#include "engine/filters/ExpNode.h"
#include "platform/Extended.h"
#include "storage/FieldTypes.h"

#include <cstdint>
#include <string_view>

namespace vx {

class TTextLocale;

// The families of engine types that the typing and value rules distinguish.
enum class TTypeFamily : uint8_t {
  None,    // the NULL constant: no type of its own
  Text,    // String (FixedChar, GUID, wide)
  Memo,    // BLOB holding text (Memo and the kinds that read back as memo)
  Integer, // SmallInt, Word, Integer, AutoInc
  LargeInt,
  Float, // Float, Currency
  Bcd,
  Date,
  Time,
  Timestamp,
  Boolean,
  Bytes, // Bytes, VarBytes
  Blob,  // BLOB and Graphic
};

// Inline: every value a record's computation reads or writes asks for its family.
inline TTypeFamily FamilyOf(uint8_t type, uint8_t subtype) {
  switch (type) {
  case etString:
    return TTypeFamily::Text;
  case etBlob:
    return subtype == estMemo || subtype == estFormattedMemo || subtype == estWideMemo
               ? TTypeFamily::Memo
               : TTypeFamily::Blob;
  case etSmallInt:
  case etWord:
  case etInteger:
    return TTypeFamily::Integer;
  case etLargeInt:
    return TTypeFamily::LargeInt;
  case etFloat:
    return TTypeFamily::Float;
  case etBCD:
    return TTypeFamily::Bcd;
  case etDate:
    return TTypeFamily::Date;
  case etTime:
    return TTypeFamily::Time;
  case etTimestamp:
    return TTypeFamily::Timestamp;
  case etBoolean:
    return TTypeFamily::Boolean;
  case etBytes:
  case etVarBytes:
    return TTypeFamily::Bytes;
  default:
    return TTypeFamily::None;
  }
}
inline TTypeFamily FamilyOf(const TExpToken& node) {
  return FamilyOf(node.DataType, node.SubType);
}
bool IsNumericFamily(TTypeFamily family);
inline bool IsTextFamily(TTypeFamily family) {
  return family == TTypeFamily::Text || family == TTypeFamily::Memo;
}
// The size of a value of a fixed-size type; 0 for texts and bytes.
int32_t FixedValueSize(uint8_t type);

// Reading a non-NULL value.
std::string_view TextOf(const TExpToken& node); // texts and bytes, up to the first zero byte
int64_t IntegerOf(const TExpToken& node);       // numbers truncated, Booleans 1 or 0
Extended NumberOf(const TExpToken& node);
// Dates, times and timestamps on one scale: milliseconds from the start of day 0.
Extended MSecsOf(const TExpToken& node);
bool IsTrue(const TExpToken& node); // a non-NULL Boolean (or number) that is not 0

// Writing a value of the node's own type (DataType, SubType, Scale). Numbers are narrowed
// to the type; a Float result that is not finite raises EOverflow or EInvalidOp.
void SetNull(TExpToken& node);
void SetInteger(TExpToken& node, int64_t value);
void SetNumber(TExpToken& node, Extended value);
void SetText(TExpToken& node, std::string_view text);
void SetBoolean(TExpToken& node, bool value);

// Converts the node's value, in place, to another type; a value that does not convert
// becomes NULL (never an error). With cut, texts and bytes are cut to `size` (a text's
// size counts its terminating zero).
void ConvertValue(TExpToken& node, uint8_t type, uint8_t subtype, int32_t size, uint8_t scale,
                  const TTextLocale& locale, bool cut = true);

// Orders two non-NULL values of comparable types: < 0, 0 or > 0. Texts compare by the
// locale's collation (byte by byte for the default ordering), over their first
// `partialLength` characters when that is not 0, and after upper-casing with ignoreCase.
int CompareValues(const TExpToken& a, const TExpToken& b, const TTextLocale& locale,
                  uint16_t partialLength = 0, bool ignoreCase = false);

} // namespace vx
