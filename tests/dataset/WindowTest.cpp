// The buffer window: its size from the links, moving through it, and resynchronising it.
#include "Fixture.h"

#include <gtest/gtest.h>

namespace vx::test {
namespace {

using Strings = std::vector<std::string>;

TEST(Window, ResyncWithCenterPutsTheRecordInTheMiddle) {
  TVars v;
  TRecordingLink grid(v.log, "grid");
  grid.SetBufferCount(10);
  grid.SetDataSource(v.source);
  v.OpenWith(30);
  ASSERT_EQ(v.table->BufferCount(), 10);

  ASSERT_TRUE(v.table->Locate("Value", 16.0, {}));
  EXPECT_EQ(v.value->AsFloat(), 16);
  EXPECT_EQ(v.table->ActiveRecord(), 4);
  EXPECT_EQ(v.table->RecordCount(), 10);
  // The grid shows the located record.
  EXPECT_EQ(grid.ActiveRecord(), v.table->ActiveRecord() - grid.FirstRecord());
  EXPECT_LT(grid.ActiveRecord(), 10);

  // Near the start there are fewer records before it.
  ASSERT_TRUE(v.table->Locate("Value", 2.0, {}));
  EXPECT_EQ(v.table->ActiveRecord(), 1);
  EXPECT_EQ(v.table->RecordCount(), 10);
}

TEST(Window, NextAtTheLastRecordAndAgain) {
  TVars v;
  v.OpenWith(3);
  v.log.Watch(*v.table);
  v.table->Last();
  EXPECT_TRUE(v.table->Eof()); // Last leaves the set at its end
  v.table->First();
  v.table->MoveBy(2);
  ASSERT_FALSE(v.table->Eof());
  v.log.Take();

  EXPECT_EQ(v.table->MoveBy(1), 0);
  EXPECT_TRUE(v.table->Eof());
  EXPECT_EQ(v.Current(), "C");
  EXPECT_EQ(v.log.Take(), (Strings{"link:CheckBrowseMode", "BeforeScroll", "link:DataSetScroll 0",
                                   "AfterScroll"}));
  // Past the end only BeforeScroll is called; MoveBy 0 likewise.
  EXPECT_EQ(v.table->MoveBy(1), 0);
  EXPECT_EQ(v.log.Take(), (Strings{"link:CheckBrowseMode", "BeforeScroll"}));
  EXPECT_EQ(v.table->MoveBy(0), 0);
  EXPECT_EQ(v.log.Take(), (Strings{"link:CheckBrowseMode", "BeforeScroll"}));
  // Backwards again.
  EXPECT_EQ(v.table->MoveBy(-1), -1);
  EXPECT_FALSE(v.table->Eof());
  EXPECT_EQ(v.Current(), "B");
}

TEST(Window, ScrollingRotatesTheWindowAndMovesTheLinksFirstRecord) {
  TVars v;
  TRecordingLink grid(v.log, "grid");
  grid.SetBufferCount(3);
  grid.SetDataSource(v.source);
  v.OpenWith(5);

  EXPECT_EQ(v.table->MoveBy(2), 2);
  EXPECT_EQ(v.table->ActiveRecord(), 2);
  EXPECT_EQ(grid.ActiveRecord(), 2);
  EXPECT_EQ(grid.LastScroll, 0);

  // The window is full: the next record rotates it and the grid scrolls by one row.
  v.table->Next();
  EXPECT_EQ(v.Current(), "D");
  EXPECT_EQ(v.table->ActiveRecord(), 2);
  EXPECT_EQ(grid.FirstRecord(), 0);
  EXPECT_EQ(grid.LastScroll, 1);
  const Strings log = v.log.Take();
  EXPECT_NE(std::find(log.begin(), log.end(), "grid:DataSetScroll -1"), log.end());

  // Reading another row of the window through the link.
  grid.SetActiveRecord(0);
  EXPECT_EQ(v.Current(), "B");
  grid.SetActiveRecord(2);

  EXPECT_EQ(v.table->MoveBy(5), 1);
  EXPECT_TRUE(v.table->Eof());
  EXPECT_EQ(v.table->MoveBy(-10), -4);
  EXPECT_TRUE(v.table->Bof());
  EXPECT_EQ(v.Current(), "A");
  EXPECT_EQ(grid.ActiveRecord(), 0);
}

TEST(Window, GrowsAndShrinksWithTheLinks) {
  TVars v;
  v.OpenWith(5);
  ASSERT_EQ(v.table->BufferCount(), 1);

  TRecordingLink grid(v.log, "grid");
  grid.SetBufferCount(4);
  grid.SetDataSource(v.source);
  EXPECT_EQ(v.table->BufferCount(), 4);
  EXPECT_EQ(v.table->RecordCount(), 4);
  EXPECT_EQ(v.Current(), "A");

  v.table->MoveBy(3);
  ASSERT_EQ(v.Current(), "D");
  // Shrinking keeps the active record in the window.
  grid.SetBufferCount(2);
  EXPECT_EQ(v.table->RecordCount(), 2);
  EXPECT_EQ(v.Current(), "D");
  EXPECT_EQ(grid.ActiveRecord(), 1);
  grid.SetActiveRecord(0);
  EXPECT_EQ(v.Current(), "C");
  grid.SetActiveRecord(1);

  grid.SetDataSource(nullptr);
  EXPECT_EQ(v.table->BufferCount(), 1);
  EXPECT_EQ(v.Current(), "D");
  v.table->Prior();
  EXPECT_EQ(v.Current(), "C");
}

TEST(Window, EmptySet) {
  TVars v;
  v.OpenWith(0);
  EXPECT_TRUE(v.table->IsEmpty());
  EXPECT_TRUE(v.table->Bof());
  EXPECT_TRUE(v.table->Eof());
  EXPECT_TRUE(v.name->IsNull());
  EXPECT_EQ(v.name->AsString(), "");
  EXPECT_EQ(v.table->MoveBy(1), 0);
  v.table->Last();
  EXPECT_TRUE(v.table->IsEmpty());
}

TEST(Window, BookmarksReturnToARecord) {
  TVars v;
  v.OpenWith(4);
  v.table->MoveBy(2);
  const TBookmark c = v.table->GetBookmark();
  v.table->First();
  const TBookmark a = v.table->GetBookmark();
  EXPECT_EQ(v.table->CompareBookmarks(a, c), -1);
  EXPECT_EQ(v.table->CompareBookmarks(c, c), 0);
  v.table->GotoBookmark(c);
  EXPECT_EQ(v.Current(), "C");
  EXPECT_TRUE(v.table->BookmarkValid(a));
  EXPECT_EQ(v.table->RecNo(), 3);
  v.table->SetRecNo(1);
  EXPECT_EQ(v.Current(), "A");
}

} // namespace
} // namespace vx::test
