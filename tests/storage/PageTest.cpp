#include "storage/Page.h"

#include "IndexTestSupport.h"
#include "storage/IndexKey.h"
#include "storage/LittleEndian.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace vx {
namespace {

using test::TIndexFileFixture;

// Adds an index "ById" on field 1 with `compression`; its slot.
int AddByIdIndex(TIndexFileFixture& table, uint8_t compression) {
  TIndexDescriptor d = TIndexDescriptor::OnFields("ById", {1});
  d.Compression = compression;
  return table.file->AddSecondaryIndex(d);
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

// Three keys of a non-unique index on an Integer field (9 bytes: the value part is 5):
// 5 with RecordID 1, 256 with RecordID 2, 256 with RecordID 3.
TEST(Page, CompressedLeavesStoreTheirEntriesAsSpecified) {
  struct Case {
    uint8_t compression;
    const char* entries; // the bytes behind the page header
  } cases[] = {
      {kcNone, "0180000005 80000001 07000000"
               "0180000100 80000002 08000000"
               "0180000100 80000003 09000000"},
      // L, the key from L, the record number.
      {kcLeading, "00 018000000580000001 07000000"
                  "03 010080000002 08000000"
                  "08 03 09000000"},
      // T, the value without its last T bytes, the RecordID, the record number.
      {kcTrailing, "00 0180000005 80000001 07000000"
                   "01 01800001 80000002 08000000"
                   "01 01800001 80000003 09000000"},
      // L, T, then the value from L without T bytes and the RecordID; with fewer than 5
      // key bytes after L, the key bytes from L.
      {kcFull, "00 00 0180000005 80000001 07000000"
               "03 01 01 80000002 08000000"
               "08 00 03 09000000"},
  };
  for (const Case& c : cases) {
    TIndexFileFixture table;
    const int slot = AddByIdIndex(table, c.compression);
    TPageRef page = table.file->AllocatePage(nullptr, slot);
    page->SetType(ptRootLeaf);
    const uint8_t keys[3][9] = {{1, 0x80, 0, 0, 5, 0x80, 0, 0, 1},
                                {1, 0x80, 0, 1, 0, 0x80, 0, 0, 2},
                                {1, 0x80, 0, 1, 0, 0x80, 0, 0, 3}};
    for (int i = 0; i < 3; ++i)
      page->InsertEntry(i, keys[i], 7 + i);

    std::vector<uint8_t> image(1024);
    page->SaveToDisk(image.data());
    const std::vector<uint8_t> expected = FromHex(c.entries);
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 13, image.begin() + 13 + expected.size()),
              expected)
        << "compression " << int{c.compression};
    EXPECT_EQ(image[0], ptRootLeaf);
    EXPECT_EQ(GetLE<uint16_t>(&image[1]), 3);
    EXPECT_EQ(GetLE<uint16_t>(&image[11]), c.compression == kcNone ? 0 : expected.size());

    TPage copy(*table.file);
    copy.Clear(slot);
    copy.LoadFromDisk(image.data());
    ASSERT_EQ(copy.Count(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(std::vector<uint8_t>(copy.Key(i), copy.Key(i) + 9),
                std::vector<uint8_t>(keys[i], keys[i] + 9));
      EXPECT_EQ(copy.Pointer(i), 7 + i);
    }
    EXPECT_EQ(copy.UsedBytes(), page->UsedBytes());
  }
}

TEST(Page, AnImageThatContradictsItsIndexIsCorrupt) {
  TIndexFileFixture table;
  const int slot = AddByIdIndex(table, kcFull);
  std::vector<uint8_t> image(1024, 0);
  image[0] = ptRootLeaf;
  image[1] = 1;    // one entry
  image[11] = 200; // of 200 bytes
  image[13] = 3;   // but the first entry shares a prefix with no previous key
  TPage page(*table.file);
  page.Clear(slot);
  EXPECT_THROW(page.LoadFromDisk(image.data()), EVXDBEngineError);
  image[0] = 9; // no such page type
  EXPECT_THROW(page.LoadFromDisk(image.data()), EVXDBEngineError);
}

// Leaves of a compressed index hold their entries decoded, internal pages as on disk with a
// subtree count each: a page that changes between the two, and entries moved between pages
// of the two layouts, keep their keys and pointers, and the counts where they are kept.
TEST(Page, EntriesSurviveAChangeOfLayout) {
  for (uint8_t compression : {kcNone, kcFull}) {
    TIndexFileFixture table;
    const int slot = AddByIdIndex(table, compression);
    TPageRef page = table.file->AllocatePage(nullptr, slot);
    page->SetType(ptLeaf);
    uint8_t keys[6][9] = {};
    for (int i = 0; i < 6; ++i) {
      keys[i][0] = 1;
      keys[i][4] = static_cast<uint8_t>(10 * i);
      keys[i][8] = static_cast<uint8_t>(i);
      page->InsertEntry(i, keys[i], 100 + i);
    }
    auto expectEntries = [&](const TPage& p, int first, int count, const char* when) {
      ASSERT_EQ(p.Count(), count) << when;
      for (int i = 0; i < count; ++i) {
        EXPECT_EQ(std::vector<uint8_t>(p.Key(i), p.Key(i) + 9),
                  std::vector<uint8_t>(keys[first + i], keys[first + i] + 9))
            << when << " " << i;
        EXPECT_EQ(p.Pointer(i), 100 + first + i) << when << " " << i;
      }
    };
    page->SetType(ptInternal);
    expectEntries(*page, 0, 6, "internal");
    for (int i = 0; i < 6; ++i)
      page->SetSubtreeCount(i, static_cast<uint32_t>(7 * i));
    EXPECT_EQ(page->KeyCount(), 7u * 15);

    TPageRef leaf = table.file->AllocatePage(nullptr, slot);
    leaf->SetType(ptLeaf);
    page->MoveEntries(3, 3, *leaf, 0);
    expectEntries(*page, 0, 3, "kept");
    expectEntries(*leaf, 3, 3, "moved");
    EXPECT_EQ(page->SubtreeCount(2), 14u);
    EXPECT_EQ(leaf->SubtreeCount(0), 0u);

    std::vector<uint8_t> image(1024);
    leaf->SaveToDisk(image.data());
    TPage copy(*table.file);
    copy.Clear(slot);
    copy.LoadFromDisk(image.data());
    expectEntries(copy, 3, 3, "read back");
    EXPECT_EQ(copy.UsedBytes(), leaf->UsedBytes());
    page->SetType(ptRootLeaf);
    expectEntries(*page, 0, 3, "leaf again");
  }
}

// An internal page keeps the sum of its subtree counts as its entries change, move and
// cross the disk: after each step, KeyCount and CountBefore agree with the counts as stored.
TEST(Page, TheSubtreeKeyTotalFollowsEveryChange) {
  TIndexFileFixture table;
  const int slot = AddByIdIndex(table, kcNone);
  TPageRef page = table.file->AllocatePage(nullptr, slot);
  TPageRef other = table.file->AllocatePage(nullptr, slot);
  page->SetType(ptInternal);
  other->SetType(ptInternal);
  std::mt19937 random(16);
  uint8_t key[9] = {1};
  auto expectSums = [](const TPage& p, int step) {
    uint32_t sum = 0;
    for (int i = 0; i <= p.Count(); ++i) {
      ASSERT_EQ(p.CountBefore(i), sum) << "step " << step << ", entry " << i;
      if (i < p.Count()) sum += p.SubtreeCount(i);
    }
    ASSERT_EQ(p.KeyCount(), sum) << "step " << step;
  };
  for (int step = 0; step < 2000; ++step) {
    TPage& p = random() % 2 ? *page : *other;
    TPage& q = &p == page.get() ? *other : *page;
    const uint32_t count = random() % 3 == 0 ? 0xFFFFFFF0u + random() % 16 : random() % 500;
    switch (random() % 6) {
    case 0:
    case 1:
      if (p.Count() < p.Capacity()) {
        key[4] = static_cast<uint8_t>(random());
        p.InsertEntry(static_cast<int>(random() % (p.Count() + 1)), key, step, count);
      }
      break;
    case 2:
      if (p.Count() > 0) p.RemoveEntry(static_cast<int>(random() % p.Count()));
      break;
    case 3:
      if (p.Count() > 0) p.SetSubtreeCount(static_cast<int>(random() % p.Count()), count);
      break;
    case 4:
      if (p.Count() > 0) {
        const int from = static_cast<int>(random() % p.Count());
        const int n = std::min<int>(1 + static_cast<int>(random() % 8), p.Count() - from);
        if (q.Count() + n <= q.Capacity())
          p.MoveEntries(from, n, q, static_cast<int>(random() % (q.Count() + 1)));
      }
      break;
    case 5: {
      std::vector<uint8_t> image(1024);
      p.SaveToDisk(image.data());
      TPage copy(*table.file);
      copy.Clear(slot);
      copy.LoadFromDisk(image.data());
      expectSums(copy, step);
      copy.Assign(p);
      expectSums(copy, step);
      break;
    }
    }
    expectSums(*page, step);
    expectSums(*other, step);
  }
}

} // namespace
} // namespace vx
