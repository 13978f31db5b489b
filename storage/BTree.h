// TBTree: the operations on one index's B-tree, over the pages of the index file: search,
// stepping, positioning by ordinal, insertion with splits and deletion with the
// empty-leaf, rebalance and merge rules and root collapse. It keeps no state between calls:
// a cursor holds the positions it returns and hands them back. The index file keeps one
// hint per tree for it: whether the last insert went after every key, which the next
// insert tries first and checks.
//
// The tree's invariants, kept by every change:
// - every entry of an internal page holds the first key of the page it points to and, unless
//   the index keeps no counts, the number of keys in that page's subtree;
// - keys ascend (by the index's comparator) along each level, and the pages of a level are
//   linked left to right through their sibling fields;
// - the root is the only page of type 0 (internal) or 3 (leaf); no page in the tree is
//   empty; a leaf entry's pointer is the record number of its key.
//
// Only an internal page is rebalanced: when it falls below half its capacity it takes
// entries from, or merges into, a sibling under the same parent. A leaf is left as it is
// until it is empty, and is then unlinked and freed.
#pragma once

#include "storage/IndexFile.h"
#include "storage/KeyCompare.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vx {

// A key's place in an index: its leaf page, its entry there (0-based) and its ordinal in
// the whole index (1 = first; 0 when the index keeps no subtree counts).
struct TTreePosition {
  int32_t Page = 0;
  int Entry = 0;
  int32_t Ordinal = 0;

  bool operator==(const TTreePosition&) const = default;
};

enum class TSeekResult : uint8_t {
  Equal,   // on the first key equal to the one sought
  Greater, // on the first key greater than it
  PastEnd, // every key is smaller: on the last key
  Empty,   // the index has no keys
};

class TBTree {
public:
  // The tree of the index in `slot`; pages are fetched on behalf of `cursor` (may be null).
  TBTree(TIndexFile& file, int slot, const TKeyComparator& comparator,
         TFileCursor* cursor = nullptr);

  int Slot() const { return slot_; }
  int32_t Root() const { return file_.Root(slot_); }
  // The number of keys (0 when the index keeps no counts).
  int32_t KeyCount();

  // Searching. Keys compare over `length` bytes (a partial key compares its prefix).
  // Seek: the first key not less than `key`. Unless the index is empty, that key goes to
  // `foundKey` and its record number to `foundRecord` when they are given, from the same
  // look at its leaf.
  TSeekResult Seek(const uint8_t* key, size_t length, TTreePosition& at,
                   uint8_t* foundKey = nullptr, int32_t* foundRecord = nullptr);
  // SeekLast: the last key not greater than `key`; false when there is none.
  bool SeekLast(const uint8_t* key, size_t length, TTreePosition& at);
  bool First(TTreePosition& at);
  bool Last(TTreePosition& at);
  // The key with an ordinal (1-based); false when out of range or without counts.
  bool SeekOrdinal(int32_t ordinal, TTreePosition& at);
  // One step along the leaves; false (and `at` unchanged) at either end.
  bool Next(TTreePosition& at);
  bool Prior(TTreePosition& at);
  // The record number and the key at a position (KeyAt gives the record number too, from the
  // same fetch of the leaf).
  int32_t RecordAt(const TTreePosition& at);
  int32_t KeyAt(const TTreePosition& at, uint8_t* key);
  // A page of this tree, pinned, for a caller that keeps a copy of the current leaf. A miss
  // reads only `readBytes` of it when the page uses no more (0: the whole page).
  TPageRef Fetch(int32_t page, uint32_t readBytes = 0);

  // Changes. Insert tells where the new entry ended up when `at` is given (its ordinal 0
  // when the index keeps no counts), so that a caller need not search for it again.
  void Insert(const uint8_t* key, int32_t recordNumber, TTreePosition* at = nullptr);
  // Removes the entry whose key equals `key`; false (and nothing changed) when none does.
  bool Delete(const uint8_t* key);

  // Verification. HoldsKey: a descent for the key ends on a leaf entry with this key and
  // record number, and every internal entry on the way holds the first key of its child.
  bool HoldsKey(const uint8_t* key, int32_t recordNumber);
  // CheckStructure: every page of the tree is reached once and holds entries in order,
  // every internal entry the first key of its child and (unless the index keeps no counts)
  // the number of keys below it, every leaf entry a record number from 1 to recordSlots.
  bool CheckStructure(int32_t recordSlots);

private:
  struct TStep {
    TPage* Page;
    int Entry; // the entry taken in an internal page
  };
  // The pages from the root (Steps[0]) down to a leaf (Steps[Depth - 1]), each pinned once
  // until the path is dropped. Only the steps below Depth are set: a path is made for every
  // insert and delete, and the deepest tree allowed is far deeper than any real one.
  class TPath {
  public:
    explicit TPath(TIndexFile& file) : file_(file) {}
    TPath(const TPath&) = delete;
    TPath& operator=(const TPath&) = delete;
    ~TPath() { Clear(); }

    std::array<TStep, IndexLayout::MaxTreeDepth> Steps;
    int Depth = 0;

    TPage& Leaf() const { return *Steps[Depth - 1].Page; }
    // Takes the pin of the page below the last step; the entry is set by the caller.
    TStep& Push(TPageRef page) {
      Steps[Depth] = {page.Detach(), 0};
      return Steps[Depth++];
    }
    void Clear() {
      for (; Depth > 0; --Depth)
        file_.ReleaseBuffer(Steps[Depth - 1].Page);
    }

  private:
    TIndexFile& file_;
  };
  // Appending: as LastNotGreater, trying after the last entry first (keys that come in
  // ascending order, as an index on a counter gets them).
  enum class TChoice : uint8_t { LastNotGreater, Appending, LastLess, First, Last };

  // Descends from the root choosing a child per page. Counts the keys left of the leaf
  // into keysLeft when given (and counted by the index); adds `countDelta` to the subtree
  // count of every entry passed.
  void Descend(const uint8_t* key, size_t length, TChoice choice, TPath& path,
               int32_t* keysLeft = nullptr, int countDelta = 0);
  // The descent of a search, which changes nothing: only the page it stands on is pinned.
  // Returns the leaf; keysLeft as above.
  TPageRef DescendToLeaf(const uint8_t* key, size_t length, TChoice choice, int32_t* keysLeft);
  // One page of a descent at `depth`, checked (readBytes as for Fetch); the entry whose child
  // the descent takes in an internal page (the keys of the entries before it added to keysLeft
  // when given).
  TPageRef FetchOnDescent(int32_t number, int depth, uint32_t readBytes = 0);
  int ChildEntry(const TPage& page, const uint8_t* key, size_t length, TChoice choice,
                 int32_t* keysLeft) const;
  // The entries of a page not greater than the key (UpperBound), with the choice's order of
  // looking.
  int NotGreater(const TPage& page, const uint8_t* key, size_t length, TChoice choice) const;
  TPageRef Allocate();
  void PropagateFirstKey(TPath& path, int level);
  void Split(TPath& path, int level);
  void RemoveChildEntry(TPath& path, int level);
  void Rebalance(TPath& path, int level);
  void CollapseRoot(TPage& root);
  void Unlink(TPage& page);
  bool CheckPage(int32_t number, const uint8_t* firstKey, int depth, int32_t recordSlots,
                 std::vector<bool>& met, uint32_t& keys);
  [[noreturn]] void RaiseCorrupt() const;

  TIndexFile& file_;
  int slot_;
  const TKeyComparator& comparator_;
  TFileCursor* cursor_;
  size_t keySize_;
};

} // namespace vx
