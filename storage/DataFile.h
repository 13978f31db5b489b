// TDataFile: a table's data file, the buffered file whose buffers are the table's records
// (TRecord), numbered from 1. It holds the 512-byte table header and the field descriptors
// in memory; the layout is in DataFileLayout.h.
//
// The header is stored in clear; in an encrypted table the descriptor area (as one buffer)
// and every record are enciphered with the cipher of the password that unlocked the table.
//
// Deleted records form the free chain: the header holds its head, each deleted record the
// number of the next one. An insert takes the head of the chain, or appends a record when
// the chain is empty.
#pragma once

#include "storage/BufferedFile.h"
#include "storage/Crypto.h"
#include "storage/DataFileLayout.h"
#include "storage/FieldDescriptor.h"

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class TDataPassword;
class TRecord;
class TTextLocale;

// Finds the password that unlocks an encrypted table from the check value its header
// stores (the session's search, which may ask the user); null when there is none.
using TPasswordSearch = std::function<const TDataPassword*(const TDigest& checkValue)>;

// What a new table is made with besides its fields (the properties kept in the header).
struct TTableProperties {
  uint32_t Locale = 0;
  uint16_t UserMajorVersion = 0;
  uint16_t UserMinorVersion = 0;
  // The password of an encrypted table; null for a table in clear.
  const TDataPassword* Password = nullptr;
  std::string Description;
  int32_t IndexPageSize = 4096;
  int32_t BlobBlockSize = 512;
  int32_t LastAutoInc = 0;
};

class TDataFile : public TBufferedFile {
public:
  // `tableName` names the table in errors.
  TDataFile(TStorageEngine& engine, TBufferedTable* table, std::string tableName);

  const std::string& TableName() const { return tableName_; }
  void SetTableName(std::string name) { tableName_ = std::move(name); }
  std::string GetFileName() const override { return tableName_; }

  // How an encrypted table finds its password when opened.
  void SetPasswordSearch(TPasswordSearch search) { passwordSearch_ = std::move(search); }
  // The password that unlocked the table (or made it); null for a table in clear.
  const TDataPassword* Password() const { return password_; }

  // Opening reads and checks the header (version, signature, field count), finds the
  // password of an encrypted table and reads the field descriptors. Any failure closes the
  // file again.
  void Open() override;
  void Close() override;
  // A new, empty file: version, signature and next record number set, no fields yet.
  void CreateNew() override;

  // TBufferedFile's parameters.
  std::unique_ptr<TBuffer> NewBuffer() override;
  [[noreturn]] void RaiseBuffersCorrupt() override;
  void CheckCanAppend() override;
  void BufferAppended() override;
  uint32_t GetMaxBuffers() override;
  uint32_t GetReadAheadLimit() override;
  uint32_t GetDiskBufferSize() override { return static_cast<uint32_t>(RecordSize()); }
  uint32_t GetBufferDataSize() override { return static_cast<uint32_t>(RecordSize()); }
  uint64_t GetFirstBufferOffset() override { return RecordAreaOffset(FieldCount()); }
  int32_t GetBufferCount() override { return NextRecordNumber() - 1; }
  int32_t GetChangeCount() override { return ChangeCount(); }
  uint32_t GetRecentProbeDepth() override { return 4; }
  uint32_t GetGrowStep() override { return 64; }
  uint32_t GetReadAheadCount(TFileCursor* cursor, TReadDirection direction) override;
  void ReadHeader() override;
  bool WriteHeader(bool force) override;
  void MarkHeaderChanged() override;
  void Empty() override;
  void CheckAfterOpen() override;
  bool VerifyOrRepair(TFileCursor* cursor, bool verifyOnly) override;
  bool HeaderChanged() override;
  // Whether records can be read by the field descriptors: each field's size and offset and
  // the record size are the ones the fields' types give (a verification leaves a damaged
  // layout as it found it).
  bool LayoutValid() const;

  // Replaces the field definitions (numbers, names, types, declared sizes, ...): computes
  // each field's physical size and offset and returns the record size. Raises "Too many
  // BLOB fields ..." for a 129th BLOB field and "Maximum record size exceeded ..." above
  // 32768 bytes.
  int SetFieldDefinitions(std::span<const TFieldDescriptor> fields);
  void SetTableProperties(const TTableProperties& properties);
  void ReadFieldDefinitions();
  // Writes the descriptors when they changed.
  void WriteFieldDefinitions();
  bool FieldDefinitionsChanged() const { return descriptorsChanged_; }

  const std::vector<TFieldDescriptor>& Fields() const { return fields_; }
  // -1 and -2 give RecordID and RecordHash; else the field with that number; null if none.
  const TFieldDescriptor* FindField(int number) const;
  // RecordID and RecordHash first, then the user fields, without regard to case.
  const TFieldDescriptor* FindFieldByName(std::string_view name) const;
  // The table's locale, for the character case of strings (the default one for locale 0).
  const TTextLocale& TextLocale() const;
  // Stores a field value in a record image of this table (see PutFieldValue in Record.h),
  // strings in the field's character case by the table's locale.
  void PutFieldValue(uint8_t* record, const TFieldDescriptor& field, const void* value) const;

  // The header.
  const std::array<uint8_t, DataHeader::Size>& HeaderImage() const { return header_; }
  int32_t ChangeCount() const;
  uint8_t Version() const { return header_[DataHeader::Version]; }
  int32_t FirstFree() const;
  void SetFirstFree(int32_t number);
  int32_t NextRecordNumber() const;
  int32_t LastRecordID() const;
  void SetLastRecordID(int32_t id);
  int32_t LastAutoInc() const;
  void SetLastAutoInc(int32_t value);
  int32_t RecordCount() const;
  void SetRecordCount(int32_t count);
  int RecordSize() const;
  int FieldCount() const;
  int BlobFieldCount() const;
  int32_t BlobBlockSize() const;
  int32_t LastBlobCounter() const;
  int32_t IndexPageSize() const;
  double LastUpdated() const;
  std::string_view Description() const;
  bool Encrypted() const { return header_[DataHeader::Encrypted] != 0; }
  TDigest PasswordCheckValue() const;
  uint32_t Locale() const;
  uint16_t UserMajorVersion() const;
  uint16_t UserMinorVersion() const;
  bool HeaderIsChanged() const { return header_[DataHeader::HeaderChanged] != 0; }

  // The counters: each adds 1 to the header value, marks the header changed and returns it.
  // RecordIDs and AutoInc values never wrap: at 2147483647 the next one is refused with
  // "The table '%s' is full and cannot contain any more data" (CheckCanIssue). The BLOB
  // change counter, only compared for change, wraps.
  int32_t NextRecordID();
  int32_t NextAutoInc();
  int32_t NextBlobCounter();
  // Raises the table-full error when `last` is the greatest RecordID or AutoInc value.
  void CheckCanIssue(int32_t last) const;
  void IncrementRecordCount();
  void DecrementRecordCount();
  // The first free record when the chain is not empty, else the next record number.
  int32_t GetFirstFreeOrNext() const { return FirstFree() != 0 ? FirstFree() : NextRecordNumber(); }

  // The free chain. FreeRecord puts a record at its head (status deleted). TakeRecord
  // fetches, pinned, the record an insert fills: the head of the chain, unlinked, or a new
  // one appended; false when another process changed the table (start again).
  void FreeRecord(TRecord& record);
  bool TakeRecord(TFileCursor* cursor, TRecord*& record);

  // The RecordHash of a record image: the MD5 digest of its field slots. With BLOB fields
  // in the table, their slots count as zero (a BLOB's reference changes without the
  // record's values changing).
  TDigest RecordHash(const uint8_t* record) const;

  // Enciphers or deciphers a buffer in place when the table is encrypted.
  void Encipher(uint8_t* bytes, size_t length) const;
  void Decipher(uint8_t* bytes, size_t length) const;

  // A cursor's scan reads records through these (see TBufferedFile::GetScanned): record
  // `number` (RecordSize bytes, deciphered) from the read run, or null when the run does not
  // serve it; valid until the next call to this file.
  const uint8_t* RunRecord(int32_t number) {
    const uint8_t* image = RunImage(number);
    return image == nullptr || !Encrypted() ? image : Deciphered(image);
  }
  // GetScanned, with the run's image as its record, deciphered.
  bool GetScannedRecord(TFileCursor* cursor, TReadDirection direction, int32_t number,
                        TBuffer*& buffer, const uint8_t*& record);

private:
  // A copy of a record's disk image, deciphered.
  const uint8_t* Deciphered(const uint8_t* image);
  void SetHeaderChanged(bool changed) { header_[DataHeader::HeaderChanged] = changed ? 1 : 0; }
  void SetNextRecordNumber(int32_t number);
  void FindPassword();
  // Physical sizes, physical decimals and offsets from the types and declared sizes;
  // returns the record size they give (before the limit is checked).
  static int LayOut(std::span<TFieldDescriptor> fields);
  void Report(const std::string& message) const;
  [[noreturn]] void RaiseHeaderCorrupt() const;

  std::string tableName_;
  std::array<uint8_t, DataHeader::Size> header_{};
  std::vector<TFieldDescriptor> fields_;
  bool descriptorsChanged_ = false;
  const TDataPassword* password_ = nullptr;
  mutable const TTextLocale* locale_ = nullptr;
  TPasswordSearch passwordSearch_;
  std::vector<uint8_t> deciphered_; // Deciphered's record
};

} // namespace vx
