// TVXDBDataSet: opening and closing over the cursor, the buffer layout, field definitions,
// reading records into the window, positions, bookmarks, record numbers and counts.
#include "dataset/VXDBDataSet.h"

#include "dataset/DataErrors.h"
#include "dataset/Field.h"
#include "dataset/VXDBEngine.h"
#include "engine/DataCursor.h"
#include "engine/DataTable.h"
#include "storage/EngineError.h"
#include "storage/ErrorCodes.h"
#include "storage/FieldTypes.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace vx {

namespace {

// The field type of an engine type and subtype, and the size of its definition.
TFieldDef FieldDefOf(const TFieldDescriptor& field) {
  TFieldDef def;
  def.Name = std::string(field.Name());
  def.FieldNo = field.Number();
  def.Required = field.Required();
  const uint8_t subtype = field.Subtype();
  // Only string, BCD, bytes and var-bytes types set Size; for BCD it is the decimal count, not a
  // byte width. Codes without named constants map straight to a field type with no subtype test.
  switch (field.Type()) {
  case etString:
    // Subtypes are tested in order; any other string subtype gives ftString.
    def.DataType = subtype == estFixedChar    ? ftFixedChar
                   : subtype == estWideString ? ftWideString
                   : subtype == estGuid       ? ftGuid
                                              : ftString;
    def.Size = field.Size();
    break;
  case etDate:
    def.DataType = ftDate;
    break;
  case etBlob:
    // Memo subtypes win over graphic; any other BLOB subtype is a plain ftBlob.
    def.DataType = IsMemoSubtype(subtype) ? ftMemo : subtype == estGraphic ? ftGraphic : ftBlob;
    break;
  case etBoolean:
    def.DataType = ftBoolean;
    break;
  case etSmallInt:
    def.DataType = ftSmallint;
    break;
  case etInteger:
    def.DataType = subtype == estAutoInc ? ftAutoInc : ftInteger;
    break;
  case etFloat:
    def.DataType = subtype == estCurrency ? ftCurrency : ftFloat;
    break;
  case etBCD:
    def.DataType = ftBCD;
    def.Size = field.Decimals();
    break;
  case etBytes:
    def.DataType = ftBytes;
    def.Size = field.Size();
    break;
  case etTime:
    def.DataType = ftTime;
    break;
  case etTimestamp:
    def.DataType = ftDateTime;
    break;
  case etWord:
    def.DataType = ftWord;
    break;
  case etVarBytes:
    def.DataType = ftVarBytes;
    def.Size = field.Size();
    break;
  case etLargeInt:
  case 19:
    def.DataType = ftLargeint;
    break;
  case 13:
    def.DataType = ftInteger;
    break;
  case 20:
    def.DataType = ftADT;
    break;
  case 21:
    def.DataType = ftArray;
    break;
  case 22:
    def.DataType = ftReference;
    break;
  case 23:
    def.DataType = ftDataSet;
    break;
  default:
    def.DataType = ftUnknown;
    break;
  }
  // An auto-increment field is filled by the engine, never by the user.
  if (def.DataType == ftAutoInc) def.Required = false;
  return def;
}

// Each record buffer holds, in order: the engine record, the calculated fields, InfoSize bytes of
// information (the int32 record number at 0 and the bookmark flag byte at FlagOffset), and then
// the bookmark.
constexpr size_t InfoSize = 8;
constexpr size_t FlagOffset = 4; // of the bookmark flag within the record information
// Origins of the form "Table.Field" longer than this are cut to this many bytes.
constexpr size_t MaxOriginLength = 100;

} // namespace

TVXDBDataSet::TVXDBDataSet(TComponent* owner) : TVXDBBaseDataSet(owner) {}

TVXDBDataSet::~TVXDBDataSet() = default;

// ---- Opening and closing ---------------------------------------------------------------

void TVXDBDataSet::ReadFieldDefs() {
  // Virtual and computed engine fields get no definition, so definition numbers are dense and can
  // differ from engine numbers. With engine fields A, B (virtual) and C, the definitions are A=1
  // and C=2, and Descriptor(2) returns C's descriptor.
  TDataFile& data = handle_->Table()->DataFile();
  FieldDefs().Clear();
  descriptors_.clear();
  for (const TFieldDescriptor& field : data.Fields()) {
    if (field.IsVirtual() || field.Computed()) continue;
    TFieldDef def = FieldDefOf(field);
    // Names are converted from the table's text locale to UTF-8, the text form of this layer.
    def.Name = data.TextLocale().ToUtf8(def.Name);
    // Field objects bind to definitions by position: keep the descriptor at the same place.
    def.FieldNo = static_cast<int>(descriptors_.size()) + 1;
    descriptors_.push_back(&field);
    FieldDefs().Add(std::move(def));
  }
  FieldDefs().SetUpdated(true);
}

// A failure on the way leaves the rest to InternalClose, which the record set calls then.
void TVXDBDataSet::InternalOpen() {
  // Order matters: definitions exist before CreateFields, fields are bound before origins are set,
  // and buffers are laid out after the fields exist, since the layout uses CalcFieldsSize.
  handle_ = CreateHandle();
  if (!handle_) DatabaseError("Error creating table handle");
  recordSize_ = static_cast<size_t>(handle_->RecordSize());
  canModify_ = !handle_->ReadOnly();
  ReadFieldDefs();
  ReadIndexFields();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  // Example: table Orders with definition Total gives the origin Orders.Total. Calculated fields
  // (FieldNo <= 0) get no origin.
  const std::string origin = handle_->TableName() + ".";
  for (TField* field : Fields()) {
    if (field->FieldNo() <= 0) continue;
    std::string text = origin + FieldDefs()[field->FieldNo() - 1].Name;
    if (text.size() > MaxOriginLength) text.resize(MaxOriginLength);
    field->SetOrigin(text);
  }
  if (autoDisplayLabels_) ApplyDisplayLabels();
  LayOutBuffers();
  OpenIndexChanged();
  if (Filtered()) InstallFilters();
  handle_->First();
}

// With recordSize_ 100, CalcFieldsSize 12 and a 16-byte bookmark, calcOffset_ is 100, infoOffset_
// 112, bookmarkOffset_ 120 and bufferSize_ 136. Key buffers are sized from the record size alone
// and zero-filled.
void TVXDBDataSet::LayOutBuffers() {
  calcOffset_ = recordSize_;
  infoOffset_ = calcOffset_ + static_cast<size_t>(CalcFieldsSize());
  bookmarkOffset_ = infoOffset_ + InfoSize;
  SetBookmarkSize(handle_->GetBookmarkSize());
  bufferSize_ = bookmarkOffset_ + static_cast<size_t>(BookmarkSize());
  oldBuffer_.assign(bufferSize_, 0);
  for (int i = 0; i < KeyIndexCount; ++i) {
    keyBuffers_[static_cast<size_t>(i)].assign(8 + recordSize_, 0);
    keyBackups_[static_cast<size_t>(i)].assign(8 + recordSize_, 0);
  }
}

// Filters are dropped first, and handle_ is released before DestroyHandle, so a subclass that
// hands back its database there does so after the cursor is gone.
void TVXDBDataSet::InternalClose() {
  expressionFilter_ = nullptr;
  callbackFilter_ = nullptr;
  filterActive_ = false;
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  oldBuffer_ = {};
  for (int i = 0; i < KeyIndexCount; ++i) {
    keyBuffers_[static_cast<size_t>(i)] = {};
    keyBackups_[static_cast<size_t>(i)] = {};
  }
  indexFields_.clear();
  descriptors_.clear();
  FieldDefs().SetUpdated(false);
  handle_.reset();
  DestroyHandle();
}

void TVXDBDataSet::PrepareClose() {
  // Only Edit, Insert and SetKey have pending changes. Outside destruction, Cancel runs with its
  // usual events. While destroying, InternalCancel runs directly (skipped for SetKey) and the
  // state is forced to Browse.
  const TDataSetState state = State();
  if (state != TDataSetState::Edit && state != TDataSetState::Insert &&
      state != TDataSetState::SetKey)
    return;
  // Pending changes are discarded, never posted. While destroying, no events run.
  if (!DestroyingDataSet()) {
    Cancel();
    return;
  }
  if (state != TDataSetState::SetKey) InternalCancel();
  SetState(TDataSetState::Browse);
}

void TVXDBDataSet::ReadIndexFields() {
  indexFields_.clear();
  // In natural order there is no index, so indexFields_ stays empty; non-positive entries in the
  // index's field list are skipped.
  const uint8_t slot = handle_->ActiveIndex();
  if (slot == TDataCursor::NaturalOrder) return;
  const TIndexDescriptor& index = handle_->Table()->IndexFile().Descriptor(slot);
  for (int i = 0; i < index.FieldCount; ++i)
    if (index.Fields[static_cast<size_t>(i)] > 0)
      indexFields_.push_back(static_cast<uint16_t>(index.Fields[static_cast<size_t>(i)]));
}

// Switching index can change the bookmark size, and every buffer ends with the bookmark, so the
// buffers are resized; a bookmark going from 16 to 20 bytes takes bufferSize_ from 136 to 140. A
// failure there closes the record set before rethrowing, so no buffer of the old size stays in
// use.
void TVXDBDataSet::ActiveIndexChanged() {
  ReadIndexFields();
  if (static_cast<int>(handle_->GetBookmarkSize()) != BookmarkSize()) {
    // The buffers grow or shrink with the bookmark: close rather than keep stale ones.
    try {
      SetBookmarkSize(handle_->GetBookmarkSize());
      bufferSize_ = bookmarkOffset_ + static_cast<size_t>(BookmarkSize());
      oldBuffer_.assign(bufferSize_, 0);
      ReallocateBuffers();
    } catch (...) {
      Close();
      throw;
    }
  }
  // Resync then refreshes the window for the new order.
  OpenIndexChanged();
  Resync({});
}

void TVXDBDataSet::ApplyDisplayLabels() {
  if (!handle_) return;
  const TDataFile& data = handle_->Table()->DataFile();
  for (TField* field : Fields()) {
    if (field->FieldNo() <= 0) continue;
    // Only non-empty engine descriptions replace a label; calculated fields are skipped.
    const std::string_view description = Descriptor(field->FieldNo()).Description();
    if (!description.empty()) field->SetDisplayLabel(data.TextLocale().ToUtf8(description));
  }
}

void TVXDBDataSet::SetAutoDisplayLabelsFlag(bool value) {
  // Turning the flag off leaves labels already applied in place.
  autoDisplayLabels_ = value;
  if (value && Active()) ApplyDisplayLabels();
}

const TFieldDescriptor& TVXDBDataSet::Descriptor(int fieldNo) const {
  // fieldNo is the dense definition number from ReadFieldDefs, not the engine number; at() throws
  // std::out_of_range for 0 or for a number past the last definition.
  return *descriptors_.at(static_cast<size_t>(fieldNo - 1));
}

TField* TVXDBDataSet::FieldOfNumber(int fieldNo) const {
  // The first data field with that number wins; fields of any other kind never match, and null
  // means none was found.
  for (TField* field : Fields())
    if (field->FieldNo() == fieldNo && field->FieldKind() == fkData) return field;
  return nullptr;
}

// ---- Buffers ---------------------------------------------------------------------------

TRecordBuffer TVXDBDataSet::AllocRecordBuffer() {
  // make_unique value-initializes, so the buffer starts zeroed. It leaves unique_ptr ownership
  // here and must come back through FreeRecordBuffer, which takes it again and frees it with
  // delete[].
  return std::make_unique<uint8_t[]>(bufferSize_).release();
}

void TVXDBDataSet::FreeRecordBuffer(TRecordBuffer buffer) {
  std::unique_ptr<uint8_t[]> owned(buffer);
}

int32_t TVXDBDataSet::RecordNumberOf(TRecordBuffer buffer) const {
  int32_t number;
  // memcpy rather than a cast, since infoOffset_ follows the calculated fields and need not be
  // aligned for int32_t.
  std::memcpy(&number, buffer + infoOffset_, sizeof number);
  return number;
}

void TVXDBDataSet::SetRecordNumber(TRecordBuffer buffer, int32_t number) {
  std::memcpy(buffer + infoOffset_, &number, sizeof number);
}

TBookmarkFlag TVXDBDataSet::GetBookmarkFlag(TRecordBuffer buffer) const {
  return static_cast<TBookmarkFlag>(buffer[infoOffset_ + FlagOffset]);
}

void TVXDBDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  buffer[infoOffset_ + FlagOffset] = static_cast<uint8_t>(flag);
}

void TVXDBDataSet::GetBookmarkData(TRecordBuffer buffer, uint8_t* data) const {
  // Copies BookmarkSize bytes; data must have room for that many.
  std::memcpy(data, buffer + bookmarkOffset_, static_cast<size_t>(BookmarkSize()));
}

void TVXDBDataSet::SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) {
  std::memcpy(buffer + bookmarkOffset_, data, static_cast<size_t>(BookmarkSize()));
}

void TVXDBDataSet::ClearCalcFields(TRecordBuffer buffer) {
  // Zeroes only the calculated-field region, leaving the engine record, the information and the
  // bookmark intact.
  std::memset(buffer + calcOffset_, 0, static_cast<size_t>(CalcFieldsSize()));
}

// ---- Reading ---------------------------------------------------------------------------

void TVXDBDataSet::RaiseStatus(int status) const {
  RaiseEngineError(static_cast<uint16_t>(status), {.TableName = handle_->TableName()});
}

TGetResult TVXDBDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool check) {
  // A status comes either from the call's return or from a thrown engine error. BOF and EOF are
  // results, never errors, even with check set. Any other failure returns Error when check is
  // false. Otherwise the original exception is rethrown, or one is raised from the returned
  // status.
  if (!handle_) return TGetResult::Error;
  int status = 0;
  std::exception_ptr failure;
  try {
    switch (mode) {
    case TGetMode::Current:
      status = handle_->GetCurrentRecord(buffer);
      break;
    case TGetMode::Next:
      status = handle_->GetNextRecord(buffer);
      break;
    case TGetMode::Prior:
      status = handle_->GetPriorRecord(buffer);
      break;
    }
  } catch (const EVXDBEngineError& error) {
    status = error.ErrorCode();
    failure = std::current_exception();
  }
  if (status == VXDB_BOF) return TGetResult::Bof;
  if (status == VXDB_EOF) return TGetResult::Eof;
  if (status != 0) {
    if (!check) return TGetResult::Error;
    if (failure) std::rethrow_exception(failure);
    RaiseStatus(status);
  }
  // Information, calculated fields and bookmark are filled only for a record actually read. The
  // bookmark is taken from the cursor's current position, which is the record just read.
  SetRecordNumber(buffer, handle_->GetRecNo());
  SetBookmarkFlag(buffer, TBookmarkFlag::Current);
  GetCalcFields(buffer);
  handle_->GetBookmark(buffer + bookmarkOffset_);
  return TGetResult::Ok;
}

void TVXDBDataSet::InternalFirst() {
  handle_->First();
}

void TVXDBDataSet::InternalLast() {
  handle_->Last();
}

void TVXDBDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  InternalGotoBookmark(buffer + bookmarkOffset_);
}

void TVXDBDataSet::InternalGotoBookmark(const uint8_t* bookmark) {
  handle_->GotoBookmark(bookmark, false);
}

void TVXDBDataSet::InternalRefresh() {
  handle_->CheckForChanges();
  // The filter event may answer differently now: ask it again.
  if (callbackFilter_ != nullptr) handle_->ActivateFilter(callbackFilter_);
}

// ---- Positions and counts --------------------------------------------------------------

bool TVXDBDataSet::BookmarkValid(const TBookmark& bookmark) {
  // A bookmark of the wrong length is refused without touching the cursor. Testing moves the
  // engine cursor, so CursorPosChanged is called first to mark the cursor as out of step with the
  // active record.
  if (!handle_ || bookmark.size() != static_cast<size_t>(BookmarkSize())) return false;
  CursorPosChanged();
  return handle_->GotoBookmark(bookmark.data(), false);
}

int TVXDBDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  // Empty bookmarks, or no handle, fall back to the base comparison. Engine results are folded to
  // -1, 0 or 1, so 42 becomes 1.
  if (a.empty() || b.empty() || !handle_) return TDataSet::CompareBookmarks(a, b);
  const int order = handle_->CompareBookmarks(a.data(), b.data());
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int TVXDBDataSet::RecNo() const {
  // In CalcFields state the record being calculated is asked; an empty set answers -1.
  TRecordBuffer buffer = State() == TDataSetState::CalcFields ? CalcBuffer()
                         : IsEmpty()                          ? nullptr
                                                              : ActiveBuffer();
  return buffer != nullptr ? RecordNumberOf(buffer) : -1;
}

void TVXDBDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  // Asking for the current number does nothing, not even the scroll events.
  if (value == RecNo()) return;
  DoBeforeScroll();
  handle_->SetRecNo(value);
  Resync({.Center = true});
  DoAfterScroll();
}

int TVXDBDataSet::GetRecordCount() const {
  CheckActive();
  // When the engine does not filter counts and a filter is active, the total that ignores the
  // filter is returned; otherwise the cursor's own count is returned.
  if (!TVXDBEngine::Instance().FilterRecordCounts() && filterActive_)
    return handle_->GetTotalRecordCount();
  return handle_->GetRecordCount();
}

bool TVXDBDataSet::IsSequenced() const {
  // False only when counts follow an active filter, the one case where GetRecordCount uses the
  // cursor count under a filter.
  return !TVXDBEngine::Instance().FilterRecordCounts() || !filterActive_;
}

} // namespace vx
