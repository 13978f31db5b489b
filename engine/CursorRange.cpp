// Ranges: the bounds of the keys index order is restricted to, their ordinals, and the set
// of records whose keys lie between them.
#include "engine/CursorFrame.h"

#include <algorithm>
#include <cstring>

namespace vx {

void TDataCursor::SetRange(bool keysBuilt, const uint8_t* start, int32_t startFieldCount,
                           const uint8_t* end, int32_t endFieldCount) {
  if (!IndexOrder()) return; // natural order has no keys to range over
  InOperation([&] {
    StoreRangeKey(rangeStartKey_, keysBuilt, start, startFieldCount, false);
    StoreRangeKey(rangeEndKey_, keysBuilt, end, endFieldCount, true);
    rangeActive_ = true;
    VisibleSetChanged();
  });
}

void TDataCursor::CancelRange() {
  if (!rangeActive_) return;
  InOperation([&] {
    ClearRange();
    VisibleSetChanged();
  });
}

// A missing bound is the lowest (highest) key of the index's order, so that the range is
// open at that end whatever the fields' directions.
void TDataCursor::StoreRangeKey(std::vector<uint8_t>& bound, bool keysBuilt, const uint8_t* source,
                                int32_t fieldCount, bool high) {
  std::fill(bound.begin(), bound.end(), 0);
  if (source == nullptr) {
    PadKey(bound.data(), 0, high);
    return;
  }
  if (keysBuilt)
    std::memcpy(bound.data(), source, KeySize());
  else
    BuildKey(source, bound.data());
  const auto keyFields = static_cast<int32_t>(keys_->Layout.Fields().size());
  if ((fieldCount >= 1 && fieldCount < keyFields) || !keys_->Layout.Unique())
    PadKey(bound.data(), PrefixLength(fieldCount, 0), high);
}

void TDataCursor::ClearRange() {
  std::fill(rangeStartKey_.begin(), rangeStartKey_.end(), 0);
  std::fill(rangeEndKey_.begin(), rangeEndKey_.end(), 0);
  rangeActive_ = false;
  rangeFirst_ = 1;
  rangeLast_ = table_->DataFile().RecordCount();
}

void TDataCursor::RecomputeRangeBounds() {
  if (!rangeActive_ || !IndexOrder()) {
    rangeFirst_ = 1;
    rangeLast_ = table_->DataFile().RecordCount();
    return;
  }
  rangeFirst_ = rangeLast_ = 0;
  const TKeyComparator& comparator = keys_->Comparator;
  if (comparator.Compare(rangeStartKey_.data(), rangeEndKey_.data()) > 0) return;
  TBTree tree = Tree();
  const uint16_t keySize = keys_->Layout.KeySize();
  TTreePosition at;
  const TSeekResult first = tree.Seek(rangeStartKey_.data(), keySize, at);
  if (first == TSeekResult::Equal || first == TSeekResult::Greater) rangeFirst_ = at.Ordinal;
  if (tree.SeekLast(rangeEndKey_.data(), keySize, at)) rangeLast_ = at.Ordinal;
}

// From the first key not less than the start, leaf by leaf: a leaf whose last key lies
// inside the range is taken whole, without comparing its other keys.
void TDataCursor::BuildRangeRecords(int32_t slots) {
  rangeRecords_.SetCapacity(slots);
  rangeRecords_.ExcludeAll();
  const TKeyComparator& comparator = keys_->Comparator;
  const uint8_t* start = rangeStartKey_.data();
  const uint8_t* end = rangeEndKey_.data();
  if (comparator.Compare(start, end) > 0) return;
  TBTree tree = Tree();
  TTreePosition at;
  const TSeekResult result = tree.Seek(start, keys_->Layout.KeySize(), at);
  if (result != TSeekResult::Equal && result != TSeekResult::Greater) return;
  int entry = at.Entry;
  for (int32_t number = at.Page; number != 0; entry = 0) {
    TPageRef leaf = tree.Fetch(number);
    int stop = leaf->Count();
    const bool lastInside = comparator.Compare(leaf->Key(stop - 1), end) <= 0;
    if (!lastInside) stop = leaf->UpperBound(comparator, end, keys_->Layout.KeySize());
    for (int i = entry; i < stop; ++i)
      rangeRecords_.Include(leaf->Pointer(i));
    if (!lastInside) return;
    number = leaf->Next();
  }
}

} // namespace vx
