// Index order: choosing the active index, and positioning and stepping along its B-tree.
// Every descent counts the keys left of the leaf it reaches, so the ordinal of the current
// key (and with it the record number) is known without scanning.
#include "engine/CursorFrame.h"
#include "storage/DataFileLayout.h"
#include "storage/EngineError.h"
#include "storage/ErrorCodes.h"
#include "storage/IndexDescriptor.h"
#include "storage/LittleEndian.h"

namespace vx {

TBTree TDataCursor::Tree() {
  return TBTree(table_->IndexFile(), activeIndex_, comparator_, nullptr);
}

void TDataCursor::ActivateIndex(int slot) {
  TDataTable& table = *table_;
  const TIndexDescriptor& descriptor = table.IndexFile().Descriptor(slot);
  keyLayout_ = TKeyLayout::ForIndex(descriptor, table.DataFile().Fields(),
                                    static_cast<TLCID>(table.DataFile().Locale()));
  comparator_ = TKeyComparator(keyLayout_);
  key_.assign(keyLayout_.KeySize(), 0);
  indexName_ = IndexDisplayName(slot, descriptor);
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
    ActivateIndex(found);
    IndexReposition();
    ReadCurrent(TReadDirection::None);
  });
}

void TDataCursor::UseNaturalOrder() {
  if (!IndexOrder()) return;
  InOperation([&] {
    physicalRecord_ = CurrentNumber();
    activeIndex_ = NaturalOrder;
    indexName_.clear();
    leaf_ = {};
    RecomputeVisible();
    PositionNearest();
    ReadCurrent(TReadDirection::None);
  });
}

bool TDataCursor::IndexFirst() {
  if (!Tree().First(leaf_)) {
    NoCurrentRecord();
    return false;
  }
  atBOF_ = atEOF_ = false;
  return true;
}

bool TDataCursor::IndexLast() {
  if (!Tree().Last(leaf_)) {
    NoCurrentRecord();
    return false;
  }
  atBOF_ = atEOF_ = false;
  return true;
}

// |n| single steps; at an end the cursor keeps the last key reached, in the crack there.
void TDataCursor::IndexStep(int32_t n) {
  if (leaf_.Page == 0) {
    atEOF_ = n > 0 || atEOF_;
    atBOF_ = n < 0 || atBOF_;
    return;
  }
  TBTree tree = Tree();
  for (int32_t i = 0; i < (n < 0 ? -n : n); ++i) {
    if (!(n > 0 ? tree.Next(leaf_) : tree.Prior(leaf_))) {
      atEOF_ = n > 0;
      atBOF_ = n < 0;
      return;
    }
  }
  atBOF_ = atEOF_ = false;
}

bool TDataCursor::FindNearestKey(const uint8_t* key) {
  const bool wasAtBOF = atBOF_ && !atEOF_;
  const bool wasAtEOF = atEOF_ && !atBOF_;
  TBTree tree = Tree();
  TTreePosition at;
  const TSeekResult result = tree.Seek(key, keyLayout_.KeySize(), at);
  if (result == TSeekResult::Empty) {
    NoCurrentRecord();
    return false;
  }
  leaf_ = at;
  atBOF_ = atEOF_ = false;
  if (result == TSeekResult::PastEnd) {
    atEOF_ = true;
    return false;
  }
  // The crack before (after) the record stays while nothing precedes (follows) it.
  TTreePosition probe = leaf_;
  if (wasAtBOF) atBOF_ = !tree.Prior(probe);
  probe = leaf_;
  if (wasAtEOF) atEOF_ = !tree.Next(probe);
  return result == TSeekResult::Equal;
}

void TDataCursor::IndexReposition() {
  if ((atBOF_ && atEOF_) || currentRecord_.empty() ||
      GetLE<int32_t>(&currentRecord_[RecordLayout::RecordID]) == 0) {
    if (IndexFirst()) atBOF_ = true;
    return;
  }
  keyLayout_.BuildKey(currentRecord_.data(),
                      GetLE<int32_t>(&currentRecord_[RecordLayout::RecordID]), key_.data());
  FindNearestKey(key_.data());
}

} // namespace vx
