// Changes under injected I/O faults. For each kind of change, the Nth file operation of the
// change fails, for N = 1, 2, ... until the change runs to its end untouched: the change
// must either complete or fail with the engine's error, and afterwards the table holds
// exactly the state before the change (when it failed) or after it (when it completed),
// both as the failing writer sees it and as a fresh engine opening the table sees it, and
// verifies clean. A sticky fault keeps failing every operation after the Nth, so that the
// writer cannot undo its own change and the next user of the table must. A commit over two
// tables leaves both as they were or both changed.
#include "CrashFixture.h"
#include "platform/IoFault.h"
#include "storage/EngineError.h"
#include "support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>

namespace vx {
namespace {

using namespace vx::test;

// A change made by a writer on a table that holds the base items (with TwoTables, the same
// change to a second such table in the same transaction).
struct TScenario {
  const char* Name;
  bool Transaction;
  std::vector<TChange> Changes;
  bool TwoTables = false;
};

constexpr const char* MirrorTable = "Mirror";

TItems Applied(TItems items, const std::vector<TChange>& changes) {
  for (const TChange& change : changes)
    change.ApplyTo(items);
  return items;
}

std::vector<TChange> BaseChanges() {
  std::vector<TChange> base;
  for (int i = 0; i < 40; ++i)
    base.push_back({'I', "base" + std::to_string(i), i % 7, static_cast<uint32_t>(i),
                    static_cast<uint32_t>(i * 37 % 700)});
  return base;
}

const TScenario Scenarios[] = {
    {"insert", false, {{'I', "new", 3, 99, 900}}},
    {"update", false, {{'U', "base5", 8, 98, 1200}}},
    {"delete", false, {{'D', "base6"}}},
    {"commit",
     true,
     {{'I', "t1", 1, 11, 500}, {'U', "base7", 2, 12, 30}, {'D', "base8"}, {'I', "t2", 4, 13, 0}}},
    {"commit over two tables",
     true,
     {{'I', "t1", 1, 11, 500}, {'U', "base7", 2, 12, 30}, {'D', "base8"}},
     true},
};

struct TFaultMode {
  const char* Name;
  TIoFault Fault;
  bool ForceBufferFlush = false;
};

const TFaultMode Modes[] = {
    {"EIO once", {.Errno = EIO}},
    {"short write, disk full from then on", {.Errno = ENOSPC, .ShortWrite = true, .Sticky = true}},
    {"EIO once, with ForceBufferFlush", {.Errno = EIO}, true},
};

// Runs the scenario with the Nth counted operation failing; whether the fault was reached.
bool RunWithFault(const TScenario& scenario, const TFaultMode& mode, uint64_t n) {
  SCOPED_TRACE(std::string(scenario.Name) + ", " + mode.Name + ", operation " + std::to_string(n));
  TTempDir dir;
  const TItems before = Applied({}, BaseChanges());
  const TItems after = Applied(before, scenario.Changes);
  bool reached = false;
  {
    TCrashSide writer(dir.Path().string());
    std::vector<const char*> tables{CrashTable};
    if (scenario.TwoTables) tables.push_back(MirrorTable);
    std::vector<std::unique_ptr<TDataCursor>> cursors;
    for (const char* table : tables) {
      writer.Db.CreateTable(table, CrashItemsStructure());
      cursors.push_back(writer.Cursor(table));
      for (const TChange& change : BaseChanges())
        MakeChange(*cursors.back(), change);
    }

    writer.Session.SetForceBufferFlush(mode.ForceBufferFlush);
    TIoFault fault = mode.Fault;
    fault.Nth = n;
    SetIoFault(fault);
    bool completed = false;
    try {
      if (scenario.Transaction)
        writer.Db.StartTransaction(std::vector<std::string>(tables.begin(), tables.end()));
      for (const TChange& change : scenario.Changes)
        for (auto& cursor : cursors)
          MakeChange(*cursor, change);
      if (scenario.Transaction) writer.Db.Commit();
      completed = true;
    } catch (const EVXDBEngineError&) {
      if (scenario.Transaction) {
        try {
          writer.Db.Rollback();
        } catch (const EVXDBEngineError&) {
        }
      }
    }
    reached = IoOperationCount() >= n;
    ClearIoFault();
    const TItems& expected = completed ? after : before;
    // The writer itself sees the outcome, without reopening the table (after a sticky fault
    // by rolling back the journal it could not roll back itself).
    for (const char* table : tables) {
      TTableState own = ReadTable(writer, table);
      EXPECT_EQ(own.Problems, std::vector<std::string>{}) << table;
      EXPECT_EQ(own.Items, expected) << table << " as the writer sees it";
    }
    // A fresh engine opening the tables while the writer still has them open.
    TCrashSide checker(dir.Path().string());
    for (const char* table : tables) {
      TTableState fresh = ReadTable(checker, table);
      EXPECT_EQ(fresh.Problems, std::vector<std::string>{}) << table;
      EXPECT_EQ(fresh.Items, expected) << table << (completed ? " completed" : " failed");
    }
  }
  return reached;
}

TEST(FaultInjectionTest, EveryFailingOperationLeavesTheCommittedStateOrTheWholeChange) {
  for (const TScenario& scenario : Scenarios) {
    for (const TFaultMode& mode : Modes) {
      uint64_t n = 1;
      while (RunWithFault(scenario, mode, n) && !::testing::Test::HasFailure())
        ++n;
      EXPECT_GT(n, 3u) << scenario.Name << ": the change takes a few operations";
    }
  }
}

TEST(FaultInjectionTest, TheSwitchFailsTheNthOperationAndAShortWriteStoresPart) {
  TTempDir dir;
  TOsFile file;
  ASSERT_TRUE(file.OpenOrCreate(dir / "f"));
  SetIoFault({.Nth = 2, .Errno = ENOSPC, .ShortWrite = true});
  EXPECT_EQ(file.WriteAt(0, "abcd", 4), 4);
  EXPECT_EQ(file.WriteAt(4, "efgh", 4), -1);
  EXPECT_EQ(LastOsError(), OsErrorFromErrno(ENOSPC));
  EXPECT_EQ(file.WriteAt(8, "ijkl", 4), 4) << "only the Nth fails";
  EXPECT_EQ(IoOperationCount(), 3u);
  ClearIoFault();
  char back[12] = {};
  EXPECT_EQ(file.ReadAt(0, back, 12), 12);
  EXPECT_EQ(std::string(back, 12), std::string("abcdef\0\0ijkl", 12));
}

} // namespace
} // namespace vx
