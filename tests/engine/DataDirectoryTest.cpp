/*
 * Exercises a data directory (a database opened on a folder): name resolution, sharing tables
 * among cursors, exclusive and kept-open tables, creating, deleting and renaming table files,
 * encrypted tables and read-only directories. Each test gets a fresh fixture, so a new temporary
 * directory and an engine side with the database already open on it. Engine errors are compared by
 * their full message text through EngineErrorOf, or by the error number where only that matters.
 * Encrypted-table tests reuse the fixture and add a password hook; read-only tests build their own
 * sides so they can change the lock file first.
 */
#include "EngineFixture.h"
#include "engine/DataCursor.h"
#include "engine/TableNames.h"
#include "storage/DataPassword.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace vx {
namespace {

namespace fs = std::filesystem;
using test::EngineErrorOf;

// The message names 'Vars', so it only fits refusals on that table; other names spell their
// message out.
constexpr const char* AccessDenied =
    "VXDB Engine Error # 11013 Access denied to table or backup file 'Vars'";

class DataDirectoryTest : public ::testing::Test {
protected:
  // Checks only that the file exists in the fixture's directory, not what it holds.
  bool OnDisk(const std::string& fileName) const { return fs::exists(dir.Path() / fileName); }

  // Declaration order matters: db's initializer calls side.Open with dir's path, so dir and side
  // must be built before it.
  test::TTempDir dir;
  test::TEngineSide side;
  TDataSession& session = side.Session;
  TDataDirectory& db = side.Open(dir.Path().string());
};

// Resolution keeps the base name only. The path's directories and one ".dat" in any case are
// dropped, so "Vars.dat.dat" gives "Vars.dat" and ".txt" stays. The result is cut to 60
// characters, not bytes, so 59 x's and two two-byte letters keep one letter.
TEST_F(DataDirectoryTest, TableNamesAreResolvedToTheirFileBaseName) {
  const std::string long61(61, 'x');
  struct TCase {
    std::string Given;
    std::string Resolved;
  } cases[] = {
      {"Vars", "Vars"},
      {"Vars.dat", "Vars"},
      {"Vars.DAT", "Vars"},
      {"/elsewhere/data/Vars.dat", "Vars"}, // the database's directory, not the path's
      {"C:\\data\\Vars.dat", "Vars"},
      {"Vars.txt", "Vars.txt"},
      {"Vars.dat.dat", "Vars.dat"},
      {long61, std::string(60, 'x')},
      {std::string(59, 'x') + "ЖЖ", std::string(59, 'x') + "Ж"}, // characters, not bytes
  };
  // Streaming the given name labels the failing case.
  for (const TCase& c : cases)
    EXPECT_EQ(db.ResolveTableName(c.Given), c.Resolved) << c.Given;

  // A 61-character name opens the table whose file has the first 60.
  db.CreateTable(db.ResolveTableName(long61 + ".dat"), test::VarsStructure());
  // The create was given the resolved name, so the file carries the 60-character base.
  EXPECT_TRUE(OnDisk(std::string(60, 'x') + ".dat"));
  TDataTable& table = db.OpenTable(long61);
  EXPECT_EQ(table.FileBaseName(), std::string(60, 'x'));
  // The lookup ignores case: 60 upper-case X's reach the same table object.
  EXPECT_EQ(&db.OpenTable(std::string(60, 'X')), &table);
}

// A cursor's owner may outlive the database (a component still holding it when the
// session closes): the database closes and detaches the cursors still on it.
TEST_F(DataDirectoryTest, ClosingTheDatabaseLeavesItsCursorsClosedAndDetached) {
  db.CreateTable("Vars", test::VarsStructure());
  auto open = std::make_unique<TDataCursor>(db);
  open->SetTableName("Vars");
  open->Open();
  auto unopened = std::make_unique<TDataCursor>(db);
  EXPECT_EQ(db.CursorCount(), 2u);
  // A cursor on the stack counts like the heap ones, making three.
  TDataCursor gone(db);
  EXPECT_EQ(db.CursorCount(), 3u);

  // After this the session holds no database, and the fixture's db reference must not be used
  // again; only the cursors are touched.
  session.CloseDatabase(db, true);
  EXPECT_EQ(session.DatabaseCount(), 0u);
  for (TDataCursor* cursor : {open.get(), unopened.get()}) {
    EXPECT_FALSE(cursor->IsOpen());
    EXPECT_FALSE(cursor->Attached());
    // A detached cursor refuses to open with the engine's error instead of reaching the freed
    // database.
    EXPECT_THROW(cursor->Open(), EDatabaseError);
  }
  open.reset(); // destroying a detached cursor touches nothing freed
  unopened.reset();
}

TEST_F(DataDirectoryTest, MemoryInAnyCaseIsTheInMemoryStore) {
  for (const char* name : {"Memory", "memory", "MEMORY"}) {
    // The name alone selects the in-memory store, whatever its case and the directory given.
    TDataDirectory& memory = session.OpenDatabase(name, dir.Path().string(), false);
    EXPECT_TRUE(memory.InMemory());
    // The name is normalised to "Memory" whatever case was given.
    EXPECT_EQ(memory.DatabaseName(), "Memory");
    EXPECT_EQ(memory.NameForMessages(), "Memory");
    // Its lock file and tables never reach the disk.
    memory.CreateTable("Vars", test::VarsStructure());
    EXPECT_FALSE(OnDisk("Vars.dat"));
    EXPECT_TRUE(memory.TableExists("Vars"));
    EXPECT_EQ(memory.ListTables(), std::vector<std::string>{"Vars"});
    // db is the fixture's directory database, a separate object from the memory store.
    EXPECT_FALSE(db.TableExists("Vars")); // the directory itself has no such table
    memory.DeleteTable("Vars");
    session.CloseDatabase(memory);
  }
  // An empty directory is accepted for the memory store.
  TDataDirectory& bare = session.OpenDatabase("memory", "", false);
  EXPECT_TRUE(bare.InMemory());
  EXPECT_EQ(bare.Directory(), "");
}

TEST_F(DataDirectoryTest, DatabasesOnOneDirectoryAreOneObjectWhateverTheCase) {
  fs::create_directory(dir.Path() / "Data");
  TDataDirectory& first = session.OpenDatabase("First", (dir.Path() / "Data").string(), false);
  // The second path differs in case and has a trailing separator, yet the session hands back the
  // first object and counts a second reference.
  TDataDirectory& second = session.OpenDatabase("Second", (dir.Path() / "DATA/").string(), false);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(first.DatabaseName(), "First");
  EXPECT_EQ(first.ReferenceCount(), 2);
  // Messages name the directory by its first spelling.
  EXPECT_EQ(first.NameForMessages(), (dir.Path() / "Data").string());

  // Dropping one reference leaves the shared object working for the other.
  session.CloseDatabase(second);
  first.CreateTable("Vars", test::VarsStructure()); // still working
  EXPECT_TRUE(fs::exists(dir.Path() / "Data" / "Vars.dat"));
  // Counted before the close because the fixture's own database is also in the session.
  const size_t databases = session.DatabaseCount();
  session.CloseDatabase(first);
  EXPECT_EQ(session.DatabaseCount(), databases - 1);
}

TEST_F(DataDirectoryTest, TablesAreSharedByCursorsAndFreedWithTheLast) {
  db.CreateTable("Vars", test::VarsStructure());
  TDataTable& table = db.OpenTable("Vars");
  // A second open under another case shares the object and raises its open count to 2.
  EXPECT_EQ(&db.OpenTable("VARS"), &table);
  EXPECT_EQ(table.OpenCount(), 2);
  EXPECT_TRUE(table.Opened());
  EXPECT_NE(table.LockEntry(), nullptr); // shared and writable
  // The first close only lowers the count; the second frees the table.
  db.CloseTable(table);
  EXPECT_EQ(db.TableCount(), 1u);
  db.CloseTable(table);
  EXPECT_EQ(db.TableCount(), 0u);
  // Files(false) lists the engine's open files; only the lock file remains, so the table's files
  // were closed.
  EXPECT_TRUE(side.Engine.Files(false).Names().size() == 1); // the lock file alone
}

TEST_F(DataDirectoryTest, ExclusiveOpensAreRefusedAtOnce) {
  db.CreateTable("Vars", test::VarsStructure());
  TDataTable& shared = db.OpenTable("Vars");
  // Waiting would not help: the holder is this session's own cursor.
  session.SetLockRetryCount(255);
  session.SetLockWaitTime(1000);
  // With the shared open held, the exclusive request is refused with AccessDenied.
  EXPECT_EQ(EngineErrorOf([&] { db.OpenTable("Vars", true); }), AccessDenied);
  db.CloseTable(shared);

  TDataTable& exclusive = db.OpenTable("Vars", true);
  EXPECT_TRUE(exclusive.Exclusive());
  // An exclusive table has no lock entry.
  EXPECT_EQ(exclusive.LockEntry(), nullptr);
  EXPECT_EQ(EngineErrorOf([&] { db.OpenTable("Vars"); }), AccessDenied);
  // The same refusal carries the access error code and the database's message name.
  try {
    db.OpenTable("Vars");
  } catch (const EVXDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), VXDB_OSEACCES);
    EXPECT_EQ(e.ErrorDatabaseName(), db.NameForMessages());
  }
  db.CloseTable(exclusive);
  EXPECT_EQ(db.TableCount(), 0u);
}

TEST_F(DataDirectoryTest, KeepTablesOpenKeepsTheFilesOpenBetweenCursors) {
  fs::create_directory(dir.Path() / "kept");
  // The last argument opens this database with its tables kept open.
  TDataDirectory& kept = session.OpenDatabase("Kept", (dir.Path() / "kept").string(), true);
  kept.CreateTable("Vars", test::VarsStructure());
  TDataTable& table = kept.OpenTable("Vars");
  const int32_t handle = table.DataFile().Handle();
  // Closing the last cursor leaves the table counted and its files open.
  kept.CloseTable(table);
  ASSERT_EQ(kept.TableCount(), 1u);
  EXPECT_TRUE(table.Opened());
  EXPECT_EQ(&kept.OpenTable("Vars"), &table);
  // The same handle shows the data file was reused, not reopened.
  EXPECT_EQ(table.DataFile().Handle(), handle); // not opened again
  kept.CloseTable(table);
  // An exclusive table is not kept.
  EXPECT_EQ(EngineErrorOf([&] { kept.OpenTable("Vars", true); }),
            "VXDB Engine Error # 11013 Access denied to table or backup file 'Vars'");
}

TEST_F(DataDirectoryTest, AnExclusiveTableWritesItsChangesAsItCloses) {
  db.CreateTable("Vars", test::VarsStructure());
  const auto size = fs::file_size(dir.Path() / "Vars.dat");
  TDataTable& table = db.OpenTable("Vars", true);
  // Records go to the exclusively opened table; the data file on disk stays the same size until
  // the close.
  for (int i = 0; i < 3; ++i)
    test::AppendRecord(table, "r" + std::to_string(i), i, false);
  EXPECT_EQ(fs::file_size(dir.Path() / "Vars.dat"), size);
  db.CloseTable(table);
  // Closing writes the held changes, so the file grows.
  EXPECT_GT(fs::file_size(dir.Path() / "Vars.dat"), size);
  TDataTable& again = db.OpenTable("Vars");
  EXPECT_EQ(again.DataFile().RecordCount(), 3);
  // Records are numbered from 1, so the third appended, "r2", is record 3.
  EXPECT_EQ(test::NameOf(again, 3), "r2");
}

TEST_F(DataDirectoryTest, ATableWithoutItsIndexFileOpensMarkedForRebuilding) {
  db.CreateTable("Vars", test::VarsStructure());
  {
    TDataTable& table = db.OpenTable("Vars");
    test::AppendRecord(table, "x", 1);
    db.CloseTable(table);
  }
  // The index file is removed after a record was written, so only the data file holds it.
  fs::remove(dir.Path() / "Vars.idx");
  // The open recreates an empty index file: no pages, only the default primary descriptor, and
  // records still read by number.
  TDataTable& table = db.OpenTable("Vars");
  EXPECT_TRUE(table.IndexMissing());
  EXPECT_TRUE(OnDisk("Vars.idx"));
  EXPECT_EQ(table.IndexFile().PageCount(), 0);
  EXPECT_TRUE(table.IndexFile().Descriptor(0).IsDefaultPrimary());
  EXPECT_EQ(test::NameOf(table, 1), "x");
  db.CloseTable(table);
  // Once closed, the table reopens with its index file present and no longer marked missing.
  EXPECT_FALSE(db.OpenTable("Vars").IndexMissing());
}

TEST_F(DataDirectoryTest, AMissingDataFileIsAnErrorAndLeavesNothingOpen) {
  // No data file gives error 11010 and leaves no table counted.
  EXPECT_EQ(EngineErrorOf([&] { db.OpenTable("Vars"); }),
            "VXDB Engine Error # 11010 Table or backup file 'Vars' does not exist");
  EXPECT_EQ(db.TableCount(), 0u);
  db.CreateTable("Vars", test::VarsStructure());
  fs::remove(dir.Path() / "Vars.dat");
  // With the index file present but the data file removed the open still fails; only that some
  // error arises is checked.
  EXPECT_NE(EngineErrorOf([&] { db.OpenTable("Vars"); }), "no error");
  EXPECT_EQ(side.Engine.Files(false).Names().size(), 1u); // the lock file alone
}

TEST_F(DataDirectoryTest, CreatingChecksTheDefinitionAndLeavesNothingBehindOnFailure) {
  TTableStructure tooWide;
  // Seventy 512-character string fields exceed the maximum record size.
  for (int i = 1; i <= 70; ++i)
    tooWide.Fields.emplace_back(i, "F" + std::to_string(i), etString, estNone, 512);
  EXPECT_EQ(EngineErrorOf([&] { db.CreateTable("Wide", tooWide); }),
            "VXDB Engine Error # 9477 Maximum record size exceeded in the table 'Wide'");
  TTableStructure badIndex = test::VarsStructure();
  // A secondary index named with a leading digit is rejected with error 10022.
  badIndex.Indexes.push_back({});
  badIndex.Indexes[0].Name = "9lives";
  badIndex.Indexes[0].FieldCount = 1;
  badIndex.Indexes[0].Fields[0] = 1;
  EXPECT_EQ(EngineErrorOf([&] { db.CreateTable("Bad", badIndex); }),
            "VXDB Engine Error # 10022 Invalid secondary index name '9lives' specified for the "
            "table 'Bad'");
  TTableStructure tooMany = test::VarsStructure();
  // Thirty-one secondary indexes, or a 512-byte index page below, both give error 9487; only the
  // number is checked.
  tooMany.Indexes.resize(31);
  EXPECT_NE(EngineErrorOf([&] { db.CreateTable("Many", tooMany); }).find("# 9487"),
            std::string::npos);
  TTableStructure smallPages = test::VarsStructure();
  smallPages.IndexPageSize = 512;
  EXPECT_NE(EngineErrorOf([&] { db.CreateTable("Small", smallPages); }).find("# 9487"),
            std::string::npos);
  // None of the failed creates leaves a data, index or BLOB file behind.
  for (const char* name : {"Wide", "Bad", "Many", "Small"})
    for (const char* extension : {".dat", ".idx", ".blb"})
      EXPECT_FALSE(OnDisk(std::string(name) + extension)) << name << extension;
  // Nor does a failed create harm a table of that name.
  db.CreateTable("Vars", test::VarsStructure());
  test::AppendRecord(db.OpenTable("Vars"), "kept");
  db.CloseTable(*db.FindTable("Vars"));
  // Creating over an existing table with a bad definition fails before touching its files, so the
  // record written is still there.
  EXPECT_NE(EngineErrorOf([&] { db.CreateTable("Vars", tooWide); }), "no error");
  EXPECT_EQ(test::NameOf(db.OpenTable("Vars"), 1), "kept");

  // A table with BLOB fields gets its third file.
  TTableStructure memo = test::VarsStructure();
  // A memo field makes the table need a BLOB file; Vars has none.
  memo.Fields.emplace_back(3, "Note", etBlob, estMemo);
  db.CreateTable("Notes", memo);
  EXPECT_TRUE(OnDisk("Notes.blb"));
  EXPECT_FALSE(OnDisk("Vars.blb"));
  TDataTable& notes = db.OpenTable("Notes");
  EXPECT_TRUE(notes.BlobFile().IsOpen());
}

TEST_F(DataDirectoryTest, ANewTableHasItsIndexesAndFullTextSettings) {
  TTableStructure structure = test::VarsStructure();
  structure.Fields.emplace_back(3, "Note", etBlob, estMemo);
  structure.IndexPageSize = 2048;
  structure.PrimaryIndex.FieldCount = 1;
  structure.PrimaryIndex.Fields[0] = 1; // Name
  // The name is given with surrounding spaces, which the stored descriptor drops.
  structure.Indexes.push_back(TIndexDescriptor::OnFields("  ByValue ", {2}));
  structure.FullTextIndex.FieldCount = 1;
  structure.FullTextIndex.Fields[0] = 3;
  structure.TextIndexParams = TTextIndexParams::Defaults();
  structure.TextIndexParams->StopWords = {"the", "a"};
  db.CreateTable("Vars", structure);

  TDataTable& table = db.OpenTable("Vars");
  TIndexFile& index = table.IndexFile();
  EXPECT_EQ(index.PageSize(), 2048u);
  EXPECT_TRUE(index.Descriptor(0).Unique);
  EXPECT_EQ(index.Descriptor(0).Fields[0], 1);
  // Descriptor 0 is the primary index, made unique on Name.
  EXPECT_EQ(index.Descriptor(0).KeySize, 32); // a null byte and 31 for String(30)
  ASSERT_EQ(index.SecondaryCount(), 1);
  EXPECT_EQ(index.Descriptor(1).Name, "ByValue");
  // The full-text index sits in descriptor slot 31, apart from the secondaries that start at 1.
  EXPECT_EQ(index.Descriptor(31).Fields[0], 3);
  EXPECT_EQ(ReadTextIndexParams(index).StopWords, (std::vector<std::string>{"the", "a"}));
  EXPECT_FALSE(table.IndexMissing());
  // The files pass the checks a cursor's open runs.
  table.DataFile().CheckAfterOpen();
  index.CheckAfterOpen();
  table.BlobFile().CheckAfterOpen();
}

TEST_F(DataDirectoryTest, TablesInUseCannotBeCreatedDeletedOrRenamed) {
  db.CreateTable("Vars", test::VarsStructure());
  TDataTable& table = db.OpenTable("Vars");
  // Create, delete and rename are each refused while a cursor holds the table.
  EXPECT_EQ(EngineErrorOf([&] { db.CreateTable("Vars", test::VarsStructure()); }), AccessDenied);
  EXPECT_EQ(EngineErrorOf([&] { db.DeleteTable("Vars"); }), AccessDenied);
  EXPECT_EQ(EngineErrorOf([&] { db.RenameTable("Vars", "Other", false); }), AccessDenied);
  db.CloseTable(table);
  // Once closed, deleting removes the data and index files.
  db.DeleteTable("Vars");
  EXPECT_FALSE(OnDisk("Vars.dat"));
  EXPECT_FALSE(OnDisk("Vars.idx"));
  EXPECT_FALSE(db.TableExists("Vars"));
}

TEST_F(DataDirectoryTest, RenamingMovesEveryFileOrNone) {
  TTableStructure memo = test::VarsStructure();
  memo.Fields.emplace_back(3, "Note", etBlob, estMemo);
  db.CreateTable("Vars", memo);
  // Only the new name's base counts: its directory is ignored and ".dat" dropped, so the files
  // become Values.*.
  db.RenameTable("Vars", "/anywhere/Values.dat", false);
  for (const char* extension : {".dat", ".idx", ".blb"}) {
    EXPECT_TRUE(OnDisk(std::string("Values") + extension));
    EXPECT_FALSE(OnDisk(std::string("Vars") + extension));
  }
  // Aside as a backup, replacing an older one.
  dir.WriteFile("Values.dbk", "older");
  // true renames to the backup extensions with an empty new name keeping the base; the five-byte
  // "older" file is replaced, hence a larger size.
  db.RenameTable("Values", "", true);
  for (const char* extension : {".dbk", ".ibk", ".bbk"})
    EXPECT_TRUE(OnDisk(std::string("Values") + extension));
  EXPECT_GT(fs::file_size(dir.Path() / "Values.dbk"), 5u);

  // A name in use stops the rename, and the files renamed so far come back.
  db.CreateTable("A", memo);
  // B.idx in the way makes the second file's rename fail, and the data file already renamed is
  // moved back.
  dir.WriteFile("B.idx", "in the way");
  EXPECT_NE(EngineErrorOf([&] { db.RenameTable("A", "B", false); }), "no error");
  for (const char* extension : {".dat", ".idx", ".blb"})
    EXPECT_TRUE(OnDisk(std::string("A") + extension)) << extension;
  EXPECT_FALSE(OnDisk("B.dat"));
}

TEST_F(DataDirectoryTest, TablesAreTestedListedAndGivenUniqueTemporaryNames) {
  db.CreateTable("Vars", test::VarsStructure());
  db.CreateTable("Formulas", test::VarsStructure());
  dir.WriteFile("readme.txt", "");
  // Existence ignores case and the ".dat" extension; readme.txt is not listed as a table.
  EXPECT_TRUE(db.TableExists("vars"));
  EXPECT_TRUE(db.TableExists("Vars.dat"));
  EXPECT_FALSE(db.TableExists("Nothing"));
  std::vector<std::string> tables = db.ListTables();
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(tables, (std::vector<std::string>{"Formulas", "Vars"}));

  const std::string first = db.UniqueTemporaryTableName();
  // The first temporary name ends in 0; once a table of that name exists the next one ends in 1.
  EXPECT_TRUE(first.ends_with("0.dat"));
  db.CreateTable(db.ResolveTableName(first), test::VarsStructure(), true);
  const std::string second = db.UniqueTemporaryTableName();
  EXPECT_NE(second, first);
  EXPECT_TRUE(second.ends_with("1.dat"));
}

TEST_F(DataDirectoryTest, ATemporaryTableGoesWithItsLastClose) {
  // Resolving strips ".dat" so the name can be used with each extension below.
  const std::string name = db.ResolveTableName(db.UniqueTemporaryTableName());
  db.CreateTable(name, test::VarsStructure(), true);
  EXPECT_TRUE(OnDisk(name + ".dat"));
  TDataTable& table = db.OpenTable(name, true, true);
  test::AppendRecord(table, "scratch");
  // The last close of a temporary table deletes its data and index files.
  db.CloseTable(table);
  EXPECT_FALSE(OnDisk(name + ".dat"));
  EXPECT_FALSE(OnDisk(name + ".idx"));
}

// Encrypted tables

class EncryptedTableTest : public DataDirectoryTest {
protected:
  // SetUp runs after the fixture's initializers, so db is already open. Creating the table adds
  // its password to the session; removing all makes each test start without one. The hook counts
  // each call, supplies answer when set and declines when it is empty.
  void SetUp() override {
    TTableStructure structure = test::VarsStructure();
    structure.Encrypted = true;
    structure.Password = "secret";
    db.CreateTable("Vars", structure);
    EXPECT_TRUE(session.HasPassword("secret")); // creating adds it
    session.RemoveAllPasswords();
    session.SetPasswordHook([this](TDataSession& s) {
      ++asked;
      if (answer.empty()) return false;
      s.AddPassword(answer);
      return true;
    });
  }
  int asked = 0;
  std::string answer;
};

TEST_F(EncryptedTableTest, APasswordOfTheSessionOpensItWithoutAsking) {
  // A wrong password first: the engine finds the matching one among the session's without asking
  // the hook.
  session.AddPassword("other");
  session.AddPassword("secret");
  TDataTable& table = db.OpenTable("Vars");
  EXPECT_EQ(asked, 0);
  ASSERT_NE(table.Password(), nullptr);
  EXPECT_EQ(table.Password()->Text(), "secret");
  test::AppendRecord(table, "hidden");
  db.CloseTable(table);
  // Enciphered on disk.
  std::ifstream in(dir / "Vars.dat", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The plain text is absent from the file yet reads back through the cipher.
  EXPECT_EQ(bytes.find("hidden"), std::string::npos);
  EXPECT_EQ(test::NameOf(db.OpenTable("Vars"), 1), "hidden");
}

TEST_F(EncryptedTableTest, WithoutOneTheHookIsAskedOnceAndADeclineFails) {
  // With no password the hook is asked, declines, and the open fails with error 10498.
  EXPECT_EQ(EngineErrorOf([&] { db.OpenTable("Vars"); }),
            "VXDB Engine Error # 10498 Insufficient rights to the table 'Vars', a password is "
            "required");
  EXPECT_EQ(asked, 1);
  // The failed open leaves no table and no file but the lock file.
  EXPECT_EQ(db.TableCount(), 0u);
  EXPECT_EQ(side.Engine.Files(false).Names().size(), 1u); // nothing left open but the lock file

  answer = "secret";
  TDataTable& table = db.OpenTable("Vars");
  // The hook is asked again and its answer is kept as the table's password.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(table.Password()->Text(), "secret");
}

TEST_F(EncryptedTableTest, ItsIndexFileIsMadeAnewWithItsCipher) {
  session.AddPassword("secret");
  fs::remove(dir.Path() / "Vars.idx");
  // With the password known, the missing index file is recreated.
  TDataTable& table = db.OpenTable("Vars");
  EXPECT_TRUE(table.IndexMissing());
  db.CloseTable(table);
  // Reopening finds the recreated index readable, so it is no longer marked missing.
  EXPECT_FALSE(db.OpenTable("Vars").IndexMissing()); // it opens with the table's cipher
}

// Read-only directories

TEST(ReadOnlyDirectoryTest, AnUnwritableLockFileMakesTheDatabaseReadOnlyWithoutLocking) {
  test::TTempDir dir;
  {
    // The side in its own block is destroyed, closing the lock file before its mode changes.
    test::TEngineSide side;
    side.Open(dir.Path().string()).CreateTable("Vars", test::VarsStructure());
  }
  // Root writes anything, so the mode bits alone stop nothing: the engine takes a file
  // without write bits as read-only, as it does one on read-only media.
  fs::permissions(dir.Path() / "vxdb.lck",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  test::TEngineSide side;
  TDataDirectory& db = side.Open(dir.Path().string());
  EXPECT_TRUE(db.ReadOnly());
  EXPECT_TRUE(db.Locks().NoLocking());
  TDataTable& table = db.OpenTable("Vars");
  EXPECT_TRUE(table.ReadOnly());
  EXPECT_TRUE(table.NoLocking());
  EXPECT_EQ(table.LockEntry(), nullptr);
  // With locking off the call returns false.
  EXPECT_FALSE(table.ReadLockAndDetectChanges()); // nothing to lock, nothing detected
  EXPECT_EQ(EngineErrorOf([&] { db.CreateTable("New", test::VarsStructure()); }),
            "VXDB Engine Error # 11013 Access denied to table or backup file 'New'");
  EXPECT_EQ(EngineErrorOf([&] { db.DeleteTable("Vars"); }), AccessDenied);
  // On a read-only database starting a transaction is ignored.
  db.StartTransaction(); // nothing happens
  EXPECT_FALSE(db.InTransaction());
}

TEST(ReadOnlyDirectoryTest, ADirectoryWhereNoLockFileCanBeMadeIsReadOnly) {
  test::TTempDir dir;
  // A directory the lock file cannot be created in: its name is taken by a directory.
  fs::create_directory(dir.Path() / "vxdb.lck");
  test::TEngineSide side;
  TDataDirectory& db = side.Open(dir.Path().string());
  EXPECT_TRUE(db.ReadOnly());
  EXPECT_TRUE(db.Locks().NoLocking());
}

} // namespace
} // namespace vx
