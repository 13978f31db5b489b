#include "engine/RecordsBitmap.h"

#include <algorithm>
#include <bit>

namespace vx {

namespace {

constexpr uint32_t FullWord = ~uint32_t{0};

int32_t CountOf(uint32_t word) {
  return word == FullWord ? 32 : std::popcount(word);
}

// How many set bits of a word a search for the k-th one counts: for the first (k = 1, each
// step of a scan) any set bit will do, and counting them is not needed.
int32_t CountFor(uint32_t word, int32_t k) {
  return k == 1 ? 1 : CountOf(word);
}

// The bit index of the k-th lowest set bit (k no more than the bits set).
int32_t KthLowest(uint32_t word, int32_t k) {
  while (--k > 0)
    word &= word - 1;
  return std::countr_zero(word);
}

// The bit index of the k-th highest set bit (k no more than the bits set).
int32_t KthHighest(uint32_t word, int32_t k) {
  while (--k > 0)
    word &= ~(uint32_t{1} << (31 - std::countl_zero(word)));
  return 31 - std::countl_zero(word);
}

} // namespace

void TRecordsBitmap::SetCapacity(int32_t capacity) {
  capacity = std::max(capacity, 0);
  if (capacity == recordCapacity_) return;
  if (capacity == 0) {
    std::vector<uint32_t>().swap(bits_);
    recordCapacity_ = 0;
    wordCount_ = 0;
    return;
  }
  int32_t words = (capacity + 31) / 32;
  if (static_cast<size_t>(words) > bits_.size()) bits_.resize(static_cast<size_t>(words), 0);
  if (capacity < recordCapacity_) {
    // Records that leave the set must not come back if it grows again.
    std::fill(bits_.begin() + words, bits_.begin() + wordCount_, 0);
    if (capacity % 32 != 0)
      bits_[static_cast<size_t>(words - 1)] &= (uint32_t{1} << (capacity % 32)) - 1;
  }
  recordCapacity_ = capacity;
  wordCount_ = words;
}

void TRecordsBitmap::IncludeAll() {
  for (int32_t w = 0; w < wordCount_; ++w)
    bits_[static_cast<size_t>(w)] = UsedBits(w);
}

void TRecordsBitmap::ExcludeAll() {
  std::fill(bits_.begin(), bits_.begin() + wordCount_, 0);
}

void TRecordsBitmap::Invert() {
  for (int32_t w = 0; w < wordCount_; ++w)
    bits_[static_cast<size_t>(w)] ^= UsedBits(w);
}

void TRecordsBitmap::IntersectWith(const TRecordsBitmap& other) {
  for (int32_t w = 0; w < wordCount_; ++w)
    bits_[static_cast<size_t>(w)] &= w < other.wordCount_ ? other.bits_[static_cast<size_t>(w)] : 0;
}

void TRecordsBitmap::UnionWith(const TRecordsBitmap& other) {
  int32_t words = std::min(wordCount_, other.wordCount_);
  for (int32_t w = 0; w < words; ++w)
    bits_[static_cast<size_t>(w)] |= other.bits_[static_cast<size_t>(w)] & UsedBits(w);
}

void TRecordsBitmap::Assign(const TRecordsBitmap& other) {
  if (&other == this) return;
  if (other.recordCapacity_ == 0) {
    SetCapacity(0);
    return;
  }
  if (bits_.size() < other.bits_.size()) bits_.resize(other.bits_.size(), 0);
  auto copied =
      std::copy(other.bits_.begin(), other.bits_.begin() + other.wordCount_, bits_.begin());
  std::fill(copied, bits_.end(), 0);
  recordCapacity_ = other.recordCapacity_;
  wordCount_ = other.wordCount_;
}

int32_t TRecordsBitmap::CountIncluded() const {
  int32_t count = 0;
  for (int32_t w = 0; w < wordCount_; ++w)
    if (uint32_t word = bits_[static_cast<size_t>(w)]; word != 0) count += CountOf(word);
  return count;
}

bool TRecordsBitmap::Any() const {
  return std::any_of(bits_.begin(), bits_.begin() + wordCount_, [](uint32_t w) { return w != 0; });
}

bool TRecordsBitmap::FindNext(int32_t& n, int32_t k) const {
  if (k < 1 || n >= recordCapacity_) return false;
  int32_t from = std::max(n, 0); // the bit of record n + 1
  int32_t w = from / 32;
  uint32_t word = bits_[static_cast<size_t>(w)] & (FullWord << (from % 32));
  for (;;) {
    if (word != 0) {
      const int32_t count = CountFor(word, k);
      if (count >= k) {
        n = w * 32 + KthLowest(word, k) + 1;
        return true;
      }
      k -= count;
    }
    if (++w >= wordCount_) return false;
    word = bits_[static_cast<size_t>(w)];
  }
}

bool TRecordsBitmap::FindPrior(int32_t& n, int32_t k) const {
  if (k < 1 || n <= 1 || recordCapacity_ == 0) return false;
  int32_t to = std::min(n - 1, recordCapacity_) - 1; // the bit of the highest record searched
  int32_t w = to / 32;
  uint32_t word = bits_[static_cast<size_t>(w)] & (FullWord >> (31 - to % 32));
  for (;;) {
    if (word != 0) {
      const int32_t count = CountFor(word, k);
      if (count >= k) {
        n = w * 32 + KthHighest(word, k) + 1;
        return true;
      }
      k -= count;
    }
    if (w-- == 0) return false;
    word = bits_[static_cast<size_t>(w)];
  }
}

} // namespace vx
