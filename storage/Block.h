// TBlock: one cached block of a BLOB file. The 18-byte block header is kept as fields and
// the data bytes that follow it are the buffer's data (block size - 18 bytes). A block
// crosses the disk as one image, enciphered as a whole when the table is encrypted.
#pragma once

#include "storage/Buffer.h"

#include <cstdint>

namespace vx {

class TBlobFile;

class TBlock : public TBuffer {
public:
  explicit TBlock(TBlobFile& owner);

  void Assign(const TBuffer& source) override;
  // Zeroes the header and the data.
  void Clear(int mode) override;
  void LoadFromDisk(const uint8_t* raw) override;
  void SaveToDisk(uint8_t* raw) override;
  bool SameAs(const TBuffer& other) const override;

  // Copies up to count bytes from offset, no further than the used count; returns how many.
  // "Invalid BLOB length in the table '%s'" when offset + count passes the data size.
  uint32_t ReadData(uint32_t offset, uint32_t count, uint8_t* destination) const;
  // Copies count bytes to offset; the used count becomes offset + count. Same limit.
  void WriteData(uint32_t offset, uint32_t count, const uint8_t* source);

  // The header. Setters mark the block dirty.
  int32_t PrevBlock() const { return prevBlock_; }
  void SetPrevBlock(int32_t number);
  int32_t NextBlock() const { return nextBlock_; }
  void SetNextBlock(int32_t number);
  uint16_t UsedCount() const { return usedCount_; }
  int32_t BlobCounter() const { return blobCounter_; }
  void SetBlobCounter(int32_t counter);
  int32_t TotalSize() const { return totalSize_; }
  void SetTotalSize(int32_t size);

private:
  void CheckRange(uint32_t offset, uint32_t count) const;

  TBlobFile& file_;
  int32_t prevBlock_ = 0;
  int32_t nextBlock_ = 0;
  uint16_t usedCount_ = 0;
  int32_t blobCounter_ = 0;
  int32_t totalSize_ = 0;
};

} // namespace vx
