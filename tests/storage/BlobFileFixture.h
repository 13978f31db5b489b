// A BLOB file in memory with 512-byte blocks (494 data bytes each), and the helpers the
// BLOB tests share: storing and loading values, flushing, looking at the raw file and
// reaching into blocks to damage them.
#pragma once

#include "storage/BlobFile.h"
#include "storage/EngineError.h"
#include "storage/LittleEndian.h"
#include "storage/StorageEngine.h"
#include "support/EngineErrorOf.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vx::test {

using TBytes = std::vector<uint8_t>;

// n bytes that differ from block to block, so that a misplaced block shows.
inline TBytes Pattern(size_t n, uint32_t seed = 1) {
  TBytes bytes(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

class BlobFileFixture : public ::testing::Test {
protected:
  static constexpr uint32_t BlockSize = 512;
  static constexpr uint32_t DataSize = BlockSize - 18;
  static constexpr const char* FileName = "Notes.blb";

  void SetUp() override { file = NewFile(true); }

  std::unique_ptr<TBlobFile> NewFile(bool create, TCipherContext* cipher = nullptr,
                                     TBufferedTable* table = nullptr) {
    auto made = std::make_unique<TBlobFile>(engine, table);
    made->SetFileName(FileName);
    made->SetInMemory(true);
    made->SetTableName("Notes");
    made->SetBlockSize(blockSize);
    made->SetCipher(cipher);
    made->SetFindingReporter([this](const std::string& line) { log.push_back(line); });
    if (create) { // created exclusively; reopened shared, as a table opens its files
      made->CreateNew();
      made->Close();
    }
    made->Open();
    return made;
  }

  // Stores a value as a new chain (or over the chain of `firstBlock`) and returns its first
  // block.
  int32_t Store(const TBytes& value, int32_t counter, int32_t firstBlock = 0, uint8_t level = 0) {
    TBlobBuffer blob;
    blob.Field.CompressionLevel = level;
    blob.FirstBlock = firstBlock;
    blob.BlobCounter = counter;
    blob.Value = value;
    file->WriteBlob(blob);
    return blob.FirstBlock;
  }
  TBytes Load(int32_t firstBlock, int32_t counter, uint8_t level = 0, TBlobFile* from = nullptr) {
    TBlobBuffer blob;
    blob.Field.CompressionLevel = level;
    blob.FirstBlock = firstBlock;
    blob.BlobCounter = counter;
    (from != nullptr ? *from : *file).ReadBlob(blob);
    return blob.Value;
  }
  void Flush(TBlobFile& which) {
    which.WriteBack();
    which.WriteHeader(true);
  }
  int32_t Blocks() { return file->GetBufferCount(); }

  // The whole file as it lies on disk (after a flush).
  TBytes Raw() {
    TEngineFile raw(engine);
    raw.SetFileName(FileName);
    raw.SetInMemory(true);
    raw.Open();
    TBytes bytes(raw.GetPhysicalSize());
    raw.ReadBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
  }
  void WriteRaw(uint64_t offset, const TBytes& bytes) {
    TEngineFile raw(engine);
    raw.SetFileName(FileName);
    raw.SetInMemory(true);
    raw.Open();
    raw.Seek(TSeekOrigin::Beginning, static_cast<int64_t>(offset));
    raw.WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  static uint64_t BlockOffset(int32_t n) { return 512 + static_cast<uint64_t>(n - 1) * BlockSize; }

  // Changes block n through the cache, as damage found by verification.
  template <class F> void Damage(int32_t n, F&& change) {
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(file->GetBuffer(nullptr, 0, buffer, TReadDirection::None, false, n));
    change(static_cast<TBlock&>(*buffer));
    file->ReleaseBuffer(buffer);
  }
  TBlock& Block(int32_t n) {
    TBuffer* buffer = nullptr;
    EXPECT_TRUE(file->GetBuffer(nullptr, 0, buffer, TReadDirection::None, false, n));
    file->ReleaseBuffer(buffer);
    return static_cast<TBlock&>(*buffer);
  }

  TStorageEngine engine;
  uint32_t blockSize = BlockSize;
  std::unique_ptr<TBlobFile> file;
  std::vector<std::string> log;
};

} // namespace vx::test
