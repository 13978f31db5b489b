// An operating-system file opened with a sharing mode, in the manner the engine expects of
// its files: exclusive or shared use that other processes respect, positioned reads and
// writes, truncation, flushing, and exclusive byte-range locks that never wait.
//
// Sharing modes are kept with open-file-description locks on two reserved bytes far beyond
// any data or lock range the engine uses: every shared opener holds a read lock on the share
// byte and checks that nobody holds the exclusive byte; an exclusive opener locks the
// exclusive byte and then the share byte exclusively. So an exclusive opener excludes every
// other opener and is refused beside any, whether its own descriptor may write or not (a
// read-only-forced file can still be opened exclusively). A conflict is the sharing
// violation, ERROR_SHARING_VIOLATION.
#pragma once

#include "platform/FileLock.h"
#include "platform/HeadMapping.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vx {

class TOsFile {
public:
  TOsFile() = default;
  ~TOsFile() { Close(); }
  TOsFile(const TOsFile&) = delete;
  TOsFile& operator=(const TOsFile&) = delete;

  // Opens an existing file for reading, or reading and writing. False on failure, with the
  // reason in LastOsError().
  bool Open(const std::string& path, bool readOnly, bool exclusive);
  // Opens the file shared for reading and writing, creating it empty when it does not exist.
  bool OpenOrCreate(const std::string& path);
  // Creates the file, or empties an existing one, for reading and writing, exclusively.
  // A file that another opener holds is refused before anything in it is touched.
  bool Create(const std::string& path);
  // Creates a private file for reading and writing in `directory`, one that has no name there
  // (or loses it at once), so that it goes with its last handle. No sharing mode: nobody else
  // can open it.
  bool CreateUnnamed(const std::string& directory);
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  bool Writable() const { return writable_; }

  // Reads up to count bytes at offset; fewer only at the end of the file. -1 on failure.
  int64_t ReadAt(uint64_t offset, void* buffer, size_t count);
  // Writes all count bytes at offset, extending the file as needed. -1 on failure.
  int64_t WriteAt(uint64_t offset, const void* buffer, size_t count);
  bool SetSize(uint64_t size);
  std::optional<uint64_t> Size();
  bool Flush();

  // The first `length` bytes of the file through a shared read-only mapping, which shows
  // every write to them, this process's or another's, as it is made (the system's page
  // cache is one): watching a header costs no system call. Null when the file is shorter
  // than `length` or the system refuses the mapping. The mapping lasts until the file
  // closes or is found cut below it: a read of it then shows 0xFF bytes instead of
  // faulting (see HeadMapping.h), and the next MapHead or MappedHead drops it.
  const uint8_t* MapHead(size_t length);
  // The mapping MapHead made, when it covers `length` bytes and is not lost; null otherwise.
  const uint8_t* MappedHead(size_t length) const {
    return length <= headLength_ && !HeadMappingLost(head_) ? head_.Bytes : nullptr;
  }

  // Locks [offset, offset + length - 1] exclusively, at once or not at all. A range that
  // overlaps one this file already holds is refused as well, as another process's is.
  bool LockRegion(uint64_t offset, uint64_t length);
  // Unlocks the held range that starts at offset (ERROR_NOT_LOCKED when there is none).
  bool UnlockRegion(uint64_t offset);
  // Unlocks, in one call, held ranges that lie end to end and cover exactly
  // [offset, offset + length - 1] (ERROR_NOT_LOCKED, and nothing unlocked, when they do not).
  bool UnlockRegions(uint64_t offset, uint64_t length);
  // Unlocks the held ranges that start at `first` and at `second`: with one call when no
  // other range this file holds lies between them (the unlock of the span between gives back
  // nothing else), else one by one. False when either was not held.
  bool UnlockRegionPair(uint64_t first, uint64_t second);
  const TLockRanges& HeldRanges() const { return locks_; }

private:
  bool TakeShareMode(bool exclusive);
  // Opens with the open(2) flags and takes the share mode; with empty set the file is then
  // cut to nothing. On failure the file is closed and the reason kept.
  bool OpenWith(const std::string& path, int flags, bool exclusive, bool empty);

  int fd_ = -1;
  bool writable_ = false;
  TLockRanges locks_;
  THeadMapping head_; // MapHead's mapping, headLength_ bytes
  size_t headLength_ = 0;
};

} // namespace vx
