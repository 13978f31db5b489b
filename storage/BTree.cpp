#include "storage/BTree.h"

#include "storage/EngineError.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vx {

namespace L = IndexLayout;

TBTree::TBTree(TIndexFile& file, int slot, const TKeyComparator& comparator, TFileCursor* cursor)
    : file_(file), slot_(slot), comparator_(comparator), cursor_(cursor),
      keySize_(comparator.KeySize()) {}

void TBTree::RaiseCorrupt() const {
  RaiseEngineError(VXDB_INDEXCORRUPT, {.TableName = file_.TableName()});
}

TPageRef TBTree::Fetch(int32_t page, uint32_t readBytes) {
  TPageRef ref = file_.FetchPage(cursor_, slot_, page, readBytes);
  if (ref->KeySize() != keySize_ || ref->Type() == ptParameters) RaiseCorrupt();
  return ref;
}

TPageRef TBTree::Allocate() {
  return file_.AllocatePage(cursor_, slot_);
}

int32_t TBTree::KeyCount() {
  const int32_t root = Root();
  return root == 0 ? 0 : static_cast<int32_t>(Fetch(root)->KeyCount());
}

// Descent.

TPageRef TBTree::FetchOnDescent(int32_t number, int depth, uint32_t readBytes) {
  if (depth == L::MaxTreeDepth) RaiseCorrupt();
  TPageRef page = Fetch(number, readBytes);
  // The root, and only the root, has a root type; no page of a tree is empty.
  if (page->IsRoot() != (depth == 0) || page->Count() == 0) RaiseCorrupt();
  return page;
}

int TBTree::ChildEntry(const TPage& page, const uint8_t* key, size_t length, TChoice choice,
                       int32_t* keysLeft) const {
  int i = 0;
  switch (choice) {
  case TChoice::LastNotGreater:
  case TChoice::Appending:
    i = std::max(NotGreater(page, key, length, choice) - 1, 0);
    break;
  case TChoice::LastLess:
    i = std::max(page.LowerBound(comparator_, key, length) - 1, 0);
    break;
  case TChoice::First:
    break;
  case TChoice::Last:
    i = page.Count() - 1;
    break;
  }
  if (keysLeft != nullptr) *keysLeft += static_cast<int32_t>(page.CountBefore(i));
  return i;
}

int TBTree::NotGreater(const TPage& page, const uint8_t* key, size_t length, TChoice choice) const {
  const int n = page.Count();
  // Keys ascend: when the last is not greater, none is.
  if (choice == TChoice::Appending && n > 0 &&
      comparator_.Compare(page.Key(n - 1), key, length) <= 0)
    return n;
  return page.UpperBound(comparator_, key, length);
}

void TBTree::Descend(const uint8_t* key, size_t length, TChoice choice, TPath& path,
                     int32_t* keysLeft, int countDelta) {
  int32_t number = Root();
  if (keysLeft != nullptr) *keysLeft = 0;
  path.Clear();
  uint32_t readBytes = 0; // the root's size is not known
  for (;;) {
    TStep& step = path.Push(FetchOnDescent(number, path.Depth, readBytes));
    TPage& page = *step.Page;
    if (page.IsLeaf()) return;
    const int i = ChildEntry(page, key, length, choice, keysLeft);
    // As in DescendToLeaf: a leaf missed is read no further than its count allows. A journalled
    // file compares the leaf's write-back with what it read and reads back from the disk what
    // it did not: an insert reads the leaf as far as it reaches with the new keys in it.
    const uint32_t added =
        countDelta > 0 && file_.Journalled() ? static_cast<uint32_t>(countDelta) : 0;
    readBytes = page.HasCounts() ? page.LeafBytesAtMost(page.SubtreeCount(i) + added) : 0;
    if (countDelta != 0 && page.HasCounts())
      page.SetSubtreeCount(
          i, static_cast<uint32_t>(static_cast<int64_t>(page.SubtreeCount(i)) + countDelta));
    number = page.Pointer(i);
    step.Entry = i;
  }
}

TPageRef TBTree::DescendToLeaf(const uint8_t* key, size_t length, TChoice choice,
                               int32_t* keysLeft) {
  if (keysLeft != nullptr) *keysLeft = 0;
  TPageRef page = FetchOnDescent(Root(), 0);
  for (int depth = 1; !page->IsLeaf(); ++depth) {
    // The child's key count bounds what a leaf holds: a leaf missed is read no further than
    // its entries (an internal child's count mostly reaches past its page: read whole).
    const int i = ChildEntry(*page, key, length, choice, keysLeft);
    const uint32_t readBytes = page->HasCounts() ? page->LeafBytesAtMost(page->SubtreeCount(i)) : 0;
    page = FetchOnDescent(page->Pointer(i), depth, readBytes);
  }
  return page;
}

// Searching and stepping.

TSeekResult TBTree::Seek(const uint8_t* key, size_t length, TTreePosition& at, uint8_t* foundKey,
                         int32_t* foundRecord) {
  at = {};
  if (Root() == 0) return TSeekResult::Empty;
  length = std::min(length, keySize_);
  // A partial key may equal keys on both sides of a page boundary: descend left of them.
  int32_t left = 0;
  const TPageRef leafRef = DescendToLeaf(
      key, length, length < keySize_ ? TChoice::LastLess : TChoice::LastNotGreater, &left);
  const TPage& leaf = *leafRef;
  const bool counted = leaf.HasCounts();
  // Hands out the entry landed on, as asked, and tells whether its key is the one sought.
  auto landOn = [&](const TPage& page, int entry) {
    if (foundKey != nullptr) std::memcpy(foundKey, page.Key(entry), keySize_);
    if (foundRecord != nullptr) *foundRecord = page.Pointer(entry);
    return comparator_.Compare(page.Key(entry), key, length) == 0 ? TSeekResult::Equal
                                                                  : TSeekResult::Greater;
  };
  const int entry = leaf.LowerBound(comparator_, key, length);
  if (entry < leaf.Count()) {
    at = {leaf.Number(), entry, counted ? left + entry + 1 : 0};
    return landOn(leaf, entry);
  }
  // Every key of this leaf is smaller: the answer opens the next leaf.
  if (leaf.Next() == 0) {
    at = {leaf.Number(), leaf.Count() - 1, counted ? left + leaf.Count() : 0};
    landOn(leaf, leaf.Count() - 1);
    return TSeekResult::PastEnd;
  }
  TPageRef next = Fetch(leaf.Next());
  if (next->Count() == 0) RaiseCorrupt();
  at = {next->Number(), 0, counted ? left + leaf.Count() + 1 : 0};
  return landOn(*next, 0);
}

bool TBTree::SeekLast(const uint8_t* key, size_t length, TTreePosition& at) {
  at = {};
  if (Root() == 0) return false;
  length = std::min(length, keySize_);
  int32_t left = 0;
  const TPageRef leaf = DescendToLeaf(key, length, TChoice::LastNotGreater, &left);
  const int entry = leaf->UpperBound(comparator_, key, length) - 1;
  if (entry < 0) return false; // only on the leftmost path: every key is greater
  at = {leaf->Number(), entry, leaf->HasCounts() ? left + entry + 1 : 0};
  return true;
}

bool TBTree::First(TTreePosition& at) {
  at = {};
  if (Root() == 0) return false;
  const TPageRef leaf = DescendToLeaf(nullptr, 0, TChoice::First, nullptr);
  at = {leaf->Number(), 0, leaf->HasCounts() ? 1 : 0};
  return true;
}

bool TBTree::Last(TTreePosition& at) {
  at = {};
  if (Root() == 0) return false;
  int32_t left = 0;
  const TPageRef leaf = DescendToLeaf(nullptr, 0, TChoice::Last, &left);
  at = {leaf->Number(), leaf->Count() - 1, leaf->HasCounts() ? left + leaf->Count() : 0};
  return true;
}

bool TBTree::SeekOrdinal(int32_t ordinal, TTreePosition& at) {
  at = {};
  if (Root() == 0 || ordinal < 1) return false;
  int32_t number = Root();
  int32_t left = 0;
  for (int depth = 0;; ++depth) {
    if (depth == L::MaxTreeDepth) RaiseCorrupt();
    TPageRef page = Fetch(number);
    if (!page->HasCounts()) return false;
    if (page->Count() == 0) RaiseCorrupt();
    if (depth == 0 && ordinal > static_cast<int32_t>(page->KeyCount())) return false;
    if (page->IsLeaf()) {
      const int entry = ordinal - left - 1;
      if (entry >= page->Count()) RaiseCorrupt();
      at = {page->Number(), entry, ordinal};
      return true;
    }
    int i = 0;
    while (i < page->Count() - 1 && ordinal - left > static_cast<int32_t>(page->SubtreeCount(i)))
      left += static_cast<int32_t>(page->SubtreeCount(i++));
    number = page->Pointer(i);
  }
}

bool TBTree::Next(TTreePosition& at) {
  TPageRef page = Fetch(at.Page);
  if (at.Entry + 1 < page->Count()) {
    ++at.Entry;
  } else {
    if (page->Next() == 0) return false;
    at.Page = page->Next();
    at.Entry = 0;
  }
  if (at.Ordinal != 0) ++at.Ordinal;
  return true;
}

bool TBTree::Prior(TTreePosition& at) {
  if (at.Entry > 0) {
    --at.Entry;
  } else {
    TPageRef page = Fetch(at.Page);
    if (page->Prev() == 0) return false;
    TPageRef prior = Fetch(page->Prev());
    if (prior->Count() == 0) RaiseCorrupt();
    at.Page = prior->Number();
    at.Entry = prior->Count() - 1;
  }
  if (at.Ordinal != 0) --at.Ordinal;
  return true;
}

int32_t TBTree::RecordAt(const TTreePosition& at) {
  TPageRef page = Fetch(at.Page);
  if (at.Entry < 0 || at.Entry >= page->Count()) RaiseCorrupt();
  return page->Pointer(at.Entry);
}

int32_t TBTree::KeyAt(const TTreePosition& at, uint8_t* key) {
  TPageRef page = Fetch(at.Page);
  if (at.Entry < 0 || at.Entry >= page->Count()) RaiseCorrupt();
  std::memcpy(key, page->Key(at.Entry), keySize_);
  return page->Pointer(at.Entry);
}

// Insertion.

void TBTree::Insert(const uint8_t* key, int32_t recordNumber, TTreePosition* at) {
  if (Root() == 0) {
    TPageRef page = Allocate();
    page->SetType(ptRootLeaf);
    page->InsertEntry(0, key, recordNumber);
    file_.SetRoot(slot_, page->Number());
    if (at != nullptr) *at = {page->Number(), 0, page->HasCounts() ? 1 : 0};
    return;
  }
  TPath path(file_);
  // The keys left of the path are untouched by the insertion: they give the new key's rank.
  int32_t left = 0;
  const TChoice choice = file_.Appending(slot_) ? TChoice::Appending : TChoice::LastNotGreater;
  Descend(key, keySize_, choice, path, at != nullptr ? &left : nullptr, +1);
  TPage& leaf = path.Leaf();
  const int entry = NotGreater(leaf, key, keySize_, choice);
  file_.SetAppending(slot_, entry == leaf.Count() && leaf.Next() == 0);
  leaf.InsertEntry(entry, key, recordNumber);
  if (entry == 0) PropagateFirstKey(path, path.Depth - 1);
  if (leaf.Overflows()) Split(path, path.Depth - 1);
  if (at == nullptr) return;
  // A split keeps the lower entries in the leaf and moves the rest to its new right sibling.
  const int32_t ordinal = leaf.HasCounts() ? left + entry + 1 : 0;
  if (entry < leaf.Count())
    *at = {leaf.Number(), entry, ordinal};
  else
    *at = {leaf.Next(), entry - leaf.Count(), ordinal};
}

// The page at `level` has a new first key: so has its entry in the parent, and upward
// while the page is the first child.
void TBTree::PropagateFirstKey(TPath& path, int level) {
  const uint8_t* key = path.Steps[level].Page->FirstKey();
  for (int l = level - 1; l >= 0; --l) {
    TStep& step = path.Steps[l];
    step.Page->SetKey(step.Entry, key);
    if (step.Entry != 0) break;
  }
}

// Splits the overflowing page at `level`: the upper half moves to a new right sibling,
// whose first key then enters the parent (or a new root).
void TBTree::Split(TPath& path, int level) {
  TPage& p = *path.Steps[level].Page;
  const bool leaf = p.IsLeaf();
  TPageRef q = Allocate();
  p.SetType(leaf ? ptLeaf : ptInternal);
  q->SetType(leaf ? ptLeaf : ptInternal);
  const int n = p.Count();
  p.MoveEntries(n - n / 2, n / 2, *q, 0);

  q->SetPrev(p.Number());
  q->SetNext(p.Next());
  if (p.Next() != 0) Fetch(p.Next())->SetPrev(q->Number());
  p.SetNext(q->Number());

  if (p.Compressed()) {
    // Halves by count may still not fit by bytes.
    while (p.Overflows() && p.Count() > 1)
      p.MoveEntries(p.Count() - 1, 1, *q, 0);
    while (q->Overflows() && q->Count() > 1)
      q->MoveEntries(0, 1, p, p.Count());
  }

  if (level == 0) {
    TPageRef root = Allocate();
    root->SetType(ptRootInternal);
    root->InsertEntry(0, p.FirstKey(), p.Number(), p.KeyCount());
    root->InsertEntry(1, q->FirstKey(), q->Number(), q->KeyCount());
    file_.SetRoot(slot_, root->Number());
    return;
  }
  TStep& up = path.Steps[level - 1];
  up.Page->SetSubtreeCount(up.Entry, p.KeyCount());
  up.Page->InsertEntry(up.Entry + 1, q->FirstKey(), q->Number(), q->KeyCount());
  if (up.Page->Overflows()) Split(path, level - 1);
}

// Deletion.

bool TBTree::Delete(const uint8_t* key) {
  if (Root() == 0) return false;
  TPath path(file_);
  Descend(key, keySize_, TChoice::LastNotGreater, path);
  TPage& leaf = path.Leaf();
  const int entry = leaf.LowerBound(comparator_, key, keySize_);
  if (entry == leaf.Count() || comparator_.Compare(leaf.Key(entry), key) != 0) return false;
  // Only now that the key is known to be there do the counts on the way lose it.
  for (int l = 0; l < path.Depth - 1; ++l) {
    TStep& step = path.Steps[l];
    if (step.Page->HasCounts())
      step.Page->SetSubtreeCount(step.Entry, step.Page->SubtreeCount(step.Entry) - 1);
  }
  leaf.RemoveEntry(entry);
  if (leaf.Count() > 0) {
    if (entry == 0) PropagateFirstKey(path, path.Depth - 1);
    return true;
  }
  if (path.Depth == 1) {
    file_.FreePage(leaf);
    file_.SetRoot(slot_, 0);
    return true;
  }
  Unlink(leaf);
  file_.FreePage(leaf);
  RemoveChildEntry(path, path.Depth - 2);
  return true;
}

// Removes the entry taken at `level` (its child is gone) from that internal page.
void TBTree::RemoveChildEntry(TPath& path, int level) {
  TStep& step = path.Steps[level];
  TPage& page = *step.Page;
  page.RemoveEntry(step.Entry);
  if (page.Count() > 0 && step.Entry == 0) PropagateFirstKey(path, level);
  if (level == 0) {
    CollapseRoot(page);
  } else if (page.Count() < page.Capacity() / 2) {
    Rebalance(path, level);
  }
}

// A root internal page left with one entry gives way to its only child (and so on down);
// one left with none frees the tree.
void TBTree::CollapseRoot(TPage& root) {
  if (root.Count() == 0) {
    file_.FreePage(root);
    file_.SetRoot(slot_, 0);
    return;
  }
  if (root.Count() != 1) return;
  TPageRef child = Fetch(root.Pointer(0));
  file_.FreePage(root);
  child->SetType(child->IsLeaf() ? ptRootLeaf : ptRootInternal);
  child->SetPrev(0);
  child->SetNext(0);
  file_.SetRoot(slot_, child->Number());
  if (!child->IsLeaf()) CollapseRoot(*child);
}

// The internal page at `level` holds fewer than half its capacity: it merges into a
// sibling under the same parent when both fit in one page, else the two share their
// entries. The sibling is the left one unless the page is its parent's first child.
void TBTree::Rebalance(TPath& path, int level) {
  TPage& page = *path.Steps[level].Page;
  TStep& up = path.Steps[level - 1];
  TPage& parent = *up.Page;
  const int i = up.Entry;
  if (parent.Count() == 1) {
    // No sibling under this parent: an empty page goes, any other stays as it is.
    if (page.Count() == 0) {
      Unlink(page);
      file_.FreePage(page);
      RemoveChildEntry(path, level - 1);
    }
    return;
  }
  const bool right = i == 0;
  const int s = right ? i + 1 : i - 1;
  TPageRef sibling = Fetch(parent.Pointer(s));
  if (sibling->Number() != (right ? page.Next() : page.Prev()) || sibling->IsLeaf()) RaiseCorrupt();
  const int n = page.Count() + sibling->Count();
  if (n < page.Capacity()) {
    page.MoveEntries(0, page.Count(), *sibling, right ? 0 : sibling->Count());
    Unlink(page);
    file_.FreePage(page);
    parent.SetSubtreeCount(s, sibling->KeyCount());
    if (right) parent.SetKey(s, sibling->FirstKey());
    RemoveChildEntry(path, level - 1);
    return;
  }
  // The sibling ends with the larger half; the left page of the pair holds the lower keys.
  TPage& low = right ? page : *sibling;
  TPage& high = right ? *sibling : page;
  const int lowIndex = right ? i : s;
  const int lowTarget = right ? n / 2 : (n + 1) / 2;
  if (low.Count() > lowTarget) {
    low.MoveEntries(lowTarget, low.Count() - lowTarget, high, 0);
  } else if (low.Count() < lowTarget) {
    high.MoveEntries(0, lowTarget - low.Count(), low, low.Count());
  }
  parent.SetSubtreeCount(lowIndex, low.KeyCount());
  parent.SetSubtreeCount(lowIndex + 1, high.KeyCount());
  parent.SetKey(lowIndex + 1, high.FirstKey());
}

// Links the neighbours of a page that leaves its level to each other.
void TBTree::Unlink(TPage& page) {
  if (page.Prev() != 0) Fetch(page.Prev())->SetNext(page.Next());
  if (page.Next() != 0) Fetch(page.Next())->SetPrev(page.Prev());
}

// Verification.

bool TBTree::HoldsKey(const uint8_t* key, int32_t recordNumber) {
  if (Root() == 0) return false;
  TPath path(file_);
  Descend(key, keySize_, TChoice::LastNotGreater, path);
  for (int l = 0; l + 1 < path.Depth; ++l) {
    const TStep& step = path.Steps[l];
    if (std::memcmp(step.Page->Key(step.Entry), path.Steps[l + 1].Page->FirstKey(), keySize_) != 0)
      return false;
  }
  TPage& leaf = path.Leaf();
  const int entry = leaf.LowerBound(comparator_, key, keySize_);
  return entry < leaf.Count() && comparator_.Compare(leaf.Key(entry), key) == 0 &&
         leaf.Pointer(entry) == recordNumber;
}

bool TBTree::CheckStructure(int32_t recordSlots) {
  const int32_t root = Root();
  if (root == 0) return true;
  std::vector<bool> met(static_cast<size_t>(std::max(file_.PageCount(), 0)) + 1, false);
  uint32_t keys = 0;
  return CheckPage(root, nullptr, 0, recordSlots, met, keys);
}

// A page and its subtree; `keys` receives the number of keys below it, which the entry
// leading to it must count (a wrong count breaks record numbers, ranges and counts).
bool TBTree::CheckPage(int32_t number, const uint8_t* firstKey, int depth, int32_t recordSlots,
                       std::vector<bool>& met, uint32_t& keys) {
  if (depth == L::MaxTreeDepth || number < 1 || static_cast<size_t>(number) >= met.size() ||
      met[static_cast<size_t>(number)])
    return false;
  met[static_cast<size_t>(number)] = true; // a page reached twice is a cycle or a shared child
  TPageRef page = Fetch(number);
  if (page->Count() == 0 || page->IsRoot() != (depth == 0)) return false;
  if (firstKey != nullptr && std::memcmp(page->FirstKey(), firstKey, keySize_) != 0) return false;
  keys = 0;
  for (int i = 0; i < page->Count(); ++i) {
    if (i > 0 && comparator_.Compare(page->Key(i - 1), page->Key(i)) > 0) return false;
    if (page->IsLeaf()) {
      if (page->Pointer(i) < 1 || page->Pointer(i) > recordSlots) return false;
      ++keys;
      continue;
    }
    uint32_t below = 0;
    if (!CheckPage(page->Pointer(i), page->Key(i), depth + 1, recordSlots, met, below))
      return false;
    if (page->HasCounts() && page->SubtreeCount(i) != below) return false;
    keys += below;
  }
  return true;
}

} // namespace vx
