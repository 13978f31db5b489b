/*
 * Keeps, in memory, the bookkeeping every file kind shares: a list of handles, each with its own
 * position, a size, and the held lock ranges. Every method takes the recursive lock through Hold,
 * so WriteAt can call Seek and Write, which take it again, as one step. Read and Write here only
 * move the handle's position and grow or cut size_ by the counts given. Seek from the end asks
 * GetFileSize, so a kind that overrides it supplies its own size.
 */
#include "storage/BaseFile.h"

#include <algorithm>

namespace vx {

TBaseFile::TBaseFile(TStorageEngine& engine, std::string fileName)
    : engine_(engine), fileName_(std::move(fileName)) {}

TBaseFile::~TBaseFile() = default;

TBaseFile::THandle* TBaseFile::FindHandle(int32_t handle) {
  auto at = std::find_if(handles_.begin(), handles_.end(),
                         [handle](const THandle& h) { return h.Id == handle; });
  // An unknown id gives null, which each caller turns into a result of 0.
  return at != handles_.end() ? &*at : nullptr;
}

int32_t TBaseFile::AddHandle() {
  // The counter only grows, so ids run 1, 2, 3 and a closed handle's id is never handed out again;
  // each handle starts at position 0.
  handles_.push_back({++lastHandleId_, 0});
  return lastHandleId_;
}

uint64_t TBaseFile::GetFileSize() {
  auto hold = Hold();
  return size_;
}

int32_t TBaseFile::CreateNew() {
  auto hold = Hold();
  size_ = 0;
  return AddHandle();
}

int32_t TBaseFile::Open() {
  auto hold = Hold();
  return AddHandle();
}

void TBaseFile::Close(int32_t handle) {
  auto hold = Hold();
  // Closing an id that is not open removes nothing.
  std::erase_if(handles_, [handle](const THandle& h) { return h.Id == handle; });
}

int32_t TBaseFile::Rename(const std::string& newName) {
  auto hold = Hold();
  fileName_ = newName;
  return 0;
}

int32_t TBaseFile::Delete() {
  return 0;
}

int64_t TBaseFile::Read(int32_t handle, void* /*buffer*/, uint32_t count) {
  auto hold = Hold();
  THandle* h = FindHandle(handle);
  if (h == nullptr || h->Position >= size_) return 0;
  // Example: size 100, position 90, count 50 gives 10 bytes, and the position becomes 100.
  uint64_t n = std::min<uint64_t>(count, size_ - h->Position);
  h->Position += n;
  return static_cast<int64_t>(n);
}

int64_t TBaseFile::Write(int32_t handle, const void* /*buffer*/, uint32_t count) {
  auto hold = Hold();
  THandle* h = FindHandle(handle);
  if (h == nullptr) return 0;
  if (count == 0) {
    // Truncation: at position 100 in a 300-byte file the size becomes 100.
    size_ = h->Position;
    return 0;
  }
  h->Position += count;
  // The size grows only when the write runs past the current end.
  size_ = std::max(size_, h->Position);
  return count;
}

int64_t TBaseFile::WriteAt(int32_t handle, uint64_t offset, const void* buffer, uint32_t count) {
  auto hold = Hold();
  // A seek of 0 from the current position returns it without moving it.
  const uint64_t position = Seek(handle, TSeekOrigin::Current, 0);
  Seek(handle, TSeekOrigin::Beginning, static_cast<int64_t>(offset));
  const int64_t n = Write(handle, buffer, count);
  Seek(handle, TSeekOrigin::Beginning, static_cast<int64_t>(position));
  return n;
}

bool TBaseFile::Flush() {
  return true;
}

uint64_t TBaseFile::Seek(int32_t handle, TSeekOrigin origin, int64_t offset) {
  auto hold = Hold();
  THandle* h = FindHandle(handle);
  if (h == nullptr) return 0;
  uint64_t base = origin == TSeekOrigin::Beginning ? 0
                  : origin == TSeekOrigin::Current ? h->Position
                                                   : GetFileSize();
  // A position before the start of the file stays at the start.
  uint64_t back = offset < 0 ? uint64_t{0} - static_cast<uint64_t>(offset) : 0;
  // Example: base 10 and offset -15 give back 15 > 10, so position 0; offset -4 wraps in unsigned
  // arithmetic to 10 + (2^64 - 4), which is 6.
  h->Position = back > base ? 0 : base + static_cast<uint64_t>(offset);
  return h->Position;
}

bool TBaseFile::LockRegion(uint64_t offset, uint64_t length) {
  auto hold = Hold();
  return locks_.Add(offset, length);
}

bool TBaseFile::UnlockRegion(uint64_t offset, uint64_t /*length*/) {
  auto hold = Hold();
  return locks_.Remove(offset).has_value();
}

bool TBaseFile::UnlockRegions(uint64_t offset, uint64_t length) {
  auto hold = Hold();
  return locks_.RemoveRun(offset, length);
}

bool TBaseFile::UnlockRegionPair(uint64_t first, uint64_t second) {
  auto hold = Hold();
  const bool firstReleased = locks_.Remove(first).has_value();
  // The second Remove sits left of && so it runs even when the first range was not held.
  return locks_.Remove(second).has_value() && firstReleased;
}

} // namespace vx
