// The super journal of a commit over two tables that its writer could not finish: a sticky I/O
// fault stops the commit at each of its operations in turn, so that the writer can put neither
// table back and keeps the super journal, which tells the next user to roll the tables back.
// Once the next user has rolled back every table's journal, nothing names the super journal
// any more, and it must not stay in the folder for ever; and it must stay for as long as a
// table's journal still depends on it.
#include "CrashFixture.h"
#include "platform/File.h"
#include "platform/IoFault.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace vx {
namespace {

using namespace vx::test;

constexpr const char* Tables[] = {CrashTable, "Mirror"};

// Whether a table journal in the folder holds a change (its header is there; a completed or
// rolled back change erases it).
bool AJournalHoldsAChange(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".jnl") continue;
    TOsFile file;
    char magic[7] = {};
    if (file.Open(entry.path().string(), true, false) && file.ReadAt(0, magic, 7) == 7 &&
        std::string(magic, 7) == "VXDBJNL")
      return true;
  }
  return false;
}

int SuperJournalsIn(const std::filesystem::path& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    count += entry.path().extension() == ".sjnl" ? 1 : 0;
  return count;
}

TItems BaseItems() {
  TItems items;
  for (int i = 0; i < 20; ++i)
    TChange{'I', "base" + std::to_string(i), i, static_cast<uint32_t>(i), 300}.ApplyTo(items);
  return items;
}

TEST(SuperJournalTest, AnAbandonedCommitsSuperJournalGoesOnceEveryTableIsRolledBack) {
  const std::vector<TChange> commit = {{'I', "t1", 1, 11, 500}, {'U', "base7", 2, 12, 30}};
  int leftBehind = 0; // trials whose writer left the super journal with a table half written
  bool completed = false;
  for (uint64_t n = 1; !completed && !::testing::Test::HasFailure(); ++n) {
    SCOPED_TRACE("operation " + std::to_string(n));
    TTempDir dir;
    bool halfWritten = false;
    {
      TCrashSide writer(dir.Path().string());
      std::vector<std::unique_ptr<TDataCursor>> cursors;
      for (const char* table : Tables) {
        writer.Db.CreateTable(table, CrashItemsStructure());
        cursors.push_back(writer.Cursor(table));
        for (int i = 0; i < 20; ++i)
          MakeChange(*cursors.back(),
                     {'I', "base" + std::to_string(i), i, static_cast<uint32_t>(i), 300});
      }
      SetIoFault({.Nth = n, .Errno = EIO, .Sticky = true});
      try {
        writer.Db.StartTransaction(std::vector<std::string>{Tables[0], Tables[1]});
        for (const TChange& change : commit)
          for (auto& cursor : cursors)
            MakeChange(*cursor, change);
        writer.Db.Commit();
        completed = true;
      } catch (const EVXDBEngineError&) {
        try {
          writer.Db.Rollback();
        } catch (const EVXDBEngineError&) {
        }
      }
      ClearIoFault();
      halfWritten = SuperJournalsIn(dir.Path()) > 0 && AJournalHoldsAChange(dir.Path());
      leftBehind += halfWritten ? 1 : 0;
    }
    // The writer is gone: a new user opens each table in turn, rolling it back. The first
    // table's rollback must not take the super journal away from the second.
    TCrashSide checker(dir.Path().string());
    TItems expected = BaseItems();
    if (completed)
      for (const TChange& change : commit)
        change.ApplyTo(expected);
    for (const char* table : Tables) {
      TTableState state = ReadTable(checker, table);
      EXPECT_EQ(state.Problems, std::vector<std::string>{}) << table;
      EXPECT_EQ(state.Items, expected) << table;
    }
    // (A writer that fails before any table's journal names the super journal and cannot
    // read its journals back keeps it as well; nothing tells that apart from a live commit's.)
    if (halfWritten) {
      EXPECT_EQ(SuperJournalsIn(dir.Path()), 0);
    }
  }
  EXPECT_GT(leftBehind, 0) << "no trial left a super journal behind";
}

} // namespace
} // namespace vx
