/*
 * Exercises the BLOB file's verify-and-repair paths: the per-value chain check through
 * CheckBlobChain and the whole-file check through VerifyOrRepair. Each case rebuilds the same
 * two-value file and applies one kind of damage, either through the block cache or to the raw
 * bytes. It then runs a verify-only pass, a repairing pass and a final verify that must come back
 * clean. Findings reach log through the fixture's reporter and are compared with the exact message
 * text, which carries the record identification and, after a repair, the suffix ", error fixed".
 */
#include "storage/BlobFile.h"
#include "storage/BlobFileFixture.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

using namespace test;

// Adds a fixed two-value layout and the exact wording of findings to the shared BLOB fixture.
class BlobFileRepairTest : public BlobFileFixture {
protected:
  // Change counter of the 1000-byte value. The other value is stored under Counter + 2, so a link
  // into block 4 meets a foreign counter.
  static constexpr int32_t Counter = 7;
  // Record number and ID only identify the record in findings; Lines builds the matching "# 3" and
  // "ID of 70" text.
  static constexpr int32_t RecordNumber = 3;
  static constexpr int32_t RecordID = 70;

  // A fresh file holding a 1000-byte value in blocks 1 to 3 (494 + 494 + 12 bytes) and
  // another value in block 4.
  void Rebuild() {
    // The old file is dropped before NewFile(true) creates it anew, so every case starts from the
    // same blocks.
    file.reset();
    file = NewFile(true);
    // The asserted block numbers pin the layout the damage lambdas rely on: the first value in
    // blocks 1 to 3, the second in block 4.
    ASSERT_EQ(Store(Pattern(1000), Counter), 1);
    ASSERT_EQ(Store(Pattern(10, 2), Counter + 2), 4);
  }
  bool Check(int32_t& firstBlock, bool verifyOnly, bool adopt = false) {
    // Cleared first so log holds only this call's findings.
    log.clear();
    // firstBlock is passed by reference because a repair may change it, down to 0 when nothing of
    // the value can be kept.
    return file->CheckBlobChain(firstBlock, Counter, RecordNumber, RecordID, verifyOnly, adopt);
  }
  static std::vector<std::string> Lines(const std::vector<std::string>& findings, bool repair) {
    std::vector<std::string> lines;
    for (const std::string& finding : findings)
      lines.push_back(finding + " in BLOB file for physical record # 3 (logical record ID of 70)" +
                      (repair ? ", error fixed" : ""));
    return lines;
  }
};

TEST_F(BlobFileRepairTest, ChainFindingsAreReportedAndMended) {
  const TBytes bytes = Pattern(DataSize);
  // Wraps a block change in a deferred call, so each case's damage runs only after Rebuild has
  // made a fresh file.
  auto damage = [this](int32_t n, std::function<void(TBlock&)> change) {
    return [this, n, change] { Damage(n, change); };
  };
  struct Case {
    const char* what;
    int32_t firstBlock;
    std::vector<std::string> findings;
    int32_t repairedFirst; // the first block after the repair
    size_t repairedSize;   // the size of the value then
    // Defaults to no damage, for cases that only pass a bad first block.
    std::function<void()> damage = [] {};
  } cases[] = {
      // clang-format off
      {"sound", 1, {}, 1, 1000},
      {"first block beyond the file", 50, {"Invalid BLOB offset"}, 0, 0},
      {"first block of another value", 4, {"Invalid BLOB offset"}, 0, 0},
      {"first block rewritten", 1, {"Invalid BLOB offset"}, 0, 0,
       damage(1, [](TBlock& b) { b.SetBlobCounter(Counter + 1); })},
      {"no size", 1, {"BLOB size mismatch"}, 0, 0,
       damage(1, [](TBlock& b) { b.SetTotalSize(0); })},
      {"size beyond the chain", 1, {"BLOB size mismatch"}, 1, 1000,
       damage(1, [](TBlock& b) { b.SetTotalSize(5000); })},
      {"short block inside the chain", 1, {"Invalid block size", "BLOB size mismatch"}, 1, 100,
       damage(1, [&](TBlock& b) { b.WriteData(0, 100, bytes.data()); })},
      {"link beyond the file", 1, {"Invalid intra-block pointer", "BLOB size mismatch"}, 1, 988,
       damage(2, [](TBlock& b) { b.SetNextBlock(99); })},
      {"link back into the chain", 1, {"Recursive intra-block pointer", "BLOB size mismatch"},
       1, 988, damage(2, [](TBlock& b) { b.SetNextBlock(1); })},
      {"link to itself", 1, {"Recursive intra-block pointer", "BLOB size mismatch"}, 1, 494,
       damage(1, [](TBlock& b) { b.SetNextBlock(1); })},
      {"link into another value", 1, {"Invalid intra-block pointer", "BLOB size mismatch"},
       1, 988, damage(2, [](TBlock& b) { b.SetNextBlock(4); })},
      {"wrong back links", 1, {}, 1, 1000, [&] {
         // Both back links are wrong, yet no finding is expected; the checks after the repair
         // still require block 1's back link to be 0 and block 3's to be 2.
         damage(1, [](TBlock& b) { b.SetPrevBlock(5); })();
         damage(3, [](TBlock& b) { b.SetPrevBlock(1); })();
       }},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rebuild();
    c.damage();
    int32_t first = c.firstBlock;
    // A verify-only pass returns true exactly when no findings are expected, and it must leave
    // firstBlock untouched.
    EXPECT_EQ(Check(first, true), c.findings.empty());
    EXPECT_EQ(log, Lines(c.findings, false));
    EXPECT_EQ(first, c.firstBlock);

    // The verification changed nothing: the repair finds the same.
    EXPECT_EQ(Check(first, false), c.findings.empty());
    // The repairing pass reports the same findings, each one marked as fixed.
    EXPECT_EQ(log, Lines(c.findings, true));
    // A total size of 0, or a first block that is not this value's start, leaves nothing to keep,
    // so the reference becomes 0.
    EXPECT_EQ(first, c.repairedFirst);
    // Whatever the repair kept must now verify without findings.
    EXPECT_TRUE(Check(first, true));
    EXPECT_TRUE(log.empty());
    if (first != 0) {
      // The kept size traces where the chain was cut. A link from block 2 to 99 keeps blocks 1 and
      // 2, so 2 × 494 = 988 bytes. A link from block 1 to itself keeps 494. A block 1 rewritten to
      // 100 used bytes keeps 100.
      EXPECT_EQ(Load(first, Counter).size(), c.repairedSize);
      EXPECT_EQ(Block(1).PrevBlock(), 0);
      if (c.repairedSize == 1000) {
        EXPECT_EQ(Block(3).PrevBlock(), 2);
      }
    }
  }
}

// With adopt set, blocks whose counter differs from Counter are taken over rather than reported.
// The repair rewrites them, so the whole value then loads under Counter.
TEST_F(BlobFileRepairTest, AdoptedCountersAreTakenOverNotReported) {
  Rebuild();
  Damage(1, [](TBlock& b) { b.SetBlobCounter(1); });
  Damage(3, [](TBlock& b) { b.SetBlobCounter(1); });
  int32_t first = 1;
  EXPECT_TRUE(Check(first, true, true));
  EXPECT_EQ(Block(1).BlobCounter(), 1); // verification writes nothing
  EXPECT_TRUE(Check(first, false, true));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Load(first, Counter), Pattern(1000));
}

TEST_F(BlobFileRepairTest, FileFindingsAreReportedAndMended) {
  auto setNextBlock = [this](int32_t next) -> std::function<void()> {
    // Overwrites the header's next-block-number field, a little-endian value at offset 29.
    return [this, next] { WriteRaw(29, {static_cast<uint8_t>(next), 0, 0, 0}); };
  };
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::vector<std::string> findings;
  } cases[] = {
      {"sound", [] {}, {}},
      {"half a block at the end",
       [this] { WriteRaw(512 + 4 * BlockSize, TBytes(100)); },
       {"BLOB blocks not aligned on even block size boundaries"}},
      {"more blocks counted than there are",
       setNextBlock(9),
       {"Physical BLOB block count not correct"}},
      {"fewer blocks counted than there are",
       setNextBlock(2),
       {"Physical BLOB block count not correct"}},
      {"both",
       [&] {
         // One stray byte after block 4, plus a next block number of 4. With four blocks present
         // that number should be 5, as two blocks give 3.
         WriteRaw(512 + 4 * BlockSize, TBytes(1));
         setNextBlock(4)();
       },
       {"BLOB blocks not aligned on even block size boundaries",
        "Physical BLOB block count not correct"}},
      {"free block beyond the file",
       [this] {
         // Points the header's first free block at block 9, although the file holds only blocks 1
         // to 4.
         WriteRaw(25, {9, 0, 0, 0});
       },
       {"Invalid free BLOB block pointer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rebuild();
    // The file is flushed and closed before the damage, so the raw writes change its stored image
    // and the reopened file reads them.
    Flush(*file);
    file.reset();
    c.damage();
    // Each pass opens a fresh file and is flushed and closed afterwards, so the repairing pass
    // sees what the verify pass left, which must be nothing.
    for (bool verifyOnly : {true, false}) {
      file = NewFile(false);
      log.clear();
      EXPECT_EQ(file->VerifyOrRepair(nullptr, verifyOnly), c.findings.empty());
      std::vector<std::string> expected = c.findings;
      if (!verifyOnly)
        for (std::string& line : expected)
          line += ", error fixed";
      EXPECT_EQ(log, expected);
      Flush(*file);
      file.reset();
    }
    // However the file was damaged, the repaired file must verify cleanly and hold exactly the
    // header plus four blocks, with the first value intact.
    file = NewFile(false);
    log.clear();
    EXPECT_TRUE(file->VerifyOrRepair(nullptr, true));
    EXPECT_TRUE(log.empty());
    file->CheckAfterOpen();
    EXPECT_EQ(file->GetPhysicalSize(), 512u + 4 * BlockSize);
    EXPECT_EQ(Blocks(), 4);
    EXPECT_EQ(Load(1, Counter), Pattern(1000));
  }
}

} // namespace
} // namespace vx
