// Editing: Edit, Insert, Append, Post, Cancel and Delete with their event orders, the
// error protocol of the concrete steps, and finishing pending edits.
#include "dataset/DataErrors.h"
#include "dataset/DataSet.h"

namespace vx {

namespace {

bool IsEditing(TDataSetState state) {
  return state == TDataSetState::Edit || state == TDataSetState::Insert;
}

} // namespace

void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError(msg::DataSetReadOnly, this);
}

// Runs one concrete step and, on an EDatabaseError, asks the handler what to do. The action starts
// as daFail, so without a handler the error propagates unchanged. daAbort turns it into an EAbort,
// and any other answer runs the step again. UpdateCursorPos comes before each attempt so that the
// concrete cursor stands on the active record.
void TDataSet::CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& onError) {
  for (;;) {
    try {
      UpdateCursorPos();
      (this->*operation)();
      return;
    } catch (EDatabaseError& error) {
      TDataAction action = daFail;
      if (onError) onError(*this, error, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort();
      // daRetry: run the step again.
    }
  }
}

void TDataSet::Edit() {
  if (IsEditing(state_)) return;
  // An empty record set has no record to edit, so Edit turns into Insert.
  if (recordCount_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  if (BeforeEdit) BeforeEdit(*this);
  CheckOperation(&TDataSet::InternalEdit, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(TDataSetState::Edit);
  DataEvent(TDataEvent::RecordChange);
  if (AfterEdit) AfterEdit(*this);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  if (BeforeInsert) BeforeInsert(*this);
  DoBeforeScroll();
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, TBookmarkFlag::Inserted);
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // The new record goes before the active one and takes its bookmark, so that posting
  // knows where it stands.
  TBookmark before(static_cast<size_t>(bookmarkSize_));
  if (recordCount_ > 0) GetBookmarkData(ActiveBuffer(), before.data());
  // Rotates the buffer after the last record into the active slot, and the active and later
  // records move down one. For example, with recordCount_ 3 and activeRecord_ 1, buffer 3 goes to
  // index 1 and old buffers 1 and 2 become 2 and 3.
  MoveBuffer(recordCount_, activeRecord_);
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  if (recordCount_ == 0)
    SetBookmarkFlag(buffer, TBookmarkFlag::Bof);
  else
    SetBookmarkData(buffer, before.data());
  // When the window is already full, the count stays, and the last record drops out beyond
  // recordCount_.
  if (recordCount_ < bufferCount_) ++recordCount_;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  // Append starts from an empty window with the new record in buffer 0, flagged Eof.
  // GetPriorRecords then fills records in front of it, raising activeRecord_ each time so that the
  // new record stays active.
  ClearBuffers();
  TRecordBuffer buffer = buffers_[0];
  InitRecord(buffer);
  SetBookmarkFlag(buffer, TBookmarkFlag::Eof);
  recordCount_ = 1;
  bof_ = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::EndInsertAppend() {
  SetState(TDataSetState::Insert);
  try {
    if (OnNewRecord) OnNewRecord(*this);
  } catch (...) {
    UpdateCursorPos();
    InternalCancel();
    SetState(TDataSetState::Browse);
    Resync({});
    throw;
  }
  // Cleared after OnNewRecord so that values the handler assigns do not count as edits.
  // CheckBrowseMode then cancels rather than posts an untouched new record.
  modified_ = false;
  DataEvent(TDataEvent::DataSetChange);
  if (AfterInsert) AfterInsert(*this);
  DoAfterScroll();
}

void TDataSet::InternalPost() {
  CheckRequiredFields();
}

void TDataSet::Post() {
  // Raises NotEditing unless the state is Edit, Insert or SetKey. In SetKey, Post only sends
  // UpdateRecord and returns at the next line.
  UpdateRecord();
  if (!IsEditing(state_)) return;
  DataEvent(TDataEvent::CheckBrowseMode);
  if (BeforePost) BeforePost(*this);
  CheckOperation(&TDataSet::InternalPost, OnPostError);
  FreeFieldBuffers();
  SetState(TDataSetState::Browse);
  Resync({});
  if (AfterPost) AfterPost(*this);
}

void TDataSet::Cancel() {
  if (!IsEditing(state_)) return;
  DataEvent(TDataEvent::CheckBrowseMode);
  if (BeforeCancel) BeforeCancel(*this);
  const bool wasInserting = state_ == TDataSetState::Insert;
  // Cancelling an insert removes the active record, so the cancel is framed by scroll events.
  if (wasInserting) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  FreeFieldBuffers();
  SetState(TDataSetState::Browse);
  Resync({});
  if (AfterCancel) AfterCancel(*this);
  if (wasInserting) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  // Deleting a record that is still being inserted discards it through Cancel.
  if (state_ == TDataSetState::Insert || state_ == TDataSetState::SetKey) {
    Cancel();
    return;
  }
  if (recordCount_ == 0) DatabaseError(msg::DataSetEmpty, this);
  DataEvent(TDataEvent::CheckBrowseMode);
  if (BeforeDelete) BeforeDelete(*this);
  DoBeforeScroll();
  CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
  FreeFieldBuffers();
  SetState(TDataSetState::Browse);
  Resync({});
  if (AfterDelete) AfterDelete(*this);
  DoAfterScroll();
}

void TDataSet::UpdateRecord() {
  if (!IsEditing(state_) && state_ != TDataSetState::SetKey) DatabaseError(msg::NotEditing, this);
  DataEvent(TDataEvent::UpdateRecord);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(TDataEvent::CheckBrowseMode);
  // Pending control edits are pushed into the fields first. Only a modified record is posted;
  // otherwise the edit is cancelled.
  if (IsEditing(state_)) {
    UpdateRecord();
    if (modified_)
      Post();
    else
      Cancel();
  } else if (state_ == TDataSetState::SetKey) {
    Post();
  }
}

} // namespace vx
