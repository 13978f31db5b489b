// TVXDBDataSet: the filter properties. Filter, an expression of the engine's filter
// language, becomes an expression filter in the cursor's filter list with FilterOptions;
// OnFilterRecord becomes a callback filter, asked about every record that passed the
// expression filter.
#include "dataset/DataErrors.h"
#include "dataset/VXDBDataSet.h"
#include "engine/DataCursor.h"
#include "engine/DataTable.h"
#include "framework/ExceptionHook.h"
#include "platform/Locale.h"
#include "platform/MessageFormat.h"

namespace vx {

namespace {

constexpr const char* FilterNotStorable =
    "The filter '%s' has a character that the table's code page %d cannot hold";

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

// The filter text is translated to the table's code page, as field values are.
void TVXDBDataSet::InstallFilters() {
  if (!Filter().empty()) {
    const TTextLocale& locale = handle_->Table()->DataFile().TextLocale();
    const std::optional<std::string> text = locale.FromUtf8(Filter());
    if (!text) DatabaseError(Format(FilterNotStorable, {Filter(), locale.CodePage()}), this);
    const TFilterOptions options = FilterOptions();
    expressionFilter_ = &handle_->AddFilter(*text, (options >> foCaseInsensitive) & 1,
                                            (options >> foNoPartialCompare) & 1);
    handle_->ActivateFilter(expressionFilter_);
  }
  if (OnFilterRecord()) {
    callbackFilter_ =
        &handle_->AddFilter([this](const uint8_t* record, int32_t) { return FilterTest(record); });
    handle_->ActivateFilter(callbackFilter_);
  }
  filterActive_ = expressionFilter_ != nullptr || callbackFilter_ != nullptr;
}

void TVXDBDataSet::RemoveFilters() {
  filterActive_ = false;
  for (TFilter** handle : {&expressionFilter_, &callbackFilter_}) {
    if (*handle == nullptr) continue;
    TFilter* filter = *handle;
    *handle = nullptr;
    handle_->RemoveFilter(filter);
  }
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
