// TPage: one page of an index file as the buffer cache holds it. In memory a page keeps
// its header fields, the settings of its index (key size, unique, no counts, compression,
// taken from the descriptor when the page is cleared for an index) and its entries.
//
// Entries that are not compressed on disk (internal pages, and the leaves of indexes
// without compression) stay as they are on disk, one every stride bytes (key, pointer and,
// on internal pages with counts, the subtree count), and are read and changed in place: a
// cached page costs about its entries' disk bytes, and reading it in or writing it out is
// one copy. A compressed leaf is decoded: its keys uncompressed, one every key size bytes,
// with the pointer and the leading and trailing counts of each entry beside them, so that
// binary search runs on whole keys; compression only happens where the page crosses the
// disk. The entry storage grows by small steps, not by doubling, so that a page costs
// little more than it holds.
//
// Leaf compression (per entry, V being the key without the RecordID suffix of a
// non-unique index): L is the prefix shared with the previous key, at most 254, 0 for the
// first entry; T the zero bytes at the end of V that lie after L, at most 254, and 0 when
// fewer than 5 key bytes remain after L (compression 2 takes L as 0). On disk:
//   compression 1: L, key bytes L.., record number                 keySize - L + 5 bytes
//   compression 2: T, V without its last T bytes, suffix, record   keySize - T + 5 bytes
//   compression 3: L, T, then with at least 5 key bytes after L the bytes of V from L
//                  without the last T and the suffix, else the key bytes from L; record
//                                                                  keySize - L - T + 6 bytes
// A compressed leaf holds as many entries as fit in the usable area (page size - 13);
// the page header keeps their byte count.
//
// A full-text parameter page (type 4) holds raw bytes instead of entries: Data().
#pragma once

#include "storage/Buffer.h"
#include "storage/IndexFileLayout.h"
#include "storage/LittleEndian.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

class TIndexFile;
class TKeyComparator;

class TPage : public TBuffer {
public:
  // Clear modes: the slot of the index whose settings the page takes (0 to 31), or this
  // one for a page of the full-text parameter chain.
  static constexpr int ParameterMode = IndexLayout::SlotCount;

  explicit TPage(TIndexFile& file);

  // No entries, type 0, no siblings, the settings of the index in slot `mode`; clean.
  void Clear(int mode) override;
  void LoadFromDisk(const uint8_t* raw) override;
  // The header and the entries' bytes; the whole page for a parameter page, or when the
  // file is enciphered (the page is deciphered as a whole).
  uint32_t DiskBytesUsed(const uint8_t* raw) const override;
  // The most a leaf of this page's index holding `entries` entries uses on disk: an entry in
  // place takes key + 4 bytes, a compressed one at most key + 5 (one kind of compression) or
  // key + 6 (both). A search that knows a child's key count from its parent reads that much
  // of the child. An internal child's count is that of its whole subtree, which its entries
  // (key + 8 bytes each) reach only when its children hold a key or two each: the rest of
  // such a child is read at once.
  uint32_t LeafBytesAtMost(uint32_t entries) const;
  void SaveToDisk(uint8_t* raw) override;
  void Assign(const TBuffer& source) override;
  bool SameAs(const TBuffer& other) const override;
  // A leaf below the root: a search passes the root and the internal pages every time, but
  // each leaf only for the keys it holds, so the cache keeps the upper pages first.
  bool Transient() const override { return type_ == ptLeaf; }

  int Slot() const { return slot_; }
  uint8_t Type() const { return type_; }
  void SetType(uint8_t type);
  bool IsLeaf() const { return type_ == ptLeaf || type_ == ptRootLeaf; }
  bool IsRoot() const { return type_ == ptRootInternal || type_ == ptRootLeaf; }
  int32_t Prev() const { return prev_; }
  int32_t Next() const { return next_; }
  void SetPrev(int32_t page);
  void SetNext(int32_t page);

  int Count() const { return count_; }
  uint16_t KeySize() const { return keySize_; }
  bool HasCounts() const { return !noCounts_; }
  const uint8_t* Key(int i) const { return keys_.data() + static_cast<size_t>(i) * stride_; }
  const uint8_t* FirstKey() const { return keys_.data(); }
  int32_t Pointer(int i) const {
    return inPlace_ ? GetLE<int32_t>(Key(i) + keySize_) : info_[i].Pointer;
  }
  void SetPointer(int i, int32_t pointer);
  // 0 on leaves and in indexes without counts.
  uint32_t SubtreeCount(int i) const {
    return HoldsCounts() ? GetLE<uint32_t>(Key(i) + keySize_ + 4) : 0;
  }
  void SetSubtreeCount(int i, uint32_t count);
  // The keys in this page's subtree: its entries for a leaf, the sum of the subtree counts
  // for an internal page (0 when the index keeps no counts).
  uint32_t KeyCount() const { return IsLeaf() ? static_cast<uint32_t>(count_) : subtreeKeys_; }
  // The sum of the subtree counts of the entries before entry i, from whichever end of the
  // page is nearer (the counts add modulo 2^32, as the sum from the left would).
  uint32_t CountBefore(int i) const;
  uint8_t Leading(int i) const { return inPlace_ ? 0 : info_[i].Leading; }
  uint8_t Trailing(int i) const { return inPlace_ ? 0 : info_[i].Trailing; }

  // Entries: each change keeps the compression bookkeeping of the entries it touches and
  // marks the page dirty.
  void InsertEntry(int i, const uint8_t* key, int32_t pointer, uint32_t count = 0);
  void RemoveEntry(int i);
  void SetKey(int i, const uint8_t* key);
  // Moves entries [from, from + count) of this page to `target` before its entry `at`.
  void MoveEntries(int from, int count, TPage& target, int at);
  // A page put on the free chain: no entries, linked to the next free page.
  void MakeFree(int32_t nextFree);

  // The first entry whose key is not less (LowerBound) or greater (UpperBound) than `key`
  // over `length` bytes; Count() when there is none.
  int LowerBound(const TKeyComparator& comparator, const uint8_t* key, size_t length) const;
  int UpperBound(const TKeyComparator& comparator, const uint8_t* key, size_t length) const;

  // The usable bytes behind the page header, and what the page holds: the entries' bytes
  // for a compressed leaf, else their count against the entry capacity.
  uint32_t UsableBytes() const;
  bool Compressed() const { return compression_ != kcNone && IsLeaf(); }
  uint32_t UsedBytes() const { return used_; }
  // Entries that fit in an internal page or an uncompressed leaf.
  int Capacity() const;
  bool Overflows() const;

private:
  // What a compressed leaf's entry holds beside its key.
  struct TEntryInfo {
    int32_t Pointer = 0;
    uint8_t Leading = 0;
    uint8_t Trailing = 0;
  };

  TIndexFile& File() const;
  void TakeSettings(int slot);
  // The number of leading entries that compare below `limit` (0: less, 1: not greater).
  int Bound(const TKeyComparator& comparator, const uint8_t* key, size_t length, int limit) const;
  // The disk size of an entry of this page's type when not compressed.
  size_t EntrySize() const { return keySize_ + (IsLeaf() || noCounts_ ? 4u : 8u); }
  // Whether the entries hold subtree counts: internal pages of indexes with counts.
  bool HoldsCounts() const { return inPlace_ && stride_ > keySize_ + 4u; }
  // Opens room for `n` entries before entry i (their bytes undefined) and counts them;
  // the first of them.
  uint8_t* MakeRoom(int i, int n);
  // Takes entries [from, from + n) out, keeping the compression bookkeeping.
  void DropEntries(int from, int n);
  // Gives back entry storage far beyond what the entries need.
  void FitStorage();
  // The leading and trailing counts entry i would have now, and its size on disk.
  uint32_t Measure(int i, uint8_t& leading, uint8_t& trailing) const;
  uint32_t DiskSize(const TEntryInfo& info) const;
  // Brings the counts of entry i (when it exists) up to date, and the used bytes with them.
  void Refresh(int i);
  // No entries, in the layout of the page's type.
  void ForgetEntries();
  bool ParseEntries(const uint8_t* area, int count, uint16_t used);
  // Writes the entries' disk bytes to the area behind the page header; how many.
  size_t WriteEntries(uint8_t* area) const;

  int slot_ = 0;
  uint16_t keySize_ = 0;
  uint16_t valueSize_ = 0; // the key without its RecordID suffix
  bool unique_ = true;
  bool noCounts_ = false;
  uint8_t compression_ = kcNone;

  uint8_t type_ = ptRootInternal;
  int32_t prev_ = 0;
  int32_t next_ = 0;
  uint32_t used_ = 0; // disk bytes of the entries of a compressed leaf

  // Count() keys in order, one every stride_ bytes: in place (inPlace_: every page but a
  // compressed leaf), the entries as on disk (stride_ is the entry size), info_ unused;
  // decoded, the keys alone (stride_ is the key size) with their entries' other fields in
  // info_.
  std::vector<uint8_t> keys_;
  std::vector<TEntryInfo> info_;
  int count_ = 0;
  // The sum of the entries' subtree counts (0 unless HoldsCounts()), kept by every change
  // of an entry or a count.
  uint32_t subtreeKeys_ = 0;
  size_t stride_ = 0;
  bool inPlace_ = false;
};

} // namespace vx
