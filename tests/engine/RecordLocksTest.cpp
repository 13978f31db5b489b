#include "engine/RecordLocks.h"

#include "LockingFixture.h"
#include "storage/EngineFile.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

using test::EngineErrorOf;

constexpr const char* CannotLockRecord =
    "VXDB Engine Error # 10258 Cannot lock record in the table 'Vars'";
constexpr const char* CannotLockTable = "VXDB Engine Error # 10241 Cannot lock the table 'Vars'";
constexpr const char* CannotUnlock =
    "VXDB Engine Error # 10242 Cannot unlock the table or record in the table 'Vars'";

// A data file whose messages name its table, as a table's data file does.
class TTableFile : public TEngineFile {
public:
  TTableFile(TStorageEngine& engine, const std::string& fileName) : TEngineFile(engine) {
    SetFileName(fileName);
  }
  std::string GetFileName() const override { return "Vars"; }
};

// One table object of one process: the data file, open for shared use, and its bookkeeping.
struct TTableSide {
  TTableSide(TStorageEngine& engine, const std::string& fileName)
      : File(engine, fileName), Locks(File, TLockLayout(engine.Settings()), Session) {
    File.Open();
  }
  TTableFile File;
  // A couple of quick retries: a record held elsewhere fails at once.
  TSessionLockSettings Session{TLockSettings{2, 5}, false};
  TRecordLocks Locks;
};

class RecordLocksTest : public ::testing::Test {
protected:
  // Runs `work` on a table object of a child process: whether it returned true.
  bool InChild(const std::function<bool(TRecordLocks&)>& work) {
    return test::RunInChild([&] {
      TStorageEngine engine;
      TTableSide child(engine, dataFile);
      return work(child.Locks);
    });
  }
  static bool CannotLock(TRecordLocks& locks, int32_t n) {
    return EngineErrorOf([&] { locks.LockRecord(n); }) == CannotLockRecord;
  }
  static bool Locks(TRecordLocks& locks, int32_t n) {
    locks.LockRecord(n);
    return locks.LockedRecords().Contains(n);
  }

  test::TTempDir dir;
  std::string dataFile = dir.WriteFile("Vars.dat", "records");
  TStorageEngine engine;
  TTableSide table{engine, dataFile};
  TRecordLocks& locks = table.Locks;
};

TEST_F(RecordLocksTest, ARecordLocksOnceAndOthersWaitForItInVain) {
  EXPECT_FALSE(locks.LockRecord(5));
  EXPECT_EQ(EngineErrorOf([&] { locks.LockRecord(5); }), CannotLockRecord);
  EXPECT_EQ(EngineErrorOf([&] { locks.LockRecord(0); }), CannotLockRecord);
  EXPECT_EQ(EngineErrorOf([&] { locks.LockRecord(200'000'001); }), CannotLockRecord);

  EXPECT_TRUE(InChild([](TRecordLocks& child) { return CannotLock(child, 5) && Locks(child, 6); }));
  // Another table object of this process (another session) shares the file and meets the
  // same lock.
  TTableSide other(engine, dataFile);
  EXPECT_TRUE(CannotLock(other.Locks, 5));

  locks.UnlockRecord(5);
  EXPECT_EQ(EngineErrorOf([&] { locks.UnlockRecord(5); }), CannotUnlock);
  EXPECT_TRUE(InChild([](TRecordLocks& child) { return Locks(child, 5); }));
  // Beyond the bitmaps' first capacity they grow.
  EXPECT_TRUE(Locks(locks, 100'000));
  locks.UnlockAllRecords(false);
  EXPECT_FALSE(locks.LockedRecords().Any());
  EXPECT_TRUE(InChild([](TRecordLocks& child) { return Locks(child, 100'000); }));
}

TEST_F(RecordLocksTest, InsideATransactionUnlocksWaitForItsEnd) {
  locks.BeginTransaction();
  locks.LockRecord(5);
  locks.UnlockRecord(5);
  EXPECT_FALSE(locks.LockedRecords().Contains(5));
  EXPECT_TRUE(locks.PendingRecords().Contains(5));
  EXPECT_TRUE(InChild([](TRecordLocks& child) { return CannotLock(child, 5); }));
  // Locking it again takes the byte that is still held.
  EXPECT_TRUE(Locks(locks, 5));
  EXPECT_FALSE(locks.PendingRecords().Contains(5));
  locks.UnlockRecord(5);
  EXPECT_EQ(EngineErrorOf([&] { locks.LockTable(); }), CannotLockTable);
  locks.UnlockAllRecords(true); // only the end of the transaction releases them
  EXPECT_TRUE(InChild([](TRecordLocks& child) { return CannotLock(child, 5); }));
  locks.EndTransaction();
  EXPECT_FALSE(locks.PendingRecords().Any());
  EXPECT_TRUE(InChild([](TRecordLocks& child) { return Locks(child, 5); }));

  // The table lock as well.
  locks.BeginTransaction();
  locks.LockTable();
  locks.UnlockTable();
  EXPECT_TRUE(locks.TableUnlockDeferred());
  EXPECT_FALSE(locks.LockRecord(7)); // still covered by the table lock
  locks.UnlockRecord(7);
  EXPECT_TRUE(InChild([](TRecordLocks& child) { return CannotLock(child, 7); }));
  locks.EndTransaction();
  EXPECT_FALSE(locks.TableUnlockDeferred());
  EXPECT_TRUE(InChild([](TRecordLocks& child) { return Locks(child, 7); }));
}

TEST_F(RecordLocksTest, TheTableLockCoversEveryRecordAndExcludesThisTablesRecordLocks) {
  locks.LockRecord(3);
  EXPECT_EQ(EngineErrorOf([&] { locks.LockTable(); }), CannotLockTable);
  locks.UnlockRecord(3);
  EXPECT_TRUE(InChild([](TRecordLocks& child) {
    child.LockRecord(9);
    bool refused = EngineErrorOf([&] { child.LockTable(); }) == CannotLockTable;
    child.UnlockRecord(9);
    return refused;
  }));
  locks.LockTable();
  EXPECT_TRUE(locks.TableLocked());
  EXPECT_EQ(EngineErrorOf([&] { locks.LockTable(); }), CannotLockTable);
  EXPECT_FALSE(locks.LockRecord(9));
  EXPECT_TRUE(InChild([](TRecordLocks& child) { return CannotLock(child, 9); }));
  locks.UnlockTable();
  EXPECT_EQ(EngineErrorOf([&] { locks.UnlockTable(); }), CannotUnlock);
  EXPECT_TRUE(InChild([](TRecordLocks& child) { return Locks(child, 9); }));
}

TEST_F(RecordLocksTest, SemaphoresAreObtainedOnceAmongAllHolders) {
  EXPECT_FALSE(locks.LockSemaphore(0));
  EXPECT_FALSE(locks.LockSemaphore(1025));
  EXPECT_TRUE(locks.LockSemaphore(1024));
  EXPECT_TRUE(locks.LockSemaphore(3));
  EXPECT_FALSE(locks.LockSemaphore(3));
  EXPECT_TRUE(InChild([](TRecordLocks& child) {
    return !child.LockSemaphore(3) && child.LockSemaphore(4) && child.LockRecord(1) == false;
  }));
  EXPECT_TRUE(locks.UnlockSemaphore(3));
  EXPECT_FALSE(locks.UnlockSemaphore(3));
  EXPECT_TRUE(InChild([](TRecordLocks& child) { return child.LockSemaphore(3); }));
  locks.ReleaseAll();
  EXPECT_TRUE(InChild([](TRecordLocks& child) { return child.LockSemaphore(1024); }));
}

class RecordLocksChangeTest : public RecordLocksTest {
protected:
  RecordLocksChangeTest() {
    locks.SetLockEntry(&vars);
    locks.CheckForChanges = [this] {
      ++checks;
      return true;
    };
  }

  test::TProcessSide database{dir / "vxdb.lck", {"Vars"}};
  TDataTableLocks& vars = database.Locks.FindOrAddTable("Vars");
  int checks = 0;
};

TEST_F(RecordLocksChangeTest, ANewlyTakenReadOrWriteLockChecksForChanges) {
  // Outside strict change detection a record lock takes the read lock and checks once.
  EXPECT_TRUE(locks.LockRecord(5));
  EXPECT_EQ(vars.Flags(), TDataTableLocks::ReadLocked);
  EXPECT_FALSE(locks.LockRecord(6));
  EXPECT_EQ(checks, 1);
  EXPECT_FALSE(locks.ReadLockAndDetectChanges());
  vars.ReadUnlock();

  // Under strict change detection the cursor has checked already.
  table.Session.StrictChangeDetection = true;
  EXPECT_FALSE(locks.LockRecord(7));
  EXPECT_EQ(checks, 1);
  table.Session.StrictChangeDetection = false;

  // A write lock outside a transaction checks once taken; record locks under it do not.
  EXPECT_TRUE(locks.WriteLock());
  EXPECT_EQ(checks, 2);
  EXPECT_FALSE(locks.LockRecord(8));
  EXPECT_EQ(checks, 2);
  locks.WriteUnlock();
  EXPECT_EQ(vars.Flags(), 0);
  locks.UnlockAllRecords(false);

  // Waiting for a record checks at every attempt and holds no read lock in between.
  auto holder = std::make_unique<test::THoldingChild>([&] {
    static std::optional<TStorageEngine> engine;
    static std::optional<TTableSide> child;
    engine.emplace();
    child.emplace(*engine, dataFile);
    return child->Locks.LockRecord(9) == false;
  });
  ASSERT_TRUE(holder->Held());
  EXPECT_EQ(EngineErrorOf([&] { locks.LockRecord(9); }), CannotLockRecord);
  EXPECT_EQ(checks, 2 + 3);
  EXPECT_EQ(vars.Flags(), 0);
  holder.reset();

  // With the table locked nobody can change it: no read lock, no check.
  locks.LockTable();
  EXPECT_EQ(checks, 6);
  EXPECT_FALSE(locks.ReadLockAndDetectChanges());
  EXPECT_EQ(checks, 6);
}

// Inside a transaction that holds the table's transaction byte, a record added at the end
// needs no byte of its own (no other writer can come in), and no write lock is taken per
// change. The bookkeeping still treats the record as held, and the end of the transaction
// gives back only the bytes that were taken.
TEST_F(RecordLocksChangeTest, ATransactionHoldingItsByteAddsRecordsWithoutTakingTheirBytes) {
  // Without the byte an added record is locked as any other.
  locks.BeginTransaction();
  locks.LockAddedRecord(20);
  EXPECT_TRUE(InChild([](TRecordLocks& child) { return CannotLock(child, 20); }));
  locks.UnlockRecord(20);
  locks.EndTransaction();
  vars.ReadUnlock(); // taken by the record lock, as a cursor operation would hold it

  ASSERT_TRUE(vars.TransactionLock());
  locks.BeginTransaction();
  EXPECT_FALSE(locks.WriteLock());
  EXPECT_EQ(vars.Flags(), TDataTableLocks::TransactionLocked);
  locks.WriteUnlock();
  EXPECT_FALSE(locks.LockAddedRecord(21));
  EXPECT_EQ(EngineErrorOf([&] { locks.LockRecord(21); }), CannotLockRecord);
  locks.UnlockRecord(21);
  EXPECT_TRUE(locks.PendingRecords().Contains(21));
  EXPECT_EQ(EngineErrorOf([&] { locks.LockTable(); }), CannotLockTable);
  // Locked again (an edit of the new record), it takes its byte for real.
  locks.LockAddedRecord(22);
  locks.UnlockRecord(22);
  locks.LockRecord(22);
  EXPECT_TRUE(InChild([](TRecordLocks& child) { return CannotLock(child, 22); }));
  locks.UnlockRecord(22);
  locks.EndTransaction(); // would fail on a byte it never took
  vars.TransactionUnlock();
  EXPECT_FALSE(locks.PendingRecords().Any());
  EXPECT_TRUE(InChild([](TRecordLocks& child) { return Locks(child, 21) && Locks(child, 22); }));
  locks.LockTable();
}

} // namespace
} // namespace vx
