// Keys of the active index: building and padding search keys, positioning on a key, and
// searching by the values of leading key fields.
#include "engine/CursorFrame.h"
#include "storage/DataFileLayout.h"
#include "storage/FieldTypes.h"
#include "storage/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace vx {

namespace {

// Key fields compared by collation, which pad with the character order's ends.
bool IsTextKeyField(const TKeyField& field) {
  return field.Type == etString && field.Subtype != estWideString;
}

} // namespace

uint16_t TDataCursor::KeySize() const {
  return keys_ != nullptr ? keys_->Layout.KeySize() : 0;
}

void TDataCursor::BuildKey(const uint8_t* record, uint8_t* key) {
  keys_->Layout.BuildKey(record, GetLE<int32_t>(record + RecordLayout::RecordID), key);
}

void TDataCursor::PadKeyLow(uint8_t* key, uint16_t length) {
  PadKey(key, length, false);
}

void TDataCursor::PadKeyHigh(uint8_t* key, uint16_t length) {
  PadKey(key, length, true);
}

// Each field's span (null byte and value) from `length` on takes the byte that sorts
// first (last) in the field's direction: for text the first (last) entry of the character
// order, else 0x00 (0xFF), and the other one for a descending field. The RecordID suffix
// of a non-unique index always ascends.
void TDataCursor::PadKey(uint8_t* key, uint16_t length, bool high) const {
  const TKeyLayout& layout = keys_->Layout;
  const auto& order = *characterOrder_;
  for (const TKeyField& field : layout.Fields()) {
    const size_t begin = field.KeyOffset;
    const size_t end = begin + 1 + field.Length;
    if (end <= length) continue;
    const bool first = high == field.Descending;
    const uint8_t fill =
        IsTextKeyField(field) ? order[first ? 0 : 255] : static_cast<uint8_t>(first ? 0x00 : 0xFF);
    const size_t from = std::max<size_t>(begin, length);
    std::memset(key + from, fill, end - from);
  }
  const size_t suffix = std::max<size_t>(layout.ValueSize(), length);
  if (suffix < layout.KeySize())
    std::memset(key + suffix, high ? 0xFF : 0x00, layout.KeySize() - suffix);
}

uint16_t TDataCursor::PrefixLength(int32_t fieldCount, uint16_t partialLength) const {
  const auto fields = keys_->Layout.Fields();
  const auto all = static_cast<int32_t>(fields.size());
  const int32_t k = fieldCount <= 0 || fieldCount > all ? all : fieldCount;
  if (k == 0) return 0;
  const TKeyField& last = fields[static_cast<size_t>(k - 1)];
  size_t length = last.KeyOffset + 1u;
  if (partialLength > 0 && IsTextKeyField(last))
    length += std::min(partialLength, last.Length);
  else
    length += last.Length;
  return static_cast<uint16_t>(length);
}

bool TDataCursor::FindKey(const uint8_t* key, bool nearest, bool keepCrack) {
  if (!IndexOrder()) return false;
  return InOperation([&] {
    const bool found = FindKeyIn(key, nearest, keepCrack);
    ReadCurrent(TReadDirection::None);
    return found;
  });
}

bool TDataCursor::FindKeyIn(const uint8_t* key, bool nearest, bool keepCrack, TLanding* landing) {
  const bool wasAtBOF = atBOF_ && !atEOF_;
  const bool wasAtEOF = atEOF_ && !atBOF_;
  if (VisibleCount() == 0) {
    NoCurrentRecord();
    return false;
  }
  bool equal = false;
  if (!SeekKey(key, nearest, equal, landing)) return false;
  if (keepCrack && !(atBOF_ && atEOF_)) {
    // The crack before (after) the record stays while nothing precedes (follows) it.
    if (KeyListMode()) {
      if (wasAtBOF) atBOF_ = keyListPosition_ == 0;
      if (wasAtEOF) atEOF_ = keyListPosition_ == keyList_.Count() - 1;
    } else {
      TBTree tree = Tree();
      TTreePosition probe = leaf_;
      if (wasAtBOF) atBOF_ = !StepVisible(tree, probe, -1);
      probe = leaf_;
      if (wasAtEOF) atEOF_ = !StepVisible(tree, probe, 1);
    }
  }
  return equal;
}

bool TDataCursor::SeekKey(const uint8_t* key, bool nearest, bool& equal, TLanding* landing) {
  equal = false;
  int32_t record = 0;
  const TKeyComparator& comparator = keys_->Comparator;
  if (KeyListMode()) {
    const int32_t i = keyList_.LowerBound(comparator, key, equal);
    if (!equal && !nearest) return false;
    if (i < keyList_.Count()) {
      LandOnKeyList(i);
    } else if (LandOnKeyList(keyList_.Count() - 1)) {
      atEOF_ = true;
    }
    return true;
  }
  if (rangeActive_ && comparator.Compare(key, rangeStartKey_.data()) < 0) {
    if (!nearest) return false;
    IndexFirst();
    return true;
  }
  if (rangeActive_ && comparator.Compare(key, rangeEndKey_.data()) > 0) {
    if (!nearest) return false;
    if (IndexLast()) atEOF_ = true;
    return true;
  }
  TBTree tree = Tree();
  TTreePosition at;
  const TSeekResult result = tree.Seek(key, keys_->Layout.KeySize(), at,
                                       landing != nullptr ? landing->Key : nullptr, &record);
  if (result == TSeekResult::Empty) {
    NoCurrentRecord();
    return true;
  }
  // Inside the range an equal key lies in it; only its record's visibility is open. The
  // record where the search ended came with it.
  const bool visible = !useVisibleSet_ || visibleRecords_.Contains(record);
  equal = result == TSeekResult::Equal && visible;
  if (!equal && !nearest) return false;
  const bool acceptable = result != TSeekResult::PastEnd && RangeSide(tree, at) == 0 && visible;
  if (acceptable && landing != nullptr) landing->Record = record;
  if (acceptable || (result != TSeekResult::PastEnd && StepVisible(tree, at, 1))) {
    SetLeaf(at);
    atBOF_ = atEOF_ = false;
    return true;
  }
  // Nothing visible follows: the last one before, in the crack after it. A failed step left
  // `at` where the search ended.
  const bool lastAcceptable = result == TSeekResult::PastEnd && RangeSide(tree, at) == 0 && visible;
  if (!lastAcceptable && !StepVisible(tree, at, -1)) {
    NoCurrentRecord();
    return true;
  }
  SetLeaf(at);
  atBOF_ = false;
  atEOF_ = true;
  return true;
}

bool TDataCursor::FindKeyValues(bool keyBuilt, const uint8_t* key, int32_t fieldCount,
                                uint16_t partialLength, bool nearest, uint8_t* result) {
  if (!IndexOrder()) return false;
  return InOperation([&] {
    if (keyBuilt)
      std::memcpy(key_.data(), key, KeySize());
    else
      BuildKey(key, key_.data());
    const bool found = SearchKeyValues(key_.data(), fieldCount, partialLength, nearest);
    if (atEOF_ && !atBOF_) IndexLast();
    ReadCurrent(TReadDirection::Forward);
    if (result != nullptr) std::memcpy(result, currentRecord_.data(), currentRecord_.size());
    return found;
  });
}

bool TDataCursor::SearchKeyValues(uint8_t* key, int32_t fieldCount, uint16_t partialLength,
                                  bool nearest, int32_t* record) {
  const TKeyLayout& layout = keys_->Layout;
  const auto all = static_cast<int32_t>(layout.Fields().size());
  const uint16_t length = PrefixLength(fieldCount, partialLength);
  // A search on leading fields, or on a prefix of the last one, lands on the first key
  // that begins with them; so does one on a non-unique index, whose keys end in RecordIDs.
  const bool prefix =
      (fieldCount > 0 && fieldCount < all) || !layout.Unique() || length < layout.ValueSize();
  // The key landed on and its record number come from the search's look at the leaf, or
  // else from one more.
  TLanding landing{probeKey_.data()};
  if (!prefix) {
    const bool found = FindKeyIn(key, nearest, false, &landing);
    if (found && record != nullptr)
      *record = landing.Record != 0 ? landing.Record : CurrentNumber();
    return found;
  }
  PadKey(key, length, false);
  FindKeyIn(key, true, false, &landing);
  if (VisibleCount() == 0 || (atBOF_ && atEOF_) || atEOF_) return false;
  const int32_t number =
      landing.Record != 0 ? landing.Record : Tree().KeyAt(leaf_, probeKey_.data());
  if (keys_->Comparator.Compare(probeKey_.data(), key, length) != 0) return false;
  if (record != nullptr) *record = number;
  return true;
}

} // namespace vx
