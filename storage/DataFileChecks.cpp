// The rules a table's definition follows: checked before a table is made, after its data
// file is opened, and (with mends) by VerifyOrRepair in DataFileRepair.cpp.
#include "storage/DataFileChecks.h"

#include "platform/Locale.h"
#include "storage/DataFile.h"
#include "storage/EngineError.h"
#include "storage/FieldName.h"
#include "storage/ValueText.h"

#include <algorithm>

namespace vx {

namespace {

// Strips every byte at or below a space (control characters and spaces) from both ends; bytes are
// compared unsigned, so bytes of 0x80 and above are kept.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
    text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
    text.remove_suffix(1);
  return text;
}

// A limit of 0 means the type takes no declared size, so the size must be 0; otherwise it must lie
// from 1 to the limit.
bool SizeWithinLimits(const TFieldDescriptor& field) {
  const int limit = field.SizeLimit();
  return limit == 0 ? field.Size() == 0 : field.Size() >= 1 && field.Size() <= limit;
}

bool ValueTextsValid(const TFieldDescriptor& field) {
  return IsValidValueText(field, field.DefaultValue()) &&
         IsValidValueText(field, field.MinValue()) && IsValidValueText(field, field.MaxValue());
}

} // namespace

// The checks run in a fixed order, and that order decides which error is raised first. The fields
// are changed in place as they are checked: names are trimmed, sizes and decimals are cleared, and
// numbers are renumbered.
void CheckNewTableDefinition(const std::string& tableName, const TNewTableDefinition& table,
                             std::span<TFieldDescriptor> fields) {
  auto fail = [&tableName](uint16_t code, std::string_view field = {}) {
    RaiseEngineError(code, {.TableName = tableName, .FieldName = std::string(field)});
  };
  // A password made only of spaces or control characters counts as empty. The length limit is
  // measured in bytes before trimming.
  if (table.Encrypted &&
      (Trimmed(table.Password).empty() || table.Password.size() > MaxPasswordLength))
    fail(VXDB_INVALIDPASSWORD);
  if (!IsLocaleAvailable(table.Locale)) fail(VXDB_CANNOTLOADLDDRV);
  // No fields at all and more than 1024 fields both give the field-limit error.
  if (fields.empty() || fields.size() > static_cast<size_t>(MaxFieldCount)) fail(VXDB_FLDLIMIT);
  // A bad index page size and too many secondary indexes share one error.
  if (table.IndexPageSize < static_cast<int32_t>(IndexLayout::MinPageSize) ||
      table.IndexPageSize > static_cast<int32_t>(IndexLayout::MaxPageSize) ||
      table.IndexCount > MaxIndexCount)
    fail(VXDB_INDEXLIMIT);
  if (table.BlobBlockSize < MinBlobBlockSize || table.BlobBlockSize > MaxBlobBlockSize)
    fail(VXDB_BLOBLIMIT);
  for (size_t i = 0; i < fields.size(); ++i) {
    TFieldDescriptor& field = fields[i];
    field.SetName(Trimmed(field.Name())); // cut to 60 by the name's area
    const std::string_view name = field.Name();
    // Only the fields before this one are compared, so a duplicate name or number is reported at
    // its second occurrence.
    const auto earlier = fields.first(i);
    if (name.empty() || !IsFieldNameStart(name.front()) || IsVirtualFieldName(name) ||
        std::any_of(earlier.begin(), earlier.end(),
                    [name](const TFieldDescriptor& f) { return SameFieldName(f.Name(), name); }))
      fail(VXDB_INVALIDFIELDNAME, name);
    // A type the engine does not know would make a file that fails its own checks.
    if (!IsEngineType(field.Type()) ||
        std::any_of(earlier.begin(), earlier.end(),
                    [&field](const TFieldDescriptor& f) { return f.Number() == field.Number(); }))
      fail(VXDB_INVALIDFLDTYPE, name);
    // Clearing the size first means a size given for a type without a declared size is dropped
    // rather than checked.
    if (!HasDeclaredSize(field.Type())) field.SetSize(0);
    if (!SizeWithinLimits(field)) fail(VXDB_INVALIDFLDTYPE, name);
    if (!ValueTextsValid(field)) fail(VXDB_INVALIDVCHKSTRUCT, name);
    const int level = field.CompressionLevel();
    // Level 0 is allowed for any field; a nonzero level needs a BLOB field and at most 9.
    if (level != 0 && (!field.IsBlob() || level > MaxCompressionLevel))
      fail(VXDB_INVALIDFLDTYPE, name);
    if (field.Type() != etBCD) field.SetDecimals(0);
  }
  // The file keeps each descriptor's number equal to its position; once the numbers are
  // known to be distinct, the position is the number.
  for (size_t i = 0; i < fields.size(); ++i)
    fields[i].SetNumber(static_cast<int>(i + 1));
}

// A stored locale of 0 means the default ordering and needs no lookup.
void TDataFile::CheckAfterOpen() {
  if (Locale() != 0 && !IsLocaleAvailable(Locale()))
    RaiseEngineError(VXDB_CANNOTLOADLDDRV, {.TableName = tableName_});
  // The offset each field that is not computed must have: its slot starts where the previous slots
  // end, counted from the 25-byte record header.
  int offset = RecordLayout::HeaderSize;
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TFieldDescriptor& field = fields_[i];
    const std::string_view name = field.Name();
    // The clash test scans every other field, in either direction, for the same name or the same
    // number.
    const bool clash = std::any_of(fields_.begin(), fields_.end(), [&](const TFieldDescriptor& f) {
      return &f != &field && (SameFieldName(f.Name(), name) || f.Number() == field.Number());
    });
    if (name.empty() || field.NameLength() > static_cast<int>(MaxFieldNameLength) ||
        !IsFieldNameStart(name.front()) || clash || field.Type() == 0 || !SizeWithinLimits(field) ||
        !ValueTextsValid(field) || (field.Type() != etBCD && field.Decimals() != 0) ||
        (!field.Computed() && field.Offset() != offset) ||
        field.Number() != static_cast<int>(i + 1))
      RaiseHeaderCorrupt();
    offset += field.SlotSize();
  }
  // Laying out a copy leaves the descriptors as read. The record size their types give must match
  // the header's.
  std::vector<TFieldDescriptor> laidOut = fields_;
  const int recordSize = LayOut(laidOut);
  if (RecordSize() != recordSize) RaiseHeaderCorrupt();
  // Worked example: with 2 fields the record area starts at 512 + 2 × 768 = 2048. A file of 2688
  // bytes with 64-byte records holds 10 records, so the next record number must be 11 and the
  // free-chain head must be from 0 to 10.
  const uint64_t fileSize = GetPhysicalSize();
  const uint64_t recordArea = GetFirstBufferOffset();
  const uint64_t afterDescriptors = fileSize > recordArea ? fileSize - recordArea : 0;
  const uint64_t records = afterDescriptors / static_cast<uint64_t>(recordSize);
  if (fileSize < recordArea || afterDescriptors % static_cast<uint64_t>(recordSize) != 0 ||
      static_cast<uint64_t>(NextRecordNumber()) != records + 1 || FirstFree() < 0 ||
      static_cast<uint64_t>(FirstFree()) > records)
    RaiseHeaderCorrupt();
}

} // namespace vx
