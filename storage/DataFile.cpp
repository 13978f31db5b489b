/*
 * Keeps a table's data file: a buffered file whose buffers are records, plus the file's header
 * image in header_, the field descriptors, the password and the text locale. Open reads and checks
 * the header, finds the password and then reads the field definitions, which are stored
 * enciphered; CreateNew builds a fresh header instead. The header accessors read and write
 * little-endian fields of header_, and most setters only flag the header as changed, so
 * WriteHeader later writes it with a new change count. Deleted records form a chain through
 * FirstFree that TakeRecord reuses.
 */
#include "storage/DataFile.h"

#include "platform/DateTime.h"
#include "platform/Locale.h"
#include "storage/DataPassword.h"
#include "storage/EngineError.h"
#include "storage/FieldName.h"
#include "storage/LittleEndian.h"
#include "storage/Record.h"
#include "storage/ShortString.h"
#include "storage/StorageEngine.h"
#include "storage/TableFileHeader.h"

#include <algorithm>
#include <limits>

namespace vx {

namespace {

// What a cached record costs besides its data, counted against the cache's byte budget, so
// that the budget bounds the memory the cache really takes: the record object (its data lies
// right behind it, in the same allocation), the allocator's header of that allocation, and
// its share of the cache index (two slots of 16 bytes: the index is between three eighths
// and three quarters full).
constexpr uint32_t RecordOverhead = sizeof(TRecord) + 8 + 32;

} // namespace

TDataFile::TDataFile(TStorageEngine& engine, TBufferedTable* table, std::string tableName)
    : TBufferedFile(engine, table), tableName_(std::move(tableName)) {
  // A transaction's changed records spill as soon as the cache is full of them: most are
  // appended ones, which the transaction seldom visits again and which lie in runs of
  // consecutive numbers, so that spilling them costs one write per run. The cache's room is
  // better kept for the index pages, which inserts revisit at random.
  SetTransactionCacheBytes(0);
}

// The order matters: the password's check value comes from the header, and the field definitions
// are deciphered with that password. State is cleared first so that nothing of an earlier opening
// survives.
void TDataFile::Open() {
  if (IsOpen()) return;
  header_.fill(0);
  fields_.clear();
  password_ = nullptr;
  locale_ = nullptr;
  TBufferedFile::Open();
  try {
    ReadHeader();
    CheckVersionAndSignature(header_.data(), Engine().SignatureDigest(), tableName_);
    if (FieldCount() > MaxFieldCount) RaiseHeaderCorrupt();
    if (Encrypted()) FindPassword();
    ReadFieldDefinitions();
    ResetCache(); // the record size is known now
  } catch (...) {
    // Any failure leaves the file closed before the error goes on.
    Close();
    throw;
  }
}

void TDataFile::Close() {
  TBufferedFile::Close();
  fields_.clear();
  descriptorsChanged_ = false;
}

// Record numbers start at 1, because a free-chain head of 0 means the chain is empty. The header
// is flagged so that the first WriteHeader writes it.
void TDataFile::CreateNew() {
  header_.fill(0);
  fields_.clear();
  password_ = nullptr;
  locale_ = nullptr;
  TBufferedFile::CreateNew();
  header_[DataHeader::Version] = TableFormatVersion;
  const TDigest& signature = Engine().SignatureDigest();
  std::copy(signature.begin(), signature.end(), header_.begin() + DataHeader::Signature);
  SetNextRecordNumber(1);
  SetHeaderChanged(true);
}

// Raises the rights error when no search is set, no password matches the check value or the match
// does not unlock it; password_ is set only on success.
void TDataFile::FindPassword() {
  const TDigest checkValue = PasswordCheckValue();
  const TDataPassword* password = passwordSearch_ ? passwordSearch_(checkValue) : nullptr;
  if (password == nullptr || !password->Unlocks(Engine().Services(), checkValue))
    RaiseEngineError(VXDB_NOTSUFFTABLERIGHTS, {.TableName = tableName_});
  password_ = password;
}

// The cache's parameters.

std::unique_ptr<TBuffer> TDataFile::NewBuffer() {
  return TRecord::New(*this);
}

void TDataFile::RaiseBuffersCorrupt() {
  RaiseEngineError(VXDB_FILECORRUPT, {.TableName = tableName_});
}

void TDataFile::CheckCanAppend() {
  const TStorageSettings& settings = Engine().Settings();
  // A negative count in the header is taken as 0, so that it does not become a huge unsigned
  // value.
  if (static_cast<uint32_t>(std::max(RecordCount(), 0)) >= settings.MaxRecordCount() ||
      GetEndOffset() > settings.MaxFileSize())
    RaiseEngineError(VXDB_TABLEFULL, {.TableName = tableName_});
}

void TDataFile::BufferAppended() {
  // SetNextRecordNumber does not flag the header, so the next line does.
  SetNextRecordNumber(NextRecordNumber() + 1);
  SetHeaderChanged(true);
}

uint32_t TDataFile::GetMaxBuffers() {
  const TStorageSettings& settings = Engine().Settings();
  // The per-record overhead makes the byte budget cover what each cached record really costs.
  return MaxBuffersFor(settings.MaxTableDataBufferSize, settings.MaxTableDataBufferCount,
                       GetBufferDataSize(), RecordOverhead);
}

uint32_t TDataFile::GetReadAheadLimit() {
  // Half the cache, but at least one: a capacity of 1 gives 1, not 0.
  return std::max(1u, Capacity() / 2);
}

uint32_t TDataFile::GetReadAheadCount(TFileCursor* cursor, TReadDirection direction) {
  // Without a cursor only the wanted buffer is read.
  return cursor != nullptr ? cursor->ReadAheadCount(*this, direction, ReadAheadLimit()) : 1;
}

// The header.

void TDataFile::ReadHeader() {
  ReadHeaderImage(header_.data(), DataHeader::Size);
  // Notes the image and its change count, against which HeaderUnchangedOnDisk is later judged.
  NoteHeaderOnDisk(header_.data(), ChangeCount());
  SetHeaderChanged(false);
}

// Returns whether it wrote. Each write raises the change count, which is what lets other processes
// detect the change, and stamps the update time.
bool TDataFile::WriteHeader(bool force) {
  if (!force && !HeaderIsChanged()) return false;
  IncrementChangeCount(header_.data());
  PutLE<double>(&header_[DataHeader::LastUpdated], Now() - DateDelta);
  WriteHeaderImage(header_.data(), DataHeader::Size);
  NoteHeaderOnDisk(header_.data(), ChangeCount());
  if (Table() != nullptr) Table()->MarkModified();
  SetHeaderChanged(false);
  return true;
}

// Raises the change count at once but leaves the writing to WriteHeader.
void TDataFile::MarkHeaderChanged() {
  IncrementChangeCount(header_.data());
  SetHeaderChanged(true);
  if (Table() != nullptr) Table()->MarkModified();
}

bool TDataFile::HeaderChanged() {
  // A header with changes of this process not yet written is read again, as ever.
  if (!HeaderIsChanged() && HeaderUnchangedOnDisk()) return false;
  // True only when the re-read count differs: if 7 is held and the disk holds 9, the header
  // changed.
  const int32_t seen = ChangeCount();
  ReadHeader();
  return ChangeCount() != seen;
}

// The change count is set to 0 directly; the header is flagged changed, so its next WriteHeader
// writes it as 1.
void TDataFile::Empty() {
  TBufferedFile::Empty();
  PutLE<int32_t>(&header_[DataHeader::ChangeCount], 0);
  SetFirstFree(0);
  SetNextRecordNumber(1);
  SetLastRecordID(0);
  SetLastAutoInc(0);
  SetRecordCount(0);
  SetHeaderChanged(true);
}

int32_t TDataFile::ChangeCount() const {
  return GetLE<int32_t>(&header_[DataHeader::ChangeCount]);
}
int32_t TDataFile::FirstFree() const {
  return GetLE<int32_t>(&header_[DataHeader::FirstFree]);
}
void TDataFile::SetFirstFree(int32_t number) {
  PutLE<int32_t>(&header_[DataHeader::FirstFree], number);
  SetHeaderChanged(true);
}
int32_t TDataFile::NextRecordNumber() const {
  return GetLE<int32_t>(&header_[DataHeader::NextRecord]);
}
// Unlike the other setters this one leaves the changed flag to its callers.
void TDataFile::SetNextRecordNumber(int32_t number) {
  PutLE<int32_t>(&header_[DataHeader::NextRecord], number);
}
int32_t TDataFile::LastRecordID() const {
  return GetLE<int32_t>(&header_[DataHeader::LastRecordID]);
}
void TDataFile::SetLastRecordID(int32_t id) {
  PutLE<int32_t>(&header_[DataHeader::LastRecordID], id);
  SetHeaderChanged(true);
}
int32_t TDataFile::LastAutoInc() const {
  return GetLE<int32_t>(&header_[DataHeader::LastAutoInc]);
}
void TDataFile::SetLastAutoInc(int32_t value) {
  PutLE<int32_t>(&header_[DataHeader::LastAutoInc], value);
  SetHeaderChanged(true);
}
int32_t TDataFile::RecordCount() const {
  return GetLE<int32_t>(&header_[DataHeader::RecordCount]);
}
void TDataFile::SetRecordCount(int32_t count) {
  PutLE<int32_t>(&header_[DataHeader::RecordCount], count);
  SetHeaderChanged(true);
}
int TDataFile::RecordSize() const {
  return GetLE<uint16_t>(&header_[DataHeader::RecordSize]);
}
int TDataFile::FieldCount() const {
  return GetLE<uint16_t>(&header_[DataHeader::FieldCount]);
}
int TDataFile::BlobFieldCount() const {
  return GetLE<int16_t>(&header_[DataHeader::BlobFieldCount]);
}
int32_t TDataFile::BlobBlockSize() const {
  return GetLE<int32_t>(&header_[DataHeader::BlobBlockSize]);
}
int32_t TDataFile::LastBlobCounter() const {
  return GetLE<int32_t>(&header_[DataHeader::LastBlobCounter]);
}
int32_t TDataFile::IndexPageSize() const {
  return GetLE<int32_t>(&header_[DataHeader::IndexPageSize]);
}
double TDataFile::LastUpdated() const {
  return GetLE<double>(&header_[DataHeader::LastUpdated]);
}
std::string_view TDataFile::Description() const {
  return GetShortString(&header_[DataHeader::Description], DataHeader::DescriptionCapacity);
}
TDigest TDataFile::PasswordCheckValue() const {
  TDigest value;
  std::copy_n(header_.begin() + DataHeader::PasswordCheck, value.size(), value.begin());
  return value;
}
uint32_t TDataFile::Locale() const {
  return GetLE<uint32_t>(&header_[DataHeader::Locale]);
}
uint16_t TDataFile::UserMajorVersion() const {
  return GetLE<uint16_t>(&header_[DataHeader::UserMajorVersion]);
}
uint16_t TDataFile::UserMinorVersion() const {
  return GetLE<uint16_t>(&header_[DataHeader::UserMinorVersion]);
}

// Issues LastRecordID + 1 and stores it; after Empty the first ID is 1. The check refuses rather
// than wrapping past the largest int32.
int32_t TDataFile::NextRecordID() {
  CheckCanIssue(LastRecordID());
  SetLastRecordID(LastRecordID() + 1);
  return LastRecordID();
}

int32_t TDataFile::NextAutoInc() {
  CheckCanIssue(LastAutoInc());
  SetLastAutoInc(LastAutoInc() + 1);
  return LastAutoInc();
}

void TDataFile::CheckCanIssue(int32_t last) const {
  if (last == std::numeric_limits<int32_t>::max())
    RaiseEngineError(VXDB_TABLEFULL, {.TableName = tableName_});
}

// Only compared for change: wraps as an unsigned value.
int32_t TDataFile::NextBlobCounter() {
  // Incremented as unsigned, so 0xFFFFFFFF wraps to 0 without signed overflow.
  uint8_t* counter = &header_[DataHeader::LastBlobCounter];
  PutLE<uint32_t>(counter, GetLE<uint32_t>(counter) + 1);
  SetHeaderChanged(true);
  return LastBlobCounter();
}

void TDataFile::IncrementRecordCount() {
  SetRecordCount(RecordCount() + 1);
}

void TDataFile::DecrementRecordCount() {
  SetRecordCount(RecordCount() - 1);
}

// The encrypted flag and check value follow the password, so a null password gives a table in
// clear. locale_ is dropped so that TextLocale looks up the new locale on its next call.
void TDataFile::SetTableProperties(const TTableProperties& properties) {
  PutLE<uint32_t>(&header_[DataHeader::Locale], properties.Locale);
  PutLE<uint16_t>(&header_[DataHeader::UserMajorVersion], properties.UserMajorVersion);
  PutLE<uint16_t>(&header_[DataHeader::UserMinorVersion], properties.UserMinorVersion);
  password_ = properties.Password;
  header_[DataHeader::Encrypted] = password_ != nullptr ? 1 : 0;
  TDigest checkValue{}; // all zero for a table in clear
  if (password_ != nullptr) checkValue = password_->CheckValue(Engine().Services());
  std::copy(checkValue.begin(), checkValue.end(), header_.begin() + DataHeader::PasswordCheck);
  PutShortString(&header_[DataHeader::Description], DataHeader::DescriptionCapacity,
                 properties.Description);
  PutLE<int32_t>(&header_[DataHeader::IndexPageSize], properties.IndexPageSize);
  PutLE<int32_t>(&header_[DataHeader::BlobBlockSize], properties.BlobBlockSize);
  PutLE<int32_t>(&header_[DataHeader::LastAutoInc], properties.LastAutoInc);
  locale_ = nullptr;
  SetHeaderChanged(true);
}

// Field definitions.

int TDataFile::LayOut(std::span<TFieldDescriptor> fields) {
  // Offsets start after the record header. A computed field is given offset 0 but its slot size is
  // still counted. The end is rounded up to a multiple of RecordSizeAlignment: an exact multiple
  // stays, and one byte past it moves to the next.
  int offset = RecordLayout::HeaderSize;
  for (TFieldDescriptor& field : fields) {
    field.SetPhysicalSize(field.ExpectedPhysicalSize());
    field.SetPhysicalDecimals(field.Decimals());
    field.SetOffset(field.Computed() ? 0 : offset);
    offset += field.SlotSize();
  }
  return (offset + RecordSizeAlignment - 1) / RecordSizeAlignment * RecordSizeAlignment;
}

// The blob limit is checked before layout and the record size after it. fields_ and the header
// change only once both checks pass, so a failure leaves the previous definitions in place.
int TDataFile::SetFieldDefinitions(std::span<const TFieldDescriptor> fields) {
  const auto blobFields = std::count_if(fields.begin(), fields.end(),
                                        [](const TFieldDescriptor& f) { return f.IsBlob(); });
  if (blobFields > MaxBlobFieldCount) RaiseEngineError(VXDB_BLOBLIMIT, {.TableName = tableName_});
  std::vector<TFieldDescriptor> laidOut(fields.begin(), fields.end());
  const int recordSize = LayOut(laidOut);
  if (recordSize > MaxRecordSize) RaiseEngineError(VXDB_RECTOOBIG, {.TableName = tableName_});
  fields_ = std::move(laidOut);
  PutLE<uint16_t>(&header_[DataHeader::RecordSize], static_cast<uint16_t>(recordSize));
  PutLE<uint16_t>(&header_[DataHeader::FieldCount], static_cast<uint16_t>(fields_.size()));
  PutLE<int16_t>(&header_[DataHeader::BlobFieldCount], static_cast<int16_t>(blobFields));
  SetHeaderChanged(true);
  descriptorsChanged_ = true;
  return recordSize;
}

// Open checks FieldCount against MaxFieldCount before this sizes the area. The lock is held only
// for the seek and read; deciphering happens after it is released.
void TDataFile::ReadFieldDefinitions() {
  const size_t count = static_cast<size_t>(FieldCount());
  std::vector<uint8_t> area(count * FieldDesc::DescriptorSize);
  {
    TFileLockGuard hold(*this);
    Seek(TSeekOrigin::Beginning, static_cast<int64_t>(DescriptorAreaOffset));
    ReadBytes(area.data(), static_cast<uint32_t>(area.size()));
  }
  Decipher(area.data(), area.size());
  fields_.clear();
  fields_.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    TFieldDescriptor& field = fields_.emplace_back(area.data() + i * FieldDesc::DescriptorSize);
    // Derived from the type and declared size; the offsets stay as stored, for the checks.
    field.SetPhysicalSize(field.ExpectedPhysicalSize());
    field.SetPhysicalDecimals(field.Decimals());
  }
  descriptorsChanged_ = false;
}

void TDataFile::WriteFieldDefinitions() {
  // Writes only definitions changed since they were read or last written. The copy, not fields_,
  // is enciphered.
  if (!descriptorsChanged_) return;
  std::vector<uint8_t> area(fields_.size() * FieldDesc::DescriptorSize);
  for (size_t i = 0; i < fields_.size(); ++i)
    std::copy(fields_[i].Block().begin(), fields_[i].Block().end(),
              area.begin() + static_cast<ptrdiff_t>(i * FieldDesc::DescriptorSize));
  Encipher(area.data(), area.size());
  {
    TFileLockGuard hold(*this);
    Seek(TSeekOrigin::Beginning, static_cast<int64_t>(DescriptorAreaOffset));
    WriteBytes(area.data(), static_cast<uint32_t>(area.size()));
  }
  if (Table() != nullptr) {
    Table()->MarkModified();
    if (Table()->ForceBufferFlush()) FlushToDisk();
  }
  descriptorsChanged_ = false;
}

// Tries the special numbers first, then the position number - 1, which is used when numbering
// matches order, and otherwise scans. Returns nullptr when nothing matches.
const TFieldDescriptor* TDataFile::FindField(int number) const {
  if (number == kRecordIDField) return &TFieldDescriptor::RecordIDField();
  if (number == kRecordHashField) return &TFieldDescriptor::RecordHashField();
  if (number >= 1 && number <= static_cast<int>(fields_.size()) &&
      fields_[static_cast<size_t>(number - 1)].Number() == number)
    return &fields_[static_cast<size_t>(number - 1)];
  for (const TFieldDescriptor& field : fields_)
    if (field.Number() == number) return &field;
  return nullptr;
}

const TFieldDescriptor* TDataFile::FindFieldByName(std::string_view name) const {
  // The record ID and hash fields win over a user field with the same name.
  for (const TFieldDescriptor* field :
       {&TFieldDescriptor::RecordIDField(), &TFieldDescriptor::RecordHashField()})
    if (SameFieldName(field->Name(), name)) return field;
  for (const TFieldDescriptor& field : fields_)
    if (SameFieldName(field.Name(), name)) return &field;
  return nullptr;
}

const TTextLocale& TDataFile::TextLocale() const {
  // Looked up once and kept until SetTableProperties clears it.
  if (locale_ == nullptr) locale_ = &TTextLocale::Get(Locale());
  return *locale_;
}

void TDataFile::PutFieldValue(uint8_t* record, const TFieldDescriptor& field,
                              const void* value) const {
  // The locale is passed only for fields with a case conversion.
  vx::PutFieldValue(record, field, value, field.CharCase() != ccNone ? &TextLocale() : nullptr);
}

// The free chain.

void TDataFile::FreeRecord(TRecord& record) {
  // Pushes onto the head of the chain: with head 5, freeing record 9 links 9 to 5 and makes 9 the
  // head.
  record.SetStatus(RecordLayout::Deleted);
  record.SetNextFree(FirstFree());
  SetFirstFree(record.Number());
}

// Returns false, with record null, when GetBuffer fails. With an empty chain the buffer is
// returned as it comes; otherwise the head is unlinked and its status and link are cleared before
// it is handed out.
bool TDataFile::TakeRecord(TFileCursor* cursor, TRecord*& record) {
  record = nullptr;
  const int32_t head = FirstFree();
  TBuffer* buffer = nullptr;
  if (!GetBuffer(cursor, 0, buffer, TReadDirection::None, false, GetFirstFreeOrNext()))
    return false;
  auto* taken = static_cast<TRecord*>(buffer);
  if (head != 0) {
    // Never hand out a record in use, nor follow a link out of the file.
    const int32_t next = taken->GetNextFree();
    // A link of 0 ends the chain; anything above the buffer count points past the file.
    if (!taken->Deleted() || next < 0 || next > GetBufferCount()) {
      // Released before raising, so the buffer is not left held.
      ReleaseBuffer(taken);
      RaiseBuffersCorrupt();
    }
    SetFirstFree(next);
    taken->SetStatus(0);
    taken->SetNextFree(0);
  }
  record = taken;
  return true;
}

// Encryption.

void TDataFile::Encipher(uint8_t* bytes, size_t length) const {
  // A file flagged encrypted but holding no password passes its bytes through unchanged.
  if (Encrypted() && password_ != nullptr)
    Engine().Services().EncryptBuffer(password_->Cipher(), bytes, length);
}

void TDataFile::Decipher(uint8_t* bytes, size_t length) const {
  if (Encrypted() && password_ != nullptr)
    Engine().Services().DecryptBuffer(password_->Cipher(), bytes, length);
}

void TDataFile::Report(const std::string& message) const {
  // Reporting does nothing unless a reporter is set.
  if (reporter_) reporter_(message);
}

void TDataFile::RaiseHeaderCorrupt() const {
  RaiseEngineError(VXDB_HEADERCORRUPT, {.TableName = tableName_});
}

} // namespace vx
