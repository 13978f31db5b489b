#include "engine/RecordsBitmap.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace vx {
namespace {

using TRuns = std::vector<std::pair<int32_t, int32_t>>; // inclusive runs of records

TRecordsBitmap Make(int32_t capacity, const TRuns& runs) {
  TRecordsBitmap set(capacity);
  for (auto [first, last] : runs)
    for (int32_t n = first; n <= last; ++n)
      set.Include(n);
  return set;
}

// A search from `from` for the k-th included record; 0 expects none (and n unchanged).
struct TSearchCase {
  int32_t Capacity;
  TRuns Runs;
  bool Forward;
  int32_t From;
  int32_t K;
  int32_t Expected;
};

TEST(RecordsBitmapTest, SearchesCrossWordBoundariesAndSkipEmptyAndFullWords) {
  const TRuns edges = {{1, 1}, {32, 33}, {64, 65}, {100, 100}};
  const TSearchCase cases[] = {
      {33, {{1, 33}}, true, 0, 33, 33},  // the last record, in the tail word
      {33, {{1, 33}}, true, 33, 1, 0},   // n at the capacity
      {33, {{1, 33}}, true, 31, 2, 33},  // on into the tail word
      {33, {{1, 33}}, false, 1, 1, 0},   // nothing below record 1
      {33, {{1, 33}}, false, 34, 33, 1}, // all the way down
      {33, {{1, 33}}, false, 33, 2, 31},
      {100, edges, true, 0, 1, 1},
      {100, edges, true, 1, 1, 32},
      {100, edges, true, 32, 1, 33},
      {100, edges, true, 0, 6, 100},
      {100, edges, true, 0, 7, 0}, // fewer than k
      {100, edges, true, -5, 1, 1},
      {100, edges, false, 100, 1, 65},
      {100, edges, false, 65, 2, 33},
      {100, edges, false, 1000, 1, 100}, // from beyond the capacity
      {100, edges, false, 1000, 6, 1},
      {100, edges, false, 1000, 7, 0},
      {200, {{5, 5}, {190, 190}}, true, 5, 1, 190}, // empty words between
      {200, {{5, 5}, {190, 190}}, false, 190, 1, 5},
      {96, {{33, 64}, {96, 96}}, true, 0, 32, 64}, // a full word counted whole
      {96, {{33, 64}, {96, 96}}, true, 0, 33, 96},
      {96, {{33, 64}, {96, 96}}, true, 40, 25, 96},
      {96, {{33, 64}, {96, 96}}, false, 96, 32, 33},
      {96, {{33, 64}, {96, 96}}, false, 97, 2, 64},
      {96, {{33, 64}, {96, 96}}, false, 50, 10, 40},
  };
  for (const TSearchCase& c : cases) {
    TRecordsBitmap set = Make(c.Capacity, c.Runs);
    int32_t n = c.From;
    bool found = c.Forward ? set.FindNext(n, c.K) : set.FindPrior(n, c.K);
    SCOPED_TRACE((c.Forward ? "FindNext(" : "FindPrior(") + std::to_string(c.From) + ", " +
                 std::to_string(c.K) + ") in capacity " + std::to_string(c.Capacity));
    EXPECT_EQ(found, c.Expected != 0);
    EXPECT_EQ(n, c.Expected != 0 ? c.Expected : c.From);
  }
}

TEST(RecordsBitmapTest, CountsAndWholeSetOperationsLeaveBitsAboveTheCapacityAlone) {
  TRecordsBitmap set(33);
  EXPECT_EQ(set.WordCount(), 2);
  EXPECT_EQ(set.RoundedCapacity(), 64);
  EXPECT_EQ(set.TailBits(), 1);
  set.IncludeAll();
  EXPECT_EQ(set.CountIncluded(), 33);
  set.Invert();
  EXPECT_EQ(set.CountIncluded(), 0);
  EXPECT_FALSE(set.Any());
  set.Invert();
  EXPECT_EQ(set.CountIncluded(), 33);
  EXPECT_EQ(set.Bits()[1], 1u); // record 33 alone in the tail word

  TRecordsBitmap odd = Make(70, {{1, 70}});
  TRecordsBitmap some = Make(70, {{2, 2}, {33, 40}, {69, 70}});
  EXPECT_EQ(odd.CountIncluded(), 70);
  odd.IntersectWith(some);
  EXPECT_EQ(odd.CountIncluded(), 11);
  TRecordsBitmap few = Make(70, {{1, 1}, {70, 70}});
  few.UnionWith(some);
  EXPECT_EQ(few.CountIncluded(), 12);
  // A record beyond the other set's capacity is not in it.
  TRecordsBitmap wide = Make(70, {{1, 70}});
  wide.IntersectWith(Make(40, {{1, 40}}));
  EXPECT_EQ(wide.CountIncluded(), 40);

  TRecordsBitmap copy;
  copy.Assign(some);
  EXPECT_EQ(copy.RecordCapacity(), 70);
  EXPECT_EQ(copy.CountIncluded(), some.CountIncluded());
  EXPECT_TRUE(copy.Contains(69));
  EXPECT_FALSE(copy.Contains(0));
  EXPECT_FALSE(copy.Contains(71));
  copy.ExcludeAll();
  EXPECT_EQ(copy.CountIncluded(), 0);
}

TEST(RecordsBitmapTest, CapacityGrowsWithRecordsExcludedAndShrinksWithoutKeepingOldRecords) {
  TRecordsBitmap set = Make(100, {{1, 100}});
  set.SetCapacity(40);
  EXPECT_EQ(set.CountIncluded(), 40);
  EXPECT_EQ(set.AllocatedBytes(), 16); // the array never shrinks
  set.SetCapacity(100);
  EXPECT_EQ(set.CountIncluded(), 40); // records 41..100 do not come back
  int32_t n = 40;
  EXPECT_FALSE(set.FindNext(n, 1));
  set.SetCapacity(300);
  EXPECT_EQ(set.CountIncluded(), 40);
  EXPECT_EQ(set.WordCount(), 10);
  set.SetCapacity(0);
  EXPECT_EQ(set.AllocatedBytes(), 0);
  EXPECT_FALSE(set.Contains(1));
}

} // namespace
} // namespace vx
