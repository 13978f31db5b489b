#include "storage/ReadRun.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vx {

uint8_t* TReadRun::Prepare(size_t length) {
  count_ = 0;
  if (room_ < length) {
    // What it held is not wanted: a larger room takes its place without a copy.
    bytes_.reset();
    bytes_ = std::make_unique_for_overwrite<uint8_t[]>(length);
    room_ = length;
  }
  return bytes_.get();
}

void TReadRun::Hold(const void* owner, int32_t first, uint32_t count, uint32_t size,
                    uint64_t origin) {
  owner_ = owner;
  gathered_ = false;
  first_ = first;
  count_ = size == 0 ? 0 : count;
  size_ = size;
  origin_ = origin;
  used_ = true; // by the scan that read it, for the buffer it asked for
}

void TReadRun::HoldGathered(const void* owner, std::span<const int32_t> numbers, uint32_t count,
                            uint32_t size, uint64_t origin) {
  owner_ = owner;
  gathered_ = true;
  count_ = size == 0 ? 0 : count;
  size_ = size;
  origin_ = origin;
  numbers_.assign(numbers.begin(), numbers.begin() + count_);
  const int bits = std::bit_width(std::max(count_, 1u)) + 1; // 2^bits > 2 count_
  shift_ = 32 - bits;
  places_.assign(size_t{1} << bits, 0);
  const uint32_t mask = (uint32_t{1} << bits) - 1;
  for (uint32_t place = 0; place < count_; ++place) {
    uint32_t slot = Hash(numbers_[place]) >> shift_;
    while (places_[slot] != 0)
      slot = (slot + 1) & mask;
    places_[slot] = place + 1;
  }
  used_ = true;
}

void TReadRun::Free() {
  count_ = 0;
  bytes_.reset();
  room_ = 0;
  std::vector<int32_t>().swap(numbers_);
  std::vector<uint32_t>().swap(places_);
  owner_ = nullptr;
}

const uint8_t* TReadRun::GatheredImage(int32_t number) const {
  if (count_ == 0) return nullptr;
  const auto mask = static_cast<uint32_t>(places_.size() - 1);
  for (uint32_t slot = Hash(number) >> shift_;; slot = (slot + 1) & mask) {
    const uint32_t place = places_[slot];
    if (place == 0) return nullptr;
    // A cut may have dropped the place.
    if (place <= count_ && numbers_[place - 1] == number) return At(place - 1);
  }
}

void TReadRun::Written(uint64_t offset, const uint8_t* bytes, uint32_t count) {
  if (count_ == 0) return;
  const auto start = [&](int32_t number) { return origin_ + uint64_t(number - 1) * size_; };
  if (count == 0) {
    // A cut keeps the images wholly before it.
    const int64_t whole = offset < origin_ ? 0 : static_cast<int64_t>((offset - origin_) / size_);
    if (!gathered_)
      count_ = static_cast<uint32_t>(std::clamp<int64_t>(whole - first_ + 1, 0, count_));
    else
      count_ = static_cast<uint32_t>(
          std::upper_bound(numbers_.begin(), numbers_.begin() + count_, whole) - numbers_.begin());
    return;
  }
  if (bytes == nullptr) { // nothing to copy from: none of the images can be trusted
    count_ = 0;
    return;
  }
  const uint64_t end = offset + count;
  // Copies what the write holds of the images of [from, from + images) lying together.
  const auto take = [&](uint32_t place, int32_t number, uint32_t images) {
    const uint64_t at = start(number);
    const uint64_t low = std::max(offset, at);
    const uint64_t high = std::min(end, at + uint64_t{images} * size_);
    if (low < high) std::memcpy(At(place) + (low - at), bytes + (low - offset), high - low);
  };
  if (!gathered_) {
    take(0, first_, count_);
    return;
  }
  if (end <= origin_) return;
  const int64_t firstHit =
      offset <= origin_ ? 1 : static_cast<int64_t>((offset - origin_) / size_) + 1;
  auto place = std::lower_bound(numbers_.begin(), numbers_.begin() + count_, firstHit);
  for (; place != numbers_.begin() + count_ && start(*place) < end; ++place)
    take(static_cast<uint32_t>(place - numbers_.begin()), *place, 1);
}

} // namespace vx
