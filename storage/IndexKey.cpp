/*
 * Turns record field values into index keys whose bytes sort like the values they hold. TKeyLayout
 * places each key field at an offset as a presence byte followed by its encoded value, then adds
 * the big-endian RecordID suffix when the index is not unique. BuildKey fills one key from a
 * record using that layout. Signed integers get their sign bit flipped, doubles are reordered
 * bitwise, packed decimals become currency integers, and narrow text may be uppercased through the
 * locale's casing. Full-text keys have a fixed shape and are built by BuildFullTextKey instead.
 */
#include "storage/IndexKey.h"

#include "platform/Bcd.h"
#include "storage/BigEndian.h"
#include "storage/FieldTypes.h"
#include "storage/LittleEndian.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace vx {

namespace L = IndexLayout;

namespace {

// The value a NULL field is keyed as; no field's key value is longer than a whole key.
constexpr uint8_t ZeroValue[L::MaxKeyLength] = {};

// Flipping the top bit moves the signed range onto the unsigned one in order. For int16, -1
// (0xFFFF) becomes 0x7FFF and 0 becomes 0x8000, so negatives come before positives when compared
// big-endian.
template <class T> void PutSignedKey(uint8_t* key, T value) {
  using U = std::make_unsigned_t<T>;
  PutBE<U>(key, static_cast<U>(static_cast<U>(value) ^ (U{1} << (8 * sizeof(T) - 1))));
}

void PutDoubleKey(uint8_t* key, double value) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  // Non-negative values get the sign bit set, so they sort above every negative. Negatives are
  // fully inverted, so a larger magnitude gives smaller bytes. For example, 1.0 (0x3FF0…) becomes
  // 0xBFF0…, and -1.0 (0xBFF0…) becomes 0x400F….
  bits = value >= 0 ? bits | (uint64_t{1} << 63) : ~bits; // -0.0 >= 0 keys as 0.0
  PutBE<uint64_t>(key, bits);
}

// A packed decimal as a currency amount: the value x 10000, rounded half away from zero,
// held to the range of a 64-bit integer so that larger values still sort in order.
int64_t BcdToCurrency(const uint8_t* stored) {
  TBcd bcd;
  bcd.Precision = stored[0];
  bcd.SignSpecialPlaces = stored[1];
  std::memcpy(bcd.Fraction.data(), stored + 2, bcd.Fraction.size());
  const int precision = std::min<int>(bcd.Precision, TBcd::MaxDigits);
  constexpr int CurrencyScale = 4;
  constexpr uint64_t Limit = uint64_t{1} << 63; // magnitude of the smallest int64
  // Digit i stands for 10^(top - i) of the amount; digits past the last are zeros.
  const int top = precision - 1 - bcd.Places() + CurrencyScale;
  uint64_t magnitude = 0;
  for (int e = top; e >= 0; --e) {
    const int i = top - e;
    const auto digit = static_cast<uint64_t>(i < precision ? bcd.Digit(i) : 0);
    // Saturates at 2^63 instead of overflowing. The test is done before multiplying, so magnitude
    // never passes Limit.
    if (magnitude > (Limit - digit) / 10) {
      magnitude = Limit;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  // For precision 6 with 5 places, top is 4, so digit 5 (the fifth decimal) decides the rounding.
  // It is applied to the magnitude before the sign, which is why rounding goes away from zero.
  const int rounding = top + 1; // the digit worth 10^-1
  if (magnitude < Limit && rounding >= 0 && rounding < precision && bcd.Digit(rounding) >= 5)
    ++magnitude;
  if (bcd.Negative())
    return magnitude >= Limit ? std::numeric_limits<int64_t>::min()
                              : -static_cast<int64_t>(magnitude);
  // Only a negative value may use the full 2^63; a positive one is capped at the largest int64.
  return static_cast<int64_t>(std::min(magnitude, Limit - 1));
}

// Writes one field's value (never NULL here: a NULL value comes as zeros) in key form.
void EncodeValue(const TKeyField& field, const uint8_t* value, const TTextLocale* casing,
                 uint8_t* out) {
  switch (field.Type) {
  case etInteger:
  case etDate:
  case etTime:
    PutSignedKey<int32_t>(out, GetLE<int32_t>(value));
    return;
  case etSmallInt:
    PutSignedKey<int16_t>(out, GetLE<int16_t>(value));
    return;
  case etWord:
  case etBoolean:
    PutBE<uint16_t>(out, GetLE<uint16_t>(value));
    return;
  case etLargeInt:
    PutSignedKey<int64_t>(out, GetLE<int64_t>(value));
    return;
  case etBCD:
    PutSignedKey<int64_t>(out, BcdToCurrency(value));
    return;
  case etFloat:
  case etTimestamp:
    PutDoubleKey(out, GetLE<double>(value));
    return;
  case etString:
    if (field.Subtype != estWideString) {
      // The text ends at its first zero byte within the field. The rest is zero-filled, so bytes
      // after the end never reach the key, and a shorter string sorts before a longer one with the
      // same start.
      const auto* end = static_cast<const uint8_t*>(std::memchr(value, 0, field.Length));
      const size_t length = end != nullptr ? static_cast<size_t>(end - value) : field.Length;
      if (casing != nullptr) {
        for (size_t i = 0; i < length; ++i)
          out[i] = casing->Upper(value[i]);
      } else {
        std::memcpy(out, value, length);
      }
      std::memset(out + length, 0, field.Length - length);
      return;
    }
    [[fallthrough]]; // wide text is keyed as stored
  default:
    std::memcpy(out, value, field.Length);
    return;
  }
}

} // namespace

TKeyLayout::TKeyLayout(std::span<const TKeyFieldSource> fields, const TKeyOptions& options)
    : options_(options) {
  fields_.reserve(fields.size());
  uint16_t offset = 0;
  for (const TKeyFieldSource& source : fields) {
    TKeyField field;
    field.Type = source.Type;
    field.Subtype = source.Subtype;
    field.KeyOffset = offset;
    field.Length = static_cast<uint16_t>(KeyValueSize(source.Type, source.Subtype, source.Size));
    field.RecordOffset = source.RecordOffset;
    field.Virtual = source.Virtual;
    field.Descending = source.Descending;
    fields_.push_back(field);
    // Each field takes one presence byte plus its value. With values of 4 and 2 bytes, the offsets
    // are 0 and 5 and the value size is 8. The key size is 12 when the index is not unique.
    offset = static_cast<uint16_t>(offset + 1 + field.Length);
  }
  valueSize_ = offset;
  keySize_ = static_cast<uint16_t>(offset + (options.Unique ? 0 : L::RecordIDSuffixSize));
  if (options.CaseInsensitive) casing_ = &TTextLocale::Get(options.Locale);
}

TKeyLayout TKeyLayout::ForIndex(const TIndexDescriptor& descriptor,
                                std::span<const TFieldDescriptor> fields, TLCID locale) {
  std::vector<TKeyFieldSource> sources;
  sources.reserve(descriptor.FieldCount);
  for (int i = 0; i < descriptor.FieldCount; ++i) {
    const TFieldDescriptor* field = FindTableField(fields, descriptor.Fields[i]);
    if (field == nullptr) continue; // checked when the index was defined and opened
    sources.push_back({field->Type(), field->Subtype(), static_cast<uint16_t>(field->Size()),
                       static_cast<uint16_t>(field->Offset()), field->IsVirtual(),
                       descriptor.FieldIsDescending(i)});
  }
  return TKeyLayout(sources, {descriptor.Unique, descriptor.CaseInsensitive, locale});
}

TKeyLayout TKeyLayout::FullText(TLCID locale) {
  TKeyLayout layout;
  layout.options_ = {false, true, locale};
  layout.keySize_ = L::FullTextKeySize;
  // The layout has no fields, so BuildKey writes only the RecordID, at offset 64, the last 4 of
  // the 68 bytes.
  layout.valueSize_ = L::FullTextSuffixOffset;
  layout.fullText_ = true;
  layout.casing_ = &TTextLocale::Get(locale);
  return layout;
}

void TKeyLayout::BuildKey(const uint8_t* record, int32_t recordID, uint8_t* key) const {
  for (const TKeyField& field : fields_) {
    uint8_t* out = key + field.KeyOffset;
    // A virtual field has no leading NULL byte and always counts as present. An absent field gets
    // presence 0 and an all-zero value, so NULLs sort before every present value.
    const bool present = field.Virtual || record[field.RecordOffset] != 0;
    const uint8_t* value = !present        ? ZeroValue
                           : field.Virtual ? record + field.RecordOffset
                                           : record + field.RecordOffset + 1;
    out[0] = present ? 1 : 0;
    EncodeValue(field, value, casing_, out + 1);
  }
  if (!options_.Unique) PutKeyRecordID(key + valueSize_, recordID);
}

void PutKeyRecordID(uint8_t* key, int32_t recordID) {
  PutSignedKey<int32_t>(key, recordID);
}

int32_t GetKeyRecordID(const uint8_t* key) {
  // Undoes PutKeyRecordID by flipping the top bit back.
  return static_cast<int32_t>(GetBE<uint32_t>(key) ^ 0x80000000u);
}

void BuildFullTextKey(uint16_t fieldNumber, std::string_view word, int32_t recordID,
                      const TTextLocale& locale, uint8_t* key) {
  key[0] = 1;
  PutBE<uint16_t>(key + 1, fieldNumber);
  uint8_t* text = key + L::FullTextWordOffset;
  // Words longer than 61 bytes are cut, and shorter ones are padded with zeros.
  const size_t length = std::min<size_t>(word.size(), L::FullTextWordSize);
  for (size_t i = 0; i < length; ++i)
    text[i] = locale.Upper(static_cast<unsigned char>(word[i]));
  std::memset(text + length, 0, L::FullTextWordSize - length);
  PutKeyRecordID(key + L::FullTextSuffixOffset, recordID);
}

} // namespace vx
