// Index descriptors: the in-memory form of one 768-byte descriptor of the index file, and
// the rules every index definition obeys (names, key fields, key size), shared by the
// creation checks, the index operations of the index file and its verification. Key fields
// are the table's fields as the data file describes them.
#pragma once

#include "storage/FieldDescriptor.h"
#include "storage/IndexFileLayout.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// The field with a number: -1 and -2 give the virtual RecordID and RecordHash fields
// (which need not be listed), any other number the listed field; null when none.
const TFieldDescriptor* FindTableField(std::span<const TFieldDescriptor> fields, int number);

// The bytes a field's value takes in a key (without its null byte).
int KeyLength(const TFieldDescriptor& field);

// Fields whose words the full-text index holds: String fields and Memo fields (BLOB
// subtype 22).
bool IsFullTextField(const TFieldDescriptor& field);

struct TIndexDescriptor {
  std::string Name;
  uint16_t KeySize = 0; // derived: the key fields with their null bytes, + 4 when not unique
  bool Descending = false;
  bool CaseInsensitive = false;
  bool Unique = false;
  uint8_t Compression = kcNone;
  uint8_t FieldCount = 0;
  std::array<uint8_t, IndexLayout::MaxKeyFields> FieldDescending{};
  std::array<int16_t, IndexLayout::MaxKeyFields> Fields{}; // unused entries 0
  bool NoCounts = false;
  // As read from a file: the stored name was longer than 60 characters (and is cut).
  bool NameTooLong = false;

  // Field i (0-based) sorts descending: its own flag or the index's.
  bool FieldIsDescending(int i) const { return Descending || FieldDescending[i] != 0; }
  bool IsDefaultPrimary() const;

  // The primary index every table has unless another is defined: unique, on RecordID,
  // key size 5, no compression.
  static TIndexDescriptor DefaultPrimary();
  // The full-text slot over the given fields.
  static TIndexDescriptor FullText(std::span<const int16_t> fields = {});
  // A secondary index on the given key fields, in that order, ascending; its options stay
  // at their defaults for the caller to set.
  static TIndexDescriptor OnFields(std::string name, std::initializer_list<int16_t> fields);

  void Load(const uint8_t* bytes);
  void Save(uint8_t* bytes) const;

  bool operator==(const TIndexDescriptor&) const = default;
};

// The name messages give an index: "Primary" for the primary index.
std::string IndexDisplayName(int slot, const TIndexDescriptor& descriptor);

// Index names: trimmed of blanks and cut to 60 characters; they start as field names do
// and compare as field names do, without regard to case.
std::string NormalIndexName(std::string_view name);
bool ValidIndexNameStart(std::string_view name);
bool SameIndexName(std::string_view a, std::string_view b);

// The sum over an index's key fields of key length + 1; -1 when a field does not exist.
int KeyFieldsLength(const TIndexDescriptor& descriptor, std::span<const TFieldDescriptor> fields);
// Whether that sum suits a page size: 1 to 4106 and at most (pageSize - 13) / 3.
bool ValidKeyFieldsLength(int length, uint32_t pageSize);

// The checks a new table's indexes pass before any file is written. They name the primary
// index, give each index its derived key size and normalised name, turn a primary index
// without fields into the default one and set the full-text slot's fixed options; a
// failure raises the engine error that names the table and index.
void CheckNewIndexes(TIndexDescriptor& primary, std::vector<TIndexDescriptor>& secondaries,
                     TIndexDescriptor& fullText, std::span<const TFieldDescriptor> fields,
                     uint32_t pageSize, const std::string& tableName);

// The checks one index definition passes when it is added to an existing table: at most
// 128 key fields, no BLOB field; gives it its field count and derived key size, and with
// the descending option every key field's descending flag. Names are
// checked by the caller.
void CheckIndexFields(TIndexDescriptor& descriptor, std::string_view displayName,
                      std::span<const TFieldDescriptor> fields, uint32_t pageSize,
                      const std::string& tableName);

} // namespace vx
