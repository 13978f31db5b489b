// Locate: the first record whose fields equal given values, found through an index whose
// leading fields are exactly the located fields, or else by a temporary filter (which other
// indexes may answer in part). Either way the cursor ends on that record in its own order,
// or where it was.
#include "engine/CursorFrame.h"
#include "storage/DataFileLayout.h"
#include "storage/EngineError.h"
#include "storage/ErrorCodes.h"
#include "storage/FieldTypes.h"
#include "storage/IndexDescriptor.h"
#include "storage/LittleEndian.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vx {

bool TDataCursor::Locate(std::span<const uint16_t> fieldNumbers, const uint8_t* values,
                         uint16_t partialLength, bool caseInsensitive, uint8_t* result) {
  if (values == nullptr || fieldNumbers.empty()) return false;
  TDataFile& data = table_->DataFile();
  for (size_t i = 0; i < fieldNumbers.size(); ++i) {
    const TFieldDescriptor* field = data.FindField(fieldNumbers[i]);
    if (field == nullptr || field->IsBlob() || i == IndexLayout::MaxKeyFields)
      RaiseEngineError(VXDB_OUTOFRANGE,
                       {.TableName = tableName_, .FieldName = std::to_string(fieldNumbers[i])});
  }
  return InOperation([&] {
    const int slot = ChooseLocateIndex(fieldNumbers, caseInsensitive);
    ++(slot >= 0 ? indexLocates_ : scanLocates_);
    return slot >= 0 ? LocateByIndex(slot, fieldNumbers, values, partialLength, result)
                     : LocateByScan(fieldNumbers, values, partialLength, caseInsensitive, result);
  });
}

// The first index, primary first, whose leading fields are the located ones in their
// order, with the request's case sensitivity when a string field is located. With a range
// set only the active index may serve, since the range is in its keys.
int TDataCursor::ChooseLocateIndex(std::span<const uint16_t> fieldNumbers,
                                   bool caseInsensitive) const {
  TDataFile& data = table_->DataFile();
  const bool text = std::any_of(fieldNumbers.begin(), fieldNumbers.end(), [&](uint16_t number) {
    return data.FindField(number)->Type() == etString;
  });
  const TIndexFile& index = table_->IndexFile();
  for (int slot = 0; slot <= index.SecondaryCount(); ++slot) {
    const TIndexDescriptor& descriptor = index.Descriptor(slot);
    if (descriptor.FieldCount < fieldNumbers.size()) continue;
    if (!std::equal(fieldNumbers.begin(), fieldNumbers.end(), descriptor.Fields.begin(),
                    [](uint16_t a, int16_t b) { return a == b; }))
      continue;
    if (text && descriptor.CaseInsensitive != caseInsensitive) continue;
    if (rangeActive_ && IndexOrder() && slot != activeIndex_) continue;
    return slot;
  }
  return -1;
}

// Searches the chosen index (made active without resynchronising, and active again
// afterwards whatever happens), then stands on the record found in the cursor's own order
// when it is visible there. On no match the cursor is put back where it stood.
//
// The record's place in the cursor's own index is not looked up here: the cursor stands on
// it as a pending record, and the first use of the position descends for its key. Another
// index serves only when no range is set, and then every record of the table has its key
// in the cursor's index: the record is found there exactly when it is visible. A caller
// that only wants the record, or locates again, is spared the second descent.
bool TDataCursor::LocateByIndex(int slot, std::span<const uint16_t> fieldNumbers,
                                const uint8_t* values, uint16_t partialLength, uint8_t* result) {
  const TPosition start = SavePosition();
  const uint8_t ownIndex = activeIndex_;
  const TIndexKeys* ownKeys = keys_;
  int32_t found = 0;
  {
    struct TRestoreIndex {
      TDataCursor& Cursor;
      uint8_t Index;
      const TIndexKeys* Keys;
      ~TRestoreIndex() {
        Cursor.activeIndex_ = Index;
        Cursor.keys_ = Keys;
      }
    } restore{*this, ownIndex, ownKeys};
    activeIndex_ = static_cast<uint8_t>(slot);
    keys_ = &IndexKeys(slot);
    BuildKey(values, key_.data());
    // Not nearest: a search on all fields of a unique index that finds nothing moves
    // nothing; the others land on the first key that begins with the values.
    const auto fieldCount = static_cast<int32_t>(fieldNumbers.size());
    if (SearchKeyValues(key_.data(), fieldCount, partialLength, false, &found) && !atEOF_)
      ReadRecord(found, TReadDirection::None);
    else
      found = 0;
  }
  bool located = false;
  if (found != 0) {
    if (slot == ownIndex) {
      located = true; // found in the cursor's own order already
    } else if (IndexOrder()) {
      located = !useVisibleSet_ || visibleRecords_.Contains(found);
      if (located) StandOnPendingRecord(found);
    } else if (visibleRecords_.Contains(found)) {
      physicalRecord_ = found;
      atBOF_ = atEOF_ = false;
      located = true;
    }
  }
  if (!located) {
    RestorePosition(start);
    ReadCurrent(TReadDirection::None);
    return false;
  }
  if (result != nullptr) std::memcpy(result, currentRecord_.data(), currentRecord_.size());
  return true;
}

// A filter of one comparison per located field, ANDed in their order, narrows the visible
// records; the first of them in the cursor's order is the answer. Like every filter it is
// optimised: a located field that some index starts with is answered from a key range, and
// only the records left are read and tested for the others. The filter goes again in every
// case, and without an answer the cursor returns to its bookmark.
bool TDataCursor::LocateByScan(std::span<const uint16_t> fieldNumbers, const uint8_t* values,
                               uint16_t partialLength, bool caseInsensitive, uint8_t* result) {
  const TPosition start = SavePosition();
  std::vector<uint8_t> bookmark;
  SaveBookmark(bookmark);
  TDataFile& data = table_->DataFile();
  std::unique_ptr<TExpToken> expression;
  for (size_t i = 0; i < fieldNumbers.size(); ++i) {
    const TFieldDescriptor& field = *data.FindField(fieldNumbers[i]);
    auto comparison =
        BinaryNode(TExpOperator::Equal, ColumnNode(field), FieldConstantNode(field, values));
    comparison->IgnoreCase = caseInsensitive;
    if (field.Type() == etString) {
      comparison->Kind = TExpKind::PreparedCompare;
      if (i + 1 == fieldNumbers.size()) comparison->PartialLength = partialLength;
    }
    expression = expression
                     ? BinaryNode(TExpOperator::And, std::move(expression), std::move(comparison))
                     : std::move(comparison);
  }
  TFilter& filter = AddFilter(std::move(expression), true);
  bool found = false;
  try {
    filter.SetActive(true);
    VisibleSetChanged();
    if (VisibleCount() > 0 && (IndexOrder() ? IndexFirst() : PositionFirst())) {
      atBOF_ = atEOF_ = false;
      ReadCurrent(TReadDirection::Forward);
      if (result != nullptr) std::memcpy(result, currentRecord_.data(), currentRecord_.size());
      found = true;
    }
  } catch (...) {
    filters_.erase(FindFilter(&filter));
    throw;
  }
  filters_.erase(FindFilter(&filter));
  VisibleSetChanged();
  if (!found) ReturnToBookmark(start, bookmark.data());
  return found;
}

// Back on the bookmarked record, in the crack the cursor stood in, as long as the record
// is still there; without a record before, without one again.
void TDataCursor::ReturnToBookmark(const TPosition& start, const uint8_t* bookmark) {
  if (start.AtBOF && start.AtEOF) {
    NoCurrentRecord();
    ReadCurrent(TReadDirection::None);
    return;
  }
  if (GotoBookmark(bookmark, false, true)) {
    atBOF_ = start.AtBOF;
    atEOF_ = start.AtEOF;
  }
}

void TDataCursor::SaveBookmark(std::vector<uint8_t>& bookmark) {
  bookmark.assign(GetBookmarkSize(), 0);
  if (!IndexOrder())
    PutLE<int32_t>(bookmark.data(), physicalRecord_);
  else if (pendingRecord_ != 0)
    BuildKey(currentRecord_.data(), bookmark.data());
  else if (leaf_.Page != 0 && !(atBOF_ && atEOF_))
    Tree().KeyAt(leaf_, bookmark.data());
}

} // namespace vx
