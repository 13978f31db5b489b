// TMemoryFile: a base file held in memory, for in-memory databases. Its bytes live in
// chunks of 65528 bytes (byte n at offset n mod 65528 of chunk n div 65528), so growing
// never moves data. Allocation only grows, to whole chunks, except that cutting the file
// to nothing frees every chunk. Locks are kept on the base file's list alone.
#pragma once

#include "storage/BaseFile.h"

#include <memory>
#include <vector>

namespace vx {

class TMemoryFile : public TBaseFile {
public:
  static constexpr uint32_t ChunkSize = 65528;

  using TBaseFile::TBaseFile;

  int32_t CreateNew() override;
  int64_t Read(int32_t handle, void* buffer, uint32_t count) override;
  int64_t Write(int32_t handle, const void* buffer, uint32_t count) override;

  // Bytes allocated in chunks: always a multiple of ChunkSize.
  uint64_t Allocated() const { return chunks_.size() * uint64_t{ChunkSize}; }

private:
  void Allocate(uint64_t end);
  void FreeChunks() { chunks_.clear(); }
  // Calls visit(chunk bytes, length) for each piece of [offset, offset + count), in order.
  template <class F> void ForEachPiece(uint64_t offset, uint64_t count, F&& visit);

  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
};

} // namespace vx
