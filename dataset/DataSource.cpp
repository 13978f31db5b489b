/*
 * Keeps a data source's state in step with its record set and passes the record set's data events
 * on to the attached data links. The record set drives it through the friend hooks DataEvent,
 * AddDataLink and RemoveDataLink. Each change reaches links that are not single-field first, then
 * single-field links, then the OnStateChange, OnDataChange or OnUpdateData handler.
 */
#include "dataset/DataSource.h"

#include "dataset/DataErrors.h"
#include "dataset/DataLink.h"
#include "dataset/DataSet.h"

#include <algorithm>

namespace vx {

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  // The handlers are cleared first, so the detaching below runs no user code.
  OnStateChange = nullptr;
  OnDataChange = nullptr;
  OnUpdateData = nullptr;
  SetDataSet(nullptr);
  while (!dataLinks_.empty())
    RemoveDataLink(dataLinks_.back());
}

void TDataSource::SetDataSet(TDataSet* value) {
  if (value == dataSet_) return;
  // The cycle is checked before anything is detached, so a rejected record set leaves the current
  // one attached; this method never assigns dataSet_ itself, which is left to the record set's
  // RemoveDataSource and AddDataSource.
  if (IsLinkedTo(value)) DatabaseError(msg::CircularDataLink, this);
  if (dataSet_ != nullptr) dataSet_->RemoveDataSource(this);
  if (value != nullptr) value->AddDataSource(this);
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
  while (dataSet != nullptr) {
    const TDataSource* master = dataSet->DataSource();
    if (master == nullptr) return false;
    // Example: if record set D takes its master data from this source, IsLinkedTo(D) returns true
    // here.
    if (master == this) return true;
    dataSet = master->DataSet();
  }
  return false;
}

void TDataSource::SetEnabled(bool value) {
  enabled_ = value;
  UpdateState();
}

void TDataSource::Edit() {
  if (autoEdit_ && state_ == TDataSetState::Browse) dataSet_->Edit();
}

void TDataSource::AddDataLink(TDataLink* link) {
  dataLinks_.push_back(link);
  link->dataSource_ = this;
  if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
  link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  link->dataSource_ = nullptr;
  std::erase(dataLinks_, link);
  link->UpdateState();
  if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
}

void TDataSource::UpdateState() {
  SetState(enabled_ && dataSet_ != nullptr ? dataSet_->State() : TDataSetState::Inactive);
}

void TDataSource::SetState(TDataSetState value) {
  if (state_ == value) return;
  const TDataSetState prior = state_;
  state_ = value;
  TDataEventInfo info;
  NotifyLinks(TDataEvent::UpdateState, info, false);
  NotifyLinks(TDataEvent::UpdateState, info, true);
  // The events may be bound to an owner that is going.
  if (IsDestroying() || (Owner() != nullptr && Owner()->IsDestroying())) return;
  if (OnStateChange) OnStateChange(*this);
  // Leaving Inactive means data has become available, so OnDataChange fires once with no field.
  if (prior == TDataSetState::Inactive && OnDataChange) OnDataChange(*this, nullptr);
}

void TDataSource::NotifyLinks(TDataEvent event, TDataEventInfo& info, bool singleField) {
  // From the last attached to the first; a handler may detach links meanwhile.
  for (size_t i = dataLinks_.size(); i-- > 0;) {
    // Example: with three links, a handler at index 2 that detaches two of them leaves size 1;
    // index 1 is then skipped and index 0 still runs.
    if (i >= dataLinks_.size()) continue;
    TDataLink* link = dataLinks_[i];
    if (link->SingleField() == singleField) link->DataEvent(event, info);
  }
}

void TDataSource::DataEvent(TDataEvent event, TDataEventInfo& info) {
  if (event == TDataEvent::UpdateState) {
    UpdateState();
    return;
  }
  // Once inactive, only UpdateState gets through.
  if (state_ == TDataSetState::Inactive) return;
  NotifyLinks(event, info, false);
  NotifyLinks(event, info, true);
  switch (event) {
  case TDataEvent::FieldChange:
    if (OnDataChange) OnDataChange(*this, info.Field);
    break;
  case TDataEvent::RecordChange:
  case TDataEvent::DataSetChange:
  case TDataEvent::DataSetScroll:
  case TDataEvent::LayoutChange:
    if (OnDataChange) OnDataChange(*this, nullptr);
    break;
  case TDataEvent::UpdateRecord:
    if (OnUpdateData) OnUpdateData(*this);
    break;
  default:
    break;
  }
}

} // namespace vx
