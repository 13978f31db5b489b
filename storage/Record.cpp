/*
 * TRecord is a data file's cached record image: its accessors read and write the status,
 * free-chain link, record ID and hash at fixed offsets (the numbers little-endian), and loading
 * and saving wrap the base buffer copy with the file's Decipher and Encipher. The free functions
 * store and read field values in any record image, where each non-virtual field's slot is a
 * null-flag byte followed by its value area.
 */
#include "storage/Record.h"

#include "platform/Locale.h"
#include "storage/DataFile.h"
#include "storage/FieldDescriptor.h"
#include "storage/LittleEndian.h"

#include <cstring>
#include <new>

namespace vx {

TRecord::TRecord(TDataFile& owner) : TBuffer(owner) {}

TRecord::TRecord(TDataFile& owner, uint8_t* storage, uint32_t room)
    : TBuffer(owner, storage, room) {}

TDataFile& TRecord::File() const {
  return static_cast<TDataFile&>(Owner());
}

// The record and its data share one block of sizeof(TRecord) + room bytes, with the data starting
// right after the object; if the constructor throws, the raw block is freed and the exception
// passed on.
std::unique_ptr<TRecord> TRecord::New(TDataFile& owner) {
  const uint32_t room = owner.GetBufferDataSize();
  void* memory = ::operator new(sizeof(TRecord) + room);
  try {
    return std::unique_ptr<TRecord>(
        new (memory) TRecord(owner, static_cast<uint8_t*>(memory) + sizeof(TRecord), room));
  } catch (...) {
    ::operator delete(memory);
    throw;
  }
}

uint8_t TRecord::GetStatus() const {
  return Data()[RecordLayout::Status];
}

void TRecord::SetStatus(uint8_t status) {
  Data()[RecordLayout::Status] = status;
  // Every setter marks the buffer dirty; without that, the change would stay in the cache and
  // never reach the disk.
  SetDirty(true);
}

bool TRecord::Deleted() const {
  return GetStatus() == RecordLayout::Deleted;
}

int32_t TRecord::GetNextFree() const {
  // A live record reports 0 whatever bytes lie at the link offset.
  return Deleted() ? GetLE<int32_t>(Data() + RecordLayout::NextFree) : 0;
}

void TRecord::SetNextFree(int32_t number) {
  PutLE<int32_t>(Data() + RecordLayout::NextFree, number);
  SetDirty(true);
}

int32_t TRecord::GetRecordID() const {
  return GetLE<int32_t>(Data() + RecordLayout::RecordID);
}

void TRecord::SetRecordID(int32_t id) {
  PutLE<int32_t>(Data() + RecordLayout::RecordID, id);
  SetDirty(true);
}

TDigest TRecord::GetRecordHash() const {
  TDigest hash;
  std::memcpy(hash.data(), Data() + RecordLayout::RecordHash, hash.size());
  return hash;
}

void TRecord::SetRecordHash(const TDigest& hash) {
  std::memcpy(Data() + RecordLayout::RecordHash, hash.data(), hash.size());
  SetDirty(true);
}

void TRecord::LoadFromDisk(const uint8_t* raw) {
  // The base copies the raw bytes into the buffer first and deciphering works on that copy, so
  // `raw` is left as it was read.
  TBuffer::LoadFromDisk(raw);
  File().Decipher(Data(), Size());
}

void TRecord::SaveToDisk(uint8_t* raw) {
  // The base copies the buffer out first and only `raw` is enciphered, so the cached image stays
  // readable.
  TBuffer::SaveToDisk(raw);
  File().Encipher(raw, Size());
}

namespace {

// The case of 8-bit text, one table lookup per character.
void ApplyCase(char* text, size_t length, TCharCase charCase, const TTextLocale& locale) {
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    text[i] = static_cast<char>(charCase == ccUpper ? locale.Upper(c) : locale.Lower(c));
  }
}

// Stores a string in the value area; returns whether it is not empty. Wide strings are
// zero-terminated runs of 16-bit characters, with blanks as the 16-bit blank.
bool PutString(uint8_t* area, const TFieldDescriptor& field, const void* value,
               const TTextLocale* locale) {
  // One byte of the physical size is kept for the terminator: with PhysicalSize() 11, up to 10
  // bytes are stored and all 11 are zeroed first, so the value always ends in a zero.
  const size_t capacity = static_cast<size_t>(field.PhysicalSize()) - 1;
  const bool keepBlanks = field.Subtype() == estFixedChar;
  std::memset(area, 0, capacity + 1);
  if (field.Subtype() == estWideString) {
    const auto* source = static_cast<const uint8_t*>(value);
    size_t length = 0;
    while (length + 2 <= capacity && GetLE<uint16_t>(source + length) != 0)
      length += 2;
    while (length >= 2 && GetLE<uint16_t>(source + length - 2) == ' ')
      length -= 2;
    std::memcpy(area, source, length);
    return length > 0;
  }
  const auto* source = static_cast<const char*>(value);
  size_t length = strnlen(source, capacity);
  // Only FixedChar keeps trailing blanks, so a blank-only value of any other subtype becomes empty
  // and is stored as NULL.
  if (!keepBlanks) {
    while (length > 0 && source[length - 1] == ' ')
      --length;
  }
  std::memcpy(area, source, length);
  if (field.CharCase() != ccNone && locale != nullptr)
    ApplyCase(reinterpret_cast<char*>(area), length, field.CharCase(), *locale);
  return area[0] != 0;
}

} // namespace

void PutFieldValue(uint8_t* record, const TFieldDescriptor& field, const void* value,
                   const TTextLocale* locale) {
  if (field.IsVirtual() || field.Computed()) return;
  uint8_t* slot = record + field.Offset();
  uint8_t* area = slot + 1;
  if (value == nullptr) {
    std::memset(area, 0, static_cast<size_t>(field.ValueSize()));
    slot[0] = 0;
    return;
  }
  switch (field.Type()) {
  case etString:
    slot[0] = PutString(area, field, value, locale) ? 1 : 0;
    return;
  case etBlob:
    PutBlobReference(record, field, GetLE<int32_t>(static_cast<const uint8_t*>(value)), false);
    return;
  case etBoolean:
    PutLE<uint16_t>(area, GetLE<uint16_t>(static_cast<const uint8_t*>(value)) != 0 ? 1 : 0);
    slot[0] = 1;
    return;
  default:
    std::memcpy(area, value, static_cast<size_t>(field.PhysicalSize()));
    slot[0] = 1;
    return;
  }
}

void PutBlobReference(uint8_t* record, const TFieldDescriptor& field, int32_t reference,
                      bool openValueEmpty) {
  uint8_t* slot = record + field.Offset();
  PutLE<int32_t>(slot + 1, reference);
  // A reference of 0 or more is a block number, so 0 is NULL and 7 is a value; a negative one
  // marks an open BLOB and is NULL only with `openValueEmpty`, so -3 with true gives flag 0.
  slot[0] = (reference >= 0 ? reference != 0 : !openValueEmpty) ? 1 : 0;
}

bool FieldIsNull(const uint8_t* record, const TFieldDescriptor& field) {
  return !field.IsVirtual() && record[field.Offset()] == 0;
}

bool GetFieldValue(const uint8_t* record, const TFieldDescriptor& field, void* value) {
  if (field.IsVirtual()) {
    // Virtual fields have no flag byte: their PhysicalSize() bytes start at Offset() itself and
    // always count as present.
    std::memcpy(value, record + field.Offset(), static_cast<size_t>(field.PhysicalSize()));
    return true;
  }
  const uint8_t* slot = record + field.Offset();
  if (slot[0] == 0) return false;
  std::memcpy(value, slot + 1, static_cast<size_t>(field.ValueSize()));
  return true;
}

} // namespace vx
