/*
 * Each TBlock is one cached block: the five fields of the 18-byte block header are kept as
 * members, and the data area after them is held by TBuffer. LoadFromDisk deciphers through the
 * owning file, parses the header fields and passes the rest to TBuffer. SaveToDisk writes both
 * parts, then enciphers the whole image in place. Every setter marks the block dirty so the
 * buffered file writes it back.
 */
#include "storage/Block.h"

#include "storage/BlobFile.h"
#include "storage/BlobFileLayout.h"
#include "storage/ErrorCodes.h"
#include "storage/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace vx {

using namespace blobfile;

TBlock::TBlock(TBlobFile& owner) : TBuffer(owner), file_(owner) {}

void TBlock::Assign(const TBuffer& source) {
  TBuffer::Assign(source);
  // Header fields are copied only from another TBlock; any other source copies just the base
  // buffer.
  if (const auto* block = dynamic_cast<const TBlock*>(&source)) {
    prevBlock_ = block->prevBlock_;
    nextBlock_ = block->nextBlock_;
    usedCount_ = block->usedCount_;
    blobCounter_ = block->blobCounter_;
    totalSize_ = block->totalSize_;
  }
}

void TBlock::Clear(int mode) {
  TBuffer::Clear(mode);
  prevBlock_ = nextBlock_ = blobCounter_ = totalSize_ = 0;
  usedCount_ = 0;
}

void TBlock::LoadFromDisk(const uint8_t* raw) {
  const uint8_t* image = file_.Deciphered(raw);
  prevBlock_ = GetLE<int32_t>(image + BlockPrevOffset);
  nextBlock_ = GetLE<int32_t>(image + BlockNextOffset);
  usedCount_ = GetLE<uint16_t>(image + BlockUsedOffset);
  blobCounter_ = GetLE<int32_t>(image + BlockCounterOffset);
  totalSize_ = GetLE<int32_t>(image + BlockTotalOffset);
  // The data area starts after the 18-byte block header.
  TBuffer::LoadFromDisk(image + BlockHeaderSize);
}

void TBlock::SaveToDisk(uint8_t* raw) {
  PutLE<int32_t>(raw + BlockPrevOffset, prevBlock_);
  PutLE<int32_t>(raw + BlockNextOffset, nextBlock_);
  PutLE<uint16_t>(raw + BlockUsedOffset, usedCount_);
  PutLE<int32_t>(raw + BlockCounterOffset, blobCounter_);
  PutLE<int32_t>(raw + BlockTotalOffset, totalSize_);
  TBuffer::SaveToDisk(raw + BlockHeaderSize);
  // Enciphering comes last, over the whole block, after both header and data are written.
  file_.Encipher(raw);
}

bool TBlock::SameAs(const TBuffer& other) const {
  const auto* block = dynamic_cast<const TBlock*>(&other);
  return block != nullptr && prevBlock_ == block->prevBlock_ && nextBlock_ == block->nextBlock_ &&
         usedCount_ == block->usedCount_ && blobCounter_ == block->blobCounter_ &&
         totalSize_ == block->totalSize_ && TBuffer::SameAs(other);
}

void TBlock::CheckRange(uint32_t offset, uint32_t count) const {
  // Written as count > Size() - offset so the sum of offset and count cannot overflow.
  if (offset > Size() || count > Size() - offset) file_.RaiseTableError(VXDB_INVALIDBLOBLEN);
}

uint32_t TBlock::ReadData(uint32_t offset, uint32_t count, uint8_t* destination) const {
  CheckRange(offset, count);
  // A used count read from a damaged file may claim more than the block holds.
  const uint32_t used = std::min<uint32_t>(usedCount_, Size());
  // Reading past the used count yields fewer bytes: with 12 used, a 494-byte read from offset 0
  // copies 12.
  const uint32_t copied = offset < used ? std::min(count, used - offset) : 0;
  if (copied > 0) std::memcpy(destination, Data() + offset, copied);
  return copied;
}

void TBlock::WriteData(uint32_t offset, uint32_t count, const uint8_t* source) {
  CheckRange(offset, count);
  if (count > 0) std::memcpy(Data() + offset, source, count);
  // The used count becomes offset + count; data sizes stay below 65536 with 65536-byte blocks, so
  // it fits 16 bits.
  usedCount_ = static_cast<uint16_t>(offset + count);
  SetDirty(true);
}

void TBlock::SetPrevBlock(int32_t number) {
  prevBlock_ = number;
  SetDirty(true);
}

void TBlock::SetNextBlock(int32_t number) {
  nextBlock_ = number;
  SetDirty(true);
}

void TBlock::SetBlobCounter(int32_t counter) {
  blobCounter_ = counter;
  SetDirty(true);
}

void TBlock::SetTotalSize(int32_t size) {
  totalSize_ = size;
  SetDirty(true);
}

} // namespace vx
