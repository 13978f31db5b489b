// TRecordsBitmap: a set of record numbers 1..N as a bit array, the shape in which natural-order
// navigation, ranges, filters and the lock bookkeeping of a table keep "which records".
//
// Record n is bit (n - 1) mod 32 of word (n - 1) div 32. Searches and counts look at whole
// words: an empty word is skipped and a full one counts 32 without looking at its bits, so a
// sparse or dense set is walked at a word per step.
//
// Invariant: every bit outside 1..N is 0 (the bits above N in the last word, and the words
// kept beyond WordCount after the capacity shrank). Operations that only touch 1..N keep it,
// and SetCapacity restores it, so counts and searches never see stale bits.
#pragma once

#include <cstdint>
#include <vector>

namespace vx {

class TRecordsBitmap {
public:
  TRecordsBitmap() = default;
  explicit TRecordsBitmap(int32_t capacity) { SetCapacity(capacity); }

  const uint32_t* Bits() const { return bits_.data(); }
  // Size of the word array, which only grows (a capacity of 0 frees it).
  int32_t AllocatedBytes() const { return static_cast<int32_t>(bits_.size() * sizeof(uint32_t)); }
  // N, the highest record number the set covers.
  int32_t RecordCapacity() const { return recordCapacity_; }
  int32_t RoundedCapacity() const { return wordCount_ * 32; }
  // N mod 32: the bits of the last word in use (0 when the last word is full).
  int32_t TailBits() const { return recordCapacity_ % 32; }
  int32_t WordCount() const { return wordCount_; }

  // Covers records 1..capacity. Records that were not covered before start excluded.
  void SetCapacity(int32_t capacity);

  // Records outside 1..N are never included.
  bool Contains(int32_t n) const {
    return n >= 1 && n <= recordCapacity_ && (bits_[Word(n)] & Mask(n)) != 0;
  }
  void Include(int32_t n) {
    if (n >= 1 && n <= recordCapacity_) bits_[Word(n)] |= Mask(n);
  }
  void Exclude(int32_t n) {
    if (n >= 1 && n <= recordCapacity_) bits_[Word(n)] &= ~Mask(n);
  }

  void IncludeAll();
  void ExcludeAll();
  // Complements records 1..N.
  void Invert();
  // Records in both sets; a record beyond the other set's capacity is not in it.
  void IntersectWith(const TRecordsBitmap& other);
  // Records in either set, within this set's capacity.
  void UnionWith(const TRecordsBitmap& other);
  void Assign(const TRecordsBitmap& other);

  int32_t CountIncluded() const;
  // Whether any record is included; stops at the first non-empty word.
  bool Any() const;
  // The k-th included record after n (k >= 1): true and n set to it, or false with n unchanged
  // when n >= N or fewer than k records are included above n.
  bool FindNext(int32_t& n, int32_t k) const;
  // The k-th included record before n, searching downwards: false, n unchanged, when n <= 1
  // or fewer than k records are included below n.
  bool FindPrior(int32_t& n, int32_t k) const;

private:
  static int32_t Word(int32_t n) { return (n - 1) / 32; }
  static uint32_t Mask(int32_t n) { return uint32_t{1} << ((n - 1) % 32); }
  // The bits of word w that stand for records 1..N.
  uint32_t UsedBits(int32_t w) const {
    return w == wordCount_ - 1 && TailBits() != 0 ? (uint32_t{1} << TailBits()) - 1 : ~uint32_t{0};
  }

  std::vector<uint32_t> bits_;
  int32_t recordCapacity_ = 0;
  int32_t wordCount_ = 0;
};

} // namespace vx
