#include "engine/TableLocks.h"

#include "LockingFixture.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

using test::ChildSide;
using test::EngineErrorOf;
using test::TProcessSide;

constexpr const char* CannotReadLock =
    "VXDB Engine Error # 10225 Cannot read lock the table 'Vars'";
constexpr const char* CannotWriteLock =
    "VXDB Engine Error # 10227 Cannot write lock the table 'Vars'";
constexpr const char* TransactionCannotLock =
    "VXDB Engine Error # 10229 Transaction cannot lock the database 'db'";

class TableLocksTest : public ::testing::Test {
protected:
  TableLocksTest() { TProcessSide creator(lockFile, {"Vars", "Formulas"}); }

  // Runs `work` on the table's entry in a child process of its own: whether it returned true.
  bool InChild(const std::function<bool(TDataTableLocks&)>& work, const char* table = "Vars") {
    return test::RunInChild([&] { return work(ChildSide(lockFile).Locks.FindOrAddTable(table)); });
  }
  // A child that holds what `take` took on the table until destroyed.
  std::unique_ptr<test::THoldingChild> Holding(const std::function<bool(TDataTableLocks&)>& take) {
    return std::make_unique<test::THoldingChild>(
        [&] { return take(ChildSide(lockFile).Locks.FindOrAddTable("Vars")); });
  }

  test::TTempDir dir;
  std::string lockFile = dir / "vxdb.lck";
};

TEST_F(TableLocksTest, ReadersShareTheTableWhileAWriterWaitsInVain) {
  TProcessSide side(lockFile);
  TDataTableLocks& vars = side.Locks.FindOrAddTable("Vars");
  EXPECT_TRUE(vars.ReadLock());
  EXPECT_FALSE(vars.ReadLock()); // held already
  EXPECT_EQ(vars.Flags(), TDataTableLocks::ReadLocked);
  EXPECT_TRUE(InChild([](TDataTableLocks& child) {
    if (!child.ReadLock()) return false;
    child.ReadUnlock();
    return EngineErrorOf([&] { child.WriteLock(true); }) == CannotWriteLock && child.Flags() == 0;
  }));
  // Another table is not affected.
  EXPECT_TRUE(InChild([](TDataTableLocks& child) { return child.WriteLock(true); }, "Formulas"));
  vars.ReadUnlock();
  EXPECT_EQ(vars.Flags(), 0);
  EXPECT_TRUE(InChild([](TDataTableLocks& child) { return child.WriteLock(true); }));
}

TEST_F(TableLocksTest, AWriterMakesReadersAndWritersFailUntilItLetsGo) {
  auto writer = Holding([](TDataTableLocks& child) { return child.WriteLock(true); });
  ASSERT_TRUE(writer->Held());
  TProcessSide side(lockFile);
  TDataTableLocks& vars = side.Locks.FindOrAddTable("Vars");
  EXPECT_EQ(EngineErrorOf([&] { vars.ReadLock(); }), CannotReadLock);
  EXPECT_EQ(EngineErrorOf([&] { vars.WriteLock(true); }), CannotWriteLock);
  EXPECT_EQ(vars.Flags(), 0);
  writer.reset();
  EXPECT_TRUE(vars.ReadLock());
  // Taking the write lock gives up this entry's reader byte, which the range covers.
  EXPECT_TRUE(vars.WriteLock(true));
  EXPECT_EQ(vars.Flags(), TDataTableLocks::WriteLocked | TDataTableLocks::TransactionLocked);
  vars.WriteUnlock(true);
  EXPECT_EQ(vars.Flags(), 0);
}

// The write range and the transaction byte are given back with one unlock of the span from one
// to the other where this process holds nothing between them; what it does hold there (another
// table's reader byte, another slot's transaction byte) stays held.
TEST_F(TableLocksTest, AWriteUnlockGivesBackItsRangeAndByteAndNothingHeldBetweenThem) {
  TProcessSide side(lockFile);
  TDataTableLocks& vars = side.Locks.FindOrAddTable("Vars");         // slot 1
  TDataTableLocks& formulas = side.Locks.FindOrAddTable("Formulas"); // slot 2
  TDataTableLocks& items = side.Locks.FindOrAddTable("Items");       // slot 3
  // Whether another process can take the lock on the table.
  auto canTake = [&](const char* table, bool transaction) {
    return InChild(
        [transaction](TDataTableLocks& child) {
          return EngineErrorOf([&] {
                   if (transaction)
                     child.TransactionLock();
                   else
                     child.WriteLock(true);
                 }) == "no error";
        },
        table);
  };
  for (bool heldBetween : {false, true}) {
    SCOPED_TRACE(heldBetween ? "locks held between" : "nothing held between");
    // Slot 1's region and slot 3's byte lie between slot 2's range and slot 2's byte.
    if (heldBetween) {
      ASSERT_TRUE(vars.ReadLock());
      ASSERT_TRUE(items.TransactionLock());
    }
    ASSERT_TRUE(formulas.WriteLock(true));
    EXPECT_FALSE(canTake("Formulas", false));
    formulas.WriteUnlock(true);
    EXPECT_EQ(formulas.Flags(), 0);
    EXPECT_TRUE(canTake("Formulas", false)); // the transaction byte and the range
    EXPECT_EQ(canTake("Vars", false), !heldBetween);
    EXPECT_EQ(canTake("Items", true), !heldBetween);
    if (heldBetween) {
      vars.ReadUnlock();
      items.TransactionUnlock();
    }
  }
}

TEST_F(TableLocksTest, AFailedWriteLockLeavesNoTransactionByteBehind) {
  auto reader = Holding([](TDataTableLocks& child) { return child.ReadLock(); });
  ASSERT_TRUE(reader->Held());
  TProcessSide side(lockFile);
  TDataTableLocks& vars = side.Locks.FindOrAddTable("Vars");
  EXPECT_EQ(EngineErrorOf([&] { vars.WriteLock(true); }), CannotWriteLock);
  EXPECT_EQ(vars.Flags(), 0);
  EXPECT_TRUE(InChild([](TDataTableLocks& child) { return child.TransactionLock(); }));
}

TEST_F(TableLocksTest, TransactionLocksKeepOtherWritersOutUntilReleased) {
  TProcessSide side(lockFile);
  TDataTableLocks& vars = side.Locks.FindOrAddTable("Vars");

  // A transaction on listed tables holds each table's byte.
  EXPECT_TRUE(vars.TransactionLock());
  EXPECT_FALSE(vars.ReadLock()); // nobody else can write: no read lock needed
  EXPECT_FALSE(vars.WriteLock(false));
  vars.WriteUnlock(false);
  EXPECT_TRUE(InChild([](TDataTableLocks& child) {
    return EngineErrorOf([&] { child.WriteLock(true); }) == CannotWriteLock && child.ReadLock();
  }));
  vars.TransactionUnlock();
  EXPECT_EQ(vars.Flags(), 0);

  // A transaction on all tables holds every byte, also of tables the list gains meanwhile.
  side.Locks.LockDatabaseForTransaction();
  TDataTableLocks& items = side.Locks.FindOrAddTable("Items");
  EXPECT_EQ(items.Flags(), TDataTableLocks::TransactionLocked);
  EXPECT_TRUE(InChild([](TDataTableLocks& child) {
    return EngineErrorOf([&] { child.Owner().LockDatabaseForTransaction(); }) ==
               TransactionCannotLock &&
           EngineErrorOf([&] { child.TransactionLock(); }) == TransactionCannotLock &&
           EngineErrorOf([&] { child.WriteLock(true); }) == CannotWriteLock;
  }));
  // A write outside the transaction finds its byte held and leaves it to the database lock.
  EXPECT_FALSE(vars.WriteLock(true));
  vars.WriteUnlock(true);
  EXPECT_TRUE(InChild([](TDataTableLocks& child) {
    return EngineErrorOf([&] { child.TransactionLock(); }) == TransactionCannotLock;
  }));
  side.Locks.UnlockDatabaseForTransaction();
  EXPECT_EQ(vars.Flags(), 0);
  EXPECT_TRUE(InChild([](TDataTableLocks& child) { return child.TransactionLock(); }));

  // While a transaction on all tables writes, the database write lock keeps readers out.
  side.Locks.WriteLockAllTables();
  EXPECT_TRUE(InChild([](TDataTableLocks& child) {
    return EngineErrorOf([&] { child.ReadLock(); }) == CannotReadLock;
  }));
  side.Locks.WriteUnlockAllTables();
  EXPECT_TRUE(InChild([](TDataTableLocks& child) { return child.ReadLock(); }));
}

} // namespace
} // namespace vx
