// Filters in the cursor and the visible set: which records navigation may visit, computed
// from the active filters (each over the records of the range when one is set), and the
// sorted key list a very selective set is navigated through.
#include "engine/CursorFrame.h"
#include "engine/DataDirectory.h"
#include "engine/DataEngine.h"
#include "engine/filters/ExpParser.h"
#include "engine/filters/ExpPrepare.h"
#include "engine/filters/ExpVerifier.h"
#include "storage/BlobBuffer.h"
#include "storage/EngineError.h"
#include "storage/ErrorCodes.h"
#include "storage/FullText.h"
#include "storage/Record.h"

#include <algorithm>
#include <chrono>

namespace vx {

namespace {

// Reads the records of `set` in ascending order on behalf of a cursor, which meanwhile
// reports the run ahead from the set (scanFrom, scanSet); false when a read met another
// process's change and the operation must restart.
template <class F>
bool ReadEach(TDataFile& data, TFileCursor* cursor, const TRecordsBitmap& set, int32_t& scanFrom,
              const TRecordsBitmap*& scanSet, F&& visit) {
  struct TScanEnd {
    int32_t& From;
    const TRecordsBitmap*& Set;
    ~TScanEnd() {
      From = 0;
      Set = nullptr;
    }
  } end{scanFrom, scanSet};
  scanSet = &set;
  int32_t n = 0;
  while (set.FindNext(n, 1)) {
    TBuffer* buffer = nullptr;
    scanFrom = n;
    if (!data.GetBuffer(cursor, 0, buffer, TReadDirection::Forward, true, n)) return false;
    struct TRelease {
      TDataFile& Data;
      TBuffer* Buffer;
      ~TRelease() { Data.ReleaseBuffer(Buffer); }
    } release{data, buffer};
    visit(n, *static_cast<const TRecord*>(buffer));
  }
  return true;
}

} // namespace

// What computing a filter needs of the table: its fields and locale, the full-text
// parameters and the texts of memo fields, read through transient
// handles on a copy of the record.
TExpContext TDataCursor::FilterContext() {
  TDataFile& data = table_->DataFile();
  TExpContext context{.Fields = data.Fields(),
                      .Locale = &data.TextLocale(),
                      .Words = [this]() -> const TWordSplitter& { return Words(); }};
  context.MemoText = [this](const TFieldDescriptor& field, const uint8_t* record,
                            std::string& text) {
    if (FieldIsNull(record, field) || !blobs_) return false;
    const TBlobField& blob = BlobField(static_cast<uint16_t>(field.Number()));
    memoRecord_.assign(record, record + recordSize_);
    uint8_t* copy = memoRecord_.data();
    blobs_->OpenBlobHandle(blob, copy, TBlobMode::Read, true);
    struct TClose {
      TBlobHandles& Blobs;
      const TBlobField& Blob;
      uint8_t* Record;
      ~TClose() { Blobs.CloseBlobHandle(Blob, Record); }
    } close{*blobs_, blob, copy};
    text.resize(static_cast<size_t>(blobs_->GetBlobHandleSize(blob, copy)));
    text.resize(blobs_->ReadBlobHandle(blob, copy, 0, static_cast<uint32_t>(text.size()),
                                       reinterpret_cast<uint8_t*>(text.data())));
    return true;
  };
  return context;
}

TFilter& TDataCursor::AddFilter(std::string_view expressionText, bool ignoreCase,
                                bool noPartialCompare) {
  if (filters_.size() >= MaxFilters) Raise(VXDB_INTERNALLIMIT);
  const TExpErrorSource errors{VXDB_INVALIDFILTER, tableName_};
  TDataFile& data = table_->DataFile();
  std::unique_ptr<TExpToken> expression = TExpressionParser(errors).ParseExpression(expressionText);
  TExpressionVerifier(errors, [&](TExpToken& column) {
    const TFieldDescriptor* field = data.FindFieldByName(column.Name);
    if (field == nullptr) return false;
    BindColumn(column, *field);
    return true;
  }).VerifyExpression(*expression);
  const TExpContext context = FilterContext();
  return AddFilter(PrepareExpression(std::move(expression), ignoreCase, noPartialCompare, context));
}

TFilter& TDataCursor::AddFilter(std::unique_ptr<TExpToken> expression, bool narrowFirst) {
  if (filters_.size() >= MaxFilters) Raise(VXDB_INTERNALLIMIT);
  if (!expression)
    RaiseEngineError(VXDB_INVALIDFILTER,
                     {.TableName = tableName_, .Message = "invalid filter specified"});
  // Rated and reordered before the evaluator is compiled from the tree's final shape.
  const bool reordered = OptimizeFilter(*expression);
  auto evaluator = std::make_unique<TExpEvaluator>(*expression, FilterContext(), tableName_);
  auto filter = std::make_unique<TFilter>(*this, std::move(expression), std::move(evaluator),
                                          narrowFirst, reordered);
  // Filters that narrow the others' results come after all of those.
  auto at = narrowFirst ? filters_.end()
                        : std::find_if(filters_.begin(), filters_.end(),
                                       [](const auto& f) { return f->NarrowFirst(); });
  return **filters_.insert(at, std::move(filter));
}

TFilter& TDataCursor::AddFilter(TFilterCallback callback) {
  if (filters_.size() >= MaxFilters) Raise(VXDB_INTERNALLIMIT);
  if (!callback)
    RaiseEngineError(VXDB_INVALIDFILTER,
                     {.TableName = tableName_, .Message = "invalid filter specified"});
  return *filters_.emplace_back(std::make_unique<TFilter>(*this, std::move(callback)));
}

std::vector<std::unique_ptr<TFilter>>::iterator TDataCursor::FindFilter(const TFilter* filter) {
  auto at = std::find_if(filters_.begin(), filters_.end(),
                         [filter](const auto& f) { return f.get() == filter; });
  if (at == filters_.end()) Raise(VXDB_NOSUCHFILTER);
  return at;
}

void TDataCursor::ActivateFilter(TFilter* filter) {
  if (filter != nullptr) FindFilter(filter);
  InOperation([&] {
    std::vector<TFilter*> activated;
    for (auto& f : filters_)
      if ((filter == nullptr || f.get() == filter) && !f->Active()) {
        f->SetActive(true);
        activated.push_back(f.get());
      }
    // A filter whose computation fails (a floating-point error, a record that cannot be
    // read) stays inactive, so that the visible set remains the one computed without it.
    try {
      VisibleSetChanged();
    } catch (...) {
      for (TFilter* f : activated)
        f->SetActive(false);
      throw;
    }
  });
}

void TDataCursor::DeactivateFilter(TFilter* filter) {
  if (filter != nullptr) FindFilter(filter);
  InOperation([&] {
    for (auto& f : filters_)
      if (filter == nullptr || f.get() == filter) f->SetActive(false);
    VisibleSetChanged();
  });
}

void TDataCursor::RemoveFilter(TFilter* filter) {
  if (filter != nullptr) FindFilter(filter);
  // Inside the frame, so that a table that cannot be read keeps the filter and the visible
  // set that goes with it.
  InOperation([&] {
    std::erase_if(filters_, [&](const auto& f) { return filter == nullptr || f.get() == filter; });
    VisibleSetChanged();
  });
}

bool TDataCursor::AnyFilterActive() const {
  return std::any_of(filters_.begin(), filters_.end(), [](const auto& f) { return f->Active(); });
}

void TDataCursor::VisibleSetChanged() {
  RecomputeRangeBounds();
  RecomputeVisible();
  Reposition();
  ReadCurrent(TReadDirection::None);
}

void TDataCursor::RecomputeVisible() {
  keyList_.Clear();
  const bool filtered = AnyFilterActive();
  useVisibleSet_ = filtered || !IndexOrder();
  TDataFile& data = table_->DataFile();
  if (!useVisibleSet_) {
    filteredCount_ = data.RecordCount();
    return;
  }
  const int32_t slots = data.NextRecordNumber() - 1;
  if (!filtered) {
    ScanSlotsInUse(slots);
    return;
  }
  const auto started = std::chrono::steady_clock::now();
  const bool ranged = rangeActive_ && IndexOrder();
  if (ranged) BuildRangeRecords(slots);
  PrepareIndexes();
  liveKnown_ = false;
  for (auto& filter : filters_)
    if (filter->Active()) ComputeFilterRecords(*filter, slots, ranged);
  visibleRecords_.SetCapacity(slots);
  if (ranged)
    visibleRecords_.Assign(rangeRecords_);
  else
    visibleRecords_.IncludeAll();
  for (const auto& filter : filters_)
    if (filter->Active()) visibleRecords_.IntersectWith(filter->Records());
  filteredCount_ = visibleRecords_.CountIncluded();
  lastFilterSeconds_ =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  BuildKeyList(slots);
}

// Natural order without filters: the slots in use, in one pass read in long runs.
void TDataCursor::ScanSlotsInUse(int32_t slots) {
  TDataFile& data = table_->DataFile();
  visibleRecords_.SetCapacity(slots);
  // No record was ever deleted (or every deleted slot was taken again): all are in use,
  // and a table without deletions need not be read through to know it.
  if (data.FirstFree() == 0 && data.RecordCount() == slots) {
    visibleRecords_.IncludeAll();
    filteredCount_ = slots;
    return;
  }
  visibleRecords_.ExcludeAll();
  for (int32_t n = 1; n <= slots; ++n) {
    TBuffer* buffer = nullptr;
    scanFrom_ = n;
    const bool read = data.GetBuffer(this, 0, buffer, TReadDirection::Forward, true, n);
    scanFrom_ = 0;
    if (!read) throw TRestart{};
    if (!static_cast<TRecord*>(buffer)->Deleted()) visibleRecords_.Include(n);
    data.ReleaseBuffer(buffer);
  }
  filteredCount_ = visibleRecords_.CountIncluded();
}

// The candidates are every slot or the range's records; a filter that narrows the others'
// results, unless indexes answer it wholly, starts from the records that passed the active
// filters before it. An expression filter is rated against the indexes as they are now and
// computed node by node (CursorFilterSets.cpp); a callback filter reads every candidate.
void TDataCursor::ComputeFilterRecords(TFilter& filter, int32_t slots, bool ranged) {
  TRecordsBitmap& records = filter.Records();
  records.SetCapacity(slots);
  if (ranged)
    records.Assign(rangeRecords_);
  else
    records.IncludeAll();
  if (!filter.IsCallback()) RateFilter(filter.Expression());
  if (filter.NarrowFirst() && filter.OptimizeLevel() < 2) {
    for (const auto& before : filters_) {
      if (before.get() == &filter) break;
      if (before->Active()) records.IntersectWith(before->Records());
    }
  }
  if (filter.IsCallback()) {
    const bool complete = ReadEach(table_->DataFile(), this, records, scanFrom_, scanSet_,
                                   [&](int32_t n, const TRecord& record) {
                                     if (record.Deleted() || !filter.Passes(record.Data(), n))
                                       records.Exclude(n);
                                   });
    if (!complete) throw TRestart{};
    return;
  }
  FilterRecords(filter, filter.Expression(), records);
}

// Reads every record of `set` and keeps those in use for which the node holds.
void TDataCursor::TestRecords(TFilter& filter, TExpToken& node, TRecordsBitmap& set) {
  TExpEvaluator& evaluator = filter.NodeEvaluator(
      node, [&] { return std::make_unique<TExpEvaluator>(node, FilterContext(), tableName_); });
  const bool complete = ReadEach(table_->DataFile(), this, set, scanFrom_, scanSet_,
                                 [&](int32_t n, const TRecord& record) {
                                   if (record.Deleted() || !evaluator.Passes(record.Data()))
                                     set.Exclude(n);
                                 });
  if (!complete) throw TRestart{};
}

// A very selective set is navigated through the sorted keys of its records, so that a step
// does not test every index entry in between.
void TDataCursor::BuildKeyList(int32_t slots) {
  if (!IndexOrder() || rangeActive_ || slots < 1 || filteredCount_ <= 0) return;
  const double percent = 100.0 * filteredCount_ / slots;
  if (percent > directory_->Engine().EngineSettings().TableFilterIndexThreshhold) return;
  keyList_.Reset(keys_->Layout.KeySize());
  const bool complete = ReadEach(table_->DataFile(), this, visibleRecords_, scanFrom_, scanSet_,
                                 [&](int32_t, const TRecord& record) {
                                   BuildKey(record.Data(), key_.data());
                                   keyList_.Add(key_.data());
                                 });
  if (!complete) {
    keyList_.Clear();
    throw TRestart{};
  }
  keyList_.Sort(keys_->Comparator);
  keyListIndex_ = activeIndex_;
}

} // namespace vx
