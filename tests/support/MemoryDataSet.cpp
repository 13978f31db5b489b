/*
 * Keeps a dataset in memory: each record is a byte image plus one string per BLOB column, and
 * carries an Id that serves as its bookmark. Record buffers are allocated here and tracked in
 * buffers_ by address, each with its own BLOB strings. A buffer holds, per column, a null byte and
 * the value, then the calculated fields, an 8-byte info area and a 4-byte bookmark. cursor_
 * indexes records_, with -1 before the first and the record count after the last. FailHook makes a
 * chosen hook raise EDatabaseError a given number of times; the Filter state reads fields from
 * filterBuffer_, which filtering, Locate and Lookup each point at the buffer they examine.
 */
#include "support/MemoryDataSet.h"

#include "dataset/BlobStream.h"
#include "dataset/DataErrors.h"
#include "dataset/Field.h"
#include "platform/MessageFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace vx {

namespace {

bool IsTextType(TFieldType type) {
  return type == ftString || type == ftFixedChar || type == ftGuid;
}

// Bytes a column takes in the record image after its null byte. Text is kept as UTF-8.
size_t ValueSize(TFieldType type, int size) {
  // Up to four UTF-8 bytes per character plus a terminator: a size of 20 takes 81 bytes.
  if (IsTextType(type)) return static_cast<size_t>(size) * 4 + 1;
  return static_cast<size_t>(FieldTypeDataSize(type, size));
}

// Compares strings as Locate does.
bool SameString(const std::string& value, const std::string& key, bool caseInsensitive,
                bool partial) {
  icu::UnicodeString a = icu::UnicodeString::fromUTF8(value);
  icu::UnicodeString b = icu::UnicodeString::fromUTF8(key);
  // Partial keys compare only the value's first UTF-16 units: "Smithers" against the key "Smith"
  // is cut to "Smith" and matches.
  if (partial && a.length() > b.length()) a.truncate(b.length());
  return caseInsensitive ? a.caseCompare(b, U_FOLD_CASE_DEFAULT) == 0 : a == b;
}

} // namespace

// ---- BLOB stream --------------------------------------------------------------------------

// A stream on one BLOB value of a buffer. Writing marks it changed; Close then sets the
// column's null byte and sends FieldChange.
class TMemoryDataSet::TStream : public TBlobStream {
public:
  // Without a value the stream works on its own empty_ string, so reads find nothing and writes
  // reach no record.
  TStream(TMemoryDataSet& dataSet, TField& field, std::string* value, uint8_t* nullByte)
      : dataSet_(dataSet), field_(field), value_(value != nullptr ? value : &empty_),
        nullByte_(nullByte) {}

  size_t Read(void* buffer, size_t count) override {
    if (position_ >= value_->size()) return 0;
    const size_t n = std::min(count, value_->size() - position_);
    std::memcpy(buffer, value_->data() + position_, n);
    position_ += n;
    return n;
  }
  void Write(const void* buffer, size_t count) override {
    // Writing past the end grows the string and zero-fills any gap: size 3, position 5, two bytes
    // written gives size 7 with bytes 3 and 4 zero.
    if (value_->size() < position_ + count) value_->resize(position_ + count);
    std::memcpy(value_->data() + position_, buffer, count);
    position_ += count;
    changed_ = true;
  }
  int64_t Position() const override { return static_cast<int64_t>(position_); }
  void SetPosition(int64_t position) override {
    // Negative positions clamp to 0; positions past the end are kept and make reads return 0.
    position_ = static_cast<size_t>(std::max<int64_t>(0, position));
  }
  int64_t Size() const override { return static_cast<int64_t>(value_->size()); }
  void Truncate() override {
    // A position past the end leaves the size as it is.
    value_->resize(std::min(position_, value_->size()));
    changed_ = true;
  }
  void Close() override {
    // Resetting changed_ keeps a second Close from sending another FieldChange.
    if (!changed_) return;
    changed_ = false;
    if (nullByte_ != nullptr) *nullByte_ = value_->empty() ? 0 : 1;
    TDataEventInfo info;
    info.Field = &field_;
    dataSet_.DataEvent(TDataEvent::FieldChange, info);
  }

private:
  TMemoryDataSet& dataSet_;
  TField& field_;
  std::string empty_;
  // Points into a buffer's BLOB list, so the stream must not outlive that buffer.
  std::string* value_;
  uint8_t* nullByte_;
  size_t position_ = 0;
  bool changed_ = false;
};

// ---- Structure and failures -------------------------------------------------------------

TMemoryDataSet::TMemoryDataSet(TComponent* owner) : TDataSet(owner) {}

TMemoryDataSet::~TMemoryDataSet() {
  CloseForDestroy();
}

// Requires an inactive dataset; stored images were laid out for the old definitions, so the
// records are dropped.
void TMemoryDataSet::AddFieldDef(const std::string& name, TFieldType type, int size,
                                 bool required) {
  CheckInactive();
  FieldDefs().Add({.Name = name, .DataType = type, .Size = size, .Required = required});
  records_.clear();
}

// Values go to fields in order; more values than fields makes at() throw std::out_of_range after
// Append.
void TMemoryDataSet::AppendRecord(std::initializer_list<TVariant> values) {
  Append();
  size_t i = 0;
  for (const TVariant& value : values)
    Fields().at(i++)->SetAsVariant(value);
  Post();
}

// A negative count fails every time, zero never; a count of 2 fails twice and then passes.
void TMemoryDataSet::FailHook(THook hook, int times, std::string message) {
  failures_[hook] = {times, std::move(message)};
}

bool TMemoryDataSet::ShouldFail(THook hook) {
  auto it = failures_.find(hook);
  if (it == failures_.end() || it->second.Times == 0) return false;
  if (it->second.Times > 0) --it->second.Times;
  return true;
}

void TMemoryDataSet::Fail(THook hook) {
  auto it = failures_.find(hook);
  if (it != failures_.end() && ShouldFail(hook)) throw EDatabaseError(it->second.Message);
}

// ---- Opening, closing, buffers ----------------------------------------------------------

void TMemoryDataSet::ComputeLayout() {
  // Each column takes a null byte plus its value size, so a 20-character string column at offset 0
  // puts the next column at 82; BLOB columns are numbered in order to index a buffer's BLOB
  // strings.
  slots_.clear();
  blobColumns_ = 0;
  size_t offset = 0;
  for (const TFieldDef& def : FieldDefs()) {
    TSlot slot;
    slot.Offset = offset;
    slot.Size = ValueSize(def.DataType, def.Size);
    if (IsBlobType(def.DataType)) slot.Blob = blobColumns_++;
    slots_.push_back(slot);
    offset += 1 + slot.Size;
  }
  imageSize_ = offset;
}

void TMemoryDataSet::InternalOpen() {
  // Failing first leaves the dataset unchanged when the Open hook fires.
  Fail(THook::Open);
  ComputeLayout();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  calcOffset_ = imageSize_;
  infoOffset_ = calcOffset_ + static_cast<size_t>(CalcFieldsSize());
  // The info area is 8 bytes: the Id at 0 and the bookmark flag at byte 4.
  bookmarkOffset_ = infoOffset_ + 8;
  bufferSize_ = bookmarkOffset_ + sizeof(int32_t);
  SetBookmarkSize(sizeof(int32_t));
  // Must come after bufferSize_ is set, since the allocation uses it; the AllocBuffer hook can
  // also fail it.
  oldBuffer_ = AllocRecordBuffer();
  cursor_ = -1;
  open_ = true;
}

void TMemoryDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  if (oldBuffer_ != nullptr) FreeRecordBuffer(oldBuffer_);
  oldBuffer_ = nullptr;
  open_ = false;
}

TRecordBuffer TMemoryDataSet::AllocRecordBuffer() {
  Fail(THook::AllocBuffer);
  TBuffer buffer;
  // The bytes are value-initialized, so a new buffer starts zeroed.
  buffer.Bytes = std::make_unique<uint8_t[]>(bufferSize_);
  buffer.Blobs.resize(static_cast<size_t>(blobColumns_));
  TRecordBuffer bytes = buffer.Bytes.get();
  buffers_.emplace(bytes, std::move(buffer));
  return bytes;
}

void TMemoryDataSet::FreeRecordBuffer(TRecordBuffer buffer) {
  buffers_.erase(buffer);
}

// The buffer must come from AllocRecordBuffer, or at() throws; the Id goes to both the info area
// and the bookmark, and the flag is set to Current.
void TMemoryDataSet::LoadRecord(TRecordBuffer buffer, const TRecord& record) {
  std::memcpy(buffer, record.Image.data(), imageSize_);
  ClearCalcFields(buffer);
  buffers_.at(buffer).Blobs = record.Blobs;
  std::memcpy(buffer + infoOffset_, &record.Id, sizeof record.Id);
  buffer[infoOffset_ + 4] = static_cast<uint8_t>(TBookmarkFlag::Current);
  std::memcpy(buffer + bookmarkOffset_, &record.Id, sizeof record.Id);
}

// Only the image and BLOBs are taken; the record keeps its own Id.
void TMemoryDataSet::StoreRecord(TRecordBuffer buffer, TRecord& record) {
  record.Image.assign(buffer, buffer + imageSize_);
  record.Blobs = buffers_.at(buffer).Blobs;
}

int32_t TMemoryDataSet::RecordId(TRecordBuffer buffer) const {
  int32_t id;
  std::memcpy(&id, buffer + bookmarkOffset_, sizeof id);
  return id;
}

// A linear search; -1 once the record is gone.
int TMemoryDataSet::IndexOfId(int32_t id) const {
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i].Id == id) return static_cast<int>(i);
  return -1;
}

// ---- Reading ---------------------------------------------------------------------------

bool TMemoryDataSet::Accept(TRecordBuffer buffer) {
  // The handler runs only when filtering is on and a handler is set, and reads fields from buffer
  // through the Filter state.
  if (!Filtered() || !OnFilterRecord()) return true;
  filterBuffer_ = buffer;
  TTempState filtering(*this, TDataSetState::Filter);
  bool accept = true;
  OnFilterRecord()(*this, accept);
  return accept;
}

TGetResult TMemoryDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool check) {
  if (ShouldFail(THook::GetRecord)) {
    // failures_ holds this hook, since ShouldFail just returned true for it.
    if (check) throw EDatabaseError(failures_[THook::GetRecord].Message);
    return TGetResult::Error;
  }
  const int count = static_cast<int>(records_.size());
  switch (mode) {
  case TGetMode::Current:
    if (cursor_ < 0) return TGetResult::Bof;
    if (cursor_ >= count) return TGetResult::Eof;
    LoadRecord(buffer, records_[static_cast<size_t>(cursor_)]);
    break;
  case TGetMode::Next:
    for (;;) {
      // Records the filter rejects are skipped; at the end cursor_ is clamped, so with 3 records
      // and cursor_ at 2 the next call gives Eof with cursor_ 3.
      if (++cursor_ >= count) {
        cursor_ = count;
        return TGetResult::Eof;
      }
      LoadRecord(buffer, records_[static_cast<size_t>(cursor_)]);
      if (Accept(buffer)) break;
    }
    break;
  case TGetMode::Prior:
    for (;;) {
      if (--cursor_ < 0) {
        cursor_ = -1;
        return TGetResult::Bof;
      }
      LoadRecord(buffer, records_[static_cast<size_t>(cursor_)]);
      if (Accept(buffer)) break;
    }
    break;
  }
  // Calculated fields are filled only for a record that was read.
  GetCalcFields(buffer);
  return TGetResult::Ok;
}

void TMemoryDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  InternalGotoBookmark(buffer + bookmarkOffset_);
}

void TMemoryDataSet::InternalGotoBookmark(const uint8_t* bookmark) {
  int32_t id;
  std::memcpy(&id, bookmark, sizeof id);
  // A bookmark of a record that is gone leaves the cursor on no record.
  const int index = IndexOfId(id);
  cursor_ = index >= 0 ? index : static_cast<int>(records_.size());
}

TBookmarkFlag TMemoryDataSet::GetBookmarkFlag(TRecordBuffer buffer) const {
  return static_cast<TBookmarkFlag>(buffer[infoOffset_ + 4]);
}

void TMemoryDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  buffer[infoOffset_ + 4] = static_cast<uint8_t>(flag);
}

void TMemoryDataSet::GetBookmarkData(TRecordBuffer buffer, uint8_t* data) const {
  std::memcpy(data, buffer + bookmarkOffset_, sizeof(int32_t));
}

void TMemoryDataSet::SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) {
  std::memcpy(buffer + bookmarkOffset_, data, sizeof(int32_t));
}

// Zeroes the null bytes too, so each calculated field starts as null.
void TMemoryDataSet::ClearCalcFields(TRecordBuffer buffer) {
  std::memset(buffer + calcOffset_, 0, static_cast<size_t>(CalcFieldsSize()));
}

// OldValue reads the copy kept by InternalEdit or InternalInsert; Filter reads whatever
// filterBuffer_ was last set to.
TRecordBuffer TMemoryDataSet::FieldAccessBuffer() const {
  switch (State()) {
  case TDataSetState::OldValue:
    return oldBuffer_;
  case TDataSetState::Filter:
    return filterBuffer_;
  default:
    return TDataSet::FieldAccessBuffer();
  }
}

// ---- Field values ----------------------------------------------------------------------

const TMemoryDataSet::TSlot& TMemoryDataSet::SlotOf(const TField& field) const {
  // Data fields number from 1; calculated ones have no slot.
  return slots_.at(static_cast<size_t>(field.FieldNo() - 1));
}

// False means no buffer, a null value, or a calculated field read in a state outside the list; an
// empty span only tests for null.
bool TMemoryDataSet::GetFieldData(const TField& field, std::span<uint8_t> buffer) const {
  const TRecordBuffer record = FieldAccessBuffer();
  if (record == nullptr) return false;
  const uint8_t* slot;
  size_t size;
  if (field.FieldNo() > 0) {
    slot = record + SlotOf(field).Offset;
    size = SlotOf(field).Size;
  } else {
    switch (State()) {
    case TDataSetState::Browse:
    case TDataSetState::Edit:
    case TDataSetState::Insert:
    case TDataSetState::CalcFields:
    case TDataSetState::BlockRead:
    case TDataSetState::Filter:
      break;
    default:
      return false;
    }
    slot = record + calcOffset_ + static_cast<size_t>(field.Offset());
    size = static_cast<size_t>(field.DataSize());
  }
  if (slot[0] == 0) return false;
  if (!buffer.empty()) {
    // A 10-byte buffer for an 81-byte text slot gets 10 bytes, the last made a terminator.
    const size_t n = std::min(size, buffer.size());
    std::memcpy(buffer.data(), slot + 1, n);
    // Text cut short by a small buffer still ends in a terminator.
    if (n < size && IsTextType(field.DataType())) buffer[n - 1] = 0;
  }
  return true;
}

void TMemoryDataSet::SetFieldData(TField& field, std::span<const uint8_t> value) {
  CheckFieldWritable(field);
  const TDataSetState state = State();
  const TRecordBuffer record = FieldAccessBuffer();
  if (field.FieldNo() <= 0) {
    // A null data pointer leaves the calculated field null.
    uint8_t* slot = record + calcOffset_ + static_cast<size_t>(field.Offset());
    const size_t size = static_cast<size_t>(field.DataSize());
    std::memset(slot, 0, size + 1);
    if (value.data() != nullptr) {
      slot[0] = 1;
      std::memcpy(slot + 1, value.data(), std::min(size, value.size()));
      if (value.size() > size && IsTextType(field.DataType())) slot[size] = 0;
    }
  } else {
    field.Validate(value);
    // Internal calculated fields with a field number are validated but not stored.
    if (field.FieldKind() != fkInternalCalc) {
      const TSlot& column = SlotOf(field);
      uint8_t* slot = record + column.Offset;
      std::memset(slot, 0, column.Size + 1);
      if (value.data() != nullptr) {
        std::memcpy(slot + 1, value.data(), std::min(column.Size, value.size()));
        if (IsTextType(field.DataType())) {
          // As the engine stores text: trailing blanks go (unless fixed-length), and an
          // empty text is null.
          char* text = reinterpret_cast<char*>(slot + 1);
          // The slot's last byte is forced to end the text; "ab  " is stored as "ab", and "   "
          // becomes null, except for fixed-length text.
          text[column.Size - 1] = 0;
          size_t length = std::strlen(text);
          if (field.DataType() != ftFixedChar)
            while (length > 0 && text[length - 1] == ' ')
              text[--length] = 0;
          slot[0] = length > 0 ? 1 : 0;
        } else {
          slot[0] = 1;
        }
      }
    }
  }
  // No FieldChange while computing, filtering or setting new values.
  if (state != TDataSetState::CalcFields && state != TDataSetState::Filter &&
      state != TDataSetState::NewValue) {
    TDataEventInfo info;
    info.Field = &field;
    DataEvent(TDataEvent::FieldChange, info);
  }
}

std::unique_ptr<TBlobStream> TMemoryDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  // Writing needs Edit, Insert or SetKey state and a writable field.
  if (mode != TBlobStreamMode::Read) {
    const TDataSetState state = State();
    if (state != TDataSetState::Edit && state != TDataSetState::Insert &&
        state != TDataSetState::SetKey)
      DatabaseError(msg::TableNotEditing);
    if (field.ReadOnly()) DatabaseError(Format(msg::FieldReadOnly, {field.DisplayName()}));
  }
  const TRecordBuffer record = FieldAccessBuffer();
  if (record == nullptr || field.FieldNo() <= 0)
    return std::make_unique<TStream>(*this, field, nullptr, nullptr);
  const TSlot& slot = SlotOf(field);
  std::string& value = buffers_.at(record).Blobs.at(static_cast<size_t>(slot.Blob));
  // The stream writes straight into the buffer's BLOB string and sets the column's null byte on
  // Close.
  return std::make_unique<TStream>(*this, field, &value, record + slot.Offset);
}

// ---- Editing ---------------------------------------------------------------------------

void TMemoryDataSet::InternalInitRecord(TRecordBuffer buffer) {
  Fail(THook::InitRecord);
  // Clears the flag and calculated fields as well; -1 goes to the info Id, not to the bookmark.
  std::memset(buffer, 0, bufferSize_);
  for (std::string& blob : buffers_.at(buffer).Blobs)
    blob.clear();
  const int32_t newRecord = -1;
  std::memcpy(buffer + infoOffset_, &newRecord, sizeof newRecord);
}

void TMemoryDataSet::InternalEdit() {
  Fail(THook::Edit);
  // Read the record again, as it is stored, and keep it as the old value.
  if (cursor_ < 0 || cursor_ >= static_cast<int>(records_.size()))
    DatabaseError(msg::RecordNotFound);
  const TRecord& record = records_[static_cast<size_t>(cursor_)];
  LoadRecord(ActiveBuffer(), record);
  LoadRecord(oldBuffer_, record);
}

void TMemoryDataSet::InternalInsert() {
  Fail(THook::Insert);
  // The old value of a new record is its initial contents, BLOBs included.
  std::memcpy(oldBuffer_, ActiveBuffer(), bufferSize_);
  buffers_.at(oldBuffer_).Blobs = buffers_.at(ActiveBuffer()).Blobs;
}

void TMemoryDataSet::InternalPost() {
  TDataSet::InternalPost();
  // Runs after the base class's checks but before records_ changes, so a failing Post leaves the
  // records as they were.
  Fail(THook::Post);
  const TRecordBuffer buffer = ActiveBuffer();
  if (State() == TDataSetState::Edit) {
    // An edit overwrites the record at cursor_ and keeps its Id.
    StoreRecord(buffer, records_.at(static_cast<size_t>(cursor_)));
    return;
  }
  TRecord record;
  record.Id = nextId_++;
  StoreRecord(buffer, record);
  // Appended records go last; an inserted one before the record it was inserted at.
  int index = static_cast<int>(records_.size());
  // A record inserted at the record at index 2 takes index 2 and pushes that one to 3; if that
  // record is gone, it goes last.
  if (GetBookmarkFlag(buffer) == TBookmarkFlag::Bof)
    index = 0;
  else if (GetBookmarkFlag(buffer) == TBookmarkFlag::Inserted)
    index = IndexOfId(RecordId(buffer));
  if (index < 0) index = static_cast<int>(records_.size());
  records_.insert(records_.begin() + index, std::move(record));
  cursor_ = index;
}

void TMemoryDataSet::InternalCancel() {
  Fail(THook::Cancel);
}

void TMemoryDataSet::InternalDelete() {
  Fail(THook::Delete);
  if (cursor_ < 0 || cursor_ >= static_cast<int>(records_.size()))
    DatabaseError(msg::RecordNotFound);
  // cursor_ now indexes the next record, or the record count when the last was deleted.
  records_.erase(records_.begin() + cursor_);
}

void TMemoryDataSet::InternalRefresh() {
  Fail(THook::Refresh);
}

// ---- Positions -------------------------------------------------------------------------

int TMemoryDataSet::RecNo() const {
  // CalcFields reads the buffer being computed; an empty dataset has no buffer.
  TRecordBuffer buffer = State() == TDataSetState::CalcFields ? CalcBuffer()
                         : IsEmpty()                          ? nullptr
                                                              : ActiveBuffer();
  // Only a buffer flagged Current is a stored record, so a record being inserted gives -1; index 0
  // gives 1.
  if (buffer == nullptr || GetBookmarkFlag(buffer) != TBookmarkFlag::Current) return -1;
  const int index = IndexOfId(RecordId(buffer));
  return index < 0 ? -1 : index + 1;
}

void TMemoryDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  // Numbers out of range or equal to the current one are ignored without an error.
  if (value == RecNo() || value < 1 || value > static_cast<int>(records_.size())) return;
  DoBeforeScroll();
  cursor_ = value - 1;
  Resync({.Center = true});
  DoAfterScroll();
}

bool TMemoryDataSet::BookmarkValid(const TBookmark& bookmark) {
  // Valid only with the 4-byte size and while the record is still stored.
  if (bookmark.size() != sizeof(int32_t)) return false;
  int32_t id;
  std::memcpy(&id, bookmark.data(), sizeof id);
  return IndexOfId(id) >= 0;
}

int TMemoryDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  if (a.size() != sizeof(int32_t) || b.size() != sizeof(int32_t))
    return TDataSet::CompareBookmarks(a, b);
  int32_t idA, idB;
  std::memcpy(&idA, a.data(), sizeof idA);
  std::memcpy(&idB, b.data(), sizeof idB);
  const int indexA = IndexOfId(idA), indexB = IndexOfId(idB);
  // Compares current positions, not Ids; a vanished record has index -1, so it sorts first and two
  // vanished records compare equal.
  return indexA == indexB ? 0 : (indexA < indexB ? -1 : 1);
}

// ---- Locate and Lookup -----------------------------------------------------------------

int TMemoryDataSet::FindRecord(const std::string& keyFields, const TVariant& keyValues,
                               TLocateOptions options) {
  // Returns the index of the first matching record or -1. One key field takes keyValues whole;
  // several take its Items, and a count that differs gives -1. Each record is loaded into the
  // temporary buffer and read in the Filter state.
  std::vector<TField*> fields;
  GetFieldList(fields, keyFields);
  if (fields.empty()) return -1;
  std::vector<TVariant> keys =
      fields.size() == 1 ? std::vector<TVariant>{keyValues} : keyValues.Items();
  if (keys.size() != fields.size()) return -1;
  filterBuffer_ = TempBuffer();
  TTempState filtering(*this, TDataSetState::Filter);
  for (size_t r = 0; r < records_.size(); ++r) {
    LoadRecord(filterBuffer_, records_[r]);
    bool match = true;
    for (size_t i = 0; match && i < fields.size(); ++i) {
      const TVariant value = fields[i]->AsVariant();
      const TVariant& key = keys[i];
      if (value.IsNull() || key.IsNull()) {
        // NULL matches only NULL.
        match = value.IsNull() && key.IsNull();
        continue;
      }
      try {
        switch (value.VarType()) {
        case TVariant::TVarType::String:
          match = SameString(value.AsString(), key.AsString(), options.CaseInsensitive,
                             options.PartialKey && i + 1 == fields.size());
          break;
        case TVariant::TVarType::Bytes:
          match = value.AsBytes() == key.AsBytes();
          break;
        case TVariant::TVarType::Boolean:
          match = value.AsBoolean() == key.AsBoolean();
          break;
        default:
          // Other types compare as floating-point values; a value that cannot convert is no match.
          match = value.AsFloat() == key.AsFloat();
          break;
        }
      } catch (const EVariantError&) {
        match = false;
      }
    }
    if (match) return static_cast<int>(r);
  }
  return -1;
}

bool TMemoryDataSet::Locate(const std::string& keyFields, const TVariant& keyValues,
                            TLocateOptions options) {
  DoBeforeScroll();
  CheckBrowseMode();
  const int index = FindRecord(keyFields, keyValues, options);
  // On a miss the cursor does not move and no after-scroll event follows the before-scroll one.
  if (index < 0) return false;
  cursor_ = index;
  Resync({.Exact = true, .Center = true});
  DoAfterScroll();
  return true;
}

TVariant TMemoryDataSet::Lookup(const std::string& keyFields, const TVariant& keyValues,
                                const std::string& resultFields) {
  CheckBrowseMode();
  // Exact, case-sensitive matching; the cursor never moves.
  const int index = FindRecord(keyFields, keyValues, {});
  if (index < 0) return TVariant();
  const TRecordBuffer buffer = TempBuffer();
  LoadRecord(buffer, records_[static_cast<size_t>(index)]);
  // Calculated fields are filled so result fields may name them.
  GetCalcFields(buffer);
  filterBuffer_ = buffer;
  TTempState reading(*this, TDataSetState::Filter);
  return FieldValues(resultFields);
}

} // namespace vx
