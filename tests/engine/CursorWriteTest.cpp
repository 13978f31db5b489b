// The cursor's record changes: inserting, changing and deleting records with their keys in
// every index, the free chain and the counters, constraints and unique keys, the lock
// protocols, the error hook, transactions, BLOB values with their full-text words, the
// rebuild of a lost index file, and two processes inserting into one table at once.
#include "EngineFixture.h"
#include "engine/DataCursor.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "storage/ErrorCodes.h"
#include "storage/FieldTypes.h"
#include "storage/FullText.h"
#include "storage/IndexFileLayout.h"
#include "support/ChildProcess.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace vx {
namespace {

using test::EngineErrorOf;

// The whole message of an engine error.
std::string Engine(uint16_t code, const std::string& message) {
  // Builds the full message that EngineErrorOf reports: the prefix and code, one space, then the
  // text.
  return "VXDB Engine Error # " + std::to_string(code) + " " + message;
}
// Expected when a change or delete finds that the record no longer matches the caller's image, as
// in the optimistic locking test.
const std::string Changed =
    Engine(VXDB_KEYORRECDELETED, "Record has been changed or deleted by another user, "
                                 "session, or table cursor in the table 'Items'");
// Expected when a name clashes with another record's in the unique ByName index. The index ignores
// case, so "A" clashes with "a".
const std::string Duplicate =
    Engine(VXDB_KEYVIOL, "Duplicate key found in the index 'ByName' of the table 'Items'");

// Items: Code AutoInc, Name String(30) (unique, case-insensitive index ByName), Qty Integer
// (index ByQty), Note Memo; Name and Note are full-text indexed.
TTableStructure ItemsStructure() {
  // Field numbers start at 1. ByName and ByQty are built on fields 2 and 3, and the full-text
  // index covers fields 2 (Name) and 4 (Note).
  TTableStructure structure;
  structure.Fields = {TFieldDescriptor(1, "Code", etInteger, estAutoInc),
                      TFieldDescriptor(2, "Name", etString, estNone, 30),
                      TFieldDescriptor(3, "Qty", etInteger),
                      TFieldDescriptor(4, "Note", etBlob, estMemo)};
  TIndexDescriptor byName = TIndexDescriptor::OnFields("ByName", {2});
  byName.Unique = true;
  byName.CaseInsensitive = true;
  structure.Indexes = {byName, TIndexDescriptor::OnFields("ByQty", {3})};
  structure.FullTextIndex.FieldCount = 2;
  structure.FullTextIndex.Fields[0] = 2;
  structure.FullTextIndex.Fields[1] = 4;
  return structure;
}

// Each test gets a temporary directory with an empty Items table. Cursors open on the primary
// index. Find switches to ByName and back, and relies on the cursor keeping its record across the
// switch.
class CursorWriteTest : public ::testing::Test {
protected:
  void SetUp() override { db.CreateTable("Items", ItemsStructure()); }

  std::unique_ptr<TDataCursor> Opened(bool exclusive = false) {
    auto cursor = std::make_unique<TDataCursor>(db);
    cursor->SetTableName("Items");
    cursor->SetExclusive(exclusive);
    cursor->Open();
    return cursor;
  }
  TDataFile& Data(TDataCursor& cursor) { return cursor.Table()->DataFile(); }
  const TFieldDescriptor& Field(TDataCursor& cursor, const char* name) {
    return *Data(cursor).FindFieldByName(name);
  }
  // A record image with a name and a quantity; Code stays NULL unless given.
  std::vector<uint8_t> Image(TDataCursor& cursor, const std::string& name, int32_t qty = 0,
                             std::optional<int32_t> code = std::nullopt) {
    std::vector<uint8_t> image(cursor.RecordSize());
    Data(cursor).PutFieldValue(image.data(), Field(cursor, "Name"), name.c_str());
    Data(cursor).PutFieldValue(image.data(), Field(cursor, "Qty"), &qty);
    // Code is written only when given, so without it the field stays NULL and AutoInc fills it.
    if (code) Data(cursor).PutFieldValue(image.data(), Field(cursor, "Code"), &*code);
    return image;
  }
  // Inserts each name with quantity 0; after each insert the cursor stands on the new record.
  void Insert(TDataCursor& cursor, std::initializer_list<const char*> names) {
    for (const char* name : names)
      cursor.InsertRecord(Image(cursor, name).data());
  }
  std::string Name(TDataCursor& cursor, const std::vector<uint8_t>& record) {
    char name[31] = {};
    GetFieldValue(record.data(), Field(cursor, "Name"), name);
    return name;
  }
  int32_t IntOf(TDataCursor& cursor, const std::vector<uint8_t>& record, const char* field) {
    int32_t value = -1;
    GetFieldValue(record.data(), Field(cursor, field), &value);
    return value;
  }
  // Fails the test if the cursor has no current record, but still returns the buffer.
  std::vector<uint8_t> Current(TDataCursor& cursor) {
    std::vector<uint8_t> record(cursor.RecordSize());
    EXPECT_EQ(cursor.GetCurrentRecord(record.data()), 0);
    return record;
  }
  // Goes to the record with a name through ByName, then back to the primary index.
  std::vector<uint8_t> Find(TDataCursor& cursor, const std::string& name) {
    cursor.SetIndexName("ByName");
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.First();
    // Stops at the first record with the name, or at the end. The cursor keeps that record when
    // the index goes back to Primary, so a following DeleteRecord or edit acts on it.
    while (cursor.GetNextRecord(record.data()) == 0 && Name(cursor, record) != name) {
    }
    cursor.SetIndexName("Primary");
    return record;
  }
  // Names in the order of an index.
  std::string Names(TDataCursor& cursor, const char* index = "Primary") {
    // Leaves the chosen index selected afterwards, with the cursor past the last record.
    cursor.SetIndexName(index);
    cursor.First();
    std::vector<uint8_t> record(cursor.RecordSize());
    std::string names;
    while (cursor.GetNextRecord(record.data()) == 0)
      names += Name(cursor, record) + " ";
    return names;
  }
  // Every index holds the key of every record in use and nothing else, in a sound tree.
  void ExpectIndexesMatchRecords(TDataTable& table) {
    TDataFile& data = table.DataFile();
    TIndexFile& index = table.IndexFile();
    // Counts every slot ever used, deleted ones included; NextRecordNumber is one past the highest
    // slot.
    const int32_t slots = data.NextRecordNumber() - 1;
    // Slot 0 is the primary index and 1 to SecondaryCount are the secondary ones, hence the <=.
    for (int slot = 0; slot <= index.SecondaryCount(); ++slot) {
      const TKeyLayout layout = TKeyLayout::ForIndex(index.Descriptor(slot), data.Fields(),
                                                     static_cast<TLCID>(data.Locale()));
      const TKeyComparator comparator(layout);
      TBTree tree(index, slot, comparator);
      EXPECT_TRUE(tree.CheckStructure(slots)) << "index " << slot;
      // The tree holds one key per record in use, no more.
      EXPECT_EQ(tree.KeyCount(), data.RecordCount()) << "index " << slot;
      std::vector<uint8_t> key(layout.KeySize());
      for (int32_t n = 1; n <= slots; ++n) {
        TBuffer* buffer = nullptr;
        // Reads slot n straight from the data file, whether deleted or not.
        ASSERT_TRUE(data.GetBuffer(nullptr, 0, buffer, TReadDirection::None, false, n));
        auto* record = static_cast<TRecord*>(buffer);
        const bool deleted = record->Deleted();
        // A deleted record's data is still there, so its key can be rebuilt, and that key must be
        // absent from the tree.
        layout.BuildKey(record->Data(), record->GetRecordID(), key.data());
        data.ReleaseBuffer(buffer);
        EXPECT_EQ(tree.HoldsKey(key.data(), n), !deleted) << "index " << slot << " record " << n;
      }
    }
  }
  // Whether the full-text index holds a word of a field for a record.
  bool HoldsWord(TDataCursor& cursor, uint16_t field, const std::string& word, int32_t recordID) {
    TDataFile& data = Data(cursor);
    TIndexFile& index = cursor.Table()->IndexFile();
    const TKeyComparator comparator(TKeyLayout::FullText(static_cast<TLCID>(data.Locale())));
    uint8_t key[IndexLayout::FullTextKeySize];
    // The key combines field number, word and record ID, so only this record's entry counts. An
    // exact match means the word is indexed.
    BuildFullTextKey(field, word, recordID, data.TextLocale(), key);
    TBTree tree(index, IndexLayout::FullTextSlot, comparator);
    TTreePosition at;
    return tree.Seek(key, sizeof key, at) == TSeekResult::Equal;
  }

  test::TTempDir dir;
  test::TEngineSide side;
  TDataDirectory& db = side.Open(dir.Path().string());
};

// Ten inserts fill slots 1 to 10 with a to j. In natural order a bookmark is the 4-byte record
// number, so the int 4 points at d. Deleting d makes slot 4 the head of the free chain; k takes it
// and empties the chain (0), so l goes to slot 11. Twelve inserts in all give LastRecordID 12,
// though eleven records remain.
TEST_F(CursorWriteTest, AFreedSlotIsReusedBeforeTheFileGrows) {
  auto cursor = Opened();
  Insert(*cursor, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
  EXPECT_EQ(cursor->GetTotalRecordCount(), 10);
  cursor->UseNaturalOrder();
  int32_t four = 4;
  ASSERT_TRUE(cursor->GotoBookmark(reinterpret_cast<uint8_t*>(&four), false));
  const std::vector<uint8_t> d = Current(*cursor);
  EXPECT_EQ(Name(*cursor, d), "d");
  cursor->DeleteRecord(d.data());

  TDataFile& data = Data(*cursor);
  EXPECT_EQ(data.FirstFree(), 4);
  EXPECT_EQ(data.RecordCount(), 9);
  EXPECT_EQ(Name(*cursor, Current(*cursor)), "e") << "on the record that followed";
  ExpectIndexesMatchRecords(*cursor->Table());

  cursor->InsertRecord(Image(*cursor, "k").data());
  EXPECT_EQ(cursor->PhysicalRecord(), 4);
  EXPECT_EQ(data.FirstFree(), 0);
  cursor->InsertRecord(Image(*cursor, "l").data());
  EXPECT_EQ(cursor->PhysicalRecord(), 11);
  EXPECT_EQ(Name(*cursor, Current(*cursor)), "l");
  EXPECT_EQ(data.RecordCount(), 11);
  EXPECT_EQ(data.LastRecordID(), 12) << "RecordIDs are never reused";
  ExpectIndexesMatchRecords(*cursor->Table());
}

// a, b and c take slots 1 to 3; a is deleted first, then c. The chain starts at the last slot
// freed, 3, which links on to 1.
TEST_F(CursorWriteTest, DeletedRecordsFormTheFreeChainHeadFirst) {
  auto cursor = Opened();
  Insert(*cursor, {"a", "b", "c"});
  for (const char* name : {"a", "c"})
    cursor->DeleteRecord(Find(*cursor, name).data());
  TDataFile& data = Data(*cursor);
  EXPECT_EQ(data.FirstFree(), 3);
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(data.GetBuffer(nullptr, 0, buffer, TReadDirection::None, false, 3));
  EXPECT_TRUE(static_cast<TRecord*>(buffer)->Deleted());
  EXPECT_EQ(static_cast<TRecord*>(buffer)->GetNextFree(), 1);
  data.ReleaseBuffer(buffer);
  EXPECT_EQ(Names(*cursor), "b ");
  EXPECT_EQ(cursor->GetTotalRecordCount(), 1);
  ExpectIndexesMatchRecords(*cursor->Table());
}

// Inserts without repositioning (as bulk copies make them) split the leaf the cursor stood
// on. The cursor is on the last record inserted and finds its place in the index again
// at its next step instead of stepping from a stale one.
TEST_F(CursorWriteTest, InsertsWithoutResyncLeaveTheCursorOnTheLastRecord) {
  auto cursor = Opened();
  Insert(*cursor, {"a"});
  cursor->SetIndexName("ByName");
  cursor->First();
  std::vector<uint8_t> record(cursor->RecordSize());
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  // With false the insert does not reposition the cursor. b1000 to b1399 have equal length, so
  // they sort as their numbers, all after a and each after the one before. A cursor stepping from
  // a stale place would show up below as an extra step, a missing one, or a name out of order.
  for (int i = 0; i < 400; ++i)
    cursor->InsertRecord(Image(*cursor, "b" + std::to_string(1000 + i)).data(), false);
  EXPECT_EQ(Name(*cursor, Current(*cursor)), "b1399");
  int steps = 0;
  std::string last = "b1399";
  while (cursor->GetPriorRecord(record.data()) == 0) {
    EXPECT_GT(last, Name(*cursor, record));
    last = Name(*cursor, record);
    ++steps;
  }
  EXPECT_EQ(steps, 400);
  EXPECT_EQ(last, "a");
}

// After each insert the cursor stands on the new record at its rank in the index order,
// also when the insertion split leaves (scrambled names spread the splits over the tree),
// and steps from there to the record that follows it.
TEST_F(CursorWriteTest, AnInsertStandsOnTheNewRecordAtItsRank) {
  auto cursor = Opened();
  cursor->SetIndexName("ByName");
  std::set<std::string> names;
  std::vector<uint8_t> record(cursor->RecordSize());
  for (int i = 0; i < 400; ++i) {
    // i*37%400 is (i*37)%400. Since 37 and 400 share no factor, the 400 values of i give every
    // remainder once, so the names are distinct and none breaks the unique ByName. For example,
    // i=1 gives n1037, and i=11 gives 407%400=7, so n1007.
    const std::string name = "n" + std::to_string(1000 + i * 37 % 400);
    cursor->InsertRecord(Image(*cursor, name).data());
    // The std::set mirrors the index order, so the new name's rank is its distance from the set's
    // start plus one.
    const auto at = names.insert(name).first;
    ASSERT_EQ(Name(*cursor, Current(*cursor)), name);
    ASSERT_EQ(cursor->LogicalPosition(), std::distance(names.begin(), at) + 1) << name;
    const auto next = std::next(at);
    // A name that is last in the set has nothing after it, so GetNextRecord must fail.
    if (next == names.end()) {
      ASSERT_NE(cursor->GetNextRecord(record.data()), 0) << name;
    } else {
      ASSERT_EQ(cursor->GetNextRecord(record.data()), 0) << name;
      ASSERT_EQ(Name(*cursor, record), *next);
    }
  }
  ExpectIndexesMatchRecords(*cursor->Table());
}

// a and b get 1 and 2. c keeps its given 10, which raises the counter, while d keeps 5, which is
// lower and does not lower it. e then gets 11.
TEST_F(CursorWriteTest, AutoIncFillsNullsAndFollowsHigherValues) {
  auto cursor = Opened();
  cursor->InsertRecord(Image(*cursor, "a").data());
  cursor->InsertRecord(Image(*cursor, "b").data());
  cursor->InsertRecord(Image(*cursor, "c", 0, 10).data());
  cursor->InsertRecord(Image(*cursor, "d", 0, 5).data());
  cursor->InsertRecord(Image(*cursor, "e").data());
  std::string codes;
  for (const char* name : {"a", "b", "c", "d", "e"})
    codes += std::to_string(IntOf(*cursor, Find(*cursor, name), "Code")) + " ";
  EXPECT_EQ(codes, "1 2 10 5 11 ");
  EXPECT_EQ(Data(*cursor).LastAutoInc(), 11);
}

// "A" equals "a" in the case-insensitive ByName, so the insert is refused. The header image is
// compared byte for byte to show that nothing moved.
TEST_F(CursorWriteTest, ADuplicateUniqueKeyChangesNothing) {
  auto cursor = Opened();
  Insert(*cursor, {"a", "b"});
  TDataTable& table = *cursor->Table();
  TDataFile& data = table.DataFile();
  const std::vector<uint8_t> header(data.HeaderImage().begin(), data.HeaderImage().end());
  EXPECT_EQ(EngineErrorOf([&] { cursor->InsertRecord(Image(*cursor, "A").data()); }), Duplicate);
  EXPECT_EQ(std::vector<uint8_t>(data.HeaderImage().begin(), data.HeaderImage().end()), header)
      << "no counter, AutoInc or RecordID moved";
  EXPECT_EQ(Names(*cursor), "a b ");
  ExpectIndexesMatchRecords(table);

  // Changing a record without changing its unique key passes; taking another's fails.
  std::vector<uint8_t> b = Find(*cursor, "b");
  // GetCurrentRecord with true begins the edit that ModifyRecord completes. Renaming b to B keeps
  // the same key in a case-insensitive index, so the change passes.
  ASSERT_EQ(cursor->GetCurrentRecord(b.data(), true), 0);
  std::vector<uint8_t> changed = Image(*cursor, "B", 7);
  cursor->ModifyRecord(changed.data());
  EXPECT_EQ(IntOf(*cursor, Current(*cursor), "Qty"), 7);
  // A fresh image of the changed record is taken before the next edit starts, since the old one no
  // longer matches.
  b = Current(*cursor);
  ASSERT_EQ(cursor->GetCurrentRecord(b.data(), true), 0);
  EXPECT_EQ(EngineErrorOf([&] { cursor->ModifyRecord(Image(*cursor, "a", 7).data()); }), Duplicate);
  // The refused change leaves the edit open; CancelEdit ends it, and ByName still lists a and B.
  cursor->CancelEdit();
  EXPECT_EQ(Names(*cursor, "ByName"), "a B ");
  ExpectIndexesMatchRecords(table);
}

// b becomes z with Qty 9. In ByName z moves last; in ByQty, a and c with Qty 0 come before z. The
// record ID is read little-endian from b's image at its fixed offset, and under that ID the
// full-text index must have swapped b's word for z's.
TEST_F(CursorWriteTest, ModifyMovesTheKeysOfEveryIndex) {
  auto cursor = Opened();
  Insert(*cursor, {"a", "b", "c"});
  std::vector<uint8_t> b = Find(*cursor, "b");
  ASSERT_EQ(cursor->GetCurrentRecord(b.data(), true), 0);
  cursor->ModifyRecord(Image(*cursor, "z", 9).data());
  EXPECT_EQ(Name(*cursor, Current(*cursor)), "z") << "the cursor stays on the record";
  EXPECT_EQ(Names(*cursor, "ByName"), "a c z ");
  EXPECT_EQ(Names(*cursor, "ByQty"), "a c z ");
  ExpectIndexesMatchRecords(*cursor->Table());
  const int32_t bID = GetLE<int32_t>(&b[RecordLayout::RecordID]);
  EXPECT_TRUE(HoldsWord(*cursor, 2, "z", bID)) << "the new name's word";
  EXPECT_FALSE(HoldsWord(*cursor, 2, "b", bID)) << "the old one's is gone";
}

// A walk in natural order that changes each record as it passes, on its own and inside a
// transaction: each walk sees every change made before it, and changing a record the walk
// has just read takes no read of its own.
TEST_F(CursorWriteTest, AWalkThatChangesEachRecordItPassesSeesEveryChange) {
  constexpr int32_t Count = 300;
  auto cursor = Opened();
  for (int32_t i = 0; i < Count; ++i)
    cursor->InsertRecord(Image(*cursor, "n" + std::to_string(i), i).data());
  cursor->UseNaturalOrder();
  std::vector<uint8_t> record(cursor->RecordSize());
  // Round r expects each Qty left by the round before, (r-1)*1000+i, and writes r*1000+i. For i=5,
  // round 3 reads 2005 and writes 3005. Round 2 runs inside a transaction.
  for (int32_t round = 1; round <= 3; ++round) {
    const bool inTransaction = round == 2;
    if (inTransaction) db.StartTransaction();
    // Caches are emptied before each round, so ReadsDone counts only the reads of this walk. Fewer
    // than 10 reads for 300 records means reads are shared across many records, and the edits add
    // none.
    Data(*cursor).DiscardBuffers();
    const uint32_t reads = Data(*cursor).ReadsDone();
    cursor->First();
    int32_t i = 0;
    while (cursor->GetNextRecord(record.data()) == 0) {
      ASSERT_EQ(IntOf(*cursor, record, "Qty"), (round - 1) * 1000 + i) << "round " << round;
      ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
      const int32_t qty = round * 1000 + i;
      Data(*cursor).PutFieldValue(record.data(), Field(*cursor, "Qty"), &qty);
      cursor->ModifyRecord(record.data());
      ++i;
    }
    EXPECT_EQ(i, Count);
    EXPECT_LT(Data(*cursor).ReadsDone() - reads, 10u) << "round " << round;
    if (inTransaction) db.Commit();
  }
  ExpectIndexesMatchRecords(*cursor->Table());
}

// Under optimistic locking both cursors start an edit on a without blocking each other. The first
// change wins, the second fails with Changed, and the second cursor then reads the first's Qty 1.
// Its stale image cannot be used for a delete either.
TEST_F(CursorWriteTest, UnderOptimisticLockingTheFirstUpdateWins) {
  side.Session.SetLockProtocol(lpOptimistic);
  auto first = Opened();
  Insert(*first, {"a"});
  auto second = Opened();
  std::vector<uint8_t> one = Find(*first, "a");
  std::vector<uint8_t> two = Find(*second, "a");
  ASSERT_EQ(first->GetCurrentRecord(one.data(), true), 0);
  ASSERT_EQ(second->GetCurrentRecord(two.data(), true), 0);
  first->ModifyRecord(Image(*first, "a", 1).data());
  EXPECT_EQ(EngineErrorOf([&] { second->ModifyRecord(Image(*second, "a", 2).data()); }), Changed);
  EXPECT_EQ(IntOf(*second, Current(*second), "Qty"), 1);
  // Deleting with an image that is no longer the record fails the same way.
  EXPECT_EQ(EngineErrorOf([&] { second->DeleteRecord(two.data()); }), Changed);
  EXPECT_EQ(second->GetTotalRecordCount(), 1);
}

// Sets no lock protocol, so it runs under the session's default, which these expectations require
// to be pessimistic. While first edits a, second can neither start an edit nor delete. The change
// or delete that ends an edit releases its lock.
TEST_F(CursorWriteTest, UnderPessimisticLockingAnEditHoldsTheRecordUntilItEnds) {
  auto first = Opened();
  Insert(*first, {"a"});
  auto second = Opened();
  std::vector<uint8_t> one = Find(*first, "a");
  std::vector<uint8_t> two = Find(*second, "a");
  ASSERT_EQ(first->GetCurrentRecord(one.data(), true), 0);
  EXPECT_EQ(EngineErrorOf([&] { second->GetCurrentRecord(two.data(), true); }),
            Engine(VXDB_RECLOCKFAILED, "Cannot lock record in the table 'Items'"));
  first->CancelEdit();
  ASSERT_EQ(second->GetCurrentRecord(two.data(), true), 0);
  second->ModifyRecord(Image(*second, "a", 3).data());
  EXPECT_TRUE(second->Table()->Locks().LockedRecords().CountIncluded() == 0)
      << "the edit's lock goes with the change";
  one = Current(*first);
  ASSERT_EQ(first->GetCurrentRecord(one.data(), true), 0) << "the record is free again";
  two = Current(*second);
  EXPECT_EQ(EngineErrorOf([&] { second->DeleteRecord(two.data()); }),
            Engine(VXDB_RECLOCKFAILED, "Cannot lock record in the table 'Items'"))
      << "another cursor's edit holds it";
  // The editing cursor deletes under its own lock and gives it back with the record.
  first->DeleteRecord(one.data());
  EXPECT_EQ(first->Table()->Locks().LockedRecords().CountIncluded(), 0);
  // b takes slot 1, freed by the delete, so NextRecordNumber stays at 2.
  Insert(*first, {"b"}); // takes the freed slot, which must lock again
  EXPECT_EQ(Data(*first).NextRecordNumber(), 2);
}

// Name is required and at least B; Qty runs from -5 to 100; Due is at most today; Price is at most
// 9.5. Each case inserts one image. The six bad ones are refused, each with its own error; the
// boundary values -5 and 9.5 and the other in-range record are accepted.
TEST_F(CursorWriteTest, ConstraintsAreCheckedBeforeAnythingIsWritten) {
  TTableStructure structure;
  structure.Fields = {TFieldDescriptor(1, "Name", etString, estNone, 10),
                      TFieldDescriptor(2, "Qty", etInteger), TFieldDescriptor(3, "Due", etDate),
                      TFieldDescriptor(4, "Price", etFloat)};
  structure.Fields[0].SetRequired(true);
  structure.Fields[0].SetMinValue("B");
  structure.Fields[1].SetMinValue("-5");
  structure.Fields[1].SetMaxValue("100");
  structure.Fields[2].SetMaxValue("CURRENT_DATE");
  structure.Fields[3].SetMaxValue("9.5");
  db.CreateTable("Orders", structure);
  auto cursor = std::make_unique<TDataCursor>(db);
  cursor->SetTableName("Orders");
  cursor->Open();
  TDataFile& data = cursor->Table()->DataFile();
  // Today's date in the form stored in a Date field, the value the CURRENT_DATE bound is checked
  // against.
  const int32_t today = DateTimeToTimeStamp(Now()).Date;

  struct TCase {
    const char* Name;
    int32_t Qty;
    int32_t Due;
    double Price;
    uint16_t Code;
    const char* Error;
  };
  const TCase cases[] = {
      {nullptr, 1, today, 1, VXDB_REQDERR,
       "A value must be provided for the field 'Name' in the table 'Orders'"},
      {"Apple", 1, today, 1, VXDB_MINVALERR,
       "The value for the field 'Name' in the table 'Orders' is below the minimum allowable value"},
      {"Bean", -6, today, 1, VXDB_MINVALERR,
       "The value for the field 'Qty' in the table 'Orders' is below the minimum allowable value"},
      {"Bean", 101, today, 1, VXDB_MAXVALERR,
       "The value for the field 'Qty' in the table 'Orders' is above the maximum allowable value"},
      {"Bean", 1, today + 1, 1, VXDB_MAXVALERR,
       "The value for the field 'Due' in the table 'Orders' is above the maximum allowable value"},
      {"Bean", 1, today, 9.75, VXDB_MAXVALERR,
       "The value for the field 'Price' in the table 'Orders' is above the maximum allowable "
       "value"},
      {"Bean", -5, today, 9.5, 0, nullptr},
      {"Corn", 100, today - 300, -1, 0, nullptr},
  };
  for (const TCase& c : cases) {
    std::vector<uint8_t> image(cursor->RecordSize());
    data.PutFieldValue(image.data(), *data.FindFieldByName("Name"), c.Name);
    data.PutFieldValue(image.data(), *data.FindFieldByName("Qty"), &c.Qty);
    data.PutFieldValue(image.data(), *data.FindFieldByName("Due"), &c.Due);
    data.PutFieldValue(image.data(), *data.FindFieldByName("Price"), &c.Price);
    EXPECT_EQ(EngineErrorOf([&] { cursor->InsertRecord(image.data()); }),
              c.Error != nullptr ? Engine(c.Code, c.Error) : "no error")
        << (c.Name ? c.Name : "NULL") << " " << c.Qty;
  }
  // The two accepted records sit in slots 1 and 2; the refused inserts used no slot and no record
  // ID.
  EXPECT_EQ(data.RecordCount(), 2);
  EXPECT_EQ(data.NextRecordNumber(), 3) << "refused records took no slot";
  EXPECT_EQ(data.LastRecordID(), 2);
}

// The writer's current record serves as the image. The read-only cursor refuses insert, change and
// delete alike, and the record count is untouched.
TEST_F(CursorWriteTest, AReadOnlyCursorIsRefused) {
  auto writer = Opened();
  Insert(*writer, {"a"});
  auto cursor = std::make_unique<TDataCursor>(db);
  cursor->SetTableName("Items");
  cursor->SetReadOnly(true);
  cursor->Open();
  const std::vector<uint8_t> a = Current(*writer);
  const std::string denied = Engine(VXDB_OSEACCES, "Access denied to table or backup file 'Items'");
  EXPECT_EQ(EngineErrorOf([&] { cursor->InsertRecord(a.data()); }), denied);
  EXPECT_EQ(EngineErrorOf([&] { cursor->ModifyRecord(a.data()); }), denied);
  EXPECT_EQ(EngineErrorOf([&] { cursor->DeleteRecord(a.data()); }), denied);
  EXPECT_EQ(cursor->GetTotalRecordCount(), 1);
}

// Inserts made in the transaction are seen at once through the same cursor and are gone after
// Rollback. Reopening the cursor rereads the files, and ByName holds only a too.
TEST_F(CursorWriteTest, ARolledBackInsertLeavesNothing) {
  auto cursor = Opened();
  Insert(*cursor, {"a"});
  db.StartTransaction();
  Insert(*cursor, {"b", "c"});
  EXPECT_EQ(Names(*cursor), "a b c ");
  db.Rollback();
  EXPECT_EQ(Names(*cursor), "a ");
  cursor->Close();
  cursor->Open();
  EXPECT_EQ(Names(*cursor, "ByName"), "a ");
  EXPECT_EQ(cursor->GetTotalRecordCount(), 1);
  ExpectIndexesMatchRecords(*cursor->Table());
}

// THoldingChild keeps a child process holding the table's write lock until the holder is
// destroyed. The hook sees the failed insert with daFail preset, records the message, destroys the
// holder and asks for a retry, after which the insert succeeds. InHook is true inside the hook and
// false after it.
TEST_F(CursorWriteTest, TheErrorHookMayRetryOrAbort) {
  auto cursor = Opened();
  // Another process holds the table's write lock: the first attempt fails on it.
  auto writer = std::make_unique<test::THoldingChild>([this] {
    TDataTable& child = test::ChildEngine().Open(dir.Path().string()).OpenTable("Items");
    child.Locks().WriteLock();
    return true;
  });
  ASSERT_TRUE(writer->Held());
  std::vector<std::string> seen;
  bool inHook = false;
  side.Engine.ErrorHook = [&](TChangeKind kind, TDataSession& session, TDataAction& action,
                              const std::exception& error, const uint8_t*, int32_t, TDataCursor&,
                              TDataDirectory&) {
    EXPECT_EQ(kind, TChangeKind::Insert);
    EXPECT_EQ(action, daFail);
    inHook = session.InHook();
    seen.push_back(error.what());
    writer.reset(); // the other process lets go
    action = daRetry;
  };
  cursor->InsertRecord(Image(*cursor, "a").data());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("Cannot write lock the table 'Items'"), std::string::npos) << seen[0];
  EXPECT_TRUE(inHook);
  EXPECT_FALSE(side.Session.InHook());
  EXPECT_EQ(Names(*cursor), "a ");

  // "A" clashes with "a" in ByName and the hook answers daAbort, so the insert throws EAbort
  // instead of the engine error and adds nothing.
  side.Engine.ErrorHook = [](TChangeKind, TDataSession&, TDataAction& action, const std::exception&,
                             const uint8_t*, int32_t, TDataCursor&,
                             TDataDirectory&) { action = daAbort; };
  EXPECT_THROW(cursor->InsertRecord(Image(*cursor, "A").data()), EAbort);
  side.Engine.ErrorHook = nullptr;
  EXPECT_EQ(cursor->GetTotalRecordCount(), 1);
}

// Each call appends the trigger kind as a number, n and o for a new and an old image, and the
// record number. One insert, one change and one delete give six calls. The insert sees only the
// new image, with number 0 on its first call and 1 after; the change sees both images, and the
// delete only the old.
TEST_F(CursorWriteTest, TriggersSeeEachChangeBeforeAndAfter) {
  auto cursor = Opened();
  std::string calls;
  side.Engine.TriggerHook = [&](TTriggerKind kind, TDataSession& session, const uint8_t* newRecord,
                                const uint8_t* oldRecord, int32_t number, TDataCursor&,
                                TDataDirectory&) {
    EXPECT_TRUE(session.InHook());
    calls += std::to_string(static_cast<int>(kind)) + (newRecord ? "n" : "") +
             (oldRecord ? "o" : "") + std::to_string(number) + " ";
  };
  Insert(*cursor, {"a"});
  std::vector<uint8_t> a = Current(*cursor);
  ASSERT_EQ(cursor->GetCurrentRecord(a.data(), true), 0);
  cursor->ModifyRecord(Image(*cursor, "b").data());
  cursor->DeleteRecord(Current(*cursor).data());
  side.Engine.TriggerHook = nullptr;
  EXPECT_EQ(calls, "0n0 1n1 2no1 3no1 4o1 5o1 ");
}

TEST_F(CursorWriteTest, MemoValuesAndTheirWordsFollowTheRecord) {
  auto cursor = Opened();
  TDataFile& data = Data(*cursor);
  TBlobFile& blobs = cursor->Table()->BlobFile();
  // Opens field 4 (Note) on the image for writing, empties it and writes the text. The handle
  // stays open until the insert or change that stores the image has run, and the caller closes it
  // then.
  const auto write = [&](std::vector<uint8_t>& image, const std::string& text) {
    cursor->OpenBlobHandle(4, image.data(), TBlobMode::ReadWrite);
    cursor->TruncateBlobHandle(4, image.data(), 0);
    cursor->WriteBlobHandle(4, image.data(), 0, static_cast<uint32_t>(text.size()),
                            reinterpret_cast<const uint8_t*>(text.data()));
  };
  // Opens the Note of the current record, sizes the string from what OpenBlobHandle returns, reads
  // the value whole and closes the handle.
  const auto read = [&] {
    std::vector<uint8_t> record = Current(*cursor);
    const int32_t size = cursor->OpenBlobHandle(4, record.data(), TBlobMode::Read);
    std::string text(static_cast<size_t>(size), '\0');
    cursor->ReadBlobHandle(4, record.data(), 0, static_cast<uint32_t>(size),
                           reinterpret_cast<uint8_t*>(text.data()));
    cursor->CloseBlobHandle(4, record.data());
    return text;
  };
  // Long enough for a chain of several blocks.
  std::string text = "red apples and green pears";
  // The text starts at 26 characters; 211 appends of seven make 1503, the first length of at least
  // 1500.
  while (text.size() < 1500)
    text += " filler";
  std::vector<uint8_t> image = Image(*cursor, "Fruit basket");
  write(image, text);
  cursor->InsertRecord(image.data());
  cursor->CloseBlobHandle(4, image.data());
  EXPECT_EQ(read(), text);
  const int32_t id = data.LastRecordID();
  EXPECT_TRUE(HoldsWord(*cursor, 4, "apples", id));
  EXPECT_TRUE(HoldsWord(*cursor, 2, "basket", id));
  EXPECT_FALSE(HoldsWord(*cursor, 4, "and", id)) << "a stop word";
  // The number of blocks used by the first value; NextBlockNumber is one past the last block.
  const int32_t blocks = blobs.NextBlockNumber() - 1;
  EXPECT_GE(blocks, 3);

  std::vector<uint8_t> edit = Current(*cursor);
  ASSERT_EQ(cursor->GetCurrentRecord(edit.data(), true), 0);
  // An edit stores a much shorter value. The indexed words follow the new text, and blocks the old
  // text used go to the free list.
  write(edit, "red plums");
  cursor->ModifyRecord(edit.data());
  cursor->CloseBlobHandle(4, edit.data());
  EXPECT_EQ(read(), "red plums");
  EXPECT_TRUE(HoldsWord(*cursor, 4, "plums", id));
  EXPECT_TRUE(HoldsWord(*cursor, 4, "red", id));
  EXPECT_FALSE(HoldsWord(*cursor, 4, "apples", id));
  EXPECT_NE(blobs.FirstFreeBlock(), 0) << "the shorter value gave blocks back";

  // Deleting the record removes its words from both fields and frees its blocks.
  cursor->DeleteRecord(Current(*cursor).data());
  EXPECT_FALSE(HoldsWord(*cursor, 4, "plums", id));
  EXPECT_FALSE(HoldsWord(*cursor, 2, "basket", id));
  // Every block is free again: the next value of the same length grows nothing.
  std::vector<uint8_t> again = Image(*cursor, "Again");
  write(again, text);
  cursor->InsertRecord(again.data());
  cursor->CloseBlobHandle(4, again.data());
  EXPECT_EQ(blobs.NextBlockNumber() - 1, blocks);
  EXPECT_EQ(read(), text);
}

// Removes the index file after the table is closed. The next open rebuilds it from the data file
// with only the primary index, leaving out the deleted b, and inserting afterwards still works.
TEST_F(CursorWriteTest, ALostIndexFileIsRebuiltFromTheRecords) {
  {
    auto cursor = Opened();
    Insert(*cursor, {"a", "b", "c", "d"});
    cursor->DeleteRecord(Find(*cursor, "b").data());
  }
  db.CloseTable(db.OpenTable("Items")); // nothing keeps the table open
  ASSERT_TRUE(std::filesystem::remove(dir / "Items.idx"));
  auto cursor = Opened();
  EXPECT_FALSE(cursor->Table()->IndexMissing());
  EXPECT_EQ(cursor->GetTotalRecordCount(), 3);
  EXPECT_EQ(Names(*cursor), "a c d ");
  EXPECT_EQ(cursor->Table()->IndexFile().SecondaryCount(), 0) << "only the primary index";
  ExpectIndexesMatchRecords(*cursor->Table());
  Insert(*cursor, {"e"});
  EXPECT_EQ(Names(*cursor), "a c d e ");
}

// The parent and a forked child each insert 300 records into Items through their own engine.
// Afterwards all 600 names and Code values must be present and distinct, and every index must
// match the records. In natural order the writer must change more than once, showing that the
// inserts interleaved.
TEST_F(CursorWriteTest, TwoProcessesInsertingAtOnceLoseNothing) {
  constexpr int PerProcess = 300;
  // Lock conflicts between the two writers are answered by running the insert again; each
  // writer pauses after an insert, out of the lock, so that the other gets its turn.
  auto retryOnLocks = [](TDataEngine& engine) {
    engine.ErrorHook = [](TChangeKind, TDataSession&, TDataAction& action,
                          const std::exception& error, const uint8_t*, int32_t, TDataCursor&,
                          TDataDirectory&) {
      // Any error whose message mentions a lock is retried; other errors keep their preset action.
      if (std::strstr(error.what(), "lock") != nullptr) action = daRetry;
    };
    engine.TriggerHook = [](TTriggerKind kind, TDataSession&, const uint8_t*, const uint8_t*,
                            int32_t, TDataCursor&, TDataDirectory&) {
      // Pauses for 200 microseconds after each insert.
      if (kind == TTriggerKind::AfterInsert) ::usleep(200);
    };
  };
  // Names carry a process prefix, so the two processes never clash in the unique ByName index; Qty
  // is the loop count.
  auto insertMany = [&](TDataCursor& cursor, const char* prefix) {
    for (int i = 0; i < PerProcess; ++i)
      cursor.InsertRecord(Image(cursor, prefix + std::to_string(i), i).data());
  };
  auto cursor = Opened();
  retryOnLocks(side.Engine);
  // Both start inserting once the child has its cursor open.
  int ready[2];
  // The pipe lets the child tell the parent that its cursor is open before either starts
  // inserting.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  // In the child, any exception ends in exit status 1. _exit ends the process without running the
  // exit handlers of the state copied by the fork.
  if (child == 0) {
    ::close(ready[0]);
    bool ok = true;
    try {
      test::TEngineSide& other = test::ChildEngine();
      retryOnLocks(other.Engine);
      TDataDirectory& childDb = other.Open(dir.Path().string());
      TDataCursor childCursor(childDb);
      childCursor.SetTableName("Items");
      childCursor.Open();
      (void)!::write(ready[1], "r", 1);
      insertMany(childCursor, "child");
    } catch (...) {
      ok = false;
    }
    ::_exit(ok ? 0 : 1);
  }
  ::close(ready[1]);
  char go = 0;
  // Blocks until the child's byte arrives.
  ASSERT_EQ(::read(ready[0], &go, 1), 1);
  ::close(ready[0]);
  insertMany(*cursor, "parent");
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child must have exited normally with status 0, that is, without an exception.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  side.Engine.ErrorHook = nullptr;
  side.Engine.TriggerHook = nullptr;

  // Brings the parent's cursor up to date with the child's inserts before counting.
  cursor->CheckForChanges();
  EXPECT_EQ(cursor->GetTotalRecordCount(), 2 * PerProcess);
  std::set<std::string> names;
  cursor->SetIndexName("ByName");
  cursor->First();
  std::vector<uint8_t> record(cursor->RecordSize());
  while (cursor->GetNextRecord(record.data()) == 0)
    names.insert(Name(*cursor, record));
  EXPECT_EQ(names.size(), 2u * PerProcess);
  // child0 and parent149 are one early name and one middle name, one from each process.
  EXPECT_TRUE(names.count("child0") && names.count("parent149"));
  ExpectIndexesMatchRecords(*cursor->Table());
  std::set<int32_t> codes;
  cursor->First();
  while (cursor->GetNextRecord(record.data()) == 0)
    codes.insert(IntOf(*cursor, record, "Code"));
  EXPECT_EQ(codes.size(), 2u * PerProcess) << "every AutoInc value given once";
  // How often the writer changed along the file: the two really wrote at once.
  cursor->UseNaturalOrder();
  cursor->First();
  int switches = 0;
  std::string last;
  while (cursor->GetNextRecord(record.data()) == 0) {
    // The first five characters are "child" or "paren", which is enough to tell the writers apart.
    const std::string who = Name(*cursor, record).substr(0, 5);
    switches += !last.empty() && who != last;
    last = who;
  }
  EXPECT_GT(switches, 1);
}

// A transaction whose index pages spill over and over, shrinking as they split, stores the very
// index file that one holding them all in its cache stores.
TEST_F(CursorWriteTest, ATransactionStoresTheSameIndexWhetherItsPagesSpillOrNot) {
  std::vector<std::string> names;
  // A fixed pseudo-random sequence from seed 7, so both fills insert the same names in the same
  // order. The x and index suffix keeps every name distinct for the unique ByName.
  for (uint32_t i = 0, seed = 7; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    names.push_back("n" + std::to_string(seed % 1000003) + "x" + std::to_string(i));
  }
  test::TTempDir otherDir;
  test::TEngineSide otherSide;
  TDataDirectory& other = otherSide.Open(otherDir.Path().string());
  other.CreateTable("Items", ItemsStructure());
  auto fill = [&](TDataDirectory& into, bool spill) {
    auto cursor = std::make_unique<TDataCursor>(into);
    cursor->SetTableName("Items");
    cursor->Open();
    TIndexFile& index = cursor->Table()->IndexFile();
    // A transaction cache of 0 bytes makes the index pages spill during the transaction, while the
    // default keeps them all in memory; SpilledCount checks both cases.
    if (spill) index.SetTransactionCacheBytes(0);
    into.StartTransaction();
    for (const std::string& name : names)
      cursor->InsertRecord(Image(*cursor, name, static_cast<int32_t>(name.size())).data());
    EXPECT_EQ(index.SpilledCount() > 0, spill);
    into.Commit();
  };
  fill(db, true);
  fill(other, false);
  auto bytes = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  };
  const std::vector<char> spilled = bytes(dir.Path() / "Items.idx");
  EXPECT_GT(spilled.size(), 100'000u);
  // The two index files must match byte for byte, and each must exceed 100,000 bytes so that the
  // pages have split many times.
  EXPECT_TRUE(spilled == bytes(otherDir.Path() / "Items.idx"));
}

} // namespace
} // namespace vx
