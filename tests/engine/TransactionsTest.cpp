/*
 * Tests the engine's transactions by comparing what this process sees of a data directory with
 * what a forked child process sees of the same files. SetUp creates Vars and Formulas with the
 * same structure, then opens Vars and appends "a" and "b", so every test starts with two records
 * in Vars and none in Formulas. SeenByChild and ChildLocksRecord run engine calls in a child. When
 * the child cannot lock a table or record, the parent's transaction still holds it. The tests
 * cover record locks kept until the end, rollback and commit of cached and spilled buffers,
 * transactions limited to a list of tables and on the whole database, and a transaction that
 * cannot start.
 */
#include "EngineFixture.h"
#include "engine/TableLocks.h"
#include "support/ChildProcess.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace vx {
namespace {

using test::EngineErrorOf;

class TransactionsTest : public ::testing::Test {
protected:
  // Formulas gets the Vars structure so the record helpers work on both tables; only Vars is
  // opened here, and the other tests open Formulas themselves when they need it.
  void SetUp() override {
    db.CreateTable("Vars", test::VarsStructure());
    db.CreateTable("Formulas", test::VarsStructure());
    vars = &db.OpenTable("Vars");
    test::AppendRecord(*vars, "a", 1);
    test::AppendRecord(*vars, "b", 2);
  }
  // What another process sees of a table: its record count and first record's name, or
  // "locked" when it cannot write-lock the table.
  std::string SeenByChild(const std::string& name) {
    std::string seen;
    // The child writes its answer into this pipe, and the parent reads it once the child has run,
    // so the answer has to fit one read into the 64-byte buffer.
    int pipe[2];
    // "pipe" matches no expected value, so a failed pipe makes the caller's EXPECT fail.
    if (::pipe(pipe) != 0) return "pipe";
    const bool ok = test::RunInChild([&] {
      TDataTable& child = test::ChildEngine().Open(dir.Path().string()).OpenTable(name);
      // Record 1 is read only when there is one, so an empty table gives "0 " with a trailing
      // space, which the Other and Formulas checks expect.
      std::string text = std::to_string(child.DataFile().RecordCount()) + " " +
                         (child.DataFile().RecordCount() > 0 ? test::NameOf(child, 1) : "");
      // The lock is tried after the count is read, so "locked" replaces the whole text whenever
      // this process still holds the table.
      if (EngineErrorOf([&] { child.Locks().WriteLock(); }) != "no error") text = "locked";
      // The child succeeds only if it wrote its whole text.
      return ::write(pipe[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    });
    ::close(pipe[1]);
    char buffer[64];
    const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
    ::close(pipe[0]);
    // A failed child or an empty read both give "child failed".
    return ok && n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "child failed";
  }
  // True when a child process can lock record n of Vars, that is, when no lock held by this
  // process covers that record.
  bool ChildLocksRecord(int32_t n) {
    return test::RunInChild([&] {
      TDataTable& child = test::ChildEngine().Open(dir.Path().string()).OpenTable("Vars");
      return EngineErrorOf([&] { child.Locks().LockRecord(n); }) == "no error";
    });
  }

  // Declaration order matters: dir is built before side and db, so the directory exists when
  // side.Open is called with its path.
  test::TTempDir dir;
  test::TEngineSide side;
  TDataDirectory& db = side.Open(dir.Path().string());
  // Set in SetUp; the table belongs to db, not to the fixture.
  TDataTable* vars = nullptr;
};

TEST_F(TransactionsTest, AnUnlockedRecordStaysLockedUntilTheTransactionEnds) {
  // A run of consecutive records and one on its own; the run is given back in one piece.
  const int32_t changed[] = {4, 5, 6, 9};
  // The same lock steps run twice, once ending with a commit and once with a rollback, and both
  // endings must release the records.
  for (bool commit : {true, false}) {
    db.StartTransaction();
    for (int32_t n : changed) {
      // Inside a transaction, unlocking does not free the record: it moves into the pending set,
      // and the child checks below show it is still held.
      vars->Locks().LockRecord(n);
      vars->Locks().UnlockRecord(n);
    }
    EXPECT_TRUE(vars->Locks().PendingRecords().Contains(5));
    EXPECT_FALSE(ChildLocksRecord(5));
    EXPECT_FALSE(ChildLocksRecord(9));
    // Record 7 lies between 6 and 9 but was never locked, so the child gets it; only the changed
    // records stay held.
    EXPECT_TRUE(ChildLocksRecord(7));
    if (commit)
      db.Commit();
    else
      db.Rollback();
    EXPECT_FALSE(vars->Locks().PendingRecords().Any());
    for (int32_t n : changed) {
      EXPECT_TRUE(ChildLocksRecord(n)) << n << (commit ? " commit" : " rollback");
      // After the end, this process can also lock each record again; it unlocks right away so the
      // next pass starts with no locks.
      EXPECT_EQ(EngineErrorOf([&] { vars->Locks().LockRecord(n); }), "no error") << n;
      vars->Locks().UnlockRecord(n);
    }
  }
}

TEST_F(TransactionsTest, RollbackRestoresTheTablesAsTheyWereAtTheStart) {
  // The file size before the transaction, used below to show that the changes stayed in memory.
  const auto size = std::filesystem::file_size(dir.Path() / "Vars.dat");
  db.StartTransaction();
  EXPECT_TRUE(vars->InTransaction());
  test::RenameRecord(*vars, 1, "changed");
  test::AppendRecord(*vars, "c", 3);
  EXPECT_EQ(vars->DataFile().RecordCount(), 3);
  EXPECT_EQ(test::NameOf(*vars, 1), "changed");
  // Nothing reached the file, and another process sees the table as it was.
  EXPECT_EQ(std::filesystem::file_size(dir.Path() / "Vars.dat"), size);
  // The transaction holds the table, so the child's write lock fails.
  EXPECT_EQ(SeenByChild("Vars"), "locked");

  db.Rollback();
  EXPECT_FALSE(db.InTransaction());
  EXPECT_FALSE(vars->InTransaction());
  EXPECT_EQ(vars->DataFile().RecordCount(), 2);
  // The rollback also restores the next record number: the appended "c" took 3, and 3 is free
  // again.
  EXPECT_EQ(vars->DataFile().NextRecordNumber(), 3);
  EXPECT_EQ(test::NameOf(*vars, 1), "a");
  vars->EndOperation(); // the read lock of the cache miss
  // With that read lock released, the child can lock the table and sees the restored count and
  // first name.
  EXPECT_EQ(SeenByChild("Vars"), "2 a");
}

TEST_F(TransactionsTest, CommitWritesEveryChangedBuffer) {
  TDataTable& formulas = db.OpenTable("Formulas");
  // The write count before the transaction; the changes below must not add to it.
  const uint32_t writes = vars->DataFile().Writes();
  db.StartTransaction();
  test::RenameRecord(*vars, 1, "changed");
  for (int i = 0; i < 50; ++i)
    test::AppendRecord(*vars, "n" + std::to_string(i), i);
  test::AppendRecord(formulas, "f", 1);
  EXPECT_EQ(vars->DataFile().Writes(), writes); // all of it waits in the cache
  db.Commit();
  EXPECT_FALSE(vars->InTransaction());
  // The commit writes the cache out and also empties it.
  EXPECT_EQ(vars->DataFile().CachedCount(), 0u);
  // 2 records from SetUp plus 50 appended gives 52, and record 1 carries the rename.
  EXPECT_EQ(SeenByChild("Vars"), "52 changed");
  EXPECT_EQ(SeenByChild("Formulas"), "1 f");
  // The 50th append, "n49", lands at record 52, after the two from SetUp.
  EXPECT_EQ(test::NameOf(*vars, 52), "n49");
}

// A transaction that changes more than the cache holds keeps the cache at its size: the
// changes it cannot hold spill, and the commit stores them all, the rollback none.
TEST_F(TransactionsTest, ATransactionLargerThanTheCacheSpillsInsteadOfGrowingIt) {
  TDataFile& data = vars->DataFile();
  // The capacity outside a transaction, the bound that both passes must keep.
  const uint32_t usual = data.Capacity();
  for (bool commit : {true, false}) {
    db.StartTransaction();
    // i runs from 0 to 2*usual, so there are 2*usual+1 appends, more than twice what the cache
    // holds.
    for (uint32_t i = 0; i <= 2 * usual; ++i)
      test::AppendRecord(*vars, "n", i);
    EXPECT_EQ(data.Capacity(), usual) << "not grown to hold the changes";
    // More than half a cache's worth must have spilled, because the cache cannot grow to hold
    // them.
    EXPECT_GT(data.SpilledCount(), usual / 2);
    if (commit)
      db.Commit();
    else
      db.Rollback();
    EXPECT_EQ(data.Capacity(), usual) << commit;
    EXPECT_EQ(data.SpilledCount(), 0u);
  }
  // Only the committed pass stays: 2 records from SetUp plus 2*usual+1 appends gives 2*usual+3;
  // for a capacity of 100, that is 203.
  EXPECT_EQ(data.RecordCount(), static_cast<int32_t>(2 * usual) + 3);
  // Only the count and the space after it are compared, since the first record's name does not
  // matter here.
  EXPECT_EQ(SeenByChild("Vars").substr(0, std::to_string(2 * usual + 3).size() + 1),
            std::to_string(2 * usual + 3) + " ");
}

TEST_F(TransactionsTest, ATransactionOnAListTakesOnlyItsTablesInSlotOrder) {
  // With Vars closed, no table is open, so TableCount shows only what the transaction opens.
  db.CloseTable(*vars);
  EXPECT_EQ(db.TableCount(), 0u);
  // One name carries an extension and the other is in lower case; the lookups below show they
  // still resolve to Formulas and Vars.
  const std::string names[] = {"Formulas.dat", "vars"};
  db.StartTransaction(names);
  EXPECT_TRUE(db.RestrictedTransaction());
  // Opened for the transaction, by no cursor.
  ASSERT_EQ(db.TableCount(), 2u);
  TDataTable* formulas = db.FindTable("Formulas");
  TDataTable* table = db.FindTable("Vars");
  EXPECT_TRUE(formulas->InTransaction());
  EXPECT_EQ(table->OpenCount(), 0);
  EXPECT_EQ(table->LockEntry()->Slot(), 1); // taken first: its slot comes first
  EXPECT_EQ(formulas->LockEntry()->Slot(), 2);
  EXPECT_EQ(SeenByChild("Vars"), "locked");
  EXPECT_EQ(SeenByChild("Formulas"), "locked");
  // A table outside the list, created during the transaction, is not held, and the child sees it
  // empty.
  db.CreateTable("Other", test::VarsStructure());
  EXPECT_EQ(SeenByChild("Other"), "0 ");

  test::AppendRecord(*table, "c", 3);
  db.Commit();
  EXPECT_EQ(db.TableCount(), 0u); // held by nothing now
  EXPECT_EQ(SeenByChild("Vars"), "3 a");
}

TEST_F(TransactionsTest, ATransactionOnAllTablesKeepsOtherWritersOutUntilItEnds) {
  db.StartTransaction();
  EXPECT_FALSE(db.RestrictedTransaction());
  // A transaction with no list takes the database-wide lock instead of per-table locks.
  EXPECT_TRUE(db.Locks().DatabaseTransactionLocked());
  EXPECT_EQ(SeenByChild("Formulas"), "locked"); // not open here, covered all the same
  // A table opened during the transaction joins it.
  TDataTable& formulas = db.OpenTable("Formulas");
  EXPECT_TRUE(formulas.InTransaction());
  test::AppendRecord(formulas, "f", 1);
  db.Rollback();
  // The rollback drops the record appended after Formulas joined the transaction.
  EXPECT_EQ(formulas.DataFile().RecordCount(), 0);
  EXPECT_FALSE(db.Locks().DatabaseTransactionLocked());
  EXPECT_EQ(SeenByChild("Formulas"), "0 ");
}

TEST_F(TransactionsTest, ATransactionThatCannotLockTheDatabaseDoesNotStart) {
  // The child starts a whole-database transaction and keeps it while this process tries to start
  // its own.
  test::THoldingChild other([this] {
    test::ChildEngine().Open(dir.Path().string()).StartTransaction();
    return true;
  });
  ASSERT_TRUE(other.Held());
  // The message names the database as NameForMessages gives it.
  EXPECT_EQ(EngineErrorOf([&] { db.StartTransaction(); }),
            "VXDB Engine Error # 10229 Transaction cannot lock the database '" +
                db.NameForMessages() + "'");
  // A failed start leaves neither the database nor its open table in a transaction.
  EXPECT_FALSE(db.InTransaction());
  EXPECT_FALSE(vars->InTransaction());
}

TEST_F(TransactionsTest, ClosingTheDatabaseInATransactionUndoesIt) {
  // Opening the same directory under another name returns the same database object.
  TDataDirectory& again = side.Session.OpenDatabase("Again", dir.Path().string(), false);
  ASSERT_EQ(&again, &db);
  db.StartTransaction();
  test::AppendRecord(*vars, "lost", 9);
  side.Session.CloseDatabase(db, true);
  // Closing the database during the transaction undoes the append, as the child's view of the file
  // shows.
  EXPECT_EQ(SeenByChild("Vars"), "2 a");
}

} // namespace
} // namespace vx
