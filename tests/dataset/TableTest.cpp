// The table component on real tables: opening, field definitions, reading, editing and
// the rules of new records, text in the table's code page, read-only tables, indexes, key
// search and ranges, Locate and Lookup, filters, BLOB streams and master-detail links.
#include "TableFixture.h"
#include "dataset/DataLink.h"
#include "dataset/DataSource.h"
#include "dataset/FloatFields.h"
#include "dataset/StringFields.h"
#include "dataset/VXDBDatabase.h"
#include "dataset/VXDBEngine.h"
#include "dataset/VXDBSession.h"
#include "engine/DataCursor.h"
#include "framework/ExceptionHook.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>

namespace vx::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A client showing `count` records at once, as a grid does.
class TWindowLink : public TDataLink {
public:
  // The buffer count is set before the link is attached to the source.
  TWindowLink(TDataSource& source, int count) {
    SetBufferCount(count);
    SetDataSource(&source);
  }
};

// Returns the message of the std::exception the action throws, or an empty string when it throws
// none; other exception types escape.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

class PeopleTest : public TableTest {
protected:
  // Each People test starts with an empty People table.
  void SetUp() override {
    TableTest::SetUp();
    CreatePeople();
  }
};

TEST_F(PeopleTest, FieldDefinitionsFollowTheEngineTypes) {
  TVXDBTable& table = NewTable("People");
  // AutoDisplayLabels is set before Open, when the default fields are made from the engine's
  // definitions.
  table.SetAutoDisplayLabels(true);
  table.Open();
  const TFieldDefs& defs = table.FieldDefs();
  ASSERT_EQ(defs.Count(), 4);
  EXPECT_EQ(defs[0].DataType, ftAutoInc);
  EXPECT_FALSE(defs[0].Required) << "the engine fills an auto-increment field";
  EXPECT_EQ(defs[1].DataType, ftString);
  EXPECT_EQ(defs[1].Size, 30);
  EXPECT_TRUE(defs[1].Required);
  EXPECT_EQ(defs[2].DataType, ftInteger);
  EXPECT_EQ(defs[3].DataType, ftMemo);
  EXPECT_TRUE(table.DefaultFields());
  // FieldByName matches the name without case.
  TField& name = table.FieldByName("name");
  EXPECT_EQ(name.Origin(), "People.Name");
  EXPECT_EQ(name.DisplayLabel(), "Full name") << "AutoDisplayLabels takes the description";
  EXPECT_EQ(table.FieldByName("Age").DisplayLabel(), "");
  table.Close();
  EXPECT_EQ(table.FieldCount(), 0) << "default fields go with the close";
}

TEST_F(PeopleTest, EditsInsertsDeletesAndReadsBack) {
  AddPeople({{"Ann", 30}, {"Bob", 20}});
  TVXDBTable& table = NewTable("People");
  // ByName orders the records by name, so Column sees Ann before Bob.
  table.SetIndexName("ByName");
  table.Open();
  EXPECT_THAT(Column(table, "Name"), ElementsAre("Ann", "Bob"));
  EXPECT_EQ(table.GetRecordCount(), 2);
  table.First();
  table.Edit();
  table.FieldByName("Age").SetAsInteger(31);
  table.Post();
  table.Insert();
  // Insert fills Age with the table's default of 18 and leaves Id null until Post. Then the engine
  // assigns 3, after Ann's 1 and Bob's 2.
  EXPECT_EQ(table.FieldByName("Age").AsInteger(), 18) << "a new record takes the defaults";
  EXPECT_TRUE(table.FieldByName("Id").IsNull());
  table.FieldByName("Name").SetAsString("Cid");
  table.Post();
  EXPECT_EQ(table.FieldByName("Id").AsInteger(), 3) << "the engine numbers the new record";
  ASSERT_TRUE(table.Locate("Name", TVariant("Bob"), {}));
  // Bob is deleted; reopening shows that Ann's edit and the inserted Cid were stored.
  table.Delete();
  table.Close();
  table.Open();
  EXPECT_THAT(Column(table, "Name"), ElementsAre("Ann", "Cid"));
  EXPECT_THAT(Column(table, "Age"), ElementsAre("31", "18"));
}

TEST_F(PeopleTest, ClosingWhileInsertingDiscardsTheRow) {
  AddPeople({{"Ann", 30}});
  // Close and destroying the component both end an unfinished Append, and in each case the
  // appended row must not be stored, leaving only Ann.
  for (bool destroy : {false, true}) {
    TVXDBTable& table = NewTable("People");
    table.Open();
    table.Append();
    table.FieldByName("Name").SetAsString("Typed");
    if (destroy)
      module.DestroyComponent(&table);
    else
      table.Close();
  }
  TVXDBTable& table = NewTable("People");
  table.Open();
  EXPECT_THAT(Column(table, "Name"), ElementsAre("Ann"));
}

TEST_F(PeopleTest, BlankTextIsNullAndFailsTheRequiredCheckBeforeTheEngine) {
  TVXDBTable& table = NewTable("People");
  auto& name = *TComponent::Create<TStringField>(module);
  name.SetFieldName("Name");
  name.SetSize(30);
  name.SetRequired(true);
  name.SetDisplayLabel("Наименование");
  name.SetDataSet(&table);
  table.Open();
  // Both empty and all-blank text make the field null, so the required check fails in the
  // component with its display label. The record stays in Insert until Cancel.
  for (const char* text : {"", "   "}) {
    table.Append();
    name.SetAsString(text);
    EXPECT_TRUE(name.IsNull()) << "'" << text << "'";
    // The engine's own check would answer with its error number; this one comes first.
    EXPECT_EQ(MessageOf([&] { table.Post(); }), "Field 'Наименование' must have a value");
    EXPECT_EQ(table.State(), TDataSetState::Insert);
    table.Cancel();
  }
  EXPECT_TRUE(table.IsEmpty());
}

TEST_F(PeopleTest, CalcFieldsRunForEveryRecordReadAndOnEdit) {
  AddPeople({{"Ann", 30}, {"Bob", 20}, {"Cid", 40}});
  TVXDBTable& table = NewTable("People");
  auto& name = *TComponent::Create<TStringField>(module);
  name.SetFieldName("Name");
  name.SetSize(30);
  name.SetDataSet(&table);
  auto& twice = *TComponent::Create<TFloatField>(module);
  twice.SetFieldName("Twice");
  twice.SetFieldKind(fkCalculated);
  twice.SetDataSet(&table);
  std::vector<std::string> calculated;
  // The handler records which record it calculates and sets Twice to twice the name's length, so
  // Ann gives 6.
  table.OnCalcFields = [&](TDataSet&) {
    calculated.push_back(name.AsString());
    twice.SetAsFloat(static_cast<double>(name.AsString().size()) * 2);
  };
  auto& source = *TComponent::Create<TDataSource>(module);
  source.SetDataSet(&table);
  // A window of two buffers reads Ann and Bob on open, so both are calculated at once. Moving to
  // Bob reuses its buffer, and only Cid scrolling in triggers another calculation.
  TWindowLink window(source, 2);
  table.Open();
  EXPECT_THAT(calculated, ElementsAre("Ann", "Bob"));
  EXPECT_EQ(twice.AsFloat(), 6);
  table.Next();
  EXPECT_EQ(calculated.size(), 2u) << "Bob is in the window already";
  table.Next();
  EXPECT_THAT(calculated, ElementsAre("Ann", "Bob", "Cid")) << "the record scrolled in";
  // Edit recalculates the current record, so Cid appears a second time.
  table.Edit();
  EXPECT_THAT(calculated, ElementsAre("Ann", "Bob", "Cid", "Cid")) << "and again on Edit";
  table.Cancel();
  // Outside the handler and outside edit mode, even a calculated field refuses a value.
  EXPECT_EQ(MessageOf([&] { twice.SetAsFloat(1); }), "Table is not in edit or insert mode");
}

TEST_F(PeopleTest, AWindowFillReadsItsRecordsInOneBatch) {
  TVXDBTable& writer = NewTable("People");
  writer.Open();
  // Thirty records are more than the window of twenty, so the window fills completely.
  for (int i = 0; i < 30; ++i) {
    writer.Append();
    writer.FieldByName("Name").SetAsString("P" + std::to_string(100 + i));
    writer.Post();
  }
  writer.Close();
  TVXDBTable& table = NewTable("People");
  auto& source = *TComponent::Create<TDataSource>(module);
  source.SetDataSet(&table);
  TWindowLink window(source, 20);
  table.Open();
  ASSERT_EQ(table.RecordCount(), 20);
  // All twenty window records come from a single read-ahead call.
  EXPECT_EQ(table.Handle()->ReadAheadCalls(), 1);
  EXPECT_GE(table.Handle()->ReadAheadRecords(), 20);
}

TEST_F(PeopleTest, AReadOnlyFileMakesTheTableReadOnly) {
  AddPeople({{"Ann", 30}});
  // Removing all write permission from the data file is enough for Open to make the component
  // read-only, though ReadOnly was false before.
  std::filesystem::permissions(dir / "People.dat",
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  TVXDBTable& table = NewTable("People");
  EXPECT_FALSE(table.ReadOnly());
  table.SetName("taPeople");
  table.Open();
  EXPECT_TRUE(table.ReadOnly());
  EXPECT_FALSE(table.CanModify());
  EXPECT_EQ(MessageOf([&] { table.Edit(); }), "taPeople: Cannot modify a read-only dataset");
  EXPECT_EQ(MessageOf([&] { table.Append(); }), "taPeople: Cannot modify a read-only dataset");
  EXPECT_EQ(table.FieldByName("Name").AsString(), "Ann");
}

TEST_F(PeopleTest, CopyOnAppendCopiesAllButAutoIncAndNullFields) {
  // Ann gets a null Age, so the copy must keep Age null instead of taking the default of 18.
  AddPeople({{"Ann", 0}});
  TVXDBTable& table = NewTable("People");
  table.Open();
  table.Edit();
  table.FieldByName("Note").SetAsString("a note");
  table.Post();
  // With CopyOnAppend on, the new record copies the current one except for Id and any null fields;
  // Note shows that BLOBs are copied too.
  table.SetCopyOnAppend(true);
  table.Append();
  EXPECT_EQ(table.FieldByName("Name").AsString(), "Ann");
  EXPECT_EQ(table.FieldByName("Note").AsString(), "a note");
  EXPECT_TRUE(table.FieldByName("Id").IsNull());
  EXPECT_TRUE(table.FieldByName("Age").IsNull()) << "null there, null here: no default";
  table.Post();
  table.SetCopyOnAppend(false);
  table.Append();
  EXPECT_TRUE(table.FieldByName("Name").IsNull());
  table.Cancel();
  EXPECT_THAT(Column(table, "Note"), ElementsAre("a note", "a note"));
  // The engine gave the copy Id 2, not Ann's 1.
  EXPECT_THAT(Column(table, "Id"), ElementsAre("1", "2"));
}

TEST_F(PeopleTest, TextTravelsInTheTablesCodePage) {
  const std::string name = "Съешь же ещё этих мягких булок";
  // Fitting this 55-byte value into String(30) shows that the size counts characters of the
  // table's code page rather than UTF-8 bytes.
  ASSERT_EQ(name.size(), 55u) << "30 characters, 55 bytes of UTF-8";
  AddPeople({{name, 1}});
  TVXDBTable& table = NewTable("People");
  table.Open();
  EXPECT_EQ(table.FieldByName("Name").AsString(), name);
  // The case-insensitive Locate folds Cyrillic letters as well as ASCII.
  EXPECT_TRUE(
      table.Locate("Name", TVariant("СЪЕШЬ ЖЕ ЕЩЁ ЭТИХ МЯГКИХ БУЛОК"), {.CaseInsensitive = true}));

  table.Edit();
  // Characters the code page cannot hold are refused with an exception naming the field, and the
  // stored value stays.
  const std::string message = MessageOf([&] { table.FieldByName("Name").SetAsString("東京"); });
  EXPECT_THAT(message, HasSubstr("Field 'Name'"));
  EXPECT_THAT(message, HasSubstr("1251"));
  EXPECT_EQ(table.FieldByName("Name").AsString(), name) << "nothing stored";
  table.Post();
  EXPECT_EQ(table.FieldByName("Name").AsString(), name);
}

TEST_F(PeopleTest, ATableNameWithADirectoryOpensThroughItsDirectory) {
  AddPeople({{"Ann", 30}});
  auto& table = *TComponent::Create<TVXDBTable>(module);
  // A path splits into directory and file: the directory, with a trailing slash, becomes
  // DatabaseName, and TableName keeps the extension.
  table.SetTableName(dir / "People.dat");
  EXPECT_EQ(table.TableName(), "People.dat");
  EXPECT_EQ(table.DatabaseName(), dir.Path().string() + "/");
  EXPECT_TRUE(table.Exists());
  table.Open();
  EXPECT_EQ(table.FieldByName("Name").Origin(), "People.Name");
  // TableName changes only while the table is closed. An empty name is accepted by the setter and
  // fails only at Open.
  EXPECT_THAT(MessageOf([&] { table.SetTableName("Other"); }),
              HasSubstr("Cannot perform this operation on an open dataset"));
  table.Close();
  table.SetTableName("Nowhere");
  EXPECT_FALSE(table.Exists());
  table.SetTableName("");
  EXPECT_EQ(MessageOf([&] { table.Open(); }), "Missing table name");
}

TEST_F(PeopleTest, VerifiesAndRepairsTheClosedTable) {
  AddPeople({{"Ann", 30}, {"Bob", 40}});
  auto& table = NewTable("People");
  std::vector<std::string> lines;
  int lastPercent = -1;
  // Verify and repair run on a closed table and report through these handlers; repair shares the
  // verify log handler.
  table.OnVerifyLog = [&](TVXDBTable&, const std::string& line) { lines.push_back(line); };
  table.OnRepairLog = table.OnVerifyLog;
  table.OnRepairProgress = [&](TVXDBTable&, const std::string&, int percent) {
    lastPercent = percent;
  };
  EXPECT_TRUE(table.VerifyTable());

  // The header's record count (offset 41) says 7.
  {
    std::fstream data(dir / "People.dat", std::ios::in | std::ios::out | std::ios::binary);
    data.seekp(41);
    // This one byte makes the header's count disagree with the two records actually stored.
    data.put(7);
  }
  lines.clear();
  EXPECT_FALSE(table.VerifyTable());
  EXPECT_THAT(lines, Contains(HasSubstr("Invalid total record count of 7")));
  // RepairTable returns false when it had an error to repair. The log shows the error repaired,
  // and the next verify passes.
  EXPECT_FALSE(table.RepairTable());
  EXPECT_THAT(lines, Contains(HasSubstr("error fixed")));
  EXPECT_EQ(lastPercent, 100);
  EXPECT_TRUE(table.VerifyTable());

  table.Open();
  EXPECT_EQ(Column(table, "Name"), (std::vector<std::string>{"Ann", "Bob"}));
  // Verification needs a closed table, so it throws once the table is open.
  EXPECT_THAT(MessageOf([&] { table.VerifyTable(); }),
              HasSubstr("Cannot perform this operation on an open dataset"));
}

TEST_F(PeopleTest, TablesNamingADirectoryShareATemporaryDatabaseUntilTheLastCloses) {
  TVXDBSession& session = TVXDBSession::Default();
  TVXDBTable& first = NewTable("People");
  TVXDBTable& second = NewTable("People");
  first.Open();
  second.Open();
  ASSERT_NE(first.Database(), nullptr);
  // Both components name the same directory, so they share one temporary database made by the
  // session.
  EXPECT_EQ(first.Database(), second.Database());
  EXPECT_TRUE(first.Database()->Temporary());
  // KeepConnection, on by default, would keep the database after its last user.
  first.Database()->SetKeepConnection(false);
  const std::string name = first.Database()->DatabaseName();
  // The database stays while second still uses it. It is freed when second closes, which leaves
  // second with no database.
  first.Close();
  EXPECT_NE(session.FindDatabase(name), nullptr);
  second.Close();
  EXPECT_EQ(session.FindDatabase(name), nullptr) << "freed after the last close";
  EXPECT_EQ(second.Database(), nullptr);
}

TEST_F(PeopleTest, LocateAndLookup) {
  AddPeople({{"Ann", 30}, {"Bob", 20}, {"Bobby", 25}});
  TVXDBTable& table = NewTable("People");
  table.SetName("taPeople");
  table.Open();
  int scrolls = 0;
  // AfterScroll counts moves. The three successful locates scroll once each and the failed one not
  // at all, which gives 3.
  table.AfterScroll = [&](TDataSet&) { ++scrolls; };
  EXPECT_TRUE(table.Locate("name", TVariant("BOB"), {.CaseInsensitive = true}));
  EXPECT_EQ(table.FieldByName("Age").AsInteger(), 20);
  EXPECT_EQ(scrolls, 1);
  // PartialKey matches the start of the value, so "Bobb" finds Bobby but not the shorter Bob.
  EXPECT_TRUE(table.Locate("Name", TVariant("Bobb"), {.PartialKey = true}));
  EXPECT_EQ(table.FieldByName("Name").AsString(), "Bobby");
  // A search on several fields takes a semicolon list and an array of values in the same order.
  EXPECT_TRUE(table.Locate("Name;Age", TVariant::FromArray({"Ann", 30}), {}));
  EXPECT_FALSE(table.Locate("Name", TVariant("bob"), {})) << "case counts without the option";
  EXPECT_EQ(table.FieldByName("Name").AsString(), "Ann") << "a failed locate does not move";
  EXPECT_EQ(scrolls, 3);

  // Lookup returns the result field's value without moving the cursor, and null when no record
  // matches.
  EXPECT_EQ(table.Lookup("Name", TVariant("Bob"), "Age").AsInteger(), 20);
  EXPECT_TRUE(table.Lookup("Name", TVariant("Nobody"), "Age").IsNull());
  EXPECT_EQ(table.FieldByName("Name").AsString(), "Ann") << "Lookup does not move";

  EXPECT_EQ(MessageOf([&] { table.Locate("", TVariant(1), {}); }),
            "No fields specified for locate");
  EXPECT_EQ(MessageOf([&] { table.Locate("Bogus", TVariant(1), {}); }),
            "taPeople: Field 'Bogus' not found");
  // BLOB fields cannot be search keys.
  EXPECT_EQ(MessageOf([&] { table.Locate("Note", TVariant("x"), {}); }),
            "taPeople: Blob field 'Note' not allowed in locate or lookup");
}

TEST_F(PeopleTest, IndexesKeySearchAndRanges) {
  AddPeople({{"Ann", 30}, {"Bob", 20}, {"Cid", 40}, {"Dan", 25}});
  TVXDBTable& table = NewTable("People");
  table.SetName("taPeople");
  // IndexFieldNames picks the Age index by field, accepting lower case, and leaves IndexName
  // empty. Note has no index, hence the error.
  table.SetIndexFieldNames("age");
  table.Open();
  EXPECT_EQ(table.IndexName(), "");
  EXPECT_THAT(Column(table, "Name"), ElementsAre("Bob", "Dan", "Ann", "Cid"));
  EXPECT_EQ(MessageOf([&] { table.SetIndexFieldNames("Note"); }),
            "taPeople: No index for fields 'Note'");

  // FindKey searches the current index by value: 30 is Ann's and 31 is missing. FindNearest then
  // lands on the next higher key, Cid's 40.
  EXPECT_TRUE(table.FindKey({30}));
  EXPECT_EQ(table.FieldByName("Name").AsString(), "Ann");
  EXPECT_FALSE(table.FindKey({31}));
  table.FindNearest({31});
  EXPECT_EQ(table.FieldByName("Name").AsString(), "Cid");
  // SetKey switches to key editing, where only fields of the current index accept values; Post
  // stores the key 25.
  table.SetKey();
  EXPECT_EQ(MessageOf([&] { table.FieldByName("Name").SetAsString("Ann"); }),
            "Field 'Name' is not in the current index");
  table.FieldByName("Age").SetAsInteger(25);
  table.Post();
  // EditKey edits the stored key, and Cancel drops the change to 99, so GotoKey still seeks 25 and
  // finds Dan.
  table.EditKey();
  table.FieldByName("Age").SetAsInteger(99);
  table.Cancel(); // the key stays 25
  EXPECT_TRUE(table.GotoKey());
  EXPECT_EQ(table.FieldByName("Name").AsString(), "Dan");

  // A range includes both ends, so 25 to 30 gives Dan and Ann.
  table.SetRange({25}, {30});
  EXPECT_THAT(Column(table, "Name"), ElementsAre("Dan", "Ann"));
  // A start with an empty end leaves the top open: ages from 30 up, which are Ann and Cid.
  table.SetRangeStart();
  table.FieldByName("Age").SetAsInteger(30);
  table.SetRangeEnd();
  table.ApplyRange();
  EXPECT_THAT(Column(table, "Name"), ElementsAre("Ann", "Cid")) << "no end: open above";
  table.CancelRange();
  EXPECT_EQ(Column(table, "Name").size(), 4u);

  // Choosing an index by name clears IndexFieldNames, and RecNo follows the order of that index.
  table.SetIndexName("ByName");
  EXPECT_EQ(table.IndexFieldNames(), "");
  EXPECT_THAT(Column(table, "Name"), ElementsAre("Ann", "Bob", "Cid", "Dan"));
  table.Last();
  EXPECT_EQ(table.RecNo(), 4);
  table.SetRecNo(2);
  EXPECT_EQ(table.FieldByName("Name").AsString(), "Bob");
}

TEST_F(PeopleTest, OnFilterRecordRestrictsTheRecords) {
  AddPeople({{"Ann", 30}, {"Bob", 20}, {"Cid", 40}});
  TVXDBTable& table = NewTable("People");
  table.SetName("taPeople");
  table.SetIndexName("ByName");
  // Filtered is set before Open, so the handler applies from the first read.
  table.SetOnFilterRecord([](TDataSet& dataSet, bool& accept) {
    accept = dataSet.FieldByName("Age").AsInteger() >= 30;
  });
  table.SetFiltered(true);
  table.Open();
  EXPECT_THAT(Column(table, "Name"), ElementsAre("Ann", "Cid"));
  EXPECT_EQ(table.GetRecordCount(), 2) << "counts are exact with FilterRecordCounts";
  EXPECT_FALSE(table.IsSequenced()) << "record numbers count the filtered-out records";
  {
    // The engine's settings change only while it is inactive.
    const auto countFiltered = [&](bool value) {
      table.Close();
      TVXDBEngine::Instance().SetActive(false);
      TVXDBEngine::Instance().SetFilterRecordCounts(value);
      table.Open();
    };
    // With filtered counts off, GetRecordCount gives the table's total of 3 and records count in
    // sequence again. Switching back restores exact counts for the rest of the test.
    countFiltered(false);
    EXPECT_EQ(table.GetRecordCount(), 3) << "the table's count is the cheap one";
    EXPECT_TRUE(table.IsSequenced());
    countFiltered(true);
  }

  // Replacing the handler while filtered takes effect on the next read, without reopening.
  table.SetOnFilterRecord([](TDataSet& dataSet, bool& accept) {
    accept = dataSet.FieldByName("Name").AsString() != "Ann";
  });
  EXPECT_THAT(Column(table, "Name"), ElementsAre("Bob", "Cid"));
  // A failing handler is reported to the application; the record keeps the answer so far.
  std::vector<std::string> reported;
  ApplicationExceptionHook() = [&](TComponent*) {
    try {
      // Rethrows the exception being handled, only to read its message.
      throw;
    } catch (const std::exception& error) {
      reported.push_back(error.what());
    }
  };
  // The handler sets accept to false before throwing, so Bob stays out. The exception goes to the
  // application hook instead of the caller.
  table.SetOnFilterRecord([](TDataSet& dataSet, bool& accept) {
    if (dataSet.FieldByName("Name").AsString() != "Bob") return;
    accept = false;
    throw Exception("no Bob");
  });
  EXPECT_THAT(Column(table, "Name"), ElementsAre("Ann", "Cid"));
  EXPECT_THAT(reported, ElementsAre("no Bob"));
  // The hook is reset so it does not reach later tests.
  ApplicationExceptionHook() = nullptr;

  int minimum = 40;
  // The handler reads minimum by reference, so a change to it takes effect only when Refresh asks
  // the filter again.
  table.SetOnFilterRecord([&](TDataSet& dataSet, bool& accept) {
    accept = dataSet.FieldByName("Age").AsInteger() >= minimum;
  });
  EXPECT_THAT(Column(table, "Name"), ElementsAre("Cid"));
  minimum = 20;
  table.Refresh();
  EXPECT_EQ(Column(table, "Name").size(), 3u) << "a refresh asks the filter event again";
  table.SetFiltered(false);
  EXPECT_EQ(Column(table, "Name").size(), 3u);
}

TEST_F(PeopleTest, FilterTextsRestrictTheRecordsWithTheirOptions) {
  AddPeople({{"Ann", 30}, {"ann", 20}, {"Bob", 40}, {"Annette", 25}});
  TVXDBTable& table = NewTable("People");
  table.SetIndexName("ByName");
  table.Open();
  // Filter text is stored but applied only once Filtered is true.
  table.SetFilter("Age > 20");
  EXPECT_EQ(Column(table, "Name").size(), 4u) << "a filter text waits for Filtered";
  table.SetFiltered(true);
  EXPECT_THAT(Column(table, "Name"), ElementsAre("Ann", "Annette", "Bob"));
  // Comparison is case-sensitive by default and 'ann*' matches by prefix, so only "ann" passes.
  // Case-insensitive matching adds Ann and Annette. foNoPartialCompare turns the prefix match off,
  // and no name equals 'ann*'.
  table.SetFilter("Name = 'ann*'");
  EXPECT_THAT(Column(table, "Name"), ElementsAre("ann"));
  table.SetFilterOptions(1 << foCaseInsensitive);
  EXPECT_THAT(Column(table, "Name"), ElementsAre("Ann", "ann", "Annette"));
  table.SetFilterOptions(1 << foCaseInsensitive | 1 << foNoPartialCompare);
  EXPECT_THAT(Column(table, "Name"), ElementsAre());
  // Both kinds together: the event sees only what the text lets through.
  table.SetFilterOptions(0);
  // Age >= 25 leaves Ann, Bob and Annette, and the handler then drops Bob.
  table.SetFilter("Age >= 25");
  table.SetOnFilterRecord([](TDataSet& dataSet, bool& accept) {
    accept = dataSet.FieldByName("Name").AsString() != "Bob";
  });
  EXPECT_THAT(Column(table, "Name"), ElementsAre("Ann", "Annette"));
  EXPECT_EQ(table.GetRecordCount(), 2);
  // An empty text leaves only the handler, which passes all but Bob.
  table.SetFilter("");
  EXPECT_THAT(Column(table, "Name"), ElementsAre("Ann", "ann", "Annette"));
  table.SetFiltered(false);
  EXPECT_EQ(Column(table, "Name").size(), 4u);

  // An unknown column in the text is reported only when Filtered turns it on.
  table.SetFilter("Agee > 1");
  EXPECT_EQ(MessageOf([&] { table.SetFiltered(true); }),
            "VXDB Engine Error # 10051 Filter error for the table 'People' - Expected column name "
            "but instead found Agee in filter expression at line 1, column 1");
}

TEST_F(PeopleTest, BlobValuesAreWrittenOnPostAndDroppedOnCancel) {
  AddPeople({{"Ann", 30}});
  TVXDBTable& table = NewTable("People");
  table.Open();
  TField& note = table.FieldByName("Note");
  table.Edit();
  // BLOB changes are written by Post; Cancel returns the note to the last posted value.
  note.SetAsString("first");
  table.Post();
  table.Edit();
  note.SetAsString("second");
  EXPECT_EQ(note.AsString(), "second");
  table.Cancel();
  EXPECT_EQ(note.AsString(), "first");
  EXPECT_EQ(MessageOf([&] { note.SetAsString("x"); }), "Table is not in edit or insert mode");
  table.Close();
  table.Open();
  EXPECT_EQ(table.FieldByName("Note").AsString(), "first");

  // Another component changes the value under this one's record: reading retries with
  // the record read again.
  TVXDBTable& other = NewTable("People");
  other.Open();
  other.Edit();
  other.FieldByName("Note").SetAsString("changed");
  other.Post();
  EXPECT_EQ(table.FieldByName("Note").AsString(), "changed");
}

TEST_F(TableTest, MasterAndDetailFollowEachOther) {
  CreatePeople();
  CreateOrders();
  AddPeople({{"Ann", 30}, {"Bob", 20}});
  TVXDBTable& orders = NewTable("Orders");
  orders.Open();
  // Ann is Id 1 and Bob is Id 2, so tea and bread belong to Ann and milk to Bob.
  for (auto [person, item] : {std::pair{1, "tea"}, {2, "milk"}, {1, "bread"}}) {
    orders.Append();
    orders.FieldByName("PersonId").SetAsInteger(person);
    orders.FieldByName("Item").SetAsString(item);
    orders.Post();
  }
  orders.Close();

  TVXDBTable& people = NewTable("People");
  auto& source = *TComponent::Create<TDataSource>(module);
  source.SetDataSet(&people);
  // The detail index starts with PersonId, which is matched against the master's Id. The detail
  // shows that master's orders ordered by Item.
  orders.SetIndexName("ByPerson");
  orders.SetMasterSource(&source);
  orders.SetMasterFields("Id");
  people.Open();
  orders.Open();
  EXPECT_THAT(Column(orders, "Item"), ElementsAre("bread", "tea"));
  people.Next();
  EXPECT_THAT(Column(orders, "Item"), ElementsAre("milk"));
  orders.Append();
  EXPECT_EQ(orders.FieldByName("PersonId").AsInteger(), 2) << "a new detail takes the master's";
  orders.FieldByName("Item").SetAsString("cheese");
  orders.Post();
  EXPECT_THAT(Column(orders, "Item"), ElementsAre("cheese", "milk"));
  people.First();
  EXPECT_THAT(Column(orders, "Item"), ElementsAre("bread", "tea"));

  auto& back = *TComponent::Create<TDataSource>(module);
  back.SetDataSet(&orders);
  // orders already follows people, so making people follow orders would close a loop.
  EXPECT_EQ(MessageOf([&] { people.SetMasterSource(&back); }),
            "Circular data links are not allowed");
}

} // namespace
} // namespace vx::test
