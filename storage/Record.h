// TRecord, the data file's buffer: one record image (DataFileLayout.h), deciphered as it
// comes from the disk and enciphered as it goes back when the table is encrypted. And the
// rules for setting and reading a field's value in a record image, shared by the cached
// records and the cursors' record buffers.
#pragma once

#include "storage/Buffer.h"
#include "storage/Crypto.h"

#include <cstdint>
#include <memory>

namespace vx {

class TDataFile;
class TFieldDescriptor;
class TTextLocale;

class TRecord : public TBuffer {
public:
  explicit TRecord(TDataFile& owner);
  // A record whose bytes lie right behind it, in one allocation: a cache of many small
  // records pays one allocation and no separate block per record.
  static std::unique_ptr<TRecord> New(TDataFile& owner);
  // Frees what New or a plain new allocated (neither knows the other's size).
  static void operator delete(void* memory) { ::operator delete(memory); }

  // 1 = deleted (on the free chain); any other value = in use.
  uint8_t GetStatus() const;
  void SetStatus(uint8_t status);
  bool Deleted() const;
  // The next record on the free chain, for a deleted record; 0 otherwise.
  int32_t GetNextFree() const;
  void SetNextFree(int32_t number);
  int32_t GetRecordID() const;
  void SetRecordID(int32_t id);
  TDigest GetRecordHash() const;
  void SetRecordHash(const TDigest& hash);

  void LoadFromDisk(const uint8_t* raw) override;
  void SaveToDisk(uint8_t* raw) override;

private:
  TRecord(TDataFile& owner, uint8_t* storage, uint32_t room);

  // The owner, as the data file it is (not kept twice: a cache holds thousands of records).
  TDataFile& File() const;
};

// Stores a value in a field of a record image; `value` null stores NULL. The value is in
// the field's stored encoding: a zero-terminated string for String fields (two bytes per
// character for wide strings), PhysicalSize() bytes otherwise. Strings lose their trailing
// blanks (FixedChar keeps them) and take the field's character case with `locale`, the
// table's (needed only for fields with a character case); an empty string is NULL.
// Booleans are stored as 0 or 1. Virtual and computed fields are not set this way.
void PutFieldValue(uint8_t* record, const TFieldDescriptor& field, const void* value,
                   const TTextLocale* locale);

// Stores a BLOB reference: a first block number (0 or positive; NULL when 0), or the
// negated identity of an open BLOB, NULL exactly when `openValueEmpty`.
void PutBlobReference(uint8_t* record, const TFieldDescriptor& field, int32_t reference,
                      bool openValueEmpty);

// Copies a field's value out of a record image (ValueSize() bytes: 4 for a BLOB
// reference); false, and nothing copied, when it is NULL. The virtual fields are never NULL.
bool GetFieldValue(const uint8_t* record, const TFieldDescriptor& field, void* value);
bool FieldIsNull(const uint8_t* record, const TFieldDescriptor& field);

} // namespace vx
