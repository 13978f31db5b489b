// TVXDBDataSet: the filter properties. OnFilterRecord becomes a callback filter in the
// cursor's filter list, asked about every record the engine tests. A filter text needs the
// engine's filter language, which this record set does not hand on yet: a non-empty Filter
// with Filtered fails with a clear message.
#include "dataset/DataErrors.h"
#include "dataset/VXDBDataSet.h"
#include "engine/DataCursor.h"
#include "framework/ExceptionHook.h"
#include "platform/MessageFormat.h"

namespace vx {

namespace {

constexpr const char* FilterTextUnsupported =
    "Filtering by the filter text '%s' is not supported; use OnFilterRecord";

} // namespace

bool TVXDBDataSet::FilterTest(const uint8_t* record) {
  filterBuffer_ = record;
  filterBufferHasCalcFields_ = false;
  TTempState filtering(*this, TDataSetState::Filter);
  bool accept = true;
  try {
    OnFilterRecord()(*this, accept);
  } catch (const EAbort&) {
  } catch (...) {
    // The engine is in the middle of computing the visible records: the failure is shown,
    // and the record keeps the answer given so far.
    if (ApplicationExceptionHook()) ApplicationExceptionHook()(this);
  }
  return accept;
}

void TVXDBDataSet::InstallFilters() {
  if (!Filter().empty()) DatabaseError(Format(FilterTextUnsupported, {Filter()}), this);
  if (OnFilterRecord()) {
    callbackFilter_ =
        &handle_->AddFilter([this](const uint8_t* record, int32_t) { return FilterTest(record); });
    handle_->ActivateFilter(callbackFilter_);
  }
  filterActive_ = callbackFilter_ != nullptr;
}

void TVXDBDataSet::RemoveFilters() {
  filterActive_ = false;
  if (callbackFilter_ == nullptr) return;
  TFilter* filter = callbackFilter_;
  callbackFilter_ = nullptr;
  handle_->RemoveFilter(filter);
}

// Finishes pending edits, puts the filters in force as the properties now say, and goes to
// the first record.
void TVXDBDataSet::RefreshFilters() {
  CheckBrowseMode();
  RemoveFilters();
  if (Filtered()) InstallFilters();
  First();
}

void TVXDBDataSet::SetFilter(const std::string& value) {
  TDataSet::SetFilter(value);
  if (Active() && Filtered()) RefreshFilters();
}

void TVXDBDataSet::SetFiltered(bool value) {
  TDataSet::SetFiltered(value);
  if (Active()) RefreshFilters();
}

void TVXDBDataSet::SetFilterOptions(TFilterOptions value) {
  TDataSet::SetFilterOptions(value);
  if (Active() && Filtered()) RefreshFilters();
}

void TVXDBDataSet::SetOnFilterRecord(TFilterRecordEvent value) {
  TDataSet::SetOnFilterRecord(std::move(value));
  if (Active() && Filtered()) RefreshFilters();
}

} // namespace vx
