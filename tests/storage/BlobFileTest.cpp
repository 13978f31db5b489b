/*
 * Covers how the BLOB file stores values as chains of linked blocks, checked through the API and
 * against the raw stored bytes. WriteBlob allocates, reuses or frees blocks and leaves the chain's
 * first block in the buffer. ReadBlob walks the chain and checks the block change counters against
 * the one the caller expects. Further tests cover the free chain, compression, change detection
 * against a second writer, refusal of damaged chains, header checks on open, header change
 * counting and cache sizing.
 */
#include "storage/BlobFile.h"

#include "storage/BlobFileFixture.h"
#include "storage/TableFileHeader.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

using namespace test;

using BlobFileTest = BlobFileFixture;

// Each block carries 494 data bytes, so n bytes take ceil(n / 494) blocks: 495 bytes need 2, 989
// need 3, and 5000 need 11 (10 × 494 = 4940 leaves 60). Each new value starts right after the
// blocks already in the file.
TEST_F(BlobFileTest, AValueTakesAsManyBlocksAsItsBytesFillAndReadsBack) {
  struct Case {
    size_t size;
    int32_t blocks;
  } cases[] = {{1, 1}, {494, 1}, {495, 2}, {988, 2}, {989, 3}, {5000, 11}};
  int32_t counter = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const int32_t before = Blocks();
    const TBytes value = Pattern(c.size, ++counter);
    const int32_t first = Store(value, counter);
    EXPECT_EQ(first, before + 1);
    EXPECT_EQ(Blocks() - before, c.blocks);
    EXPECT_EQ(Load(first, counter), value);
  }
}

TEST_F(BlobFileTest, AChainOf495BytesLiesInTwoLinkedBlocksOnDisk) {
  const TBytes value = Pattern(495);
  ASSERT_EQ(Store(value, 77), 1);
  Flush(*file);
  const TBytes raw = Raw();
  // A 512-byte header followed by two blocks.
  ASSERT_EQ(raw.size(), 512u + 2 * BlockSize);
  EXPECT_EQ(raw[8], 6);                   // version
  EXPECT_EQ(GetLE<int32_t>(&raw[25]), 0); // first free block
  EXPECT_EQ(GetLE<int32_t>(&raw[29]), 3); // next block number
  // Each block starts with an 18-byte prefix of previous, next, used count, change counter and
  // total size, which leaves 512 − 18 = 494 bytes for data.
  const uint8_t* first = &raw[BlockOffset(1)];
  EXPECT_EQ(GetLE<int32_t>(first + 0), 0);    // previous
  EXPECT_EQ(GetLE<int32_t>(first + 4), 2);    // next
  EXPECT_EQ(GetLE<uint16_t>(first + 8), 494); // used
  EXPECT_EQ(GetLE<int32_t>(first + 10), 77);  // change counter
  EXPECT_EQ(GetLE<int32_t>(first + 14), 495); // total size
  EXPECT_TRUE(std::equal(value.begin(), value.begin() + 494, first + 18));
  const uint8_t* second = &raw[BlockOffset(2)];
  EXPECT_EQ(GetLE<int32_t>(second + 0), 1);
  EXPECT_EQ(GetLE<int32_t>(second + 4), 0);
  // A used count of 1 for the single byte left over from 495.
  EXPECT_EQ(GetLE<uint16_t>(second + 8), 1);
  EXPECT_EQ(GetLE<int32_t>(second + 10), 77);
  // Only the first block carries the total size; the later block holds 0.
  EXPECT_EQ(GetLE<int32_t>(second + 14), 0);
  EXPECT_EQ(second[18], value[494]);
}

TEST_F(BlobFileTest, ShrinkingFreesTheTailWhichTheNextValueReuses) {
  const int32_t first = Store(Pattern(5 * DataSize), 1); // blocks 1 to 5
  ASSERT_EQ(Blocks(), 5);
  const TBytes shorter = Pattern(2 * DataSize, 2);
  // Rewriting over the same first block keeps it, and the three blocks no longer needed go to the
  // free chain.
  EXPECT_EQ(Store(shorter, 2, first), first);
  EXPECT_EQ(Load(first, 2), shorter);
  // Freed in chain order, so the free chain runs 5 -> 4 -> 3.
  EXPECT_EQ(file->FirstFreeBlock(), 5);
  EXPECT_EQ(Block(5).NextBlock(), 4);
  EXPECT_EQ(Block(4).NextBlock(), 3);
  EXPECT_EQ(Block(3).NextBlock(), 0);
  EXPECT_EQ(Block(2).NextBlock(), 0); // the shortened chain ends

  const TBytes other = Pattern(3 * DataSize, 3);
  const int32_t reused = Store(other, 3);
  // The new 3-block value takes blocks from the head of the free chain, so it starts at block 5
  // and runs 5 -> 4 -> 3 without appending.
  EXPECT_EQ(reused, 5);
  EXPECT_EQ(Blocks(), 5); // nothing appended
  EXPECT_EQ(file->FirstFreeBlock(), 0);
  EXPECT_EQ(Block(5).NextBlock(), 4);
  EXPECT_EQ(Block(4).NextBlock(), 3);
  EXPECT_EQ(Load(reused, 3), other);
  EXPECT_EQ(Load(first, 2), shorter);
}

TEST_F(BlobFileTest, GrowingContinuesTheChainInNewBlocks) {
  const int32_t first = Store(Pattern(100), 1);
  // With block 2 taken, the grown chain must link from block 1 over to block 3.
  Store(Pattern(100, 9), 9); // block 2 belongs to another value
  const TBytes longer = Pattern(3 * DataSize, 2);
  EXPECT_EQ(Store(longer, 2, first), first);
  EXPECT_EQ(Block(1).NextBlock(), 3);
  EXPECT_EQ(Block(3).PrevBlock(), 1);
  EXPECT_EQ(Load(first, 2), longer);
  EXPECT_EQ(Load(2, 9), Pattern(100, 9));
}

TEST_F(BlobFileTest, FreeingPutsTheWholeChainOnTheFreeChain) {
  TBlobBuffer blob;
  blob.BlobCounter = 4;
  blob.Value = Pattern(3 * DataSize);
  file->WriteBlob(blob);
  blob.BlobCounter = 5;
  // Freeing stamps each freed block with the buffer's counter, 5 here, and clears FirstBlock.
  file->FreeBlob(blob);
  EXPECT_EQ(blob.FirstBlock, 0);
  // Blocks are freed in chain order, so the last one freed, block 3, heads the free chain.
  EXPECT_EQ(file->FirstFreeBlock(), 3);
  for (int32_t n = 1; n <= 3; ++n)
    EXPECT_EQ(Block(n).BlobCounter(), 5);
  // An empty value frees its chain as well.
  const int32_t again = Store(Pattern(10), 6);
  // Storing an empty value over a chain returns 0 and frees the chain's one block, which then
  // heads the free chain.
  EXPECT_EQ(Store({}, 7, again), 0);
  EXPECT_EQ(file->FirstFreeBlock(), again);
}

// The value repeats seven short strings thousands of times, so at level 9 it must take under a
// tenth of the plain block count.
TEST_F(BlobFileTest, ACompressedValueTakesFewerBlocksAndReadsBackByteIdentical) {
  TBytes value;
  for (int i = 0; i < 4000; ++i)
    for (char c : std::string("formula ") + std::to_string(i % 7) + ";")
      value.push_back(static_cast<uint8_t>(c));
  const int32_t plain = Store(value, 1);
  const int32_t plainBlocks = Blocks();
  const int32_t packed = Store(value, 2, 0, 9);
  const int32_t packedBlocks = Blocks() - plainBlocks;
  EXPECT_LT(packedBlocks * 10, plainBlocks);
  // The first block's total size is the compressed size, which is below the value's length.
  EXPECT_LT(Block(packed).TotalSize(), static_cast<int32_t>(value.size()));
  EXPECT_EQ(Load(packed, 2, 9), value);
  EXPECT_EQ(Load(plain, 1), value);
}

TEST_F(BlobFileTest, AValueRewrittenByAnotherWriterIsReportedAsChanged) {
  const int32_t first = Store(Pattern(700), 10);
  Flush(*file);
  // Another process rewrites the value under a new change counter.
  auto other = NewFile(false);
  TBlobBuffer rewrite;
  rewrite.FirstBlock = first;
  rewrite.BlobCounter = 11;
  rewrite.Value = Pattern(700, 2);
  other->WriteBlob(rewrite);
  // Rewriting under the same first block keeps the chain in place and re-stamps it with counter
  // 11.
  EXPECT_EQ(rewrite.FirstBlock, first);
  Flush(*other);
  file->DiscardBuffers(); // what change detection does when it sees the new header
  const std::string changed = "VXDB Engine Error # 8708 Record has been changed or deleted by "
                              "another user, session, or table cursor in the table 'Notes'";
  // The stale counter 10 no longer matches, so the read fails with 8708 instead of returning the
  // new bytes.
  EXPECT_EQ(EngineErrorOf([&] { Load(first, 10); }), changed);
  EXPECT_EQ(Load(first, 11), Pattern(700, 2));
  // A later block of another value is caught the same way.
  Damage(2, [](TBlock& b) { b.SetBlobCounter(99); });
  EXPECT_EQ(EngineErrorOf([&] { Load(first, 11); }), changed);
}

// Drops the BLOB cache and re-reads the header once, as the table does when a cache miss
// finds that another process changed the table.
struct TChangingTable : TBufferedTable {
  TBlobFile* file = nullptr;
  int changes = 0;
  // Reports a change only while changes is positive. Each report discards the reader's cache,
  // reloads the header and counts down, so changes = 1 allows exactly one restart.
  bool DetectChanges() override {
    if (changes == 0) return false;
    --changes;
    file->DiscardBuffers();
    file->ReadHeader();
    return true;
  }
};

TEST_F(BlobFileTest, AReadThatMeetsAChangeOfTheTableStartsAgain) {
  const int32_t first = Store(Pattern(3 * DataSize), 1);
  Flush(*file);
  TChangingTable table;
  auto reader = NewFile(false, nullptr, &table);
  table.file = reader.get();
  table.changes = 1;
  // The reader's cache starts empty, so its block fetches miss and consult the table. The one
  // reported change makes the read start again, and it must still return the whole value.
  EXPECT_EQ(Load(first, 1, 0, reader.get()), Pattern(3 * DataSize));
  EXPECT_EQ(table.changes, 0);
}

TEST_F(BlobFileTest, DamagedChainsAreRefusedWhenRead) {
  const int32_t first = Store(Pattern(3 * DataSize), 1);
  const std::string corrupt = "VXDB Engine Error # 8963 BLOB block buffers corrupt in the table "
                              "'Notes'";
  const std::string premature =
      "VXDB Engine Error # 8711 End of BLOB field in the table 'Notes' reached prematurely";
  // Block 4 lies past the three stored blocks.
  EXPECT_EQ(EngineErrorOf([&] { Load(4, 1); }), corrupt); // beyond the last block
  Damage(2, [](TBlock& b) { b.SetNextBlock(1); });        // back into the chain
  EXPECT_EQ(EngineErrorOf([&] { Load(first, 1); }), corrupt);
  Damage(2, [](TBlock& b) { b.SetNextBlock(-3); });
  EXPECT_EQ(EngineErrorOf([&] { Load(first, 1); }), corrupt);
  Damage(2, [](TBlock& b) { b.SetNextBlock(0); }); // the chain ends early
  // A next link of 0 ends the chain after two blocks while the total size asks for three, so the
  // read reports a premature end rather than corruption.
  EXPECT_EQ(EngineErrorOf([&] { Load(first, 1); }), premature);
  // A total size far beyond the chain fails the same way.
  Damage(1, [](TBlock& b) { b.SetTotalSize(1'000'000'000); });
  EXPECT_EQ(EngineErrorOf([&] { Load(first, 1); }), premature);
  // Rewriting or freeing a chain that loops changes nothing and says so.
  Damage(1, [](TBlock& b) { b.SetTotalSize(3 * DataSize); });
  // With a valid size restored, the only damage left is block 2 linking to itself.
  Damage(2, [](TBlock& b) { b.SetNextBlock(2); });
  EXPECT_EQ(EngineErrorOf([&] { Store(Pattern(10), 2, first); }), corrupt);
  TBlobBuffer blob;
  blob.FirstBlock = first;
  EXPECT_EQ(EngineErrorOf([&] { file->FreeBlob(blob); }), corrupt);
  // Both the rewrite and the free are refused before anything changes: the free chain stays empty
  // and block 1 keeps counter 1.
  EXPECT_EQ(file->FirstFreeBlock(), 0);
  EXPECT_EQ(Block(1).BlobCounter(), 1);
}

TEST_F(BlobFileTest, BlockDataIsBoundedByTheBlock) {
  // AllocateBlock hands out a cached block, which is released at the end.
  TBlock& block = file->AllocateBlock();
  const TBytes bytes = Pattern(DataSize);
  const std::string invalid = "VXDB Engine Error # 10029 Invalid BLOB length in the table 'Notes'";
  EXPECT_EQ(EngineErrorOf([&] { block.WriteData(0, DataSize + 1, bytes.data()); }), invalid);
  // 10 + 485 = 495 exceeds the 494 data bytes by one.
  EXPECT_EQ(EngineErrorOf([&] { block.WriteData(10, DataSize - 9, bytes.data()); }), invalid);
  // Writing 6 bytes at offset 4 raises the used count to 10, where the write ends.
  block.WriteData(4, 6, bytes.data());
  EXPECT_EQ(block.UsedCount(), 10);
  TBytes out(DataSize, 0xEE);
  EXPECT_EQ(block.ReadData(0, DataSize, out.data()), 10u); // no further than the used count
  // Reads stop at the used count: offset 8 leaves 2 bytes.
  EXPECT_EQ(block.ReadData(8, 100, out.data()), 2u);
  // The range is checked against the block before any clipping: 1 + 494 > 494 is refused.
  EXPECT_EQ(EngineErrorOf([&] { block.ReadData(1, DataSize, out.data()); }), invalid);
  file->ReleaseBuffer(&block);
}

TEST_F(BlobFileTest, OpeningChecksVersionSignatureAndHeader) {
  Store(Pattern(600), 1); // two blocks
  Flush(*file);
  file->Close();
  struct Case {
    const char* what;
    uint64_t offset;
    TBytes bytes;
    std::string error; // at open, or else at CheckAfterOpen
  } cases[] = {
      {"earlier version",
       8,
       {5},
       "VXDB Engine Error # 12035 The table 'Notes' is not the correct "
       "version"},
      {"later version",
       8,
       {7},
       "VXDB Engine Error # 12036 The table or backup file 'Notes' is "
       "not valid"},
      {"foreign signature",
       9,
       {0xAB},
       "VXDB Engine Error # 12036 The table or backup file "
       "'Notes' is not valid"},
      {"free block beyond the last",
       25,
       {3, 0, 0, 0},
       "VXDB Engine Error # 8961 Header information corrupt in the table 'Notes'"},
      {"negative free block",
       25,
       {0xFF, 0xFF, 0xFF, 0xFF},
       "VXDB Engine Error # 8961 Header information corrupt in the table 'Notes'"},
      {"sound", 25, {2, 0, 0, 0}, "no error"},
  };
  // Captured once, so each case starts from the sound file and changes only one spot.
  const TBytes pristine = Raw();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRaw(0, pristine);
    WriteRaw(c.offset, c.bytes);
    // EngineErrorOf yields "no error" when nothing is thrown. Version 5 at offset 8 is "not the
    // correct version", version 7 or a foreign signature byte is "not valid", and a first free
    // block of 3 or −1 is refused when the file has two blocks.
    EXPECT_EQ(EngineErrorOf([&] { NewFile(false)->CheckAfterOpen(); }), c.error);
  }
}

TEST_F(BlobFileTest, FilesOfTheDefaultSignatureOpenUnderAnyEngineSignature) {
  Flush(*file);
  file->Close();
  TBytes raw = Raw();
  const TDigest ours = Md5("OUR_ENGINE");
  auto open = [&] {
    auto other = std::make_unique<TBlobFile>(engine, nullptr);
    other->SetFileName(FileName);
    other->SetInMemory(true);
    other->SetTableName("Notes");
    other->SetBlockSize(BlockSize);
    other->SetEngineSignature(ours);
    other->Open();
  };
  // A file with the default signature opens under another engine signature. Once stamped with that
  // signature at offset 9, it opens under that signature but no longer under the fixture's
  // default.
  EXPECT_EQ(EngineErrorOf(open), "no error"); // written with the default signature
  std::copy(ours.begin(), ours.end(), raw.begin() + 9);
  WriteRaw(0, raw);
  EXPECT_EQ(EngineErrorOf(open), "no error");
  EXPECT_EQ(EngineErrorOf([&] { NewFile(false); }),
            "VXDB Engine Error # 12036 The table or backup file 'Notes' is not valid");
}

TEST_F(BlobFileTest, EmptyingLeavesTheHeaderAlone) {
  Store(Pattern(2000), 1);
  Flush(*file);
  const int32_t changes = file->GetChangeCount();
  // Empty drops all blocks and cuts the file back to the 512-byte header.
  file->Empty();
  EXPECT_EQ(Blocks(), 0);
  EXPECT_EQ(file->FirstFreeBlock(), 0);
  EXPECT_EQ(file->GetPhysicalSize(), 512u);
  // Empty leaves the header unwritten; the next WriteHeader(false) finds a change, writes it and
  // raises the change count by one.
  EXPECT_TRUE(file->WriteHeader(false));
  EXPECT_EQ(file->GetChangeCount(), changes + 1);
  // The next value starts again at block 1.
  EXPECT_EQ(Store(Pattern(10), 2), 1);
}

TEST_F(BlobFileTest, HeaderWritesCountAndAreSeenByOtherReaders) {
  // WriteHeader(false) writes only when something changed and returns whether it did.
  EXPECT_FALSE(file->WriteHeader(false)); // unchanged since creation
  auto other = NewFile(false);
  Store(Pattern(10), 1); // appends: the header changed
  // The other file sees the change only once the header has been written.
  EXPECT_FALSE(other->HeaderChanged());
  EXPECT_TRUE(file->WriteHeader(false));
  EXPECT_TRUE(other->HeaderChanged());
  // After the header is reread, the other file's block count follows it: 1.
  EXPECT_EQ(other->GetBufferCount(), 1);
  file->MarkHeaderChanged(); // inside a transaction: counted now, written at commit
  // MarkHeaderChanged counts without writing, so the writer's count runs one ahead of the other
  // file's.
  EXPECT_EQ(file->GetChangeCount(), other->GetChangeCount() + 1);
}

TEST_F(BlobFileTest, ABlockSizeOutsideItsBoundsIsRefused) {
  // A block size of 63 is refused when the file is created.
  blockSize = 63;
  EXPECT_EQ(EngineErrorOf([&] { NewFile(true); }),
            "VXDB Engine Error # 9498 Too many BLOB fields or invalid BLOB block size specified "
            "for the table 'Notes'");
  blockSize = 0; // a damaged data file header
  EXPECT_EQ(EngineErrorOf([&] { NewFile(false); }),
            "VXDB Engine Error # 8961 Header information corrupt in the table 'Notes'");
}

TEST_F(BlobFileTest, TheCacheIsSizedFromTheEngineSettings) {
  // The default cache is 32768 bytes divided by a per-buffer cost of 494 + 56 = 550, which gives
  // 59 buffers.
  EXPECT_EQ(file->GetMaxBuffers(), 32768u / (DataSize + 56));
  // The engine setting overrides the computed count.
  engine.Settings().MaxTableBlobBufferCount = 3;
  EXPECT_EQ(file->GetMaxBuffers(), 3u);
  // A value far larger than the cache is written back as it goes and reads back whole.
  const TBytes value = Pattern(40 * DataSize + 7);
  const int32_t first = Store(value, 1);
  Flush(*file);
  // Read back through a fresh file, so every block comes from the stored file rather than from the
  // writer's cache.
  EXPECT_EQ(Load(first, 1, 0, NewFile(false).get()), value);
}

} // namespace
} // namespace vx
