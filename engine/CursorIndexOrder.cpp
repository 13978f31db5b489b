// Index order: choosing the active index, and positioning and stepping along its B-tree,
// within the range and onto visible records. Every descent counts the keys left of the
// leaf it reaches, so the ordinal of the current key (and with it the record number) is
// known without scanning.
#include "engine/CursorFrame.h"
#include "storage/DataFileLayout.h"
#include "storage/EngineError.h"
#include "storage/ErrorCodes.h"
#include "storage/IndexDescriptor.h"
#include "storage/LittleEndian.h"

namespace vx {

TBTree TDataCursor::Tree() {
  return TBTree(table_->IndexFile(), activeIndex_, keys_->Comparator, nullptr);
}

const TDataCursor::TIndexKeys& TDataCursor::IndexKeys(int slot) {
  std::unique_ptr<TIndexKeys>& keys = indexKeys_[static_cast<size_t>(slot)];
  if (!keys) {
    keys = std::make_unique<TIndexKeys>();
    TakeIndex(*keys, slot);
  }
  return *keys;
}

void TDataCursor::TakeIndex(TIndexKeys& keys, int slot) {
  TDataFile& data = table_->DataFile();
  const auto locale = static_cast<TLCID>(data.Locale());
  keys.Descriptor = table_->IndexFile().Descriptor(slot);
  keys.Layout = slot == IndexLayout::FullTextSlot
                    ? TKeyLayout::FullText(locale)
                    : TKeyLayout::ForIndex(keys.Descriptor, data.Fields(), locale);
  keys.Comparator = TKeyComparator(keys.Layout);
}

void TDataCursor::ActivateIndex(int slot) {
  keys_ = &IndexKeys(slot);
  indexName_ = IndexDisplayName(slot, table_->IndexFile().Descriptor(slot));
  activeIndex_ = static_cast<uint8_t>(slot);
}

void TDataCursor::SetIndexName(std::string_view name) {
  if (IndexOrder() && SameIndexName(name, indexName_)) return;
  TIndexFile& index = table_->IndexFile();
  int found = -1;
  for (int slot = 0; slot <= index.SecondaryCount() && found < 0; ++slot) {
    const bool primaryByEmptyName = slot == 0 && name.empty();
    if (primaryByEmptyName || SameIndexName(name, IndexDisplayName(slot, index.Descriptor(slot))))
      found = slot;
  }
  if (found < 0)
    RaiseEngineError(VXDB_INVALIDINDEXNAME,
                     {.TableName = tableName_, .IndexName = std::string(name)});
  InOperation([&] {
    ClearRange();
    ActivateIndex(found);
    VisibleSetChanged();
  });
}

void TDataCursor::UseNaturalOrder() {
  if (!IndexOrder()) return;
  InOperation([&] {
    physicalRecord_ = CurrentNumber();
    ClearRange();
    activeIndex_ = NaturalOrder;
    indexName_.clear();
    SetLeaf({});
    VisibleSetChanged();
  });
}

int32_t TDataCursor::VisibleCount() const {
  if (useVisibleSet_) return filteredCount_;
  if (rangeActive_ && IndexOrder())
    return rangeFirst_ > 0 && rangeLast_ >= rangeFirst_ ? rangeLast_ - rangeFirst_ + 1 : 0;
  return table_->DataFile().RecordCount();
}

int TDataCursor::RangeSide(TBTree& tree, const TTreePosition& at) {
  if (!rangeActive_) return 0;
  tree.KeyAt(at, probeKey_.data());
  const TKeyComparator& comparator = keys_->Comparator;
  if (comparator.Compare(probeKey_.data(), rangeStartKey_.data()) < 0) return -1;
  if (comparator.Compare(probeKey_.data(), rangeEndKey_.data()) > 0) return 1;
  return 0;
}

bool TDataCursor::Visible(TBTree& tree, const TTreePosition& at) {
  return !useVisibleSet_ || visibleRecords_.Contains(tree.RecordAt(at));
}

bool TDataCursor::StepVisible(TBTree& tree, TTreePosition& at, int direction) {
  TTreePosition probe = at;
  for (;;) {
    if (!(direction > 0 ? tree.Next(probe) : tree.Prior(probe))) return false;
    const int side = RangeSide(tree, probe);
    if (side == direction) return false; // past the range end in this direction
    if (side == 0 && Visible(tree, probe)) {
      at = probe;
      return true;
    }
  }
}

bool TDataCursor::LandOnKeyList(int32_t i) {
  keyListPosition_ = i;
  TTreePosition at;
  if (Tree().Seek(keyList_.Key(i), keys_->Layout.KeySize(), at) == TSeekResult::Empty) {
    NoCurrentRecord();
    return false;
  }
  SetLeaf(at);
  atBOF_ = atEOF_ = false;
  return true;
}

// The first (direction 1) or last (-1) visible key inside the range: the descent ends at
// the range bound or the tree's end, then steps inward past keys that are not visible.
bool TDataCursor::IndexEnd(int direction) {
  if (VisibleCount() == 0) {
    NoCurrentRecord();
    return false;
  }
  const bool forward = direction > 0;
  if (KeyListMode()) return LandOnKeyList(forward ? 0 : keyList_.Count() - 1);
  TBTree tree = Tree();
  TTreePosition at;
  const size_t keySize = keys_->Layout.KeySize();
  bool found = false;
  if (!rangeActive_) {
    found = forward ? tree.First(at) : tree.Last(at);
  } else if (forward) {
    const TSeekResult result = tree.Seek(rangeStartKey_.data(), keySize, at);
    found = result == TSeekResult::Equal || result == TSeekResult::Greater;
  } else {
    found = tree.SeekLast(rangeEndKey_.data(), keySize, at);
  }
  if (found && (RangeSide(tree, at) != 0 || !Visible(tree, at)))
    found = StepVisible(tree, at, direction);
  if (!found) {
    NoCurrentRecord();
    return false;
  }
  SetLeaf(at);
  atBOF_ = atEOF_ = false;
  return true;
}

// |n| single steps; at an end the cursor keeps the last key reached, in the crack there.
void TDataCursor::IndexStep(int32_t n) {
  PlacePendingRecord();
  if (leaf_.Page == 0) {
    atEOF_ = n > 0 || atEOF_;
    atBOF_ = n < 0 || atBOF_;
    return;
  }
  if (KeyListMode()) {
    const int64_t target = int64_t{keyListPosition_} + n;
    const int32_t last = keyList_.Count() - 1;
    if (target < 0 || target > last) {
      if (LandOnKeyList(target < 0 ? 0 : last)) {
        atEOF_ = n > 0;
        atBOF_ = n < 0;
      }
      return;
    }
    LandOnKeyList(static_cast<int32_t>(target));
    return;
  }
  TBTree tree = Tree();
  const int direction = n > 0 ? 1 : -1;
  for (int32_t i = 0; i < (n < 0 ? -int64_t{n} : n); ++i) {
    if (!StepVisible(tree, leaf_, direction)) {
      atEOF_ = n > 0;
      atBOF_ = n < 0;
      return;
    }
  }
  atBOF_ = atEOF_ = false;
}

void TDataCursor::IndexSeekRecNo(int32_t n) {
  if (KeyListMode()) {
    // The list is in index order, so record numbers rise along it: halve towards n. A
    // number between two entries ends on the later one, as a walk of the index would, and
    // one after the last entry in the crack after it.
    int32_t low = 0, high = keyList_.Count() - 1;
    while (low <= high) {
      const int32_t middle = low + (high - low) / 2;
      if (!LandOnKeyList(middle)) return;
      const int32_t recNo = PlacedRecNo();
      if (recNo == n) return;
      if (recNo < n)
        low = middle + 1;
      else
        high = middle - 1;
    }
    if (low < keyList_.Count()) {
      LandOnKeyList(low);
    } else if (LandOnKeyList(keyList_.Count() - 1)) {
      atEOF_ = true;
    }
    return;
  }
  if (!IndexFirst()) return;
  if (n < PlacedRecNo()) {
    atBOF_ = true;
    return;
  }
  if (IndexLast() && n > PlacedRecNo()) {
    atEOF_ = true;
    return;
  }
  TBTree tree = Tree();
  TTreePosition at;
  if (!tree.SeekOrdinal(n + rangeFirst_ - 1, at)) return;
  if (Visible(tree, at)) {
    SetLeaf(at);
    atBOF_ = atEOF_ = false;
  } else if (StepVisible(tree, at, 1)) {
    SetLeaf(at);
    atBOF_ = atEOF_ = false;
  } else if (StepVisible(tree, at, -1)) {
    SetLeaf(at);
    atBOF_ = false;
    atEOF_ = true;
  }
}

void TDataCursor::IndexReposition() {
  if ((atBOF_ && atEOF_) || currentRecord_.empty() ||
      GetLE<int32_t>(&currentRecord_[RecordLayout::RecordID]) == 0) {
    if (IndexFirst()) atBOF_ = true;
    return;
  }
  BuildKey(currentRecord_.data(), key_.data());
  FindKeyIn(key_.data(), true, true);
}

} // namespace vx
