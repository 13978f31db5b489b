// TReadRun: the consecutive buffers a scan's read-ahead read last, kept as the file holds
// them (their disk images one after another, as they came in the read) instead of being put
// into the cache one by one. A scan passes each of them once: entering each one in the
// cache's index and list, only to evict it a few thousand requests later, is work without
// use, and it was most of what a record read ahead cost.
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

namespace vx {

class TReadRun {
public:
  // Buffer `number`'s image when the run holds it, else null.
  const uint8_t* Image(int32_t number) const {
    const uint32_t at = static_cast<uint32_t>(number) - static_cast<uint32_t>(first_);
    return at < count_ ? bytes_.get() + size_t{at} * size_ : nullptr;
  }
  bool Empty() const { return count_ == 0; }
  const void* Owner() const { return owner_; }
  // Whether the run was read or served a request since the last SetUsed(false).
  bool Used() const { return used_; }
  void SetUsed(bool used) { used_ = used; }

  // Room for `length` bytes of images, into which the next run is read. The run is empty
  // until Hold says what came.
  uint8_t* Prepare(size_t length);
  // The run is `count` images of `size` bytes, of buffers `first` on, read from the file at
  // `offset`, for the scan of `owner`.
  void Hold(const void* owner, int32_t first, uint32_t count, uint32_t size, uint64_t offset);
  void Clear() { count_ = 0; }
  // Clears the run and gives its room back.
  void Free();
  // A write of `count` bytes at file offset `offset` (count 0: a cut there): the images it
  // covers take its bytes, so that the run stays the file's.
  void Written(uint64_t offset, const uint8_t* bytes, uint32_t count);

private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t room_ = 0;
  int32_t first_ = 0;
  uint32_t count_ = 0;
  uint32_t size_ = 0;
  uint64_t offset_ = 0; // of the first image in the file
  const void* owner_ = nullptr;
  bool used_ = false;
};

} // namespace vx
