// Verification and repair of the BLOB file: the file's own structure (length, block count,
// head of the free chain) and the chain of one record's BLOB field. Verification only
// reports; repair reports each finding with ", error fixed" and mends it through the cache,
// from which the table's close writes it back.
#include "storage/BlobFile.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_set>

namespace vx {

using namespace blobfile;

// Runs three checks in order: the file body's alignment, the header's block count against the
// whole blocks on disk, and the free chain's head. The result is true only when none of them found
// anything.
bool TBlobFile::VerifyOrRepair(TFileCursor* /*cursor*/, bool verifyOnly) {
  bool valid = true;
  auto finding = [&](const std::string& message) {
    Log(verifyOnly ? message : message + ", error fixed");
    valid = false;
  };
  const uint64_t length = GetPhysicalSize();
  const uint64_t body = length > HeaderSize ? length - HeaderSize : 0;
  // Capped one below the int32 maximum so that whole + 1 still fits the header's int32.
  const uint64_t whole =
      std::min<uint64_t>(body / blockSize_, std::numeric_limits<int32_t>::max() - 1);
  // With 512-byte blocks and a body of 1300 bytes, whole is 2 with 276 bytes left over; a repair
  // cuts the file at 512 + 1024 = 1536.
  if (body % blockSize_ != 0) {
    finding("BLOB blocks not aligned on even block size boundaries");
    if (!verifyOnly) {
      DiscardBuffers(); // nothing is cached in maintenance; none may outlive the cut
      TFileLockGuard hold(*this);
      Seek(TSeekOrigin::Beginning, static_cast<int64_t>(HeaderSize + whole * blockSize_));
      // The zero-length write at the end of the last whole block, under the file lock, is the cut.
      WriteBytes(nullptr, 0);
    }
  }
  // Checked against whole blocks after any cut, so a repair sets the count to match what remains.
  if (NextBlockNumber() != static_cast<int32_t>(whole) + 1) {
    finding("Physical BLOB block count not correct");
    if (!verifyOnly) SetNextBlockNumber(static_cast<int32_t>(whole) + 1);
  }
  // Without this a damaged head would keep the file from opening, with nothing to mend it.
  const int32_t firstFree = FirstFreeBlock();
  if (firstFree != 0 && !IsBlock(firstFree)) {
    finding("Invalid free BLOB block pointer");
    if (!verifyOnly) SetFirstFreeBlock(0);
  }
  return valid;
}

// Walks the chain from firstBlock, stopping at the first fault; a repair cuts the chain there or
// clears firstBlock when the head itself is unusable.
bool TBlobFile::CheckBlobChain(int32_t& firstBlock, int32_t blobCounter, int32_t recordNumber,
                               int32_t recordID, bool verifyOnly, bool adoptBlobCounters) {
  if (firstBlock == 0) return true;
  bool valid = true;
  auto finding = [&](const char* message) {
    std::string line = message + std::to_string(recordNumber) + " (logical record ID of " +
                       std::to_string(recordID) + ")";
    Log(verifyOnly ? line : line + ", error fixed");
    valid = false;
  };
  const bool repair = !verifyOnly;
  if (!IsBlock(firstBlock)) {
    finding("Invalid BLOB offset in BLOB file for physical record # ");
    if (repair) firstBlock = 0;
    return false;
  }
  TPin first(*this, &RequireBlock(firstBlock));
  // The head block under another counter either belongs to no part of this record (the pointer is
  // dropped) or, with adoption, takes the record's counter.
  if (first->BlobCounter() != blobCounter) {
    if (!adoptBlobCounters) {
      finding("Invalid BLOB offset in BLOB file for physical record # ");
      if (repair) firstBlock = 0;
      return false;
    }
    if (repair) first->SetBlobCounter(blobCounter);
  }
  // A wrong back link on the head is mended without being reported.
  if (repair && first->PrevBlock() != 0) first->SetPrevBlock(0);
  const int64_t total = first->TotalSize();
  if (total <= 0) {
    finding("BLOB size mismatch in BLOB file for physical record # ");
    if (repair) firstBlock = 0;
    return false;
  }
  const int64_t dataSize = GetBufferDataSize();
  int64_t done = 0;
  std::unordered_set<int32_t> met{firstBlock};
  TPin current(*this);
  TBlock* block = first.Get(); // the current block, pinned by `first` or `current`
  while (block->NextBlock() != 0) {
    const int32_t next = block->NextBlock();
    const char* broken = nullptr;
    // Every block but the last must be full up to what is left of the value: for a total of 1000
    // in 494-byte areas, the non-final blocks must each show 494.
    if (block->UsedCount() != std::min(dataSize, total - done))
      broken = "Invalid block size in BLOB file for physical record # ";
    else if (!IsBlock(next))
      broken = "Invalid intra-block pointer in BLOB file for physical record # ";
    else if (met.contains(next))
      broken = "Recursive intra-block pointer in BLOB file for physical record # ";
    TBlock* following = nullptr;
    if (broken == nullptr) {
      following = &RequireBlock(next);
      if (following->BlobCounter() != blobCounter) {
        if (adoptBlobCounters) {
          if (repair) following->SetBlobCounter(blobCounter);
        } else {
          // The following block will not become current, so its pin is released here.
          ReleaseBuffer(following);
          broken = "Invalid intra-block pointer in BLOB file for physical record # ";
        }
      }
    }
    if (broken != nullptr) {
      finding(broken);
      // The chain is cut after the current block; the total is then checked against what remains.
      if (repair) block->SetNextBlock(0);
      break;
    }
    done += block->UsedCount();
    // A wrong back link is mended silently, not reported.
    if (repair && following->PrevBlock() != block->Number())
      following->SetPrevBlock(block->Number());
    met.insert(next);
    // `first` stays pinned throughout so its total can be rewritten after the loop.
    current.Reset(following);
    block = following;
  }
  // A used count from a damaged block may claim more than the block holds.
  done += std::min<int64_t>(block->UsedCount(), dataSize);
  // Cut after the first of three blocks, done is 494 against a total of 1000, so a repair sets the
  // total to 494.
  if (done != total) {
    finding("BLOB size mismatch in BLOB file for physical record # ");
    if (repair)
      first->SetTotalSize(
          static_cast<int32_t>(std::min<int64_t>(done, std::numeric_limits<int32_t>::max())));
  }
  return valid;
}

// Follows a chain under the same counter rule as CollectChain, but never raises: it stops at an
// invalid link, an already-marked block or another counter. Entries past the end of `used` are
// skipped.
void TBlobFile::MarkChainBlocks(int32_t firstBlock, std::vector<bool>& used) {
  if (!IsBlock(firstBlock)) return;
  TPin block(*this, &RequireBlock(firstBlock));
  const int32_t counter = block->BlobCounter();
  for (int32_t number = firstBlock;;) {
    if (static_cast<size_t>(number) < used.size()) used[static_cast<size_t>(number)] = true;
    const int32_t next = block->NextBlock();
    if (next == 0 || !IsBlock(next) || (static_cast<size_t>(next) < used.size() && used[next]))
      return;
    block.Reset(&RequireBlock(next));
    if (block->BlobCounter() != counter) return;
    number = next;
  }
}

bool TBlobFile::CheckFreeChain(const std::vector<bool>& used, bool verifyOnly) {
  // One entry more than the block count, so the vector is indexed directly by block numbers
  // 1..count.
  std::vector<bool> met(static_cast<size_t>(GetBufferCount()) + 1, false);
  auto wrong = [&](int32_t number) {
    return !IsBlock(number) || met[static_cast<size_t>(number)] ||
           (static_cast<size_t>(number) < used.size() && used[static_cast<size_t>(number)]);
  };
  int32_t number = FirstFreeBlock();
  if (number == 0) return true;
  const std::string message = "Invalid free BLOB block chain";
  if (wrong(number)) {
    Log(verifyOnly ? message : message + ", error fixed");
    // A bad head empties the whole free chain; a bad later link cuts the chain after the last good
    // block.
    if (!verifyOnly) SetFirstFreeBlock(0);
    return false;
  }
  TPin block(*this, &RequireBlock(number));
  for (;;) {
    met[static_cast<size_t>(number)] = true;
    const int32_t next = block->NextBlock();
    if (next == 0) return true;
    if (wrong(next)) {
      Log(verifyOnly ? message : message + ", error fixed");
      if (!verifyOnly) block->SetNextBlock(0);
      return false;
    }
    block.Reset(&RequireBlock(next));
    number = next;
  }
}

} // namespace vx
