// Key search, ranges and filtered navigation of the cursor.
#include "CursorFixture.h"
#include "engine/filters/ExpNode.h"
#include "storage/IndexFileLayout.h"

#include <fstream>
#include <gtest/gtest.h>
#include <numeric>
#include <random>

namespace vx {
namespace {

using test::TItem;

class CursorKeysTest : public test::CursorItemsTest {
protected:
  // A filter Grp = group, as Locate builds it.
  TFilter& GroupFilter(TDataCursor& cursor, const char* group) {
    TDataFile& data = cursor.Table()->DataFile();
    const TFieldDescriptor& field = *data.FindField(GroupField);
    const std::vector<uint8_t> values = Values(cursor, {"", group, {}});
    auto expression =
        BinaryNode(TExpOperator::Equal, ColumnNode(field), FieldConstantNode(field, values.data()));
    expression->Kind = TExpKind::PreparedCompare;
    return cursor.AddFilter(std::move(expression));
  }
};

TEST_F(CursorKeysTest, ARangeOnTheFirstFieldHoldsEveryRecordWithThatValue) {
  Create({Index("ByGroupName", {GroupField, NameField})});
  Append({{"e", "B"}, {"c", "A"}, {"a", "B"}, {"d", "A"}, {"b", "A"}, {"f", "C"}});
  auto cursor = Opened("ByGroupName");
  cursor->SetRecNo(5); // on e, which lies after the range below
  const std::vector<uint8_t> a = Values(*cursor, {"", "A", {}});
  cursor->SetRange(false, a.data(), 1, a.data(), 1);
  EXPECT_TRUE(cursor->RangeActive());
  EXPECT_EQ(cursor->GetRecordCount(), 3);
  EXPECT_TRUE(cursor->AtEOF()) << "landed after the nearest record inside";
  EXPECT_EQ(cursor->GetPriorRecord(), 0);
  EXPECT_EQ(Current(*cursor), "d");
  EXPECT_EQ(All(*cursor), "b c d");
  EXPECT_TRUE(cursor->AtEOF());
  EXPECT_EQ(Walk(*cursor, false), "d c b");

  // Record numbers count from the range start; every move stays inside.
  cursor->First();
  EXPECT_EQ(cursor->GetNextRecord(), 0);
  EXPECT_EQ(cursor->GetRecNo(), 1);
  EXPECT_TRUE(cursor->SetRecNo(3));
  EXPECT_EQ(Current(*cursor), "d");
  EXPECT_FALSE(cursor->SetRecNo(4));
  EXPECT_TRUE(cursor->AtEOF());
  EXPECT_EQ(cursor->GetNextRecord(), VXDB_EOF);
  cursor->MoveBy(-10);
  EXPECT_TRUE(cursor->AtBOF());
  EXPECT_EQ(cursor->GetRecNo(), 1);
  EXPECT_EQ(cursor->GetPriorRecord(), VXDB_BOF);

  // Bounds on the next group: B only; an open end reaches the last key.
  const std::vector<uint8_t> b = Values(*cursor, {"", "B", {}});
  cursor->SetRange(false, b.data(), 1, nullptr, 0);
  EXPECT_EQ(All(*cursor), "a e f");
  cursor->SetRange(false, nullptr, 0, b.data(), 1);
  EXPECT_EQ(All(*cursor), "b c d a e");

  cursor->CancelRange();
  EXPECT_FALSE(cursor->RangeActive());
  EXPECT_EQ(cursor->GetRecordCount(), 6);
  EXPECT_EQ(All(*cursor), "b c d a e f");
}

TEST_F(CursorKeysTest, ARangeWhoseStartIsAboveItsEndIsEmpty) {
  Create({Index("ByName", {NameField})});
  Append({{"a"}, {"b"}, {"c"}});
  auto cursor = Opened("ByName");
  const std::vector<uint8_t> c = Values(*cursor, {"c"}), a = Values(*cursor, {"a"});
  cursor->SetRange(false, c.data(), 0, a.data(), 0);
  EXPECT_EQ(cursor->GetRecordCount(), 0);
  cursor->First();
  EXPECT_TRUE(cursor->AtBOF() && cursor->AtEOF()) << "no current record";
  EXPECT_EQ(cursor->GetNextRecord(), VXDB_EOF);
  EXPECT_EQ(cursor->GetRecNo(), 0);
  // A range between two keys that holds none is empty too.
  const std::vector<uint8_t> bb = Values(*cursor, {"bb"}), bc = Values(*cursor, {"bc"});
  cursor->SetRange(false, bb.data(), 0, bc.data(), 0);
  EXPECT_EQ(cursor->GetRecordCount(), 0);
  EXPECT_EQ(All(*cursor), "");
}

// The second key field sorts descending: a bound on the first field alone must pad it with
// what sorts first in that direction, the highest character of the table's order.
TEST_F(CursorKeysTest, ADescendingFieldIsPaddedWithTheHighestCharacter) {
  Create({Index("ByGroupNameDesc", {GroupField, NameField}, false, true, {1})}, 1049);
  Append({{"x", "B"}, {"a", "A"}, {"c", "A"}, {"b", "A"}, {"z", "0"}});
  auto cursor = Opened("ByGroupNameDesc");
  const std::vector<uint8_t> a = Values(*cursor, {"", "A", {}});
  cursor->SetRange(false, a.data(), 1, a.data(), 1);
  EXPECT_EQ(All(*cursor), "c b a");
  EXPECT_EQ(cursor->GetRecordCount(), 3);

  const auto& order = side.Engine.CharacterOrder(1049);
  std::vector<uint8_t> key(cursor->KeySize());
  cursor->BuildKey(a.data(), key.data());
  const uint16_t nameAt = 1 + 10 + 1 + 1; // Grp's null byte and value, then Name's
  cursor->PadKeyLow(key.data(), nameAt - 1);
  EXPECT_EQ(key[nameAt - 1], order[255]) << "the whole span, null byte included";
  EXPECT_EQ(key.back(), order[255]);
  cursor->PadKeyHigh(key.data(), nameAt - 1);
  EXPECT_EQ(key[nameAt], order[0]);
}

// The descending option is kept in the option byte and in every key field's flag; a file
// written with only the option byte keeps its descending order.
TEST_F(CursorKeysTest, TheDescendingOptionFlagsEveryKeyField) {
  TIndexDescriptor down = Index("Down", {GroupField, NameField});
  down.Descending = true;
  Create({down});
  Append({{"a", "A"}, {"b", "A"}, {"a", "B"}});
  {
    TDataTable& table = db.OpenTable("Items");
    const TIndexDescriptor& stored = table.IndexFile().Descriptor(1);
    EXPECT_TRUE(stored.Descending);
    EXPECT_EQ(stored.FieldDescending[0], 1);
    EXPECT_EQ(stored.FieldDescending[1], 1);
    EXPECT_EQ(stored.FieldDescending[2], 0);
    db.CloseTable(table);
  }
  // Only the option byte, as older files have it.
  {
    std::fstream file(dir / "Items.idx", std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(IndexLayout::DescriptorAreaOffset + IndexLayout::DescriptorSize +
               IndexLayout::DscFieldDescending);
    file.write("\0\0", 2);
  }
  auto cursor = Opened("Down");
  EXPECT_EQ(All(*cursor), "a b a");
}

TEST_F(CursorKeysTest, FindKeyExactNearestAndKeepingTheCrack) {
  Create({Index("ByName", {NameField}, true)});
  Append({{"d"}, {"b"}, {"f"}});
  auto cursor = Opened("ByName");
  std::vector<uint8_t> key(cursor->KeySize());
  auto keyOf = [&](const char* name) {
    cursor->BuildKey(Values(*cursor, {name}).data(), key.data());
    return key.data();
  };
  struct Case {
    const char* name;
    bool nearest;
    bool found;
    const char* current;
    bool atEOF;
  };
  cursor->First();
  cursor->GetNextRecord();                                   // on b
  for (const Case& c : {Case{"D", false, false, "b", false}, // RecordID 0: no equal key
                        Case{"e", false, false, "b", false}, Case{"e", true, false, "f", false},
                        Case{"a", true, false, "b", false}, Case{"g", true, false, "f", true}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cursor->FindKey(keyOf(c.name), c.nearest, false), c.found);
    EXPECT_EQ(Current(*cursor), c.atEOF ? "-" : c.current);
    EXPECT_EQ(cursor->AtEOF(), c.atEOF);
  }
  // A bookmark is a whole key: found exactly.
  cursor->SetRecNo(2);
  std::vector<uint8_t> onD(cursor->GetBookmarkSize());
  cursor->GetBookmark(onD.data());
  cursor->First();
  EXPECT_TRUE(cursor->FindKey(onD.data(), false, false));
  EXPECT_EQ(Current(*cursor), "d");

  // From the crack before the first record: kept while the key found is the first.
  std::vector<uint8_t> onB(cursor->GetBookmarkSize());
  cursor->SetRecNo(1);
  cursor->GetBookmark(onB.data());
  cursor->First();
  EXPECT_TRUE(cursor->FindKey(onB.data(), false, true));
  EXPECT_TRUE(cursor->AtBOF());
  EXPECT_EQ(cursor->GetNextRecord(), 0);
  EXPECT_EQ(Current(*cursor), "b");
  cursor->First();
  EXPECT_TRUE(cursor->FindKey(onD.data(), false, true));
  EXPECT_FALSE(cursor->AtBOF()) << "a record precedes d";
  EXPECT_EQ(Current(*cursor), "d");
}

TEST_F(CursorKeysTest, FindKeyValuesSearchesLeadingFieldsAndPrefixes) {
  Create({Index("ByGroupName", {GroupField, NameField}, true),
          Index("ByValue", {ValueField}, false, true)});
  Append({{"Bob", "B", 2}, {"ann", "A", 1}, {"Abe", "A", 3}, {"bea", "B", 4}, {"Amy", "A", 5}});
  auto cursor = Opened("ByGroupName");
  std::vector<uint8_t> result(static_cast<size_t>(cursor->RecordSize()));
  struct Case {
    TItem values;
    int32_t fields;
    uint16_t partial;
    bool found;
    const char* name; // the record the cursor then stands on
  };
  for (const Case& c :
       {Case{{"", "B", {}}, 1, 0, true, "bea"}, Case{{"AM", "A", {}}, 2, 1, true, "Abe"},
        Case{{"AN", "A", {}}, 2, 2, true, "ann"}, Case{{"ann", "a", {}}, 2, 0, true, "ann"},
        Case{{"ao", "A", {}}, 2, 2, false, "bea"}, Case{{"", "C", {}}, 1, 0, false, "Bob"}}) {
    SCOPED_TRACE(c.values.Name + "/" + c.values.Group);
    const std::vector<uint8_t> values = Values(*cursor, c.values);
    EXPECT_EQ(cursor->FindKeyValues(false, values.data(), c.fields, c.partial, true, result.data()),
              c.found);
    EXPECT_EQ(Name(*cursor, result), c.name);
    EXPECT_EQ(Current(*cursor), c.name);
  }
  // All fields of a unique index: exact, or the next key with nearest.
  cursor->SetIndexName("ByValue");
  const std::vector<uint8_t> three = Values(*cursor, {"", "", 3.0}),
                             between = Values(*cursor, {"", "", 3.5});
  EXPECT_TRUE(cursor->FindKeyValues(false, three.data(), 0, 0, false, result.data()));
  EXPECT_EQ(Name(*cursor, result), "Abe");
  EXPECT_FALSE(cursor->FindKeyValues(false, between.data(), 0, 0, false, nullptr));
  EXPECT_EQ(Current(*cursor), "Abe") << "not nearest: the cursor stays";
  EXPECT_FALSE(cursor->FindKeyValues(false, between.data(), 0, 0, true, result.data()));
  EXPECT_EQ(Name(*cursor, result), "bea");
}

// One filter passing 3 of 400 records, navigated through the key list (threshold 1%) and
// through the index testing every entry (threshold 0): the same records in the same order.
TEST_F(CursorKeysTest, AKeyListAndTheIndexVisitTheSameFilteredRecords) {
  Create({Index("ByName", {NameField}, true)});
  std::vector<TItem> items;
  for (int i = 0; i < 400; ++i) {
    const std::string name = "n" + std::to_string(1000 + (i * 7919) % 400);
    items.push_back({name, i % 150 == 7 ? "Pick" : "Skip", double(i)});
  }
  Append(items);
  std::string walks[2];
  for (uint8_t threshold : {1, 0}) {
    SCOPED_TRACE(int(threshold));
    side.Engine.EngineSettings().TableFilterIndexThreshhold = threshold;
    auto cursor = Opened("ByName");
    TFilter& filter = GroupFilter(*cursor, "Pick");
    cursor->ActivateFilter(&filter);
    EXPECT_TRUE(cursor->UseVisibleSet());
    EXPECT_EQ(cursor->KeyListActive(), threshold == 1);
    EXPECT_EQ(cursor->GetRecordCount(), 3);
    std::string& walk = walks[threshold];
    walk = All(*cursor) + " |";
    cursor->Last();
    walk += " " + Walk(*cursor, false) + " |";
    for (int32_t n : {1, 2}) {
      cursor->First();
      cursor->MoveBy(n); // from the first record
      walk += " " + Current(*cursor) + ":" + std::to_string(cursor->GetRecNo());
    }
    // Record numbers count filtered-out keys; one of those lands on the next visible.
    EXPECT_TRUE(cursor->SetRecNo(234));
    walk += " " + Current(*cursor);
    EXPECT_FALSE(cursor->SetRecNo(235));
    walk += " " + Current(*cursor);
    cursor->MoveBy(5);
    EXPECT_TRUE(cursor->AtEOF());
    EXPECT_EQ(Current(*cursor), "-");
    EXPECT_EQ(cursor->GetPriorRecord(), 0);

    cursor->DeactivateFilter(&filter);
    EXPECT_FALSE(cursor->UseVisibleSet());
    EXPECT_EQ(cursor->GetRecordCount(), 400);
    cursor->RemoveFilter(&filter);
    EXPECT_EQ(cursor->FilterCount(), 0u);
  }
  EXPECT_EQ(walks[0], walks[1]);
  EXPECT_EQ(walks[1], "n1083 n1233 n1333 | n1333 n1233 n1083 | n1233:234 n1333:334 n1233 n1333");
}

// Another cursor's change is seen at the next call: the filter sets and the key list are
// computed again.
TEST_F(CursorKeysTest, AFilteredCursorSeesAnotherCursorsRecord) {
  Create({Index("ByName", {NameField})});
  Append({{"b", "Pick"}, {"a", "Skip"}, {"d", "Pick"}, {"c", "Skip"}});
  side.Engine.EngineSettings().TableFilterIndexThreshhold = 100;
  auto cursor = Opened("ByName");
  cursor->ActivateFilter(&GroupFilter(*cursor, "Pick"));
  ASSERT_TRUE(cursor->KeyListActive());
  cursor->First();
  cursor->GetNextRecord();
  ASSERT_EQ(Current(*cursor), "b");
  TDataTable& table = *cursor->Table();
  test::UpdateKeys(table,
                   test::AppendRecordWith(table,
                                          [&](TDataFile& data, uint8_t* image) {
                                            Fill(data, image, {"c2", "Pick"});
                                          }),
                   true);
  EXPECT_EQ(cursor->GetRecordCount(), 3);
  EXPECT_EQ(Current(*cursor), "b");
  EXPECT_EQ(Walk(*cursor), "c2 d");
}

// The cursor's own changes keep its visible set true to its filters, in either order: a
// record that fails them stays hidden, one that passes shows, and one changed so that it
// fails disappears.
TEST_F(CursorKeysTest, AFilteredCursorsOwnChangesFollowItsFilters) {
  Create({Index("ByName", {NameField})});
  Append({{"b", "Pick"}, {"a", "Skip"}});
  for (const char* index : {"", "ByName"}) {
    SCOPED_TRACE(*index ? index : "natural order");
    auto cursor = Opened();
    if (*index)
      cursor->SetIndexName(index);
    else
      cursor->UseNaturalOrder();
    TFilter& filter = GroupFilter(*cursor, "Pick");
    cursor->ActivateFilter(&filter);
    const std::string hidden = std::string("h") + index, shown = std::string("s") + index;
    cursor->InsertRecord(Values(*cursor, {hidden, "Skip"}).data());
    EXPECT_EQ(cursor->GetRecordCount(), 1);
    EXPECT_EQ(All(*cursor), "b");
    cursor->InsertRecord(Values(*cursor, {shown, "Pick"}).data());
    EXPECT_EQ(cursor->GetRecordCount(), 2);
    EXPECT_EQ(Current(*cursor), shown);
    std::vector<uint8_t> record(static_cast<size_t>(cursor->RecordSize()));
    ASSERT_EQ(cursor->GetCurrentRecord(record.data()), 0);
    ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
    cursor->ModifyRecord(Values(*cursor, {shown, "Skip"}).data());
    EXPECT_EQ(cursor->GetRecordCount(), 1);
    EXPECT_EQ(All(*cursor), "b");
    cursor->RemoveFilter(&filter);
  }
}

// The range's records are taken leaf by leaf, whole leaves without comparing; a filter
// inside a range sees only them.
TEST_F(CursorKeysTest, AFilterInsideARangeSeesOnlyTheRangesRecords) {
  Create({Index("ByName", {NameField})});
  std::vector<TItem> items;
  for (int i = 0; i < 300; ++i)
    items.push_back({"k" + std::to_string(100 + i), i % 3 == 0 ? "Pick" : "Skip", double(i)});
  Append(items);
  side.Engine.EngineSettings().TableFilterIndexThreshhold = 0;
  auto cursor = Opened("ByName");
  const std::vector<uint8_t> from = Values(*cursor, {"k150"}), to = Values(*cursor, {"k349"});
  cursor->SetRange(false, from.data(), 0, to.data(), 0);
  EXPECT_EQ(cursor->GetRecordCount(), 200);
  TFilter& filter = GroupFilter(*cursor, "Pick");
  cursor->ActivateFilter(&filter);
  EXPECT_EQ(cursor->GetRecordCount(), 67); // k151, k154, ..., k349
  cursor->First();
  cursor->GetNextRecord();
  EXPECT_EQ(Current(*cursor), "k151");
  EXPECT_EQ(cursor->GetRecNo(), 2);
  cursor->Last();
  cursor->GetPriorRecord();
  EXPECT_EQ(Current(*cursor), "k349");
  EXPECT_EQ(cursor->GetRecNo(), 200);
}

TEST_F(CursorKeysTest, FiltersAreCountedAndCheckedAgainstTheList) {
  Create({});
  auto cursor = Opened();
  auto other = Opened();
  for (size_t i = 0; i < TDataCursor::MaxFilters; ++i)
    GroupFilter(*cursor, "x");
  EXPECT_EQ(test::EngineErrorOf([&] { GroupFilter(*cursor, "x"); }),
            "VXDB Engine Error # 9482 Too many filters defined for the table 'Items'");
  TFilter& foreign = GroupFilter(*other, "x");
  EXPECT_EQ(test::EngineErrorOf([&] { cursor->ActivateFilter(&foreign); }),
            "VXDB Engine Error # 10050 Invalid filter handle specified for the table 'Items'");
  cursor->RemoveFilter(nullptr);
  EXPECT_EQ(cursor->FilterCount(), 0u);
}

// Reading along an index whose entries name consecutive records asks the data file for
// whole runs at once.
TEST_F(CursorKeysTest, IndexOrderReadsConsecutiveRecordsAhead) {
  Create({Index("ByName", {NameField})});
  std::vector<TItem> items;
  for (int i = 0; i < 200; ++i)
    items.push_back({"r" + std::to_string(1000 + i), "", double(i)});
  Append(items);
  auto cursor = Opened("ByName"); // the first user of the table: its caches start empty
  EXPECT_EQ(Walk(*cursor).size(), 200u * 6 - 1);
  const TDataFile& data = cursor->Table()->DataFile();
  EXPECT_LT(data.Reads(), 20u);
  EXPECT_GT(cursor->ReadAheadRecords(), 150);
}

// Along an index whose entries name records in no run, a record that has to be read from
// the disk brings the records of the next entries of its leaf with it, so that the next
// steps need neither the disk nor the table's read lock.
TEST_F(CursorKeysTest, IndexOrderReadsTheRecordsOfTheNextEntriesWithAMiss) {
  Create({Index("ByName", {NameField})});
  std::vector<TItem> items;
  for (int i = 0; i < 200; ++i)
    items.push_back({"r" + std::to_string(1199 - i), "", double(i)}); // falling in ByName
  Append(items);
  auto cursor = Opened("ByName"); // the first user of the table: its caches start empty
  const TDataFile& data = cursor->Table()->DataFile();
  ASSERT_GT(data.Capacity(), 20u);
  EXPECT_EQ(All(*cursor).substr(0, 11), "r1000 r1001");
  cursor->Table()->DataFile().DiscardBuffers();
  cursor->First();
  std::vector<uint8_t> record(static_cast<size_t>(cursor->RecordSize()));
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0); // by now the next ones came with a miss
  const uint32_t reads = data.ReadsDone();
  for (int i = 2; i <= 17; ++i) {
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    EXPECT_EQ(Name(*cursor, record), "r" + std::to_string(1000 + i));
  }
  EXPECT_EQ(data.ReadsDone(), reads);
}

// Along an index whose entries name records in no order, a miss gathers the records of the
// next entries, over several leaves, and reads those lying close together at once, either
// way.
TEST_F(CursorKeysTest, IndexOrderGathersScatteredRecordsIntoFewReads) {
  Create({Index("ByName", {NameField})});
  std::vector<int> order(300);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  std::vector<TItem> items;
  for (int i : order)
    items.push_back({"s" + std::to_string(1000 + i), "", double(i)});
  Append(items);
  std::string forward, backward;
  for (int i = 0; i < 300; ++i) {
    forward += (i == 0 ? "s" : " s") + std::to_string(1000 + i);
    backward += (i == 0 ? "s" : " s") + std::to_string(1299 - i);
  }
  auto cursor = Opened("ByName");
  TDataFile& data = cursor->Table()->DataFile();
  ASSERT_LT(data.ReadAheadLimit(), 300u); // more than one gathering per walk
  for (bool ahead : {true, false}) {
    data.DiscardBuffers();
    const uint32_t reads = data.ReadsDone();
    ahead ? cursor->First() : cursor->Last();
    EXPECT_EQ(Walk(*cursor, ahead), ahead ? forward : backward);
    EXPECT_LT(data.ReadsDone() - reads, 10u);
  }
  // Nothing is gathered past the end of a range.
  cursor->SetRange(false, Values(*cursor, {"s1100"}).data(), 1, Values(*cursor, {"s1104"}).data(),
                   1);
  data.DiscardBuffers();
  EXPECT_EQ(All(*cursor), "s1100 s1101 s1102 s1103 s1104");
  EXPECT_EQ(data.CachedCount() + data.RunCount(), 5u); // the gathered ones wait in the run
}

} // namespace
} // namespace vx
