/*
 * Builds index descriptors, converts them to and from the file's descriptor bytes, and checks
 * index definitions before they are used. Load and Save map each member to a fixed IndexLayout
 * offset, using little-endian numbers and a short string for the name. CheckNewIndexes checks a
 * new table's indexes in order: the primary (either the default or one run through
 * CheckIndexFields), then each secondary's name and fields, then the full-text slot.
 * CheckIndexFields counts the listed fields, resolves each with FindTableField and derives KeySize
 * from KeyFieldsLength. Every failure goes through RaiseIndexError, which names the table and,
 * when known, the index and field.
 */
#include "storage/IndexDescriptor.h"

#include "storage/EngineError.h"
#include "storage/FieldName.h"
#include "storage/FieldTypes.h"
#include "storage/LittleEndian.h"
#include "storage/ShortString.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vx {

namespace L = IndexLayout;

namespace {

// The full-text slot's fixed name, also used as its display name in error messages.
constexpr std::string_view FullTextName = "Sys Text";

// Strips leading and trailing blanks only, so an empty or all-blank name gives an empty view. For
// example, "  Ab " has first 2 and last 3, giving a length of 2 and "Ab".
std::string_view Trimmed(std::string_view name) {
  const size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

// Marked noreturn, so each caller's check can be a bare if with no else.
[[noreturn]] void RaiseIndexError(uint16_t code, const std::string& tableName,
                                  std::string_view indexName = {},
                                  std::string_view fieldName = {}) {
  RaiseEngineError(code, {.TableName = tableName,
                          .FieldName = std::string(fieldName),
                          .IndexName = std::string(indexName)});
}

// Counts the fields of a list that ends at its first 0 entry; a nonzero entry after that
// is an error.
int CountListedFields(const TIndexDescriptor& d, std::string_view displayName,
                      const std::string& tableName) {
  // Example: Fields {3, 0, 5, 0, …} counts 1, and the later 5 then raises an invalid-descriptor
  // error naming field "5".
  int count = 0;
  while (count < L::MaxKeyFields && d.Fields[count] != 0)
    ++count;
  for (int i = count; i < L::MaxKeyFields; ++i)
    if (d.Fields[i] != 0)
      RaiseIndexError(VXDB_INVALIDIDXDESC, tableName, displayName, std::to_string(d.Fields[i]));
  return count;
}

} // namespace

const TFieldDescriptor* FindTableField(std::span<const TFieldDescriptor> fields, int number) {
  // The two virtual numbers are matched before the list is searched, so they resolve even when the
  // table does not list them.
  if (number == kRecordIDField) return &TFieldDescriptor::RecordIDField();
  if (number == kRecordHashField) return &TFieldDescriptor::RecordHashField();
  auto at = std::find_if(fields.begin(), fields.end(),
                         [number](const TFieldDescriptor& f) { return f.Number() == number; });
  return at != fields.end() ? &*at : nullptr;
}

int KeyLength(const TFieldDescriptor& field) {
  return KeyValueSize(field.Type(), field.Subtype(), field.Size());
}

bool IsFullTextField(const TFieldDescriptor& field) {
  // A virtual field is refused even when it is a String.
  return !field.IsVirtual() &&
         (field.Type() == etString || (field.Type() == etBlob && field.Subtype() == estMemo));
}

bool TIndexDescriptor::IsDefaultPrimary() const {
  // Only the shape is compared (a single RecordID field, unique); KeySize and the other options
  // are ignored.
  return FieldCount == 1 && Fields[0] == kRecordIDField && Unique;
}

TIndexDescriptor TIndexDescriptor::DefaultPrimary() {
  TIndexDescriptor d;
  d.KeySize = 5;
  d.Unique = true;
  d.FieldCount = 1;
  d.Fields[0] = kRecordIDField;
  return d;
}

TIndexDescriptor TIndexDescriptor::FullText(std::span<const int16_t> fields) {
  TIndexDescriptor d;
  d.Name = FullTextName;
  d.KeySize = L::FullTextKeySize;
  d.Compression = kcFull;
  d.NoCounts = true;
  // Fields beyond MaxKeyFields are dropped; the compression and no-counts options are fixed
  // whatever the caller passes.
  const size_t count = std::min<size_t>(fields.size(), L::MaxKeyFields);
  std::copy_n(fields.begin(), count, d.Fields.begin());
  d.FieldCount = static_cast<uint8_t>(count);
  return d;
}

TIndexDescriptor TIndexDescriptor::OnFields(std::string name,
                                            std::initializer_list<int16_t> fields) {
  TIndexDescriptor d;
  d.Name = std::move(name);
  const size_t count = std::min<size_t>(fields.size(), L::MaxKeyFields);
  std::copy_n(fields.begin(), count, d.Fields.begin());
  d.FieldCount = static_cast<uint8_t>(count);
  return d;
}

void TIndexDescriptor::Load(const uint8_t* bytes) {
  // The length byte is tested before the name is read, because the read is confined to the name
  // area and so cannot show the excess.
  NameTooLong = bytes[L::DscName] > L::MaxNameLength;
  Name = GetShortString(bytes + L::DscName, L::NameAreaSize);
  KeySize = GetLE<uint16_t>(bytes + L::DscKeySize);
  Descending = bytes[L::DscDescending] != 0;
  CaseInsensitive = bytes[L::DscCaseInsensitive] != 0;
  Unique = bytes[L::DscUnique] != 0;
  Compression = bytes[L::DscCompression];
  FieldCount = bytes[L::DscFieldCount];
  std::memcpy(FieldDescending.data(), bytes + L::DscFieldDescending, L::MaxKeyFields);
  for (int i = 0; i < L::MaxKeyFields; ++i)
    Fields[i] = GetLE<int16_t>(bytes + L::DscFieldNumbers + 2 * i);
  NoCounts = bytes[L::DscNoCounts] != 0;
}

void TIndexDescriptor::Save(uint8_t* bytes) const {
  // The whole descriptor is zeroed first, so every byte between the written members is stored as
  // 0.
  std::memset(bytes, 0, L::DescriptorSize);
  PutShortString(bytes + L::DscName, L::NameAreaSize, Name);
  PutLE<uint16_t>(bytes + L::DscKeySize, KeySize);
  bytes[L::DscDescending] = Descending;
  bytes[L::DscCaseInsensitive] = CaseInsensitive;
  bytes[L::DscUnique] = Unique;
  bytes[L::DscCompression] = Compression;
  bytes[L::DscFieldCount] = FieldCount;
  std::memcpy(bytes + L::DscFieldDescending, FieldDescending.data(), L::MaxKeyFields);
  for (int i = 0; i < L::MaxKeyFields; ++i)
    PutLE<int16_t>(bytes + L::DscFieldNumbers + 2 * i, Fields[i]);
  bytes[L::DscNoCounts] = NoCounts;
}

std::string IndexDisplayName(int slot, const TIndexDescriptor& descriptor) {
  // Chosen by slot, not by name: the checks clear the primary's stored name.
  return slot == L::PrimarySlot ? std::string("Primary") : descriptor.Name;
}

std::string NormalIndexName(std::string_view name) {
  // Example: "  Orders  " trims to "Orders"; a longer result is cut to MaxNameLength.
  return std::string(Trimmed(name).substr(0, L::MaxNameLength));
}

bool ValidIndexNameStart(std::string_view name) {
  return !name.empty() && IsFieldNameStart(name[0]);
}

bool SameIndexName(std::string_view a, std::string_view b) {
  return SameFieldName(Trimmed(a), Trimmed(b));
}

int KeyFieldsLength(const TIndexDescriptor& descriptor, std::span<const TFieldDescriptor> fields) {
  int length = 0;
  // Also bounded by MaxKeyFields, so a FieldCount read from a file that is too large cannot index
  // past Fields. Example: key lengths 4 and 10 give 5 + 11 = 16.
  for (int i = 0; i < descriptor.FieldCount && i < L::MaxKeyFields; ++i) {
    const TFieldDescriptor* field = FindTableField(fields, descriptor.Fields[i]);
    // The -1 then fails ValidKeyFieldsLength, which needs at least 1.
    if (field == nullptr) return -1;
    length += KeyLength(*field) + 1;
  }
  return length;
}

bool ValidKeyFieldsLength(int length, uint32_t pageSize) {
  // Example: for a page size of 4096 and the 13-byte header, (4096 - 13) / 3 = 1361, so any sum up
  // to 1361 is allowed.
  return length >= 1 && length <= L::MaxKeyLength &&
         static_cast<uint32_t>(length) <= (pageSize - L::PageHeaderSize) / 3;
}

void CheckIndexFields(TIndexDescriptor& descriptor, std::string_view displayName,
                      std::span<const TFieldDescriptor> fields, uint32_t pageSize,
                      const std::string& tableName) {
  // A FieldCount over the limit is refused here. Otherwise the caller's count is ignored and
  // replaced by the number of leading nonzero entries.
  if (descriptor.FieldCount > L::MaxKeyFields) RaiseIndexError(VXDB_INDEXLIMIT, tableName);
  descriptor.FieldCount =
      static_cast<uint8_t>(CountListedFields(descriptor, displayName, tableName));
  for (int i = 0; i < descriptor.FieldCount; ++i) {
    const TFieldDescriptor* field = FindTableField(fields, descriptor.Fields[i]);
    if (field == nullptr)
      RaiseIndexError(VXDB_INVALIDIDXDESC, tableName, displayName,
                      std::to_string(descriptor.Fields[i]));
    // BLOB fields cannot be key fields, so this raises the column-required error and names the
    // field.
    if (field->IsBlob()) RaiseIndexError(VXDB_SEARCHCOLREQD, tableName, displayName, field->Name());
  }
  // The descending option orders every key field descending; the per-field flags say so
  // too, for readers that follow only them.
  if (descriptor.Descending)
    std::fill_n(descriptor.FieldDescending.begin(), descriptor.FieldCount, uint8_t{1});
  // Every field was resolved above, so the only way this can fail is on the size limits.
  const int length = KeyFieldsLength(descriptor, fields);
  if (!ValidKeyFieldsLength(length, pageSize))
    RaiseIndexError(VXDB_INVALIDKEY, tableName, displayName);
  // Example: a sum of 16 on a non-unique index gives KeySize 16 + 4 = 20.
  descriptor.KeySize =
      static_cast<uint16_t>(length + (descriptor.Unique ? 0 : L::RecordIDSuffixSize));
}

namespace {

void CheckFullTextFields(TIndexDescriptor& fullText, std::span<const TFieldDescriptor> fields,
                         const std::string& tableName) {
  const int count = CountListedFields(fullText, FullTextName, tableName);
  for (int i = 0; i < count; ++i) {
    const TFieldDescriptor* field = FindTableField(fields, fullText.Fields[i]);
    // The null test comes first, so the field is dereferenced below only when it was found.
    // Negative numbers (the virtual fields) raise an invalid-descriptor error here, not the
    // column-required one.
    if (field == nullptr || fullText.Fields[i] < 0)
      RaiseIndexError(VXDB_INVALIDIDXDESC, tableName, FullTextName,
                      std::to_string(fullText.Fields[i]));
    if (!IsFullTextField(*field))
      RaiseIndexError(VXDB_SEARCHCOLREQD, tableName, FullTextName, field->Name());
  }
  // Rebuilt through FullText so that the name, key size and options are the fixed ones. FullText
  // copies the fields out of the span before the assignment overwrites them.
  fullText = TIndexDescriptor::FullText(std::span(fullText.Fields.data(), count));
}

} // namespace

void CheckNewIndexes(TIndexDescriptor& primary, std::vector<TIndexDescriptor>& secondaries,
                     TIndexDescriptor& fullText, std::span<const TFieldDescriptor> fields,
                     uint32_t pageSize, const std::string& tableName) {
  if (secondaries.size() > static_cast<size_t>(L::MaxSecondaryIndexes))
    RaiseIndexError(VXDB_INDEXLIMIT, tableName);
  // The primary is forced to be nameless, unique and counted before any check, whatever the caller
  // set.
  primary.Name.clear();
  primary.Unique = true;
  primary.NoCounts = false;
  // A first field of 0 means no fields are listed, and the default index replaces all of the
  // caller's options.
  if (primary.Fields[0] == 0) {
    primary = TIndexDescriptor::DefaultPrimary();
  } else {
    CheckIndexFields(primary, "Primary", fields, pageSize, tableName);
  }
  for (size_t i = 0; i < secondaries.size(); ++i) {
    TIndexDescriptor& d = secondaries[i];
    // The name is normalised first, so the checks and error messages below use the trimmed, cut
    // form.
    d.Name = NormalIndexName(d.Name);
    d.NoCounts = false;
    if (d.Name.empty()) RaiseIndexError(VXDB_INDEXNAMEREQUIRED, tableName);
    if (!ValidIndexNameStart(d.Name)) RaiseIndexError(VXDB_INVALIDINDEXNAME, tableName, d.Name);
    // Each name is compared only with earlier entries, so when two names match, the later one is
    // reported.
    for (size_t j = 0; j < i; ++j)
      if (SameIndexName(secondaries[j].Name, d.Name))
        RaiseIndexError(VXDB_INDEXEXISTS, tableName, d.Name);
    CheckIndexFields(d, d.Name, fields, pageSize, tableName);
  }
  CheckFullTextFields(fullText, fields, tableName);
}

} // namespace vx
