// Index keys: the layout of an index's keys and the one encoder that turns a record image
// into a key. A key is, per key field, a null byte (1 = value present, 0 = NULL) and the
// value in key form, a big-endian image that sorts as unsigned bytes in the value's order;
// a non-unique index appends the record's RecordID. NULL is keyed as the all-zero value, so
// that its null byte alone orders it before every value.
//
// Key forms: signed integers (Integer, Date, Time, AutoInc, SmallInt, LargeInt and the
// RecordID suffix) big-endian with the sign bit inverted; Word and Boolean big-endian;
// doubles (Float, Currency, Timestamp) as their IEEE bits with the sign bit set for values
// >= 0 and every bit inverted for negative ones; BCD as a LargeInt currency amount (the
// value x 10000, rounded); String as zero-terminated, zero-filled text, upper-cased with
// the table's locale in a case-insensitive index; Bytes, VarBytes and RecordHash as stored.
#pragma once

#include "platform/Locale.h"
#include "storage/IndexDescriptor.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vx {

// One key field as the caller describes it.
struct TKeyFieldSource {
  uint8_t Type = 0;
  uint8_t Subtype = 0;
  uint16_t Size = 0;         // declared size of String, Bytes and VarBytes fields
  uint16_t RecordOffset = 0; // of the field's slot in the record: null byte, then value
  bool Virtual = false;      // RecordID, RecordHash: the value at RecordOffset, no null byte
  bool Descending = false;
};

// A key field as laid out in the key.
struct TKeyField {
  uint8_t Type = 0;
  uint8_t Subtype = 0;
  uint16_t KeyOffset = 0; // of its null byte in the key
  uint16_t Length = 0;    // of its value in the key
  uint16_t RecordOffset = 0;
  bool Virtual = false;
  bool Descending = false;
};

struct TKeyOptions {
  bool Unique = true;
  bool CaseInsensitive = false;
  TLCID Locale = 0; // 0: the default ordering
};

class TKeyLayout {
public:
  TKeyLayout() = default;
  TKeyLayout(std::span<const TKeyFieldSource> fields, const TKeyOptions& options);

  // The layout of an index of a table.
  static TKeyLayout ForIndex(const TIndexDescriptor& descriptor,
                             std::span<const TFieldDescriptor> fields, TLCID locale);
  // The layout of full-text keys: 1, field number, word, RecordID.
  static TKeyLayout FullText(TLCID locale);

  uint16_t KeySize() const { return keySize_; }
  // The key without the RecordID suffix of a non-unique index.
  uint16_t ValueSize() const { return valueSize_; }
  bool Unique() const { return options_.Unique; }
  bool CaseInsensitive() const { return options_.CaseInsensitive; }
  TLCID Locale() const { return options_.Locale; }
  bool IsFullText() const { return fullText_; }
  std::span<const TKeyField> Fields() const { return fields_; }

  // Builds the key of a record image (KeySize bytes).
  void BuildKey(const uint8_t* record, int32_t recordID, uint8_t* key) const;

private:
  std::vector<TKeyField> fields_;
  TKeyOptions options_;
  uint16_t keySize_ = 0;
  uint16_t valueSize_ = 0;
  bool fullText_ = false;
  const TTextLocale* casing_ = nullptr; // set for case-insensitive layouts
};

// The key form of a RecordID (4 bytes).
void PutKeyRecordID(uint8_t* key, int32_t recordID);
int32_t GetKeyRecordID(const uint8_t* key);

// The full-text key of a word (68 bytes): 1, the field number big-endian, the word
// upper-cased with the locale's casing in 61 zero-filled bytes, the RecordID.
void BuildFullTextKey(uint16_t fieldNumber, std::string_view word, int32_t recordID,
                      const TTextLocale& locale, uint8_t* key);

} // namespace vx
