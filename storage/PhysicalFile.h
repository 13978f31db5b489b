// TPhysicalFile: a base file that is an operating-system file. All its handles share one
// open file and one position, so a caller holds the file's lock across a seek and the read
// or write that follows. Failures note the system's error as the engine's pending OS error
// and return the engine code it maps to.
#pragma once

#include "platform/File.h"
#include "storage/BaseFile.h"

namespace vx {

class TPhysicalFile : public TBaseFile {
public:
  using TBaseFile::TBaseFile;

  uint64_t GetFileSize() override;
  // Creates the file or empties it, for reading and writing, used by nobody else.
  int32_t CreateNew() override;
  // The first handle opens the file: read-only when asked or when the file is read-only
  // (read-only forced); one that cannot be opened for writing but can be read opens
  // read-only. Later handles share it.
  int32_t Open() override;
  void Close(int32_t handle) override;
  int32_t Rename(const std::string& newName) override;
  int32_t Delete() override;
  int64_t Read(int32_t handle, void* buffer, uint32_t count) override;
  int64_t Write(int32_t handle, const void* buffer, uint32_t count) override;
  // One positional write: the shared position is not touched.
  int64_t WriteAt(int32_t handle, uint64_t offset, const void* buffer, uint32_t count) override;
  bool Flush() override;
  uint64_t Seek(int32_t handle, TSeekOrigin origin, int64_t offset) override;
  bool LockRegion(uint64_t offset, uint64_t length) override;
  bool UnlockRegion(uint64_t offset, uint64_t length) override;
  bool UnlockRegions(uint64_t offset, uint64_t length) override;
  bool UnlockRegionPair(uint64_t first, uint64_t second) override;
  const uint8_t* HeadView(size_t length) override;

private:
  TOsFile file_;
  uint64_t position_ = 0; // the one position of all handles
};

} // namespace vx
