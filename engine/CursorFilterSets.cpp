// A filter's record set: the records that pass an expression, computed node by node as
// the optimiser rated them. Conditions an index answers become key ranges whose records
// are taken from the index leaves without reading a record; NOT complements its operand's
// set, AND computes its right side only over the records its left side kept, OR joins
// what its sides computed; everything else reads the candidate records and tests them.
#include "engine/CursorFrame.h"
#include "engine/filters/ExpValue.h"
#include "engine/filters/FilterOptimizer.h"
#include "engine/filters/KeyRanges.h"
#include "storage/FieldTypes.h"
#include "storage/FullText.h"
#include "storage/IndexFileLayout.h"

#include <algorithm>

namespace vx {

namespace L = IndexLayout;

// The cursor's indexes, as the optimiser sees them.
class TDataCursor::TIndexAdvice final : public TIndexAdvisor {
public:
  explicit TIndexAdvice(TDataCursor& cursor) : cursor_(cursor) {}
  int ServingIndex(const TExpToken& condition) override {
    return cursor_.FilterIndexFor(condition);
  }
  int32_t CountRecords(const TExpToken& condition, int index) override {
    return cursor_.CountIndexed(condition, index);
  }
  uint16_t KeySize(int index) override { return cursor_.IndexKeys(index).Layout.KeySize(); }
  int32_t RecordSlots() override { return cursor_.table_->DataFile().NextRecordNumber() - 1; }
  int32_t RecordSize() override { return cursor_.recordSize_; }

private:
  TDataCursor& cursor_;
};

bool TDataCursor::OptimizeFilter(TExpToken& expression) {
  return InOperation([&] {
    PrepareIndexes();
    liveKnown_ = false;
    TIndexAdvice advice(*this);
    return OptimizeExpression(expression, advice);
  });
}

void TDataCursor::RateFilter(TExpToken& expression) {
  TIndexAdvice advice(*this);
  RateExpression(expression, advice);
}

// The first index, primary first, whose first field is the condition's column: for a
// text, one that ignores case exactly when the condition does (and see below for partial
// comparisons). A TEXTSEARCH is answered by the full-text index when it holds the
// column's words.
int TDataCursor::FilterIndexFor(const TExpToken& condition) {
  const TExpToken* column = IndexableColumn(condition);
  if (column == nullptr) return -1;
  if (condition.Operator == TExpOperator::TextSearch) {
    const bool indexed =
        std::find(fullTextFields_.begin(), fullTextFields_.end(),
                  static_cast<int16_t>(column->FieldNumber)) != fullTextFields_.end();
    return indexed ? L::FullTextSlot : -1;
  }
  const TFieldDescriptor* field =
      FindTableField(table_->DataFile().Fields(), static_cast<int16_t>(column->FieldNumber));
  if (field == nullptr) return -1;
  const auto constants = condition.Kind == TExpKind::Extended
                             ? std::span(condition.Arguments).subspan(1)
                             : std::span(&condition.Right, 1);
  for (const auto& constant : constants)
    if (!KeyFormHolds(*field, *constant)) return -1;
  const bool text = field->Type() == etString;
  // The locale's collation tells case apart only after comparing whole texts, so in a
  // case-sensitive index the keys that begin with "ab" are no single run (ab, aB, Ab, abc):
  // only a case-insensitive index, or byte order, answers a partial comparison.
  const bool collated = table_->DataFile().Locale() != 0;
  const TIndexFile& index = table_->IndexFile();
  for (int slot = 0; slot <= index.SecondaryCount(); ++slot) {
    const TIndexDescriptor& descriptor = IndexKeys(slot).Descriptor;
    if (descriptor.FieldCount == 0 || descriptor.Fields[0] != field->Number()) continue;
    if (text && descriptor.CaseInsensitive != condition.IgnoreCase) continue;
    if (text && condition.PartialLength > 0 && !descriptor.CaseInsensitive && collated) continue;
    return slot;
  }
  return -1;
}

// The records of the table's slots in use, from the primary index's leaves.
const TRecordsBitmap& TDataCursor::LiveRecords() {
  if (liveKnown_) return liveRecords_;
  liveRecords_.SetCapacity(table_->DataFile().NextRecordNumber() - 1);
  liveRecords_.ExcludeAll();
  TBTree tree(table_->IndexFile(), 0, IndexKeys(0).Comparator, nullptr);
  TTreePosition first, last;
  if (tree.First(first) && tree.Last(last)) IncludeKeys(tree, first, last, liveRecords_);
  liveKnown_ = true;
  return liveRecords_;
}

namespace {

// Whether position a lies before b in the tree's order: by ordinal where the index counts
// its keys, else by the keys themselves (which are unique within an index).
bool Before(TBTree& tree, const TKeyComparator& comparator, const TTreePosition& a,
            const TTreePosition& b, std::vector<uint8_t>& keyA, std::vector<uint8_t>& keyB) {
  if (a.Ordinal != 0 && b.Ordinal != 0) return a.Ordinal < b.Ordinal;
  if (a == b) return false;
  tree.KeyAt(a, keyA.data());
  tree.KeyAt(b, keyB.data());
  return comparator.Compare(keyA.data(), keyB.data()) < 0;
}

// The first key inside a low bound; false when none is.
bool LowEnd(TBTree& tree, const TKeyBound& bound, TTreePosition& at) {
  if (bound.Length == 0) return tree.First(at);
  if (bound.Inclusive) {
    const TSeekResult result = tree.Seek(bound.Key.data(), bound.Length, at);
    return result == TSeekResult::Equal || result == TSeekResult::Greater;
  }
  if (tree.SeekLast(bound.Key.data(), bound.Length, at)) return tree.Next(at);
  return tree.First(at);
}

// The last key inside a high bound; false when none is.
bool HighEnd(TBTree& tree, const TKeyBound& bound, TTreePosition& at) {
  if (bound.Length == 0) return tree.Last(at);
  if (bound.Inclusive) return tree.SeekLast(bound.Key.data(), bound.Length, at);
  switch (tree.Seek(bound.Key.data(), bound.Length, at)) {
  case TSeekResult::Equal:
  case TSeekResult::Greater:
    return tree.Prior(at);
  case TSeekResult::PastEnd:
    return true; // on the last key, which lies below the bound
  default:
    return false;
  }
}

} // namespace

bool TDataCursor::FindRange(TBTree& tree, const TKeyComparator& comparator, const TKeyRange& range,
                            TTreePosition& first, TTreePosition& last) {
  if (!tree.First(first) || !tree.Last(last)) return false;
  std::vector<uint8_t> keyA(comparator.KeySize()), keyB(comparator.KeySize());
  for (const TKeyInterval& interval : range.Within) {
    TTreePosition low, high;
    if (!LowEnd(tree, interval.Low, low) || !HighEnd(tree, interval.High, high)) return false;
    if (Before(tree, comparator, first, low, keyA, keyB)) first = low;
    if (Before(tree, comparator, high, last, keyA, keyB)) last = high;
  }
  return !Before(tree, comparator, last, first, keyA, keyB);
}

void TDataCursor::IncludeKeys(TBTree& tree, const TTreePosition& first, const TTreePosition& last,
                              TRecordsBitmap& set) {
  int entry = first.Entry;
  for (int32_t number = first.Page; number != 0; entry = 0) {
    TPageRef leaf = tree.Fetch(number);
    const int stop = number == last.Page ? last.Entry + 1 : leaf->Count();
    for (int i = entry; i < stop; ++i)
      set.Include(leaf->Pointer(i));
    if (number == last.Page) return;
    number = leaf->Next();
  }
}

int32_t TDataCursor::CountKeys(TBTree& tree, const TTreePosition& first,
                               const TTreePosition& last) {
  if (first.Ordinal != 0 && last.Ordinal != 0) return last.Ordinal - first.Ordinal + 1;
  int32_t count = 0;
  int entry = first.Entry;
  for (int32_t number = first.Page; number != 0; entry = 0) {
    TPageRef leaf = tree.Fetch(number);
    const int stop = number == last.Page ? last.Entry + 1 : leaf->Count();
    count += std::max(0, stop - entry);
    if (number == last.Page) break;
    number = leaf->Next();
  }
  return count;
}

int32_t TDataCursor::CountIndexed(const TExpToken& condition, int index) {
  const TIndexKeys& keys = IndexKeys(index);
  TBTree tree(table_->IndexFile(), index, keys.Comparator, nullptr);
  TTreePosition first, last;
  const int32_t all = table_->DataFile().RecordCount();
  if (index == L::FullTextSlot) {
    if (condition.Arguments[0]->IsNull) return 0;
    int32_t fewest = all;
    for (const TKeyInterval& word :
         SearchWordRanges(condition, Words(), table_->DataFile().TextLocale())) {
      const int32_t count = FindRange(tree, keys.Comparator, {.Within = {word}}, first, last)
                                ? CountKeys(tree, first, last)
                                : 0;
      fewest = std::min(fewest, count);
    }
    return fewest;
  }
  const TExpToken& column = *IndexableColumn(condition);
  const TFieldDescriptor& field =
      *FindTableField(table_->DataFile().Fields(), static_cast<int16_t>(column.FieldNumber));
  const TKeyRanges ranges = ConditionRanges(condition, field, keys.Layout);
  int32_t count = 0;
  for (const TKeyRange& range : ranges.Ranges)
    if (FindRange(tree, keys.Comparator, range, first, last)) count += CountKeys(tree, first, last);
  count = std::min(count, all);
  return ranges.Complement ? all - count : count;
}

// The records of `set` whose keys lie in the condition's ranges.
void TDataCursor::IndexRecords(const TExpToken& condition, TRecordsBitmap& set) {
  const int index = condition.ServingIndex;
  const TIndexKeys& keys = IndexKeys(index);
  TBTree tree(table_->IndexFile(), index, keys.Comparator, nullptr);
  TTreePosition first, last;
  TRecordsBitmap found(set.RecordCapacity());
  found.ExcludeAll();
  if (index == L::FullTextSlot) {
    if (condition.Arguments[0]->IsNull) return set.ExcludeAll();
    const std::vector<TKeyInterval> words =
        SearchWordRanges(condition, Words(), table_->DataFile().TextLocale());
    // Only stop words: every record passes.
    if (words.empty()) return set.IntersectWith(LiveRecords());
    TRecordsBitmap word(set.RecordCapacity());
    for (const TKeyInterval& range : words) {
      word.ExcludeAll();
      if (FindRange(tree, keys.Comparator, {.Within = {range}}, first, last))
        IncludeKeys(tree, first, last, word);
      set.IntersectWith(word);
    }
    return;
  }
  const TExpToken& column = *IndexableColumn(condition);
  const TFieldDescriptor& field =
      *FindTableField(table_->DataFile().Fields(), static_cast<int16_t>(column.FieldNumber));
  const TKeyRanges ranges = ConditionRanges(condition, field, keys.Layout);
  for (const TKeyRange& range : ranges.Ranges)
    if (FindRange(tree, keys.Comparator, range, first, last)) IncludeKeys(tree, first, last, found);
  if (ranges.Complement) {
    found.Invert();
    found.IntersectWith(LiveRecords());
  }
  set.IntersectWith(found);
}

void TDataCursor::FilterRecords(TFilter& filter, TExpToken& node, TRecordsBitmap& set) {
  using O = TExpOperator;
  if (!HasColumn(node)) {
    // Computed once: every record in use, or none.
    ComputeNode(node, nullptr, FilterContext());
    if (IsTrue(node))
      set.IntersectWith(LiveRecords());
    else
      set.ExcludeAll();
    return;
  }
  if (node.OptimizeLevel == 0) return TestRecords(filter, node, set);
  if (node.ServingIndex >= 0) return IndexRecords(node, set);
  if (node.Kind == TExpKind::Unary && node.Operator == O::Not) {
    TRecordsBitmap operand(set.RecordCapacity());
    operand.Assign(set);
    FilterRecords(filter, *node.Left, operand);
    operand.Invert();
    set.IntersectWith(operand);
    set.IntersectWith(LiveRecords());
    return;
  }
  if (node.Operator == O::And) {
    FilterRecords(filter, *node.Left, set);
    FilterRecords(filter, *node.Right, set);
    return;
  }
  if (node.Operator == O::Or) {
    TRecordsBitmap right(set.RecordCapacity());
    right.Assign(set);
    FilterRecords(filter, *node.Left, set);
    FilterRecords(filter, *node.Right, right);
    set.UnionWith(right);
    return;
  }
  TestRecords(filter, node, set);
}

int32_t TDataCursor::CountFilterRecords(TFilter& filter, TExpToken& node) {
  FindFilter(&filter);
  return InOperation([&] {
    PrepareIndexes();
    liveKnown_ = false;
    TRecordsBitmap set(table_->DataFile().NextRecordNumber() - 1);
    set.IncludeAll();
    FilterRecords(filter, node, set);
    return set.CountIncluded();
  });
}

} // namespace vx
