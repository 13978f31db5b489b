// TReadRun: the buffers a scan read ahead last, kept as the file holds them (their disk images
// one after another, in file order) instead of being put into the cache one by one. A scan
// passes each of them once: entering each one in the cache's index and list, only to evict it
// a few thousand requests later, is work without use, and it was most of what a record read
// ahead cost.
//
// A run comes in one of two shapes:
// - consecutive: a read-ahead's buffers `first` on, one read's bytes as they came; the
//   number gives the place.
// - gathered: the buffers a scan along an index will want next, scattered over the file and
//   read in as few reads as their places allow, of which only those were kept (ascending
//   numbers, each with its image). A small hash table gives the place of a number: the scan
//   asks for them in its own order, which is no order of the numbers.
//
// Invariant: the images are the file's bytes as this process sees them, exactly like a clean
// cached buffer. Whatever this process writes over them is copied in (Written), whatever drops
// the cache (another process's change, a rollback, a cut) empties the run, and a buffer the
// cache holds changed (dirty or spilled) is served from the cache, never from here (the
// file's RunImage sees to that).
//
// The run belongs to the scan that read it (its cursor, only ever compared): another
// scan's read-ahead takes it only once its owner has stopped using it (see
// TBufferedFile::TakesRun), so that two scans taking turns do not read each other's runs
// away.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vx {

class TReadRun {
public:
  // Buffer `number`'s image when the run holds it, else null.
  const uint8_t* Image(int32_t number) const {
    if (gathered_) return GatheredImage(number);
    const uint32_t at = static_cast<uint32_t>(number) - static_cast<uint32_t>(first_);
    return at < count_ ? bytes_.get() + size_t{at} * size_ : nullptr;
  }
  bool Empty() const { return count_ == 0; }
  // How many images it holds.
  uint32_t Count() const { return count_; }
  const void* Owner() const { return owner_; }
  // Whether the run was read or served a request since the last SetUsed(false).
  bool Used() const { return used_; }
  void SetUsed(bool used) { used_ = used; }

  // Room for `length` bytes of images, into which the next run is read. The run is empty
  // until Hold or HoldGathered says what came.
  uint8_t* Prepare(size_t length);
  // The run is `count` images of `size` bytes, of consecutive buffers `first` on, for the
  // scan of `owner`. Buffer n lies at file offset `origin` + (n - 1) * `size`.
  void Hold(const void* owner, int32_t first, uint32_t count, uint32_t size, uint64_t origin);
  // The run is the images of the first `count` buffers of `numbers` (ascending, the images
  // one after another in that order), for the scan of `owner`.
  void HoldGathered(const void* owner, std::span<const int32_t> numbers, uint32_t count,
                    uint32_t size, uint64_t origin);
  void Clear() { count_ = 0; }
  // Clears the run and gives its room back.
  void Free();
  // A write of `count` bytes at file offset `offset` (count 0: a cut there): the images it
  // covers take its bytes, so that the run stays the file's.
  void Written(uint64_t offset, const uint8_t* bytes, uint32_t count);

private:
  const uint8_t* GatheredImage(int32_t number) const;
  static uint32_t Hash(int32_t number) { return static_cast<uint32_t>(number) * 0x9E3779B1u; }
  uint8_t* At(uint32_t place) const { return bytes_.get() + size_t{place} * size_; }

  std::unique_ptr<uint8_t[]> bytes_;
  size_t room_ = 0;
  int32_t first_ = 0; // consecutive: the number of the first image
  uint32_t count_ = 0;
  uint32_t size_ = 0;
  uint64_t origin_ = 0; // the file offset of buffer 1
  bool gathered_ = false;
  // Gathered: the number of each image, ascending; the hash table of their places (place + 1,
  // 0 for an empty slot; at most half full, probed linearly) and its shift (32 - log2 size).
  std::vector<int32_t> numbers_;
  std::vector<uint32_t> places_;
  int shift_ = 32;
  const void* owner_ = nullptr;
  bool used_ = false;
};

} // namespace vx
