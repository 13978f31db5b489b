// Moving the cursor: first and last, steps, record numbers, counts and bookmarks.
#include "engine/CursorFrame.h"
#include "engine/DataSession.h"
#include "storage/DataFileLayout.h"
#include "storage/ErrorCodes.h"
#include "storage/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace vx {

bool TDataCursor::PositionFirst() {
  if (IndexOrder()) return IndexFirst();
  int32_t n = 0;
  if (filteredCount_ == 0 || !visibleRecords_.FindNext(n, 1)) {
    NoCurrentRecord();
    return false;
  }
  physicalRecord_ = n;
  atBOF_ = atEOF_ = false;
  return true;
}

bool TDataCursor::PositionLast() {
  if (IndexOrder()) return IndexLast();
  int32_t n = visibleRecords_.RecordCapacity() + 1;
  if (filteredCount_ == 0 || !visibleRecords_.FindPrior(n, 1)) {
    NoCurrentRecord();
    return false;
  }
  physicalRecord_ = n;
  atBOF_ = atEOF_ = false;
  return true;
}

// The first visible record at or after the current one, else the last before it (in the
// crack after it), else none. A cursor without a current record goes before the first.
void TDataCursor::PositionNearest() {
  const bool noRecord = atBOF_ && atEOF_;
  const bool wasAtBOF = atBOF_;
  if (noRecord || physicalRecord_ == 0) {
    if (PositionFirst()) atBOF_ = true;
    return;
  }
  int32_t n = physicalRecord_;
  if (visibleRecords_.Contains(n)) return;
  if (visibleRecords_.FindNext(n, 1)) {
    physicalRecord_ = n;
    atBOF_ = wasAtBOF;
    atEOF_ = false;
  } else if (PositionLast()) {
    atEOF_ = true;
  }
}

// n visible records on; when fewer exist the cursor stays and only the flag of that end
// is set.
void TDataCursor::Step(int32_t n) {
  if (n == 0) return;
  if (IndexOrder()) return IndexStep(n);
  int32_t at = physicalRecord_;
  const bool moved = physicalRecord_ != 0 &&
                     (n > 0 ? visibleRecords_.FindNext(at, n) : visibleRecords_.FindPrior(at, -n));
  if (moved) {
    physicalRecord_ = at;
    atBOF_ = atEOF_ = false;
  } else if (physicalRecord_ != 0) {
    atEOF_ = n > 0;
    atBOF_ = n < 0;
  }
}

void TDataCursor::First() {
  gatherSize_ = 0;
  InOperation([&] {
    if (PositionFirst()) Step(-1);
    ReadCurrent(TReadDirection::Forward);
  });
}

void TDataCursor::Last() {
  gatherSize_ = 0;
  InOperation([&] {
    if (PositionLast()) Step(1);
    ReadCurrent(TReadDirection::Backward);
  });
}

void TDataCursor::MoveBy(int32_t n) {
  if (n == 0) return;
  InOperation([&] { Step(n); });
}

// Copies the record reached, or zeros with the end's status.
int TDataCursor::Fetched(int status, TReadDirection direction, uint8_t* buffer) {
  if (status == 0) {
    const uint32_t reads = table_->DataFile().ReadsDone();
    ReadCurrent(direction, buffer);
    if (table_->DataFile().ReadsDone() != reads) PrefetchAlongLeaf(direction);
  } else if (buffer != nullptr) {
    std::memset(buffer, 0, currentRecord_.size());
  }
  return status;
}

// Along an index the records come in no order of their own, so read-ahead rarely finds a
// run to read; each record fetched as its own operation would then pay for the table's read
// lock and the look at the file headers again, and each record read alone for a call to the
// system. So once a record read along an index had to go to the disk, the records of the
// next entries (of this leaf and the following ones, never past the range) are read in the
// same operation, in file order, records lying close together in one read
// (TBufferedFile::Gather). They go into the data file's read run, not the cache, and come from
// there when their turn comes; they count as read ahead. The more entries a gathering takes, the
// closer its records lie in the file and the fewer bytes and reads they take, so along a walk
// each gathering takes twice the entries of the one before, from 512 up to as many records as
// the data cache holds. The run keeps them at their size alone (the cache's records cost more
// than twice that), and the scan's records no longer take the cache's room.
void TDataCursor::PrefetchAlongLeaf(TReadDirection direction) {
  constexpr size_t FirstGather = 512;
  constexpr size_t MaxGather = 8192;
  constexpr int MaxLeaves = 64;
  if (!IndexOrder() || KeyListMode() || leaf_.Page == 0 || direction == TReadDirection::None)
    return;
  const int step = direction == TReadDirection::Backward ? -1 : 1;
  TDataFile& data = table_->DataFile();
  if (gatherSize_ == 0 || direction != gatherDirection_) gatherSize_ = FirstGather;
  gatherDirection_ = direction;
  const size_t most = std::min<size_t>(gatherSize_, data.Capacity());
  gatherSize_ = std::min(gatherSize_ * 2, MaxGather);
  // The keys left inside the range (or the index) that way, when the ordinal is known.
  int32_t entries = leaf_.Ordinal == 0 ? INT32_MAX
                    : step > 0         ? rangeLast_ - leaf_.Ordinal
                                       : leaf_.Ordinal - rangeFirst_;
  prefetch_.clear();
  TBTree tree = Tree();
  TPageRef leaf = tree.Fetch(leaf_.Page);
  for (int e = leaf_.Entry + step, leaves = 1; entries > 0 && prefetch_.size() < most; e += step) {
    if (e < 0 || e >= leaf->Count()) {
      const int32_t next = step > 0 ? leaf->Next() : leaf->Prev();
      if (next == 0 || leaves++ == MaxLeaves) break;
      leaf = tree.Fetch(next);
      e = step > 0 ? -1 : leaf->Count();
      continue;
    }
    const int32_t n = leaf->Pointer(e);
    --entries;
    if (!useVisibleSet_ || visibleRecords_.Contains(n)) prefetch_.push_back(n);
  }
  leaf.Reset();
  // A change another process made shows at the next operation's start instead.
  if (!data.Gather(this, 0, prefetch_) || prefetch_.empty()) return;
  ++readAheadCalls_;
  readAheadRecords_ += static_cast<int32_t>(prefetch_.size());
}

int TDataCursor::GetNextRecord(uint8_t* buffer) {
  return InOperation([&] {
    if (atBOF_)
      PositionFirst();
    else
      Step(1);
    return Fetched(atEOF_ ? VXDB_EOF : 0, TReadDirection::Forward, buffer);
  });
}

int TDataCursor::GetPriorRecord(uint8_t* buffer) {
  return InOperation([&] {
    if (atEOF_)
      PositionLast();
    else
      Step(-1);
    return Fetched(atBOF_ ? VXDB_BOF : 0, TReadDirection::Backward, buffer);
  });
}

int TDataCursor::GetCurrentRecord(uint8_t* buffer, bool forEdit) {
  return InOperation([&] {
    const int status = atBOF_ && atEOF_ ? VXDB_NOCURRREC
                       : atBOF_         ? VXDB_BOF
                       : atEOF_         ? VXDB_EOF
                                        : 0;
    if (status != 0 || !forEdit) return Fetched(status, TReadDirection::None, buffer);
    // The frame's change check has refreshed CurrentRecord already.
    VerifyForEdit(buffer);
    std::memcpy(buffer, currentRecord_.data(), currentRecord_.size());
    return 0;
  });
}

void TDataCursor::VerifyForEdit(const uint8_t* buffer) {
  TDataFile& data = table_->DataFile();
  lockCopy_ = currentRecord_;
  auto changed = [&](const std::vector<uint8_t>& image) {
    return image[RecordLayout::Status] == RecordLayout::Deleted ||
           data.RecordHash(buffer) != data.RecordHash(image.data());
  };
  if (table_->Session().LockProtocol() == lpOptimistic) {
    if (changed(lockCopy_)) Raise(VXDB_KEYORRECDELETED);
    return;
  }
  int32_t locked = 0;
  if (!exclusive_ && !noLocking_) {
    locked = CurrentNumber();
    if (table_->Locks().LockRecord(locked) || StampsDiffer()) Resynchronise();
    editLock_ = locked; // ModifyRecord or CancelEdit gives it back
  }
  if (!exclusive_ && changed(currentRecord_)) {
    if (locked != 0) {
      editLock_ = 0;
      table_->Locks().UnlockRecord(locked);
    }
    Raise(VXDB_KEYORRECDELETED);
  }
}

int32_t TDataCursor::LogicalPosition() {
  if (pendingRecord_ != 0) InOperation([&] { PlacePendingRecord(); });
  return atBOF_ && atEOF_ ? 0 : leaf_.Ordinal;
}

int32_t TDataCursor::GetRecNo() {
  if (pendingRecord_ != 0) InOperation([&] { PlacePendingRecord(); });
  return PlacedRecNo();
}

// The ordinal within the index counted from the range start, filtered-out keys included;
// natural order has no logical position.
int32_t TDataCursor::PlacedRecNo() const {
  const int32_t position = IndexOrder() && !(atBOF_ && atEOF_) ? leaf_.Ordinal : 0;
  return position > 0 ? position - rangeFirst_ + 1 : 0;
}

bool TDataCursor::SetRecNo(int32_t n) {
  return InOperation([&] {
    bool found = false;
    int32_t at = 0;
    if (n <= 0) {
      if (PositionFirst()) atBOF_ = true;
    } else if (IndexOrder()) {
      IndexSeekRecNo(n);
      found = PlacedRecNo() == n;
    } else if (visibleRecords_.FindNext(at, n)) {
      physicalRecord_ = at;
      atBOF_ = atEOF_ = false;
      found = true;
    } else if (PositionLast()) {
      atEOF_ = true;
    }
    ReadCurrent(TReadDirection::Forward);
    return found;
  });
}

int32_t TDataCursor::GetRecordCount() {
  return InOperation([&] { return VisibleCount(); });
}

int32_t TDataCursor::GetTotalRecordCount() {
  return InOperation([&] { return table_->DataFile().RecordCount(); });
}

uint16_t TDataCursor::GetBookmarkSize() const {
  return IndexOrder() ? KeySize() : sizeof(int32_t);
}

void TDataCursor::GetBookmark(uint8_t* bookmark) {
  if (!IndexOrder())
    PutLE<int32_t>(bookmark, physicalRecord_);
  else if (pendingRecord_ != 0)
    BuildKey(currentRecord_.data(), bookmark); // the key the leaf entry would hold
  else if (leaf_.Page == 0)
    std::memset(bookmark, 0, KeySize());
  else
    InOperation([&] { Tree().KeyAt(leaf_, bookmark); });
}

bool TDataCursor::GotoBookmark(const uint8_t* bookmark, bool keepCrack, bool inOperation) {
  if (IndexOrder()) {
    auto body = [&] {
      const bool equal = FindKeyIn(bookmark, true, keepCrack);
      ReadCurrent(TReadDirection::Forward);
      return keepCrack || (equal && !atBOF_ && !atEOF_);
    };
    return inOperation ? body() : InOperation(body);
  }
  const int32_t wanted = GetLE<int32_t>(bookmark);
  auto body = [&] {
    if (wanted != 0) {
      physicalRecord_ = std::clamp(wanted, 1, std::max(visibleRecords_.RecordCapacity(), 1));
      atBOF_ = atEOF_ = false;
      PositionNearest();
    }
    ReadCurrent(TReadDirection::Forward);
    return keepCrack || (physicalRecord_ == wanted && !atBOF_ && !atEOF_);
  };
  return inOperation ? body() : InOperation(body);
}

int TDataCursor::CompareBookmarks(const uint8_t* a, const uint8_t* b) const {
  if (IndexOrder()) {
    const int order = keys_->Comparator.Compare(a, b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  }
  const int32_t x = GetLE<int32_t>(a), y = GetLE<int32_t>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

} // namespace vx
