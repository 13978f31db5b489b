// TBlobFile: a table's BLOB file, the buffered file whose buffers are blocks (TBlock). It
// keeps the file header, hands out and takes back blocks through the free-block chain, and
// stores BLOB values as chains of blocks: ReadBlob, WriteBlob and FreeBlob move one value
// between a handle (TBlobBuffer) and its chain, compressed when the field asks for it.
// Every block of a chain carries the change counter of the value it belongs to, so a
// reader holding an older record notices that another process rewrote the value.
//
// What the file takes from its table: the block size (kept in the data file's header), the
// cipher of an encrypted table, the engine's signature digest, the table name for messages
// and the log that verification and repair report to. The table sets them before opening
// or creating the file.
#pragma once

#include "storage/BlobBuffer.h"
#include "storage/BlobFileLayout.h"
#include "storage/Block.h"
#include "storage/BufferedFile.h"
#include "storage/Crypto.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vx {

class TBlobFile : public TBufferedFile {
public:
  TBlobFile(TStorageEngine& engine, TBufferedTable* table);

  uint32_t BlockSize() const { return blockSize_; }
  void SetBlockSize(uint32_t size) { blockSize_ = size; }
  // The name messages give; the file name when empty.
  const std::string& TableName() const { return tableName_; }
  void SetTableName(const std::string& name) { tableName_ = name; }
  // The password's cipher of an encrypted table (not owned), or null.
  TCipherContext* Cipher() const { return cipher_; }
  void SetCipher(TCipherContext* cipher) { cipher_ = cipher; }
  const TDigest& EngineSignature() const { return engineSignature_; }
  void SetEngineSignature(const TDigest& digest) { engineSignature_ = digest; }
  // VerifyOrRepair, CheckBlobChain and CheckFreeChain report to the finding reporter.

  // Opens, reads the header and checks its version and signature; closed again on failure.
  void Open() override;
  // Creates the file with a fresh header and writes the header.
  void CreateNew() override;

  std::unique_ptr<TBuffer> NewBuffer() override;
  [[noreturn]] void RaiseBuffersCorrupt() override;
  void CheckCanAppend() override;
  void BufferAppended() override;
  uint32_t GetMaxBuffers() override;
  // One block at a time: a chain's blocks need not lie one after another. With this limit
  // the inherited GetReadAheadCount (1) is what the cursor could ask for.
  uint32_t GetReadAheadLimit() override { return 1; }
  uint32_t GetDiskBufferSize() override { return blockSize_; }
  uint32_t GetBufferDataSize() override;
  uint64_t GetFirstBufferOffset() override { return blobfile::HeaderSize; }
  int32_t GetBufferCount() override { return NextBlockNumber() - 1; }
  int32_t GetChangeCount() override;
  uint32_t GetRecentProbeDepth() override { return 4; }
  uint32_t GetGrowStep() override { return 32; }
  void ReadHeader() override;
  bool WriteHeader(bool force) override;
  void MarkHeaderChanged() override;
  // Cuts the file back to its header: no blocks, no free chain (the change counter stays).
  void Empty() override;
  void CheckAfterOpen() override;
  // Checks the file's length against the block count and the free chain's head; a repair
  // mends them. Findings go to the log.
  bool VerifyOrRepair(TFileCursor* cursor, bool verifyOnly) override;
  bool HeaderChanged() override;

  int32_t FirstFreeBlock() const;
  int32_t NextBlockNumber() const;

  // Reads the value of the handle's chain (its first block and change counter) into the
  // handle, decompressed. "Record has been changed or deleted by another user, session, or
  // table cursor in the table '%s'" when a block carries another change counter.
  void ReadBlob(TBlobBuffer& blob);
  // Stores the handle's value under its change counter, reusing its chain's blocks and
  // freeing those left over; an empty value frees the chain. Sets the handle's first block.
  void WriteBlob(TBlobBuffer& blob);
  // Puts the handle's chain on the free chain; its first block becomes 0.
  void FreeBlob(TBlobBuffer& blob);
  // A cleared block, pinned: the head of the free chain, or a new one at the end.
  TBlock& AllocateBlock();
  void FreeBlock(TBlock& block);

  // Checks the chain of one record's BLOB field and, unless verifyOnly, mends it; each
  // finding is logged with the record's number and RecordID. With adoptBlobCounters the
  // blocks take the record's change counter instead of being reported. A repair may set
  // firstBlock to 0. Whether nothing was found.
  bool CheckBlobChain(int32_t& firstBlock, int32_t blobCounter, int32_t recordNumber,
                      int32_t recordID, bool verifyOnly, bool adoptBlobCounters);

  // Marks the blocks of a readable value's chain (from firstBlock, while the blocks carry
  // its change counter) in `used`, indexed by block number.
  void MarkChainBlocks(int32_t firstBlock, std::vector<bool>& used);
  // Walks the free-block chain: every link must name a block in range that no value uses
  // (`used`, as MarkChainBlocks left it) and that the chain has not passed yet. A repair
  // cuts the chain before the first wrong link. Whether nothing was found.
  bool CheckFreeChain(const std::vector<bool>& used, bool verifyOnly);

  // For the blocks: the deciphered disk image (raw itself when not encrypted), and
  // enciphering an image in place.
  const uint8_t* Deciphered(const uint8_t* raw);
  void Encipher(uint8_t* raw);
  // Raises the code naming the table.
  [[noreturn]] void RaiseTableError(uint16_t code) const;

  // Keeps a fetched block pinned for a scope.
  class TPin {
  public:
    explicit TPin(TBlobFile& file, TBlock* block = nullptr) : file_(file), block_(block) {}
    ~TPin() { file_.ReleaseBuffer(block_); }
    TPin(const TPin&) = delete;
    TPin& operator=(const TPin&) = delete;
    void Reset(TBlock* block) {
      file_.ReleaseBuffer(block_);
      block_ = block;
    }
    TBlock* Get() const { return block_; }
    TBlock* operator->() const { return block_; }
    TBlock& operator*() const { return *block_; }

  private:
    TBlobFile& file_;
    TBlock* block_;
  };

private:
  void SetFirstFreeBlock(int32_t number);
  void SetNextBlockNumber(int32_t number);
  void SetHeaderChanged(bool changed);
  bool IsBlock(int32_t number) { return number >= 1 && number <= GetBufferCount(); }
  // Block `number`, pinned, or null when another process changed the table and the caller
  // must start again.
  TBlock* FetchBlock(int32_t number);
  // Block `number`, pinned, for work that cannot start again: a change of the table by
  // another process is the changed-record error.
  TBlock& RequireBlock(int32_t number);
  // Reads the chain once; false when the table changed under the read.
  bool TryReadBlob(TBlobBuffer& blob, std::vector<uint8_t>& stored);
  // The blocks of the chain from firstBlock, checked before any of them is changed. The
  // chain ends early at a block of another value (another change counter).
  std::vector<int32_t> CollectChain(int32_t firstBlock);
  void Log(const std::string& message) const;

  uint32_t blockSize_ = 0;
  std::string tableName_;
  TCipherContext* cipher_ = nullptr;
  TDigest engineSignature_;
  std::array<uint8_t, blobfile::HeaderSize> header_{};
  std::vector<uint8_t> cipherScratch_; // one deciphered block image
};

} // namespace vx
