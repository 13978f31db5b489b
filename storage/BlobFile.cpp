/*
 * Implements the BLOB file on top of the buffered file. Header fields are read and written in
 * place in a cached 512-byte image, which passes through the table's cipher on its way to and from
 * disk. Blocks are handed out from the free chain or appended at the end. Values move between a
 * handle and a chain of blocks: reads go through FetchBlock, whose null result makes ReadBlob
 * start again, while writes and frees go through RequireBlock, which raises instead. TPin releases
 * each fetched block when it is reset or leaves scope, so at most one block per pin stays held.
 */
#include "storage/BlobFile.h"

#include "storage/EngineError.h"
#include "storage/LittleEndian.h"
#include "storage/StorageEngine.h"
#include "storage/TableFileHeader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <unordered_set>

namespace vx {

using namespace blobfile;

namespace {

// Bookkeeping bytes of one cached block, for sizing the cache.
constexpr uint32_t BlockOverhead = 56;

} // namespace

TBlobFile::TBlobFile(TStorageEngine& engine, TBufferedTable* table)
    : TBufferedFile(engine, table), engineSignature_(DefaultSignatureDigest()) {}

void TBlobFile::RaiseTableError(uint16_t code) const {
  RaiseEngineError(code, {.TableName = tableName_.empty() ? GetFileName() : tableName_});
}

// The header.

int32_t TBlobFile::GetChangeCount() {
  // All header getters read the cached image in header_, not the disk; ReadHeader refreshes it.
  return GetLE<int32_t>(&header_[ChangeCountOffset]);
}

int32_t TBlobFile::FirstFreeBlock() const {
  return GetLE<int32_t>(&header_[FirstFreeOffset]);
}

int32_t TBlobFile::NextBlockNumber() const {
  // Holds the block count plus one, so 1 means no blocks; GetBufferCount and IsBlock derive from
  // it.
  return GetLE<int32_t>(&header_[NextBlockOffset]);
}

void TBlobFile::SetFirstFreeBlock(int32_t number) {
  PutLE<int32_t>(&header_[FirstFreeOffset], number);
  // Each setter also raises the in-memory changed flag, so the next WriteHeader(false) writes the
  // header instead of skipping it.
  SetHeaderChanged(true);
}

void TBlobFile::SetNextBlockNumber(int32_t number) {
  PutLE<int32_t>(&header_[NextBlockOffset], number);
  SetHeaderChanged(true);
}

void TBlobFile::SetHeaderChanged(bool changed) {
  // The flag is a byte of the header image itself, so it is written to disk with the header but
  // ignored when read.
  header_[HeaderChangedOffset] = changed ? 1 : 0;
}

void TBlobFile::ReadHeader() {
  ReadHeaderImage(header_.data(), HeaderSize);
  // The stored image is decrypted in place, so every getter sees plaintext.
  if (cipher_ != nullptr) Engine().Services().DecryptBuffer(*cipher_, header_.data(), HeaderSize);
  // The flag byte read from disk is the writer's, so a freshly read header counts as unchanged.
  SetHeaderChanged(false);
}

bool TBlobFile::WriteHeader(bool force) {
  // Without force, a header untouched since the last read or write is not written, and the result
  // is false.
  if (!force && header_[HeaderChangedOffset] == 0) return false;
  // The change count is bumped before the image is copied, so other processes see a new count
  // through HeaderChanged.
  IncrementChangeCount(header_.data());
  // A copy is encrypted so header_ stays plaintext for the getters.
  std::array<uint8_t, HeaderSize> image = header_;
  if (cipher_ != nullptr) Engine().Services().EncryptBuffer(*cipher_, image.data(), HeaderSize);
  WriteHeaderImage(image.data(), HeaderSize);
  if (Table() != nullptr) Table()->MarkModified();
  SetHeaderChanged(false);
  return true;
}

// Records a change and bumps the count without writing; a later WriteHeader writes it.
void TBlobFile::MarkHeaderChanged() {
  IncrementChangeCount(header_.data());
  SetHeaderChanged(true);
  if (Table() != nullptr) Table()->MarkModified();
}

bool TBlobFile::HeaderChanged() {
  const int32_t seen = GetChangeCount();
  // The reread replaces the cached image, so header_ afterwards holds the disk copy.
  ReadHeader();
  return GetChangeCount() != seen;
}

// Opening and creating.

void TBlobFile::Open() {
  if (IsOpen()) return;
  // The block size comes from the data file's header; a damaged one must not size buffers.
  if (blockSize_ < MinBlockSize || blockSize_ > MaxBlockSize) RaiseTableError(VXDB_HEADERCORRUPT);
  TBufferedFile::Open();
  try {
    ReadHeader();
    CheckVersionAndSignature(header_.data(), engineSignature_,
                             tableName_.empty() ? GetFileName() : tableName_);
  } catch (...) {
    Close();
    throw;
  }
}

void TBlobFile::CreateNew() {
  // The block size must lie in 64..65536 before creation; a bad size is the BLOB-limit error here,
  // not header corruption as in Open.
  if (blockSize_ < MinBlockSize || blockSize_ > MaxBlockSize) RaiseTableError(VXDB_BLOBLIMIT);
  TBufferedFile::CreateNew();
  // A zeroed header gives change count 0 and an empty free chain (head 0).
  header_.fill(0);
  header_[VersionOffset] = TableFormatVersion;
  std::copy(engineSignature_.begin(), engineSignature_.end(), &header_[SignatureOffset]);
  SetNextBlockNumber(1);
  WriteHeader(true);
}

// header_ is not refilled, so the change counter and signature stay while the block count and free
// chain are reset.
void TBlobFile::Empty() {
  TBufferedFile::Empty();
  header_[VersionOffset] = TableFormatVersion;
  SetNextBlockNumber(1);
  SetFirstFreeBlock(0);
}

void TBlobFile::CheckAfterOpen() {
  const int32_t firstFree = FirstFreeBlock();
  // A next-block number below 1 would make the block count negative. The free head must be 0 or a
  // block in range: with NextBlockNumber 5 (blocks 1..4), a head of 7 is corrupt.
  if (NextBlockNumber() < 1 || (firstFree != 0 && !IsBlock(firstFree)))
    RaiseTableError(VXDB_HEADERCORRUPT);
}

// The buffered file's parameters.

std::unique_ptr<TBuffer> TBlobFile::NewBuffer() {
  return std::make_unique<TBlock>(*this);
}

void TBlobFile::RaiseBuffersCorrupt() {
  RaiseTableError(VXDB_MEMOCORRUPT);
}

void TBlobFile::CheckCanAppend() {
  // Appending is refused once the current end offset already exceeds the engine's maximum file
  // size.
  if (GetEndOffset() > Engine().Settings().MaxFileSize()) RaiseTableError(VXDB_TABLEFULL);
}

void TBlobFile::BufferAppended() {
  // Each appended buffer raises the block count held in the header, so the next append asks for
  // the number after it.
  SetNextBlockNumber(NextBlockNumber() + 1);
}

uint32_t TBlobFile::GetMaxBuffers() {
  const TStorageSettings& settings = Engine().Settings();
  // The cache budget comes from the engine settings, with each block charged its data size plus 56
  // bytes of bookkeeping.
  return MaxBuffersFor(settings.MaxTableBlobBufferSize, settings.MaxTableBlobBufferCount,
                       GetBufferDataSize(), BlockOverhead);
}

uint32_t TBlobFile::GetBufferDataSize() {
  // The data area is the block size less the 18-byte block header: a 512-byte block holds 494 data
  // bytes.
  return blockSize_ > BlockHeaderSize ? blockSize_ - BlockHeaderSize : 0;
}

// Encryption of block images.

const uint8_t* TBlobFile::Deciphered(const uint8_t* raw) {
  if (cipher_ == nullptr) return raw;
  // The raw disk image is copied, not changed; the returned pointer is valid only until the next
  // Deciphered call.
  cipherScratch_.assign(raw, raw + blockSize_);
  Engine().Services().DecryptBuffer(*cipher_, cipherScratch_.data(), blockSize_);
  return cipherScratch_.data();
}

void TBlobFile::Encipher(uint8_t* raw) {
  if (cipher_ != nullptr) Engine().Services().EncryptBuffer(*cipher_, raw, blockSize_);
}

// Blocks.

TBlock* TBlobFile::FetchBlock(int32_t number) {
  TBuffer* buffer = nullptr;
  // No cursor and no read-ahead: the buffer is picked by block number alone, and false means
  // another process changed the table.
  if (!GetBuffer(nullptr, 0, buffer, TReadDirection::None, false, number)) return nullptr;
  return static_cast<TBlock*>(buffer);
}

TBlock& TBlobFile::RequireBlock(int32_t number) {
  TBlock* block = FetchBlock(number);
  if (block == nullptr) RaiseTableError(VXDB_KEYORRECDELETED);
  return *block;
}

TBlock& TBlobFile::AllocateBlock() {
  const int32_t number = FirstFreeBlock();
  // The free chain's head is reused when it names a block in range; otherwise a block is appended.
  if (number != 0 && IsBlock(number)) {
    TBlock& block = RequireBlock(number);
    const int32_t next = block.NextBlock();
    // A damaged link ends the free chain: the blocks behind it are lost to reuse, but no
    // block is ever handed out twice through it.
    SetFirstFreeBlock(next != number && (next == 0 || IsBlock(next)) ? next : 0);
    // The reused block loses its old links, counter, size and data.
    block.Clear(0);
    block.SetDirty(true);
    return block;
  }
  // A header left behind the file's end (a writer stopped between its blocks and its
  // header) counts fewer blocks than the file holds; those past the count may hold values,
  // so new blocks go after them. Repair counts them again.
  const uint64_t length = GetPhysicalSize();
  // Counts whole blocks on disk. With 512-byte blocks and a file of 512 + 3 * 512 + 100 bytes,
  // whole is 3; a header counting 2 then gets next number 4, and the append makes block 4.
  const uint64_t whole = length > HeaderSize ? (length - HeaderSize) / blockSize_ : 0;
  if (whole > static_cast<uint64_t>(GetBufferCount()) &&
      whole < static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    SetNextBlockNumber(static_cast<int32_t>(whole) + 1);
  TBlock& block = RequireBlock(GetBufferCount() + 1); // appended, cleared
  block.SetDirty(true);
  return block;
}

void TBlobFile::FreeBlock(TBlock& block) {
  // Pushes the block onto the head of the free chain; only its next link changes, and its other
  // fields stay as they were.
  block.SetNextBlock(FirstFreeBlock());
  SetFirstFreeBlock(block.Number());
}

// Chains.

std::vector<int32_t> TBlobFile::CollectChain(int32_t firstBlock) {
  // Any link out of range, and any block met twice (a cycle), raises corruption before anything is
  // written.
  if (!IsBlock(firstBlock)) RaiseBuffersCorrupt();
  std::vector<int32_t> chain{firstBlock};
  std::unordered_set<int32_t> met{firstBlock};
  TPin block(*this, &RequireBlock(firstBlock));
  // The first block's change counter decides which following blocks belong to the chain.
  const int32_t counter = block->BlobCounter();
  for (int32_t next = block->NextBlock(); next != 0; next = block->NextBlock()) {
    if (!IsBlock(next) || !met.insert(next).second) RaiseBuffersCorrupt();
    block.Reset(&RequireBlock(next));
    // Linked into another value's chain: that block is not this value's to change.
    if (block->BlobCounter() != counter) break;
    chain.push_back(next);
  }
  return chain;
}

bool TBlobFile::TryReadBlob(TBlobBuffer& blob, std::vector<uint8_t>& stored) {
  const int32_t first = blob.FirstBlock;
  if (!IsBlock(first)) RaiseBuffersCorrupt();
  TPin block(*this, FetchBlock(first));
  if (block.Get() == nullptr) return false;
  // A first block under another change counter means the record is stale.
  if (block->BlobCounter() != blob.BlobCounter) RaiseTableError(VXDB_KEYORRECDELETED);
  const uint32_t dataSize = GetBufferDataSize();
  const int32_t total = block->TotalSize();
  if (total < 0) RaiseBuffersCorrupt();
  // More than every block could hold: the chain would end before the value does.
  if (static_cast<uint64_t>(total) > static_cast<uint64_t>(GetBufferCount()) * dataSize)
    RaiseTableError(VXDB_ENDOFBLOB);
  stored.resize(static_cast<size_t>(total));
  std::unordered_set<int32_t> met{first};
  size_t done = 0;
  for (;;) {
    // Each block gives at most its data size, or what is still missing; a short used count yields
    // fewer bytes.
    const auto count = static_cast<uint32_t>(std::min<size_t>(dataSize, stored.size() - done));
    done += block->ReadData(0, count, stored.data() + done);
    const int32_t next = block->NextBlock();
    // The read stops when the value is complete or the chain ends; a short chain is caught after
    // the loop.
    if (done == stored.size() || next == 0) break;
    if (!IsBlock(next) || !met.insert(next).second) RaiseBuffersCorrupt();
    block.Reset(FetchBlock(next));
    // Null here means another process changed the table mid-read; ReadBlob then calls again from
    // the first block.
    if (block.Get() == nullptr) return false;
    if (block->BlobCounter() != blob.BlobCounter) RaiseTableError(VXDB_KEYORRECDELETED);
  }
  if (done < stored.size()) RaiseTableError(VXDB_ENDOFBLOB);
  return true;
}

void TBlobFile::ReadBlob(TBlobBuffer& blob) {
  blob.Value.clear();
  // First block 0 means an empty value with no chain.
  if (blob.FirstBlock == 0) return;
  std::vector<uint8_t> stored;
  // A read that met a change by another process starts again with the fresh header.
  while (!TryReadBlob(blob, stored)) {
  }
  // Decompression runs only for a field with a compression level and a non-empty stored value.
  if (blob.Field.CompressionLevel != 0 && !stored.empty())
    blob.Value = Engine().Services().Decompress(stored);
  else
    blob.Value = std::move(stored);
}

void TBlobFile::WriteBlob(TBlobBuffer& blob) {
  // An empty value stores nothing: its chain is freed and the handle's first block becomes 0.
  if (blob.Value.empty()) {
    FreeBlob(blob);
    return;
  }
  std::vector<uint8_t> compressed;
  std::span<const uint8_t> stored = blob.Value;
  if (blob.Field.CompressionLevel != 0) {
    compressed = Engine().Services().Compress(blob.Value, blob.Field.CompressionLevel);
    stored = compressed;
  }
  // The stored size goes into the first block's int32 total, so larger values are refused.
  if (stored.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    RaiseTableError(VXDB_INVALIDBLOBLEN);
  // The old chain is checked whole before any block changes.
  const std::vector<int32_t> old =
      blob.FirstBlock != 0 ? CollectChain(blob.FirstBlock) : std::vector<int32_t>{};
  size_t reused = 0;
  // Hands out the old chain's blocks in their order first, then allocates new ones.
  auto nextBlock = [&]() -> TBlock& {
    return reused < old.size() ? RequireBlock(old[reused++]) : AllocateBlock();
  };
  const uint32_t dataSize = GetBufferDataSize();
  TPin block(*this, &nextBlock());
  blob.FirstBlock = block->Number();
  // Only the first block carries prev 0 and the total size; later blocks get total 0 where they
  // are linked.
  block->SetPrevBlock(0);
  block->SetTotalSize(static_cast<int32_t>(stored.size()));
  for (size_t done = 0;;) {
    const auto count = static_cast<uint32_t>(std::min<size_t>(dataSize, stored.size() - done));
    block->WriteData(0, count, stored.data() + done);
    // The unused tail of the data area is zeroed, so a reused block keeps no old bytes. A
    // 1000-byte value in 494-byte areas fills 494, 494 and 12 bytes.
    std::fill(block->Data() + count, block->Data() + dataSize, uint8_t{0});
    block->SetBlobCounter(blob.BlobCounter);
    done += count;
    if (done == stored.size()) break;
    TBlock& next = nextBlock();
    block->SetNextBlock(next.Number());
    next.SetPrevBlock(block->Number());
    next.SetTotalSize(0);
    block.Reset(&next);
  }
  // The last block written ends the chain, even when it was taken from the middle of the old
  // chain.
  block->SetNextBlock(0);
  // The pin is released before the leftovers are fetched.
  block.Reset(nullptr);
  // Old blocks beyond those reused go onto the free chain.
  for (size_t i = reused; i < old.size(); ++i) {
    TPin rest(*this, &RequireBlock(old[i]));
    FreeBlock(*rest);
  }
}

void TBlobFile::FreeBlob(TBlobBuffer& blob) {
  if (blob.FirstBlock != 0) {
    for (int32_t number : CollectChain(blob.FirstBlock)) {
      TPin block(*this, &RequireBlock(number));
      // Each block is stamped with the handle's change counter before it joins the free chain.
      block->SetBlobCounter(blob.BlobCounter);
      FreeBlock(*block);
    }
  }
  blob.FirstBlock = 0;
}

void TBlobFile::Log(const std::string& message) const {
  // Messages are cut to 255 characters and dropped when no reporter is set.
  if (reporter_) reporter_(message.substr(0, 255));
}

} // namespace vx
