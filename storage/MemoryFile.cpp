/*
 * Moves bytes between callers and the chunks piece by piece, splitting at chunk boundaries. Each
 * call is then handed on to TBaseFile with the same count. Every call runs under Hold.
 */
#include "storage/MemoryFile.h"

#include <algorithm>
#include <cstring>

namespace vx {

int32_t TMemoryFile::CreateNew() {
  auto hold = Hold();
  FreeChunks();
  return TBaseFile::CreateNew();
}

void TMemoryFile::Allocate(uint64_t end) {
  // Whole chunks are added until the end fits; e.g. an end of 70000 needs two chunks, 131056
  // bytes.
  while (Allocated() < end)
    chunks_.push_back(std::make_unique<uint8_t[]>(ChunkSize));
}

template <class F> void TMemoryFile::ForEachPiece(uint64_t offset, uint64_t count, F&& visit) {
  while (count > 0) {
    // E.g. offset 65530 lies at byte 2 of chunk 1.
    uint64_t within = offset % ChunkSize;
    uint64_t n = std::min<uint64_t>(count, ChunkSize - within);
    visit(chunks_[offset / ChunkSize].get() + within, n);
    offset += n;
    count -= n;
  }
}

int64_t TMemoryFile::Read(int32_t handle, void* buffer, uint32_t count) {
  auto hold = Hold();
  THandle* h = FindHandle(handle);
  if (h == nullptr) return 0;
  // The position is taken before the base call, and only the n bytes it reports are copied out.
  uint64_t from = h->Position;
  int64_t n = TBaseFile::Read(handle, buffer, count);
  auto* out = static_cast<uint8_t*>(buffer);
  ForEachPiece(from, static_cast<uint64_t>(n), [&out](uint8_t* piece, uint64_t length) {
    std::memcpy(out, piece, length);
    out += length;
  });
  return n;
}

int64_t TMemoryFile::Write(int32_t handle, const void* buffer, uint32_t count) {
  auto hold = Hold();
  THandle* h = FindHandle(handle);
  if (h == nullptr || ReadOnly()) return -1;
  uint64_t at = h->Position;
  if (count == 0) {
    // An empty write at offset 0 cuts the file to nothing, which frees every chunk.
    if (at == 0) FreeChunks();
    return TBaseFile::Write(handle, buffer, 0);
  }
  Allocate(at + count);
  // Bytes between the old end and a write beyond it read as zeros, as on disk, even where
  // a cut-off file left old contents in its chunks.
  if (at > size_) {
    ForEachPiece(size_, at - size_,
                 [](uint8_t* piece, uint64_t length) { std::memset(piece, 0, length); });
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  ForEachPiece(at, count, [&in](uint8_t* piece, uint64_t length) {
    std::memcpy(piece, in, length);
    in += length;
  });
  return TBaseFile::Write(handle, buffer, count);
}

} // namespace vx
