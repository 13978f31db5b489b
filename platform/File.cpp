#include "platform/File.h"

#include "platform/FileSystem.h"
#include "platform/IoFault.h"
#include "platform/OsError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

// The reserved bytes of the sharing modes: far above the largest data file and below every
// lock range of the engine (those lie within 2^32 of 2^32 - 1 or of 2^63 - 1).
constexpr uint64_t ShareByte = uint64_t{1} << 62;
constexpr uint64_t ExclusiveByte = ShareByte + 1;

} // namespace

bool TOsFile::TakeShareMode(bool exclusive) {
  if (exclusive) {
    if (!LockRangeExclusive(fd_, ExclusiveByte, 1, writable_)) return false;
    if (LockRangeExclusive(fd_, ShareByte, 1, writable_)) return true;
  } else {
    if (!LockRangeShared(fd_, ShareByte, 1)) return false;
    std::optional<bool> held = RangeLockedByOther(fd_, ExclusiveByte, 1);
    if (held == false) return true;
    if (held == true) SetLastOsError({ERROR_SHARING_VIOLATION});
  }
  return false; // closing the descriptor releases whatever was taken
}

bool TOsFile::Open(const std::string& path, bool readOnly, bool exclusive) {
  return OpenWith(path, readOnly ? O_RDONLY : O_RDWR, exclusive, false);
}

bool TOsFile::OpenOrCreate(const std::string& path) {
  return OpenWith(path, O_RDWR | O_CREAT, false, false);
}

bool TOsFile::Create(const std::string& path) {
  // No O_TRUNC: the file is emptied only once the exclusive share lock shows that nobody
  // else has it open.
  return OpenWith(path, O_RDWR | O_CREAT, true, true);
}

bool TOsFile::OpenWith(const std::string& path, int flags, bool exclusive, bool empty) {
  Close();
  std::string name = ResolveFileName(path);
  int fd;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return FailWithErrno();
  fd_ = fd;
  writable_ = (flags & O_ACCMODE) != O_RDONLY;
  if (TakeShareMode(exclusive) && (!empty || SetSize(0))) return true;
  TOsError why = LastOsError();
  Close();
  SetLastOsError(why);
  return false;
}

bool TOsFile::CreateUnnamed(const std::string& directory) {
  Close();
  int fd;
  do {
    fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a fresh name, given up as soon as it is open.
    std::string name = directory + "/vxdb-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) return FailWithErrno();
  fd_ = fd;
  writable_ = true;
  return true;
}

void TOsFile::Close() {
  if (fd_ < 0) return;
  UnmapGuardedHead(head_, headLength_);
  head_ = {};
  headLength_ = 0;
  ::close(fd_); // releases every lock of this description
  fd_ = -1;
  writable_ = false;
  locks_.Clear();
}

int64_t TOsFile::ReadAt(uint64_t offset, void* buffer, size_t count) {
  if (IoFaultHits(TIoOperation::Read)) {
    FailWithErrno();
    return -1;
  }
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      FailWithErrno();
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t TOsFile::WriteAt(uint64_t offset, const void* buffer, size_t count) {
  const auto* in = static_cast<const char*>(buffer);
  size_t done = 0;
  bool shortWrite = false;
  if (IoFaultHits(TIoOperation::Write, &shortWrite)) {
    const int error = errno;
    if (shortWrite && count > 1) (void)!::pwrite(fd_, in, count / 2, static_cast<off_t>(offset));
    errno = error;
    FailWithErrno();
    return -1;
  }
  while (done < count) {
    ssize_t n = ::pwrite(fd_, in + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      FailWithErrno();
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool TOsFile::SetSize(uint64_t size) {
  if (IoFaultHits(TIoOperation::Truncate)) return FailWithErrno();
  while (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
    if (errno != EINTR) return FailWithErrno();
  return true;
}

std::optional<uint64_t> TOsFile::Size() {
  // The offset of the end is the size fstat would give, and every read and write here is
  // positional, so moving the descriptor's position costs nothing. fstat is avoided because
  // it asks for the file's times as well: the system then stamps the very next write to the
  // file (of any process) with a fine-grained time, dirtying the inode on every change.
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) {
    FailWithErrno();
    return std::nullopt;
  }
  return static_cast<uint64_t>(end);
}

const uint8_t* TOsFile::MapHead(size_t length) {
  if (const uint8_t* mapped = MappedHead(length)) return mapped;
  // A watcher that cannot have the mapping reads the file instead: no error to report.
  struct stat info {};
  if (fd_ < 0 || length == 0 || ::fstat(fd_, &info) != 0 ||
      static_cast<uint64_t>(info.st_size) < length)
    return nullptr;
  const THeadMapping view = MapGuardedHead(fd_, length);
  if (view.Bytes == nullptr) return nullptr;
  UnmapGuardedHead(head_, headLength_); // too short, or lost to a cut since
  head_ = view;
  headLength_ = length;
  return head_.Bytes;
}

bool TOsFile::Flush() {
  if (IoFaultHits(TIoOperation::Flush)) return FailWithErrno();
  return ::fdatasync(fd_) == 0 || FailWithErrno();
}

bool TOsFile::LockRegion(uint64_t offset, uint64_t length) {
  if (fd_ < 0) {
    SetLastOsError({ERROR_INVALID_HANDLE});
    return false;
  }
  if (!IsValidLockRange(offset, length)) {
    SetLastOsError(OsErrorFromErrno(EINVAL));
    return false;
  }
  if (locks_.Overlaps(offset, length)) {
    SetLastOsError({ERROR_SHARING_VIOLATION});
    return false;
  }
  if (!LockRangeExclusive(fd_, offset, length, writable_)) return false;
  locks_.Add(offset, length);
  return true;
}

bool TOsFile::UnlockRegions(uint64_t offset, uint64_t length) {
  if (!locks_.RemoveRun(offset, length)) {
    SetLastOsError({ERROR_NOT_LOCKED});
    return false;
  }
  return UnlockRange(fd_, offset, length);
}

bool TOsFile::UnlockRegionPair(uint64_t first, uint64_t second) {
  if (std::optional<TLockRange> span = locks_.RemovePair(first, second))
    return UnlockRange(fd_, span->Start, span->Length);
  const bool firstReleased = UnlockRegion(first);
  return UnlockRegion(second) && firstReleased;
}

bool TOsFile::UnlockRegion(uint64_t offset) {
  std::optional<TLockRange> range = locks_.Remove(offset);
  if (!range) {
    SetLastOsError({ERROR_NOT_LOCKED});
    return false;
  }
  return UnlockRange(fd_, range->Start, range->Length);
}

} // namespace vx
