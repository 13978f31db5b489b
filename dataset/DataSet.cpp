// Opening and closing, the state, and notification of data sources.
#include "dataset/DataSet.h"

#include "dataset/BlobStream.h"
#include "dataset/DataErrors.h"
#include "dataset/DataSource.h"
#include "dataset/Field.h"

#include <algorithm>

namespace vx {

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

TDataSet::~TDataSet() {
  // The concrete record set has closed itself; what is left is to let go of the data
  // sources and of fields that belong to others.
  destroying_ = true;
  // The loop ends only because each call takes that source off the list. destroying_, set just
  // above, makes RemoveDataSource skip recounting buffers.
  while (!dataSources_.empty())
    dataSources_.back()->SetDataSet(nullptr);
  // Fields still listed lose their back-pointer, so none points at the record set once it is gone.
  for (TField* field : fields_)
    field->dataSet_ = nullptr;
  fields_.clear();
}

// destroying_ is set before closing so that SetActive skips BeforeClose and AfterClose, and
// RemoveDataSource skips recounting buffers.
void TDataSet::CloseForDestroy() {
  destroying_ = true;
  SetActive(false);
}

void TDataSet::SetActive(bool value) {
  if (IsLoading()) {
    streamedActive_ = value;
    return;
  }
  // Opening counts as not active, so SetActive(false) during Opening also returns here without
  // closing.
  if (value == Active()) return;
  if (value) {
    if (BeforeOpen) BeforeOpen(*this);
    OpenCursor();
  } else {
    // PrepareClose runs before BeforeClose and before the state changes. Setting Inactive sends
    // UpdateState to the data sources while the buffers still exist; CloseCursor frees them
    // afterwards.
    PrepareClose();
    if (!DestroyingDataSet() && BeforeClose) BeforeClose(*this);
    SetState(TDataSetState::Inactive);
    CloseCursor();
    if (!DestroyingDataSet() && AfterClose) AfterClose(*this);
  }
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  // The flag is cleared before opening, so a failed open does not leave it set for a later Loaded.
  if (streamedActive_) {
    streamedActive_ = false;
    SetActive(true);
  }
}

// complete runs exactly once on either path. If InternalOpen throws, internalOpenComplete_ is
// still false, so the state goes to Inactive and CloseCursor undoes whatever was partly opened
// before the exception goes on.
void TDataSet::OpenCursor() {
  // Completion runs whether or not the open got through, before a failure goes on.
  auto complete = [this] {
    if (internalOpenComplete_) {
      SetState(TDataSetState::Browse);
      if (AfterOpen) AfterOpen(*this);
    } else {
      SetState(TDataSetState::Inactive);
      CloseCursor();
    }
  };
  try {
    // With no field objects present, InternalOpen is to create default fields from the
    // definitions.
    defaultFields_ = fields_.empty();
    InternalOpen();
    internalOpenComplete_ = true;
    UpdateBufferCount();
    bof_ = true;
  } catch (...) {
    complete();
    throw;
  }
  complete();
}

// Runs both on a normal close and after a failed open. The buffers are released before
// InternalClose unbinds the fields and destroys default ones.
void TDataSet::CloseCursor() {
  internalOpenComplete_ = false;
  FreeFieldBuffers();
  ClearBuffers();
  SetBufferListSize(0);
  InternalClose();
  bufferCount_ = 0;
  defaultFields_ = false;
}

void TDataSet::SetState(TDataSetState value) {
  // Setting the same state sends nothing. Every real change clears Modified before the data
  // sources hear of it.
  if (state_ == value) return;
  state_ = value;
  modified_ = false;
  DataEvent(TDataEvent::UpdateState);
}

// Writes state_ directly, so no UpdateState event is sent on entry or on exit. Quiet scopes nest
// through disableCount_.
TDataSet::TTempState::TTempState(TDataSet& dataSet, TDataSetState state, bool quiet)
    : dataSet_(dataSet), saved_(dataSet.state_), quiet_(quiet) {
  dataSet_.state_ = state;
  if (quiet_) {
    ++dataSet_.disableCount_;
    dataSet_.modified_ = false;
  }
}

TDataSet::TTempState::~TTempState() {
  dataSet_.state_ = saved_;
  if (quiet_) {
    --dataSet_.disableCount_;
    dataSet_.modified_ = false;
  }
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(msg::DataSetClosed, this);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(msg::DataSetOpen, this);
}

// The record set's own bookkeeping runs even while notification is disabled. While disabled,
// UpdateState becomes DisabledStateChange carrying Active, and LayoutChange is remembered for
// EnableControls; other events are dropped.
void TDataSet::DataEvent(TDataEvent event, TDataEventInfo info) {
  switch (event) {
  case TDataEvent::FieldChange:
    FieldChanged(*info.Field);
    break;
  case TDataEvent::PropertyChange:
    fieldDefs_.SetUpdated(false);
    break;
  default:
    break;
  }
  // Indexes, not iterators: a handler may attach or detach data sources.
  if (disableCount_ == 0) {
    if (state_ == TDataSetState::BlockRead) return;
    for (size_t i = 0; i < dataSources_.size(); ++i)
      dataSources_[i]->DataEvent(event, info);
  } else if (event == TDataEvent::UpdateState) {
    TDataEventInfo disabled;
    disabled.Active = Active();
    for (size_t i = 0; i < dataSources_.size(); ++i)
      dataSources_[i]->DataEvent(TDataEvent::DisabledStateChange, disabled);
  } else if (event == TDataEvent::LayoutChange) {
    enableEvent_ = TDataEvent::LayoutChange;
  }
}

// Only the outermost call records the state and resets the catch-up event to DataSetChange.
void TDataSet::DisableControls() {
  if (disableCount_ == 0) {
    disableState_ = state_;
    enableEvent_ = TDataEvent::DataSetChange;
  }
  ++disableCount_;
}

// Unmatched calls are ignored. Example: disabled in Browse and closed meanwhile, the last call
// sends UpdateState but no DataSetChange, since the set is now Inactive.
void TDataSet::EnableControls() {
  if (disableCount_ == 0) return;
  if (--disableCount_ != 0) return;
  if (disableState_ != state_) DataEvent(TDataEvent::UpdateState);
  if (disableState_ != TDataSetState::Inactive && state_ != TDataSetState::Inactive)
    DataEvent(enableEvent_);
}

void TDataSet::AddDataSource(TDataSource* dataSource) {
  // The buffer count is recalculated before the source updates its state, so its links see a
  // window sized for them.
  dataSources_.push_back(dataSource);
  dataSource->dataSet_ = this;
  UpdateBufferCount();
  dataSource->UpdateState();
}

void TDataSet::RemoveDataSource(TDataSource* dataSource) {
  dataSource->dataSet_ = nullptr;
  // std::erase removes every entry equal to the source.
  std::erase(dataSources_, dataSource);
  dataSource->UpdateState();
  if (!destroying_) UpdateBufferCount();
}

bool TDataSet::Locate(const std::string&, const TVariant&, TLocateOptions) {
  return false;
}

TVariant TDataSet::Lookup(const std::string&, const TVariant&, const std::string&) {
  return TVariant();
}

std::unique_ptr<TBlobStream> TDataSet::CreateBlobStream(TField&, TBlobStreamMode) {
  return nullptr;
}

void TDataSet::Translate(std::string&, bool, const TField&) const {}

TRecordBuffer TDataSet::FieldAccessBuffer() const {
  switch (state_) {
  case TDataSetState::Browse:
  case TDataSetState::BlockRead:
    // IsEmpty compares activeRecord_ with recordCount_: with no records both are 0, so null is
    // returned instead of the free fetch buffer.
    return IsEmpty() ? nullptr : ActiveBuffer();
  case TDataSetState::Edit:
  case TDataSetState::Insert:
  case TDataSetState::NewValue:
    return ActiveBuffer();
  case TDataSetState::CalcFields:
    return calcBuffer_;
  default:
    return nullptr;
  }
}

} // namespace vx
