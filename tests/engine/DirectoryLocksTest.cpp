/*
 * Tests the table list kept in a directory's lock file. The file holds a 4-byte write counter,
 * then a length that counts its own four bytes plus the names, then length-prefixed table names.
 * Each table takes the 1-based slot of its position in that list. Every process reads the list
 * before adding a name, so a table gets the same slot in every process, matched without regard to
 * case. Further tests cover the 4096-table limit, locking turning off when the lock file cannot be
 * created or written, and an in-memory list shared by one process's sessions.
 */
#include "engine/DirectoryLocks.h"

#include "LockingFixture.h"
#include "platform/File.h"
#include "storage/LittleEndian.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace vx {
namespace {

using test::ChildSide;
using test::EngineErrorOf;
using test::TProcessSide;

// Reads the whole file as raw bytes; a missing file gives an empty string.
std::string Contents(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each test gets a fresh temporary directory. The lock file inside it is created by the first
// process that opens the list.
class DirectoryLocksTest : public ::testing::Test {
protected:
  test::TTempDir dir;
  std::string lockFile = dir / "vxdb.lck";
};

TEST_F(DirectoryLocksTest, TheListGivesATableTheSameSlotInEveryProcessAndAppendsNewOnes) {
  {
    TProcessSide first(lockFile, {"Vars", "Formulas"}); // a new file lists the directory
    ASSERT_FALSE(first.Locks.NoLocking());
    EXPECT_EQ(first.Locks.TableCount(), 2);
  }
  std::string image = Contents(lockFile);
  // 22 bytes: the 4-byte write counter plus the 18 that the length field records.
  ASSERT_EQ(image.size(), 22u);
  auto bytes = reinterpret_cast<const uint8_t*>(image.data());
  EXPECT_EQ(GetLE<int32_t>(bytes), 1);      // written once
  EXPECT_EQ(GetLE<int32_t>(bytes + 4), 18); // 4 + (1 + 4) + (1 + 8)
  EXPECT_EQ(image.substr(8), std::string("\4Vars\x08"
                                         "Formulas"));

  TProcessSide parent(lockFile);
  EXPECT_EQ(parent.Locks.FindOrAddTable("Vars").Slot(), 1);
  // The child reads the list the parent left and finds an upper-case spelling in slot 2. It then
  // appends a new table in slot 3.
  EXPECT_TRUE(test::RunInChild([&] {
    TProcessSide& child = ChildSide(lockFile);
    return child.Locks.FindOrAddTable("FORMULAS").Slot() == 2 &&
           child.Locks.FindOrAddTable("Items").Slot() == 3;
  }));
  // This process learns of the child's table from the file before adding its own.
  EXPECT_EQ(parent.Locks.FindOrAddTable("items").Slot(), 3);
  // Orders gets slot 4 only because the parent read slot 3 from the file first.
  EXPECT_EQ(parent.Locks.FindOrAddTable("Orders").Slot(), 4);
  EXPECT_EQ(parent.Locks.Table(4).TableName(), "Orders");
  image = Contents(lockFile);
  // Three writes: the first process's creation of the file, the child's addition of Items and the
  // parent's addition of Orders. Looking up a name already listed writes nothing.
  EXPECT_EQ(GetLE<int32_t>(reinterpret_cast<const uint8_t*>(image.data())), 3);
  EXPECT_EQ(image.substr(8), std::string("\4Vars\x08"
                                         "Formulas\x05Items\x06Orders"));
}

TEST_F(DirectoryLocksTest, A4097thTableFailsAndTheListStaysUsable) {
  std::vector<std::string> names;
  // Slots 1 to 4096 fill the list to its capacity.
  for (int i = 1; i <= 4096; ++i)
    names.push_back("T" + std::to_string(i));
  TProcessSide side(lockFile, names);
  EXPECT_EQ(side.Locks.FindOrAddTable("t4096").Slot(), 4096);
  EXPECT_EQ(EngineErrorOf([&] { side.Locks.FindOrAddTable("One more"); }),
            "VXDB Engine Error # 9480 The database 'db' is full and cannot contain any more "
            "tables");
  // The lock file's write lock was given back: another look-up takes it again at once.
  EXPECT_EQ(side.Locks.FindOrAddTable("T1").Slot(), 1);
  // The refused name was not added.
  EXPECT_EQ(side.Locks.TableCount(), 4096);
}

TEST_F(DirectoryLocksTest, ALockFileThatCannotBeCreatedOrWrittenTurnsLockingOff) {
  { TProcessSide creator(lockFile, {"Vars"}); }
  // Root may write any file, so the mode alone decides: no write bit means read-only.
  std::filesystem::permissions(lockFile,
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  struct TCase {
    const char* What;
    std::string LockFile;
    int32_t Tables;
  };
  const TCase cases[] = {
      {"read-only lock file", lockFile, 1},
      {"directory missing", dir / "missing/vxdb.lck", 0},
  };
  std::string before = Contents(lockFile);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Neither case yields a writable lock file, so locking is off. The read-only file still gives
    // its one listed table; the missing directory gives none.
    TProcessSide side(c.LockFile);
    EXPECT_TRUE(side.Locks.NoLocking());
    EXPECT_EQ(side.Locks.TableCount(), c.Tables);
    // Slots are still handed out, in memory only, so tables keep distinct numbers.
    TDataTableLocks& vars = side.Locks.FindOrAddTable("Vars");
    EXPECT_EQ(vars.Slot(), 1);
    TDataTableLocks& other = side.Locks.FindOrAddTable("Other");
    EXPECT_EQ(other.Slot(), 2);
    // Lock calls report failure, and the database and all-table locks do nothing, which leaves no
    // flag set.
    EXPECT_FALSE(vars.ReadLock());
    EXPECT_FALSE(vars.WriteLock(true));
    side.Locks.LockDatabaseForTransaction();
    side.Locks.WriteLockAllTables();
    EXPECT_EQ(vars.Flags(), 0);
    // Nothing is locked: another process takes every lock of the lock file at once.
    EXPECT_TRUE(test::RunInChild([&] {
      TOsFile file;
      uint64_t lowest = side.Layout.DatabaseWriteLock().Offset;
      return file.Open(lockFile, true, false) &&
             file.LockRegion(lowest, side.Layout.LastByte() - lowest);
    }));
  }
  EXPECT_EQ(Contents(lockFile), before); // nothing written
  // Opening the list does not create the missing directory.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST_F(DirectoryLocksTest, SessionsOfOneProcessMeetOnAnInMemoryLockFile) {
  TStorageEngine engine;
  TLockLayout layout{engine.Settings()};
  // Both instances use the same names with the last argument true. The test expects them to share
  // one list held in memory, with no file on disk.
  TDataDirectoryLocks first(engine, layout, test::QuickLockSettings(), "Memory", "vxdb.lck", true);
  first.OpenLockFile([] { return std::vector<std::string>{"Vars"}; });
  TDataDirectoryLocks second(engine, layout, test::QuickLockSettings(), "Memory", "vxdb.lck", true);
  second.OpenLockFile({});
  EXPECT_FALSE(second.NoLocking());
  EXPECT_FALSE(std::filesystem::exists("vxdb.lck"));
  // A table added through the second instance is seen by the first at the same slot.
  EXPECT_EQ(second.FindOrAddTable("Formulas").Slot(), 2);
  EXPECT_EQ(first.FindOrAddTable("Formulas").Slot(), 2);

  EXPECT_TRUE(first.FindOrAddTable("Vars").WriteLock(true));
  // The first instance's write lock makes the second's read lock throw an engine error rather than
  // return false.
  EXPECT_EQ(EngineErrorOf([&] { second.FindOrAddTable("Vars").ReadLock(); }),
            "VXDB Engine Error # 10225 Cannot read lock the table 'Vars'");
  first.FindOrAddTable("Vars").WriteUnlock(true);
  // Once the write lock is released, the read lock is granted.
  EXPECT_TRUE(second.FindOrAddTable("Vars").ReadLock());
}

} // namespace
} // namespace vx
