// The operation frame, change stamps, resynchronisation and reading the current record.
#include "engine/CursorFrame.h"

#include "storage/EngineError.h"
#include "storage/ErrorCodes.h"
#include "storage/Record.h"

#include <algorithm>
#include <cstring>

namespace vx {

TDataCursor::TOperationFrame::TOperationFrame(TDataCursor& cursor, bool strict)
    : cursor_(cursor), locking_(!cursor.exclusive_ && !cursor.noLocking_) {
  TDataTable& table = *cursor.table_;
  try {
    bool changed = false;
    if (locking_ && (strict || table.StrictChangeDetection()))
      changed = table.ReadLockAndDetectChanges();
    // Other cursors of this process change the counters held in memory; an exclusive
    // or unlocked table sees those changes too, at no cost.
    if (changed || cursor.StampsDiffer()) cursor.Resynchronise();
  } catch (...) {
    if (locking_) table.EndOperation();
    throw;
  }
}

TDataCursor::TOperationFrame::~TOperationFrame() {
  if (locking_) cursor_.table_->EndOperation();
}

void TDataCursor::CheckForChanges() {
  if (!isOpen_) return;
  TOperationFrame frame(*this, true);
}

// Called by every operation: the counters are compared one by one, as they are read (a
// memcmp over an array just written would wait for the stores to reach it).
bool TDataCursor::StampsDiffer() const {
  TDataTable& table = *table_;
  const uint32_t blob =
      table.HasBlobFields() ? static_cast<uint32_t>(table.BlobFile().GetChangeCount()) : 0;
  return static_cast<uint32_t>(table.DataFile().GetChangeCount()) != changeStamps_[0] ||
         static_cast<uint32_t>(table.IndexFile().GetChangeCount()) != changeStamps_[1] ||
         blob != changeStamps_[2];
}

void TDataCursor::StoreStamps() {
  TDataTable& table = *table_;
  changeStamps_[0] = static_cast<uint32_t>(table.DataFile().GetChangeCount());
  changeStamps_[1] = static_cast<uint32_t>(table.IndexFile().GetChangeCount());
  changeStamps_[2] =
      table.HasBlobFields() ? static_cast<uint32_t>(table.BlobFile().GetChangeCount()) : 0;
}

void TDataCursor::Resynchronise() {
  // A read in here that meets a change takes the read lock; the second pass then reads
  // one consistent state.
  const TPosition start = SavePosition();
  for (int pass = 0;; ++pass) {
    try {
      StoreStamps();
      VisibleSetChanged();
      return;
    } catch (const TRestart&) {
      if (pass > 0) throw;
    } catch (const ETableChanged&) {
      if (pass > 0) throw;
    }
    RestorePosition(start);
  }
}

void TDataCursor::RestorePosition(const TPosition& position) {
  physicalRecord_ = position.PhysicalRecord;
  leaf_ = position.Leaf;
  pendingRecord_ = position.PendingRecord;
  atBOF_ = position.AtBOF;
  atEOF_ = position.AtEOF;
}

void TDataCursor::Reposition() {
  if (IndexOrder())
    IndexReposition();
  else
    PositionNearest();
}

void TDataCursor::ReadRecord(int32_t n, TReadDirection direction, uint8_t* copy) {
  if (n == 0) {
    std::fill(currentRecord_.begin(), currentRecord_.end(), 0);
    if (copy != nullptr) std::memset(copy, 0, currentRecord_.size());
    return;
  }
  TDataFile& data = table_->DataFile();
  // What a scan read ahead comes from the read run, without a cache request.
  const uint8_t* record = data.RunRecord(n);
  TBuffer* buffer = nullptr;
  if (record == nullptr) {
    auto fetch = [&] {
      return direction == TReadDirection::None
                 ? data.GetBuffer(this, 0, buffer, direction, false, n)
                 : data.GetScannedRecord(this, direction, n, buffer, record);
    };
    // A read that meets a change now holds the read lock: the second one succeeds. A pending
    // record's place was never looked up: the operation starts again instead, as a read of
    // its leaf would have made it, and the cursor takes its place in the changed table.
    if (!fetch() && (n == pendingRecord_ || !fetch())) throw TRestart{};
    if (buffer != nullptr) record = buffer->Data();
  }
  const size_t size = std::min<size_t>(
      buffer != nullptr ? buffer->Size() : data.GetBufferDataSize(), currentRecord_.size());
  std::memcpy(currentRecord_.data(), record, size);
  if (copy != nullptr) {
    // From the record read, not from CurrentRecord, which was only just written.
    std::memcpy(copy, record, size);
    if (size < currentRecord_.size())
      std::memcpy(copy + size, currentRecord_.data() + size, currentRecord_.size() - size);
  }
  if (buffer != nullptr) data.ReleaseBuffer(buffer);
}

// The records the cursor reads next: while a set is built, the run of the set's records
// (or of all slots) from the one being read; in natural order the run of consecutive
// visible records; in index order the leaf entries after the current one whose record
// numbers go on rising (falling) by one.
uint32_t TDataCursor::ReadAheadCount(const TBufferedFile& /*file*/, TReadDirection direction,
                                     uint32_t limit) {
  uint32_t count = 1;
  const int step = direction == TReadDirection::Backward ? -1 : 1;
  if (scanFrom_ > 0 && scanSet_ == nullptr) {
    const int32_t left = visibleRecords_.RecordCapacity() - scanFrom_ + 1;
    count = static_cast<uint32_t>(std::clamp<int32_t>(left, 1, static_cast<int32_t>(limit)));
  } else if (scanFrom_ > 0) {
    for (int32_t n = scanFrom_ + 1; count < limit && scanSet_->Contains(n); ++n)
      ++count;
  } else if (!IndexOrder()) {
    for (int32_t n = physicalRecord_ + step; count < limit && visibleRecords_.Contains(n);
         n += step)
      ++count;
  } else if (leaf_.Page != 0 && !KeyListMode()) {
    // The current leaf was just read: it is in the cache.
    const TPageRef leaf = Tree().Fetch(leaf_.Page);
    int32_t expected = leaf->Pointer(leaf_.Entry);
    for (int e = leaf_.Entry + step; count < limit && e >= 0 && e < leaf->Count(); e += step) {
      expected += step;
      if (leaf->Pointer(e) != expected || (useVisibleSet_ && !visibleRecords_.Contains(expected)))
        break;
      ++count;
    }
  }
  ++readAheadCalls_;
  readAheadRecords_ += static_cast<int32_t>(count);
  return count;
}

int32_t TDataCursor::CurrentNumber() {
  if (!IndexOrder()) return physicalRecord_;
  if (pendingRecord_ != 0) return pendingRecord_;
  return leaf_.Page == 0 || (atBOF_ && atEOF_) ? 0 : Tree().RecordAt(leaf_);
}

void TDataCursor::NoCurrentRecord() {
  physicalRecord_ = 0;
  SetLeaf({});
  atBOF_ = atEOF_ = true;
}

void TDataCursor::StandOnPendingRecord(int32_t number) {
  leaf_ = {};
  pendingRecord_ = number;
  atBOF_ = atEOF_ = false;
}

// The descent a locate through another index left: the record's key in the active index,
// built from CurrentRecord. The record was visible when it was found and the table has not
// changed since (a change would have repositioned the cursor by the same key), so the key
// is there; should it be missing all the same, the cursor lands where a resynchronisation
// would put it, on the key that follows, and reads that record.
void TDataCursor::PlacePendingRecord() {
  if (pendingRecord_ == 0) return;
  BuildKey(currentRecord_.data(), key_.data());
  if (!FindKeyIn(key_.data(), true, false)) ReadCurrent(TReadDirection::None);
}

void TDataCursor::Raise(uint16_t code) const {
  RaiseEngineError(code, {.TableName = tableName_});
}

} // namespace vx
