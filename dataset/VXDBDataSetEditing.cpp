// TVXDBDataSet: new record images (defaults, master fields, CopyOnAppend), and the edit,
// post, cancel and delete steps over the cursor; posting and cancelling a key edit.
#include "dataset/DataErrors.h"
#include "dataset/Field.h"
#include "dataset/VXDBDataSet.h"
#include "engine/DataCursor.h"
#include "engine/DataTable.h"
#include "storage/FieldTypes.h"
#include "storage/LittleEndian.h"
#include "storage/Record.h"

#include <cstring>
#include <vector>

namespace vx {

bool TVXDBDataSet::CanModify() const {
  return handle_ != nullptr && canModify_;
}

void TVXDBDataSet::InternalInitRecord(TRecordBuffer buffer) {
  handle_->InitRecord(buffer);
  SetRecordNumber(buffer, -1);
}

void TVXDBDataSet::InternalInsert() {
  TRecordBuffer buffer = ActiveBuffer();
  if (copyOnAppend_) CopyCurrentRecord(buffer);
  InitMasterFields();
  std::memcpy(oldBuffer_.data(), buffer, bufferSize_);
}

void TVXDBDataSet::CopyCurrentRecord(TRecordBuffer buffer) {
  // An inserted record stands before the record it was inserted at, whose bookmark it
  // holds: that is the record copied. An appended one copies the last record, where the
  // window's fill left the cursor.
  if (GetBookmarkFlag(buffer) == TBookmarkFlag::Inserted) {
    InternalSetToRecord(buffer);
    CursorPosChanged();
  }
  std::vector<uint8_t> current(recordSize_);
  if (handle_->GetCurrentRecord(current.data()) != 0) return;
  // Fields null in the copied record stay null: no defaults.
  std::memset(buffer, 0, recordSize_);
  const TDataFile& data = handle_->Table()->DataFile();
  for (const TFieldDescriptor* column : descriptors_) {
    if (FieldIsNull(current.data(), *column)) continue;
    if (column->Type() == etInteger && column->Subtype() == estAutoInc) continue;
    if (!column->IsBlob()) {
      data.PutFieldValue(buffer, *column, current.data() + column->Offset() + 1);
      continue;
    }
    // A BLOB value is copied into a value of the new record's own.
    const uint16_t number = static_cast<uint16_t>(column->Number());
    const int32_t size = handle_->OpenBlobHandle(number, current.data(), TBlobMode::Read);
    std::vector<uint8_t> value(static_cast<size_t>(size));
    handle_->ReadBlobHandle(number, current.data(), 0, static_cast<uint32_t>(size), value.data());
    handle_->CloseBlobHandle(number, current.data());
    handle_->OpenBlobHandle(number, buffer, TBlobMode::ReadWrite);
    handle_->WriteBlobHandle(number, buffer, 0, static_cast<uint32_t>(size), value.data());
  }
}

void TVXDBDataSet::InternalEdit() {
  TRecordBuffer buffer = ActiveBuffer();
  const int status = handle_->GetCurrentRecord(buffer, true);
  if (status != 0) RaiseStatus(status);
  std::memcpy(oldBuffer_.data(), buffer, bufferSize_);
}

void TVXDBDataSet::InternalPost() {
  TDataSet::InternalPost();
  if (State() == TDataSetState::Edit)
    handle_->ModifyRecord(ActiveBuffer());
  else
    handle_->InsertRecord(ActiveBuffer());
}

void TVXDBDataSet::InternalCancel() {
  if (State() == TDataSetState::Edit) handle_->CancelEdit();
  ReleaseBlobs(ActiveBuffer());
}

void TVXDBDataSet::InternalDelete() {
  InternalCancel();
  handle_->DeleteRecord(ActiveBuffer());
}

void TVXDBDataSet::ReleaseBlobs(TRecordBuffer buffer) {
  for (const TFieldDescriptor* column : descriptors_) {
    if (!column->IsBlob()) continue;
    const uint16_t number = static_cast<uint16_t>(column->Number());
    // An open value is referred to by its negated identity until its last close.
    for (int open = 0; open < 2 && GetLE<int32_t>(buffer + column->Offset() + 1) < 0; ++open)
      handle_->CloseBlobHandle(number, buffer);
  }
}

void TVXDBDataSet::Post() {
  if (State() != TDataSetState::SetKey) {
    TDataSet::Post();
    return;
  }
  DataEvent(TDataEvent::CheckBrowseMode);
  KeyBuffer(keyIndex_)[0] = Modified() ? 1 : 0;
  SetState(TDataSetState::Browse);
  DataEvent(TDataEvent::DataSetChange);
}

void TVXDBDataSet::Cancel() {
  if (State() != TDataSetState::SetKey) {
    TDataSet::Cancel();
    return;
  }
  DataEvent(TDataEvent::CheckBrowseMode);
  keyBuffers_[keyIndex_] = keyBackups_[keyIndex_];
  SetState(TDataSetState::Browse);
  DataEvent(TDataEvent::DataSetChange);
}

} // namespace vx
