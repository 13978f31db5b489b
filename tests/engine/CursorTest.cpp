// The cursor's reading side: opening, natural-order navigation, record numbers, counts,
// bookmarks, and noticing changes made by other cursors and other processes.
#include "EngineFixture.h"
#include "engine/DataCursor.h"
#include "storage/ErrorCodes.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

using test::EngineErrorOf;

// Fixture for the cursor's reading side. Each test gets its own temporary directory, opens it
// through an engine side, and creates the Vars table before the test body runs. Append adds
// records through a table opened apart from any cursor, so cursors opened later find them already
// in the file.
class CursorTest : public ::testing::Test {
protected:
  void SetUp() override { db.CreateTable("Vars", test::VarsStructure()); }

  // Appends records with these names through a table held open for the purpose.
  void Append(std::initializer_list<const char*> names) {
    // Opens the table through the directory, appends, and closes it again. No index keys are
    // written, which is why Opened defaults to natural order; CursorIndexTest hides this with a
    // version that also adds keys.
    TDataTable& table = db.OpenTable("Vars");
    for (const char* name : names)
      test::AppendRecord(table, name);
    db.CloseTable(table);
  }
  // Natural order unless asked: the records these tests append have no keys.
  std::unique_ptr<TDataCursor> Opened(bool naturalOrder = true) {
    // The cursor is opened first and only then switched to natural order. When naturalOrder is
    // false it keeps the index it opened on, which CursorIndexTest expects to be Primary. The name
    // is given with its .dat extension, which TableName later reports without.
    auto cursor = std::make_unique<TDataCursor>(db);
    cursor->SetTableName("Vars.dat");
    cursor->Open();
    if (naturalOrder) cursor->UseNaturalOrder();
    return cursor;
  }
  std::string Name(const TDataCursor& cursor, const std::vector<uint8_t>& record) {
    TDataFile& data = cursor.Table()->DataFile();
    char name[31] = {};
    GetFieldValue(record.data(), *data.FindFieldByName("Name"), name);
    return name;
  }
  // The names GetNextRecord (or GetPriorRecord) returns until the end.
  std::string Walk(TDataCursor& cursor, bool forward) {
    // One buffer, sized from the open cursor's record size, is reused for every step. The loop
    // stops at the first nonzero return (VXDB_EOF forward, VXDB_BOF backward), and the check below
    // expects that failing call to have zeroed the buffer. Names are single letters in these
    // tests, so the result spells the order, e.g. "abde".
    std::vector<uint8_t> record(cursor.RecordSize());
    std::string names;
    while ((forward ? cursor.GetNextRecord(record.data()) : cursor.GetPriorRecord(record.data())) ==
           0)
      names += Name(cursor, record);
    EXPECT_EQ(record, std::vector<uint8_t>(record.size())) << "zeroed at the end";
    return names;
  }
  std::string Current(TDataCursor& cursor) {
    std::vector<uint8_t> record(cursor.RecordSize());
    // Any nonzero result gives "-", so a cursor in a crack or on no record reads as "-".
    return cursor.GetCurrentRecord(record.data()) == 0 ? Name(cursor, record) : "-";
  }

  test::TTempDir dir;
  test::TEngineSide side;
  // Initialized from side and dir, which are declared above it and so are constructed first;
  // placing this member above them would use them before they exist.
  TDataDirectory& db = side.Open(dir.Path().string());
};

// On an empty table the cursor is in both cracks at once, so every read fails and every count and
// record number is zero.
TEST_F(CursorTest, AnEmptyTableHasNoCurrentRecord) {
  auto cursor = Opened();
  EXPECT_EQ(cursor->TableName(), "Vars");
  EXPECT_TRUE(cursor->AtBOF() && cursor->AtEOF());
  // Filled with 0xAA so that the zeroing done by the failed read is visible.
  std::vector<uint8_t> record(cursor->RecordSize(), 0xAA);
  EXPECT_EQ(cursor->GetCurrentRecord(record.data()), VXDB_NOCURRREC);
  EXPECT_EQ(record, std::vector<uint8_t>(record.size()));
  EXPECT_EQ(cursor->GetNextRecord(), VXDB_EOF);
  EXPECT_EQ(cursor->GetPriorRecord(), VXDB_BOF);
  // Last on an empty table must not throw, and it leaves the counts below at zero.
  cursor->Last();
  EXPECT_EQ(cursor->GetRecordCount(), 0);
  EXPECT_EQ(cursor->GetTotalRecordCount(), 0);
  EXPECT_EQ(cursor->GetRecNo(), 0);
  EXPECT_FALSE(cursor->SetRecNo(1));
}

// A fresh cursor stands in the crack before the first record, so with a record present
// GetCurrentRecord answers VXDB_BOF rather than VXDB_NOCURRREC. Stepping off either end returns
// the matching code and zeroes the buffer, and stepping back in from the crack after lands on the
// same single record.
TEST_F(CursorTest, OneRecordIsEnteredFromEitherCrack) {
  Append({"a"});
  auto cursor = Opened();
  EXPECT_TRUE(cursor->AtBOF());
  EXPECT_FALSE(cursor->AtEOF());
  std::vector<uint8_t> record(cursor->RecordSize());
  EXPECT_EQ(cursor->GetCurrentRecord(record.data()), VXDB_BOF);
  EXPECT_EQ(cursor->GetNextRecord(record.data()), 0);
  EXPECT_EQ(Name(*cursor, record), "a");
  EXPECT_EQ(cursor->GetNextRecord(record.data()), VXDB_EOF);
  EXPECT_EQ(record, std::vector<uint8_t>(record.size()));
  EXPECT_EQ(cursor->GetPriorRecord(record.data()), 0);
  EXPECT_EQ(Name(*cursor, record), "a");
  EXPECT_EQ(cursor->GetPriorRecord(), VXDB_BOF);
  EXPECT_EQ(cursor->GetRecordCount(), 1);
}

// Records a to e take slots 1 to 5. Deleting slot 3 removes c, and natural order skips the deleted
// slot in both directions.
TEST_F(CursorTest, NaturalOrderVisitsTheRecordsInUseBothWays) {
  Append({"a", "b", "c", "d", "e"});
  {
    TDataTable& table = db.OpenTable("Vars");
    // DeleteRecord takes the physical record number, so 3 is c.
    ASSERT_TRUE(test::DeleteRecord(table, 3));
    db.CloseTable(table);
  }
  auto cursor = Opened();
  EXPECT_EQ(Walk(*cursor, true), "abde");
  EXPECT_TRUE(cursor->AtEOF());
  // The forward walk left the cursor in the crack after the last record, so walking backward from
  // there reaches all four again.
  EXPECT_EQ(Walk(*cursor, false), "edba");
  cursor->Last();
  EXPECT_EQ(Walk(*cursor, false), "edba");
  EXPECT_EQ(cursor->GetRecordCount(), 4);
  EXPECT_EQ(cursor->GetTotalRecordCount(), 4);

  // First puts the cursor before a, and GetNextRecord lands on a. MoveBy(2) then passes b and the
  // deleted slot to reach d.
  cursor->First();
  cursor->GetNextRecord();
  cursor->MoveBy(2);
  EXPECT_EQ(Current(*cursor), "d");
  cursor->MoveBy(5); // fewer exist: stays, in the crack after
  EXPECT_TRUE(cursor->AtEOF());
  // A move that runs off the end keeps the record it was on: the slot is still d's, 4.
  EXPECT_EQ(cursor->PhysicalRecord(), 4);
  // Counted from d, not from the crack: one step back, past deleted c, is b.
  cursor->MoveBy(-1);
  EXPECT_EQ(Current(*cursor), "b");
  // Nine steps back overshoots a, so the cursor ends in the crack before the first record, and the
  // next step forward enters at a.
  cursor->MoveBy(-9);
  EXPECT_TRUE(cursor->AtBOF());
  EXPECT_EQ(cursor->GetNextRecord(), 0);
  EXPECT_EQ(Current(*cursor), "a");
  // The walks above must have gone through the cursor's read-ahead at least once.
  EXPECT_GT(cursor->ReadAheadCalls(), 0);
}

// The cases run in turn on one cursor; each SetRecNo repositions it from wherever the last
// GetNextRecord left it. With three records, 0 and -4 leave it before the first (next is a), and 2
// finds b (next is c). 4 is past the count and leaves it after the last record, where nothing
// follows.
TEST_F(CursorTest, SetRecNoOutOfRangeEndsInACrack) {
  Append({"a", "b", "c"});
  auto cursor = Opened();
  struct Case {
    int32_t n;
    bool found, atBOF, atEOF;
    const char* next; // what GetNextRecord then returns
  };
  for (const Case& c : {Case{0, false, true, false, "a"}, Case{-4, false, true, false, "a"},
                        Case{2, true, false, false, "c"}, Case{4, false, false, true, "-"}}) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(cursor->SetRecNo(c.n), c.found);
    EXPECT_EQ(cursor->AtBOF(), c.atBOF);
    EXPECT_EQ(cursor->AtEOF(), c.atEOF);
    std::vector<uint8_t> record(cursor->RecordSize());
    EXPECT_EQ(cursor->GetNextRecord(record.data()) == 0 ? Name(*cursor, record) : "-", c.next);
  }
}

// In natural order a bookmark is 4 bytes, and c (slot 3) comes before d, so comparing their
// bookmarks gives -1. Once c is deleted, going to its bookmark with false fails and leaves the
// cursor on d, while with true the same call reports success. With d gone too, nothing follows the
// bookmark, so the cursor ends after the last record, anchored on b in slot 2.
TEST_F(CursorTest, ABookmarkToADeletedRecordLandsOnItsSuccessor) {
  Append({"a", "b", "c", "d"});
  auto cursor = Opened();
  ASSERT_EQ(cursor->GetBookmarkSize(), 4);
  ASSERT_TRUE(cursor->SetRecNo(3));
  std::vector<uint8_t> onC(4), onD(4);
  cursor->GetBookmark(onC.data());
  cursor->GetNextRecord();
  cursor->GetBookmark(onD.data());
  EXPECT_EQ(cursor->CompareBookmarks(onC.data(), onD.data()), -1);
  EXPECT_TRUE(cursor->GotoBookmark(onC.data(), false));
  EXPECT_EQ(Current(*cursor), "c");

  // The deletes below go through the table the cursor itself holds. No other process is involved,
  // and the cursor sees the deletes at its next call.
  TDataTable& table = *cursor->Table();
  ASSERT_TRUE(test::DeleteRecord(table, 3));
  EXPECT_FALSE(cursor->GotoBookmark(onC.data(), false));
  EXPECT_EQ(Current(*cursor), "d");
  EXPECT_TRUE(cursor->GotoBookmark(onC.data(), true));
  ASSERT_TRUE(test::DeleteRecord(table, 4));
  EXPECT_FALSE(cursor->GotoBookmark(onD.data(), false)); // nothing follows: after the last
  EXPECT_TRUE(cursor->AtEOF());
  EXPECT_EQ(cursor->PhysicalRecord(), 2);
}

// Cursors on the same table in one directory share one table object. An append through the other
// cursor's table therefore changes what this cursor counts and walks, without any reopen.
TEST_F(CursorTest, AnotherCursorsInsertIsSeenAtTheNextCall) {
  Append({"a", "b"});
  auto cursor = Opened();
  auto other = Opened();
  EXPECT_EQ(cursor->Table(), other->Table());
  cursor->Last();
  test::AppendRecord(*other->Table(), "c");
  EXPECT_EQ(cursor->GetRecordCount(), 3);
  EXPECT_EQ(Walk(*cursor, false), "cba"); // the crack after b is no longer after the last
}

// While the cursor is open, renaming throws error 10031 naming the open table. Once closed, a full
// path with an extension is accepted and reduced to the bare name, and setting the name does not
// open the cursor.
TEST_F(CursorTest, TheNameIsFixedWhileOpen) {
  auto cursor = Opened();
  EXPECT_EQ(EngineErrorOf([&] { cursor->SetTableName("Other"); }),
            "VXDB Engine Error # 10031 The table 'Vars' is already in use");
  cursor->Close();
  cursor->SetTableName("/somewhere/Other.dat");
  EXPECT_EQ(cursor->TableName(), "Other");
  EXPECT_FALSE(cursor->IsOpen());
}

// The loop runs once per lock protocol, with a fresh cursor each time. In each pass the first
// GetNextRecord lands on a and the second on b, whose image becomes seen. GetCurrentRecord with
// true must accept that image while it still matches the record.
TEST_F(CursorTest, AnEditStartsOnlyOnTheRecordAsTheCallerSawIt) {
  Append({"a", "b"});
  for (TLockProtocol protocol : {lpOptimistic, lpPessimistic}) {
    SCOPED_TRACE(protocol);
    side.Session.SetLockProtocol(protocol);
    auto cursor = Opened();
    cursor->GetNextRecord();
    std::vector<uint8_t> seen(cursor->RecordSize());
    ASSERT_EQ(cursor->GetNextRecord(seen.data()), 0);
    EXPECT_EQ(cursor->GetCurrentRecord(seen.data(), true), 0);
    // Under pessimistic locking the record is now locked for this table.
    EXPECT_EQ(EngineErrorOf([&] { cursor->Table()->Locks().LockRecord(2); }) != "no error",
              protocol == lpPessimistic);
    cursor->Table()->Locks().UnlockRecord(2); // the edit's lock, or the test's own

    test::RenameRecord(*cursor->Table(), 2, "changed"); // another cursor's change
    // seen still holds b, so starting the edit with it after the rename must throw 8708.
    EXPECT_EQ(EngineErrorOf([&] { cursor->GetCurrentRecord(seen.data(), true); }),
              "VXDB Engine Error # 8708 Record has been changed or deleted by another user, "
              "session, or table cursor in the table 'Vars'");
    EXPECT_EQ(Current(*cursor), "changed") << "the cursor keeps its position";
    EXPECT_EQ(EngineErrorOf([&] { cursor->Table()->Locks().LockRecord(2); }), "no error")
        << "the lock taken for the check is given back";
    cursor->Table()->Locks().UnlockRecord(2);
    // Restores the name so that the next protocol's pass finds a and b again.
    test::RenameRecord(*cursor->Table(), 2, "b");
  }
}

// Another process deletes the record the cursor stands on.
class CursorChangeTest : public CursorTest, public ::testing::WithParamInterface<bool> {};

// Runs with strict change detection off and on. A child process deletes record 2 (b) while this
// cursor stands on it; RunInChild passes if the child's function returns true. Either way the
// cursor then moves on to c, the count drops to 2, and a step back reaches a.
TEST_P(CursorChangeTest, ADeletedCurrentRecordGivesWayToItsSuccessor) {
  const bool strict = GetParam();
  side.Session.SetStrictChangeDetection(strict);
  Append({"a", "b", "c"});
  auto cursor = Opened();
  cursor->GetNextRecord();
  cursor->GetNextRecord();
  ASSERT_EQ(Current(*cursor), "b");
  ASSERT_TRUE(test::RunInChild([&] {
    TDataDirectory& childDb = test::ChildEngine().Open(dir.Path().string());
    TDataTable& table = childDb.OpenTable("Vars");
    return test::DeleteRecord(table, 2);
  }));
  // Without strict detection only a cache miss would notice; CheckForChanges looks.
  if (!strict) {
    EXPECT_EQ(Current(*cursor), "b") << "served from the cache";
    cursor->CheckForChanges();
  }
  EXPECT_EQ(Current(*cursor), "c");
  EXPECT_EQ(cursor->GetRecordCount(), 2);
  EXPECT_EQ(cursor->GetPriorRecord(), 0);
  EXPECT_EQ(Current(*cursor), "a");
}

// Index order over a table whose records carry their keys in every index.
class CursorIndexTest : public CursorTest {
protected:
  // Replaces the base SetUp, so Vars is created once, here with a case-insensitive ByName index on
  // field 1 besides its primary index.
  void SetUp() override {
    TTableStructure structure = test::VarsStructure();
    TIndexDescriptor byName = TIndexDescriptor::OnFields("ByName", {1});
    byName.CaseInsensitive = true;
    structure.Indexes.push_back(byName);
    db.CreateTable("Vars", structure);
  }
  // Hides the base Append. Each appended record also gets its keys added to every index:
  // UpdateKeys is called with true and the record number AppendRecord returns.
  void Append(std::initializer_list<const char*> names) {
    TDataTable& table = db.OpenTable("Vars");
    for (const char* name : names)
      test::UpdateKeys(table, test::AppendRecord(table, name), true);
    db.CloseTable(table);
  }
  // Removes the keys first, then the record, so no index is left pointing at a freed slot. The
  // ASSERT can only return from this function, so callers in a child process report failure
  // through HasFailure.
  static void Delete(TDataTable& table, int32_t n) {
    test::UpdateKeys(table, n, false);
    ASSERT_TRUE(test::DeleteRecord(table, n));
  }
  // Names with record numbers, walking forward from the crack before the first.
  std::string Numbered(TDataCursor& cursor) {
    cursor.First();
    std::vector<uint8_t> record(cursor.RecordSize());
    std::string names;
    while (cursor.GetNextRecord(record.data()) == 0)
      names += Name(cursor, record) + std::to_string(cursor.GetRecNo());
    return names;
  }
};

// d b a c e take slots 1 to 5; Primary keeps that order and ByName sorts them. Switching index
// keeps the cursor on d and gives it its ByName rank, 4; the name is matched without regard to
// case, as IndexName reports ByName later. After the backward walk the cursor is anchored on a, so
// MoveBy(3) counts b, c, d. MoveBy(-9) then leaves it before the first record, with record number
// 1.
TEST_F(CursorIndexTest, IndexOrderNavigatesBothWaysWithRecordNumbers) {
  Append({"d", "b", "a", "c", "e"});
  auto cursor = Opened(false);
  EXPECT_EQ(cursor->IndexName(), "Primary");
  EXPECT_EQ(Numbered(*cursor), "d1b2a3c4e5");
  EXPECT_EQ(Walk(*cursor, false), "ecabd");
  cursor->First();
  cursor->GetNextRecord();
  ASSERT_EQ(Current(*cursor), "d");
  cursor->SetIndexName("BYNAME");
  EXPECT_EQ(Current(*cursor), "d") << "the cursor stays on its record";
  EXPECT_EQ(cursor->GetRecNo(), 4);
  EXPECT_EQ(Numbered(*cursor), "a1b2c3d4e5");
  cursor->Last();
  EXPECT_EQ(Walk(*cursor, false), "edcba");
  cursor->MoveBy(3);
  EXPECT_EQ(Current(*cursor), "d");
  cursor->MoveBy(-9);
  EXPECT_TRUE(cursor->AtBOF());
  EXPECT_EQ(cursor->GetRecNo(), 1);

  // SetRecNo counts in index order. 3 is c, 0 leaves the cursor before the first record, and 6,
  // past the five records, leaves it after the last.
  EXPECT_TRUE(cursor->SetRecNo(3));
  EXPECT_EQ(Current(*cursor), "c");
  EXPECT_FALSE(cursor->SetRecNo(0));
  EXPECT_TRUE(cursor->AtBOF());
  EXPECT_FALSE(cursor->SetRecNo(6));
  EXPECT_TRUE(cursor->AtEOF());
  EXPECT_EQ(cursor->GetRecordCount(), 5);

  // An unknown index name throws 10022 and leaves ByName selected.
  EXPECT_EQ(EngineErrorOf([&] { cursor->SetIndexName("Nope"); }),
            "VXDB Engine Error # 10022 Invalid secondary index name 'Nope' specified for the "
            "table 'Vars'");
  EXPECT_EQ(cursor->IndexName(), "ByName");
}

// d b a c fill slots 1 to 4, so in ByName order rank 3 is c, in slot 4. The key bookmark is longer
// than a 4-byte record number. After c and its keys are deleted, the bookmark finds no equal key
// and lands on d, the next key, now third.
TEST_F(CursorIndexTest, AKeyBookmarkToADeletedRecordLandsOnTheNextKey) {
  Append({"d", "b", "a", "c"});
  auto cursor = Opened(false);
  cursor->SetIndexName("ByName");
  ASSERT_TRUE(cursor->SetRecNo(3));
  std::vector<uint8_t> onC(cursor->GetBookmarkSize());
  ASSERT_GT(onC.size(), 4u);
  cursor->GetBookmark(onC.data());
  cursor->First();
  EXPECT_TRUE(cursor->GotoBookmark(onC.data(), false));
  EXPECT_EQ(Current(*cursor), "c");
  Delete(*cursor->Table(), 4);
  EXPECT_FALSE(cursor->GotoBookmark(onC.data(), false));
  EXPECT_EQ(Current(*cursor), "d");
  EXPECT_EQ(cursor->GetRecNo(), 3);
}

// Changes of another process, one after another with changes of this process between them:
// the next operation that reads the table sees each one, in a table in clear and in an
// encrypted one (whose headers are stored enciphered). Without strict detection an
// operation reads only what its caches miss, so they are emptied first; the headers this
// process read and wrote stay as they were.
TEST_P(CursorChangeTest, EachChangeOfAnotherProcessIsSeenByTheNextOperation) {
  const bool strict = GetParam();
  side.Session.SetStrictChangeDetection(strict);
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "in clear");
    const std::string tableName = encrypted ? "Secret" : "Plain";
    TTableStructure structure = test::VarsStructure();
    structure.Encrypted = encrypted;
    structure.Password = encrypted ? "secret" : "";
    db.CreateTable(tableName, structure);
    TDataCursor cursor(db);
    cursor.SetTableName(tableName);
    cursor.Open();
    cursor.UseNaturalOrder();
    TDataTable& table = *cursor.Table();
    // Locates on field 1 with the name put into an otherwise empty image. The result is true when
    // a record with that name is found.
    auto locate = [&](const std::string& name) {
      std::vector<uint8_t> image(cursor.RecordSize()), found(cursor.RecordSize());
      table.DataFile().PutFieldValue(image.data(), *table.DataFile().FindFieldByName("Name"),
                                     name.c_str());
      const uint16_t fields[] = {1};
      return cursor.Locate(fields, image.data(), 0, false, found.data());
    };
    // In round r, ours lands in slot 2r-1; the child renames that slot and appends theirs, which
    // must get number 2r. In round 1, ours1 goes to slot 1 and is renamed ours1!, and theirs1 goes
    // to slot 2; round 2 uses slots 3 and 4.
    for (int round = 1; round <= 3; ++round) {
      const std::string ours = "ours" + std::to_string(round);
      const std::string theirs = "theirs" + std::to_string(round);
      test::AppendRecord(table, ours);
      ASSERT_TRUE(locate(ours));
      ASSERT_TRUE(test::RunInChild([&] {
        test::TEngineSide& other = test::ChildEngine();
        // The child's session needs the password before it can open the encrypted table; it is
        // added in the clear round as well.
        other.Session.AddPassword("secret");
        TDataDirectory& childDb = other.Open(dir.Path().string());
        TDataTable& child = childDb.OpenTable(tableName);
        test::RenameRecord(child, 2 * round - 1, ours + "!");
        return test::AppendRecord(child, theirs) == 2 * round;
      }));
      if (!strict) {
        table.DataFile().DiscardBuffers();
        table.IndexFile().DiscardBuffers();
      }
      EXPECT_TRUE(locate(theirs)) << "round " << round;
      // Each round adds one local record and one from the child, so the count is 2r.
      EXPECT_EQ(cursor.GetRecordCount(), 2 * round);
      EXPECT_FALSE(locate(ours)) << "renamed by the other process";
      EXPECT_TRUE(locate(ours + "!"));
    }
  }
}

// Runs each CursorChangeTest case with strict detection false and true.
INSTANTIATE_TEST_SUITE_P(Strict, CursorChangeTest, ::testing::Bool());

class CursorIndexChangeTest : public CursorIndexTest, public ::testing::WithParamInterface<bool> {};

// c a b fill slots 1 to 3, so in ByName order rank 2 is b, in slot 3. The child deletes slot 3
// with its keys, so the cursor moves to c, which takes rank 2, and the count falls to 2. The child
// returns whether any assertion failed, since Delete's ASSERT cannot return a value.
TEST_P(CursorIndexChangeTest, ADeletedKeyGivesWayToTheNextInIndexOrder) {
  const bool strict = GetParam();
  side.Session.SetStrictChangeDetection(strict);
  Append({"c", "a", "b"});
  auto cursor = Opened(false);
  cursor->SetIndexName("ByName");
  ASSERT_TRUE(cursor->SetRecNo(2));
  ASSERT_EQ(Current(*cursor), "b");
  ASSERT_TRUE(test::RunInChild([&] {
    TDataDirectory& childDb = test::ChildEngine().Open(dir.Path().string());
    Delete(childDb.OpenTable("Vars"), 3);
    return !::testing::Test::HasFailure();
  }));
  if (!strict) cursor->CheckForChanges();
  EXPECT_EQ(Current(*cursor), "c");
  EXPECT_EQ(cursor->GetRecNo(), 2);
  EXPECT_EQ(cursor->GetRecordCount(), 2);
  EXPECT_EQ(cursor->GetPriorRecord(), 0);
  EXPECT_EQ(Current(*cursor), "a");
}

// A locate through ByName leaves the cursor (in primary order) on the record found without
// its place in the primary index; a change of another process before that place is first
// needed is seen there, and the place is looked up in the changed table.
TEST_P(CursorIndexChangeTest, AnotherProcessesChangeAfterALocateIsSeenByTheNextUseOfIt) {
  const bool strict = GetParam();
  side.Session.SetStrictChangeDetection(strict);
  Append({"d", "b", "a", "c", "e"});
  auto cursor = Opened(false);
  TDataTable& table = *cursor->Table();
  // Uppercase names still find a and d, since ByName ignores case.
  auto locate = [&](const char* name) {
    std::vector<uint8_t> image(cursor->RecordSize()), found(cursor->RecordSize());
    table.DataFile().PutFieldValue(image.data(), *table.DataFile().FindFieldByName("Name"), name);
    const uint16_t fields[] = {1};
    return cursor->Locate(fields, image.data(), 0, true, found.data());
  };
  auto otherDeletes = [&](int32_t n) {
    ASSERT_TRUE(test::RunInChild([&] {
      TDataDirectory& childDb = test::ChildEngine().Open(dir.Path().string());
      Delete(childDb.OpenTable("Vars"), n);
      return !::testing::Test::HasFailure();
    }));
    if (!strict) { // only a read that misses the caches looks at the files
      table.DataFile().DiscardBuffers();
      table.IndexFile().DiscardBuffers();
    }
  };
  // Primary order is d b a c e, and a is in slot 3. After b (slot 2) is deleted, a's rank becomes
  // 2 and the walk from it gives c e. Then d (slot 1) is deleted while the cursor is on it, and
  // the cursor moves to a, now rank 1.
  ASSERT_TRUE(locate("A"));
  otherDeletes(2); // b, before a
  EXPECT_EQ(cursor->GetRecNo(), 2);
  EXPECT_EQ(Walk(*cursor, true), "ce");
  ASSERT_TRUE(locate("D"));
  otherDeletes(1); // d itself: the cursor goes on to what follows it
  EXPECT_EQ(Current(*cursor), "a");
  EXPECT_EQ(cursor->GetRecNo(), 1);
  EXPECT_EQ(Walk(*cursor, true), "ce");
}

// Runs each CursorIndexChangeTest case with strict detection false and true.
INSTANTIATE_TEST_SUITE_P(Strict, CursorIndexChangeTest, ::testing::Bool());

} // namespace
} // namespace vx
