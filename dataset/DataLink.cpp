/*
 * Keeps a client's window of bufferCount_ rows over its source's record set and turns the set's
 * data events into the client's virtual notifications. firstRecord_ is the buffer index shown as
 * the client's row 0, so the client's ActiveRecord is the set's minus firstRecord_. UpdateRange
 * and MoveFirstRecord keep the active record inside that window. Active and editing follow the
 * source's state through UpdateState.
 */
#include "dataset/DataLink.h"

#include "dataset/DataSet.h"
#include "dataset/DataSource.h"

#include <algorithm>

namespace vx {

TDataLink::~TDataLink() {
  // Quietly: the client's handlers are gone by now.
  active_ = false;
  editing_ = false;
  ReleaseDataSource();
}

void TDataLink::SetDataSource(TDataSource* value) {
  if (value == dataSource_) return;
  if (dataSource_ != nullptr) dataSource_->RemoveDataLink(this);
  if (value != nullptr) value->AddDataLink(this);
}

void TDataLink::ReleaseDataSource() noexcept {
  try {
    SetDataSource(nullptr);
  } catch (...) {
    // The link left before the record set read: RemoveDataLink detaches it first.
  }
}

TDataSet* TDataLink::DataSet() const {
  return dataSource_ != nullptr ? dataSource_->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool value) {
  if (readOnly_ == value) return;
  readOnly_ = value;
  UpdateState();
}

void TDataLink::UpdateState() {
  const TDataSetState state =
      dataSource_ != nullptr ? dataSource_->State() : TDataSetState::Inactive;
  SetActive(state != TDataSetState::Inactive);
  SetEditing((state == TDataSetState::Edit || state == TDataSetState::Insert ||
              state == TDataSetState::SetKey) &&
             !readOnly_);
}

void TDataLink::SetActive(bool value) {
  if (active_ == value) return;
  active_ = value;
  if (value)
    UpdateRange();
  else
    firstRecord_ = 0;
  ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
  if (editing_ == value) return;
  editing_ = value;
  EditingChanged();
}

void TDataLink::SetBufferCount(int value) {
  if (bufferCount_ == value) return;
  bufferCount_ = value;
  if (!active_) return;
  UpdateRange();
  // The window is fitted before the record set resizes its buffers and again after, when
  // ActiveRecord and RecordCount may have changed.
  DataSet()->UpdateBufferCount();
  UpdateRange();
}

void TDataLink::UpdateRange() {
  const TDataSet* dataSet = DataSet();
  if (dataSet == nullptr) return;
  const int active = dataSet->ActiveRecord();
  // firstRecord_ is pulled into [low, high], so the active record stays in the window; with 10
  // rows, active 15 and 20 records, low is 6 and high is 10, so a firstRecord_ of 0 becomes 6.
  const int low = std::max(0, active - bufferCount_ + 1);
  const int high = std::min(std::max(0, dataSet->RecordCount() - bufferCount_), active);
  if (firstRecord_ < low) firstRecord_ = low;
  if (firstRecord_ > high) firstRecord_ = high;
  if (firstRecord_ > 0 && active - firstRecord_ < bufferCount_ - 1) --firstRecord_;
}

// The window moves by the scroll distance, then by the shift that brings the active record back
// in, and that shift is returned: first 0, distance 0, 5 rows, active 7 gives last 4, shift 3,
// firstRecord_ 3.
int TDataLink::MoveFirstRecord(int distance) {
  const int first = firstRecord_ + distance;
  const int last = first + bufferCount_ - 1;
  const int active = DataSet()->ActiveRecord();
  int shift = 0;
  if (active > last)
    shift = active - last;
  else if (active < first)
    shift = active - first;
  firstRecord_ = first + shift;
  return shift;
}

bool TDataLink::InSetKey() const {
  return dataSource_ != nullptr && dataSource_->State() == TDataSetState::SetKey;
}

int TDataLink::ActiveRecord() const {
  // In SetKey the client sees one row at 0, whatever the buffers hold.
  if (InSetKey()) return 0;
  return DataSet()->ActiveRecord() - firstRecord_;
}

void TDataLink::SetActiveRecord(int value) {
  if (InSetKey()) return;
  DataSet()->SetActiveRecord(value + firstRecord_);
}

int TDataLink::RecordCount() const {
  if (InSetKey()) return 1;
  return std::min(bufferCount_, DataSet()->RecordCount());
}

bool TDataLink::Bof() const {
  return DataSet()->Bof();
}

bool TDataLink::Eof() const {
  return DataSet()->Eof();
}

bool TDataLink::Edit() {
  if (!readOnly_ && dataSource_ != nullptr) dataSource_->Edit();
  return editing_;
}

void TDataLink::UpdateRecord() {
  // While set, updating_ stops FieldChange and RecordChange raised by the client's own write from
  // calling RecordChanged back; it is cleared on a throw too.
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::DataEvent(TDataEvent event, TDataEventInfo& info) {
  if (event == TDataEvent::UpdateState) {
    UpdateState();
    return;
  }
  if (event == TDataEvent::DisabledStateChange) {
    // The record set opened or closed while notification was off. A closed one must not
    // be read any more; EnableControls sends the state change and the refresh itself.
    if (info.Active)
      UpdateState();
    else
      SetActive(false);
    return;
  }
  if (!active_) return;
  switch (event) {
  case TDataEvent::FieldChange:
  case TDataEvent::RecordChange:
    if (!updating_) RecordChanged(info.Field);
    break;
  case TDataEvent::DataSetChange:
  case TDataEvent::DataSetScroll:
  case TDataEvent::LayoutChange: {
    const bool scroll = event == TDataEvent::DataSetScroll;
    // In SetKey the window stays put; otherwise a scroll moves it by info.Distance, the other two
    // events only refit it, and DataSetScrolled receives the shift.
    const int shift = InSetKey() ? 0 : MoveFirstRecord(scroll ? info.Distance : 0);
    if (event == TDataEvent::DataSetChange)
      DataSetChanged();
    else if (scroll)
      DataSetScrolled(shift);
    else
      LayoutChanged();
    break;
  }
  case TDataEvent::UpdateRecord:
    UpdateRecord();
    break;
  case TDataEvent::CheckBrowseMode:
    CheckBrowseMode();
    break;
  case TDataEvent::FocusControl:
    FocusControl(info.Field);
    break;
  default:
    break;
  }
}

} // namespace vx
