// A locate runs once per record a caller looks up and must not allocate: counts the
// allocations made through operator new while records are located in a table many times
// larger than its caches, so that every locate reads its leaf and its record.
#include "EngineFixture.h"
#include "engine/DataCursor.h"
#include "support/AllocationCount.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vx {
namespace {

// Distinct names in no particular order: the number's digits scrambled by a multiplier
// prime to the count.
std::string NameOf(int i, int count) {
  return "item" + std::to_string(static_cast<int64_t>(i) * 7919 % count);
}

TEST(LocateAllocation, LocatesThatMissTheirLeafAndRecordAllocateNothing) {
  test::TTempDir dir;
  test::TEngineSide side;
  // Caches of a few buffers: the upper pages of the index fill the index cache, so that each
  // leaf read evicts the leaf read before it, as in a table of millions of records.
  side.Engine.Settings().MaxTableIndexBufferSize = 8192;
  side.Engine.Settings().MaxTableDataBufferSize = 8192;
  TDataDirectory& db = side.Open(dir.Path().string());
  constexpr int Count = 3000;
  TTableStructure structure;
  structure.Fields = {TFieldDescriptor(1, "Name", etString, estNone, 20),
                      TFieldDescriptor(2, "Value", etFloat)};
  TIndexDescriptor byName = TIndexDescriptor::OnFields("ByName", {1});
  byName.CaseInsensitive = true;
  structure.Indexes = {byName};
  structure.IndexPageSize = 1024;
  db.CreateTable("Items", structure);
  {
    TDataTable& table = db.OpenTable("Items");
    for (int i = 0; i < Count; ++i) {
      const int32_t n = test::AppendRecord(table, NameOf(i, Count), i);
      test::UpdateKeys(table, n, true);
    }
    db.CloseTable(table);
  }
  TDataCursor cursor(db);
  cursor.SetTableName("Items");
  cursor.Open();
  const TDataFile& data = cursor.Table()->DataFile();
  const TFieldDescriptor& name = *data.FindField(1);
  std::vector<uint8_t> values(static_cast<size_t>(cursor.RecordSize()));
  std::vector<uint8_t> result(values.size());
  char found[21] = {};
  const uint16_t fields[] = {1};
  auto locate = [&](int i) {
    const std::string wanted = NameOf(i, Count);
    data.PutFieldValue(values.data(), name, wanted.c_str());
    if (!cursor.Locate(fields, values.data(), 0, true, result.data())) return false;
    GetFieldValue(result.data(), name, found);
    return wanted == found;
  };
  // The first pass fills the caches and sizes their buffers for the largest leaf.
  for (int i = 0; i < Count; ++i)
    ASSERT_TRUE(locate(i)) << i;
  const uint32_t leavesRead = cursor.Table()->IndexFile().ReadsDone();
  const size_t before = test::Allocations();
  int wrong = 0;
  for (int i = Count - 1; i >= 0; i -= 2)
    wrong += locate(i) ? 0 : 1;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(test::Allocations(), before);
  // Most of those locates read their leaf: the test ran where the cache turns over.
  EXPECT_GT(cursor.Table()->IndexFile().ReadsDone() - leavesRead, static_cast<uint32_t>(Count / 4));
}

} // namespace
} // namespace vx
