// Real processes sharing one database directory through its tables: the table read and
// write locks, record locks, the lock file's slots and change detection on a cache miss.
#include "EngineFixture.h"
#include "engine/TableLocks.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

using test::EngineErrorOf;

class SharedTablesTest : public ::testing::Test {
protected:
  void SetUp() override {
    db.CreateTable("Vars", test::VarsStructure());
    table = &db.OpenTable("Vars");
  }
  // Runs `work` on the table as opened by a child process.
  bool InChild(const std::function<bool(TDataTable&)>& work) {
    return test::RunInChild([&] {
      TDataDirectory& childDb = test::ChildEngine().Open(dir.Path().string());
      return work(childDb.OpenTable("Vars"));
    });
  }
  // A child that opens the table, does `take` and holds what it took until the end.
  std::unique_ptr<test::THoldingChild> Holding(const std::function<bool(TDataTable&)>& take) {
    return std::make_unique<test::THoldingChild>([this, take] {
      TDataDirectory& childDb = test::ChildEngine().Open(dir.Path().string());
      return take(childDb.OpenTable("Vars"));
    });
  }

  test::TTempDir dir;
  test::TEngineSide side;
  TDataDirectory& db = side.Open(dir.Path().string());
  TDataTable* table = nullptr;
};

TEST_F(SharedTablesTest, ReadersShareTheTableAndKeepWritersOut) {
  EXPECT_FALSE(table->ReadLockAndDetectChanges());
  EXPECT_EQ(table->LockEntry()->Flags(), TDataTableLocks::ReadLocked);
  EXPECT_TRUE(InChild([](TDataTable& child) {
    child.ReadLockAndDetectChanges();
    return child.LockEntry()->Flags() == TDataTableLocks::ReadLocked &&
           EngineErrorOf([&] { child.Locks().WriteLock(); }) ==
               "VXDB Engine Error # 10227 Cannot write lock the table 'Vars'";
  }));
  table->EndOperation();
  EXPECT_EQ(table->LockEntry()->Flags(), 0);
  EXPECT_TRUE(InChild([](TDataTable& child) {
    child.Locks().WriteLock();
    return child.LockEntry()->Flags() ==
           (TDataTableLocks::WriteLocked | TDataTableLocks::TransactionLocked);
  }));
}

TEST_F(SharedTablesTest, AWriterMakesAReaderFailAfterTheRetries) {
  auto writer = Holding([](TDataTable& child) {
    child.Locks().WriteLock();
    return true;
  });
  ASSERT_TRUE(writer->Held());
  EXPECT_EQ(EngineErrorOf([&] { table->ReadLockAndDetectChanges(); }),
            "VXDB Engine Error # 10225 Cannot read lock the table 'Vars'");
  writer.reset();
  EXPECT_FALSE(table->ReadLockAndDetectChanges());
}

TEST_F(SharedTablesTest, ARecordLocksOnceAndOnlyForOneProcess) {
  EXPECT_FALSE(table->Locks().LockRecord(5));
  EXPECT_EQ(EngineErrorOf([&] { table->Locks().LockRecord(5); }),
            "VXDB Engine Error # 10258 Cannot lock record in the table 'Vars'");
  EXPECT_TRUE(InChild([](TDataTable& child) {
    const bool five = EngineErrorOf([&] { child.Locks().LockRecord(5); }) ==
                      "VXDB Engine Error # 10258 Cannot lock record in the table 'Vars'";
    child.Locks().LockRecord(6);
    return five && child.Locks().LockedRecords().Contains(6);
  }));
  // Closing the table gives its record locks back.
  db.CloseTable(*table);
  EXPECT_TRUE(InChild([](TDataTable& child) {
    child.Locks().LockRecord(5);
    return child.Locks().LockedRecords().Contains(5);
  }));
}

TEST_F(SharedTablesTest, EveryProcessGivesATableTheSameSlot) {
  db.CreateTable("Formulas", test::VarsStructure());
  const int32_t vars = table->LockEntry()->Slot();
  const int32_t formulas = db.OpenTable("Formulas").LockEntry()->Slot();
  EXPECT_NE(vars, formulas);
  EXPECT_TRUE(test::RunInChild([&] {
    TDataDirectory& childDb = test::ChildEngine().Open(dir.Path().string());
    childDb.CreateTable("Results", test::VarsStructure());
    return childDb.OpenTable("formulas").LockEntry()->Slot() == formulas &&
           childDb.OpenTable("VARS").LockEntry()->Slot() == vars &&
           childDb.OpenTable("Results").LockEntry()->Slot() == 3;
  }));
  EXPECT_EQ(db.OpenTable("Results").LockEntry()->Slot(), 3);
}

TEST_F(SharedTablesTest, ALockFileMadeForADirectoryListsItsTables) {
  side.Session.CloseDatabase(db);
  std::filesystem::remove(dir.Path() / "vxdb.lck");
  test::TEngineSide other;
  TDataDirectory& again = other.Open(dir.Path().string());
  EXPECT_EQ(again.Locks().TableCount(), 1);
  EXPECT_EQ(again.OpenTable("Vars").LockEntry()->Slot(), 1);
}

TEST_F(SharedTablesTest, ACacheMissNoticesAnotherProcessesChange) {
  test::AppendRecord(*table, "one", 1);
  test::AppendRecord(*table, "two", 2);
  table->DataFile().DiscardBuffers();
  EXPECT_EQ(test::NameOf(*table, 1), "one"); // record 1 alone is cached now
  table->EndOperation();
  EXPECT_TRUE(InChild([](TDataTable& child) {
    child.Locks().WriteLock();
    test::RenameRecord(child, 1, "uno");
    test::RenameRecord(child, 2, "deux");
    test::AppendRecord(child, "three", 3);
    child.Locks().WriteUnlock();
    return true;
  }));
  // The cached record is served as it was; the miss on record 2 finds the headers changed,
  // drops the caches and asks the caller to start again, holding the read lock.
  EXPECT_EQ(test::NameOf(*table, 1), "one");
  EXPECT_EQ(test::NameOf(*table, 2), "?");
  EXPECT_EQ(table->DataFile().CachedCount(), 0u);
  EXPECT_EQ(table->LockEntry()->Flags(), TDataTableLocks::ReadLocked);
  EXPECT_EQ(table->DataFile().RecordCount(), 3);
  EXPECT_EQ(test::NameOf(*table, 1), "uno");
  EXPECT_EQ(test::NameOf(*table, 2), "deux");
  EXPECT_EQ(test::NameOf(*table, 3), "three");
  table->EndOperation();
  EXPECT_EQ(table->LockEntry()->Flags(), 0);
}

TEST_F(SharedTablesTest, StrictChangeDetectionLeavesTheCacheMissAlone) {
  side.Session.SetStrictChangeDetection(true);
  test::AppendRecord(*table, "one", 1);
  table->DataFile().DiscardBuffers();
  EXPECT_TRUE(InChild([](TDataTable& child) {
    child.Locks().WriteLock();
    test::RenameRecord(child, 1, "uno");
    child.Locks().WriteUnlock();
    return true;
  }));
  EXPECT_EQ(test::NameOf(*table, 1), "uno"); // read without a check
  EXPECT_EQ(table->LockEntry()->Flags(), 0);
  EXPECT_TRUE(table->ReadLockAndDetectChanges()); // the operation's begin step does it
}

} // namespace
} // namespace vx
