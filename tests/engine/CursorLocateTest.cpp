// Locate: through an index whose leading fields are the located ones, else by a temporary
// filter; both find the same records, and a failed locate leaves the cursor where it was.
#include "CursorFixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace vx {
namespace {

using test::TItem;

class CursorLocateTest : public test::CursorItemsTest {
protected:
  // The Name of the record found, or "-" when none is.
  static std::string Locate(TDataCursor& cursor, std::vector<uint16_t> fields, const TItem& values,
                            uint16_t partial = 0, bool caseInsensitive = false) {
    const std::vector<uint8_t> image = Values(cursor, values);
    std::vector<uint8_t> result(static_cast<size_t>(cursor.RecordSize()));
    if (!cursor.Locate(fields, image.data(), partial, caseInsensitive, result.data())) return "-";
    EXPECT_EQ(Current(cursor), Name(cursor, result)) << "the cursor stands on it";
    EXPECT_EQ(cursor.FilterCount(), 0u);
    return Name(cursor, result);
  }
};

// The index path when an index on Name has the request's case sensitivity, else the scan
// path; the index path finds the first match in that index's order, the scan path the
// first in the cursor's (here the primary index, which is record order).
TEST_F(CursorLocateTest, BothPathsFindTheRecordsTheirOrderPutsFirst) {
  struct Case {
    const char* structure;
    TItem values;
    uint16_t partial;
    bool caseInsensitive;
    const char* found;
  };
  const std::vector<TItem> items = {
      {"abz", "A", 1}, {"Abd", "B", 2}, {"ABC", "A", 3}, {"b", "B", 4}};
  for (const char* structure : {"case-insensitive", "case-sensitive"}) {
    const bool ci = std::string(structure) == "case-insensitive";
    SCOPED_TRACE(structure);
    if (!ci) db.DeleteTable("Items");
    Create({Index("ByName", {NameField}, ci), Index("ByGroupName", {GroupField, NameField}, ci)});
    Append(items);
    auto cursor = Opened();
    for (const Case& c :
         {Case{"", {"abc"}, 0, true, "ABC"}, Case{"", {"abc"}, 0, false, "-"},
          Case{"", {"ABC"}, 0, false, "ABC"}, Case{"", {"ab"}, 2, false, "abz"},
          Case{"case-insensitive", {"ab"}, 2, true, "ABC"}, // ABC, ABD, ABZ by the index
          Case{"case-sensitive", {"ab"}, 2, true, "abz"},   // by record order
          Case{"", {"abd", "b"}, 0, true, "Abd"}}) {
      if (c.structure[0] != 0 && std::string(c.structure) != structure) continue;
      SCOPED_TRACE(c.values.Name + (c.caseInsensitive ? " ignoring case" : ""));
      const std::vector<uint16_t> fields = c.values.Group.empty()
                                               ? std::vector<uint16_t>{NameField}
                                               : std::vector<uint16_t>{GroupField, NameField};
      EXPECT_EQ(Locate(*cursor, fields, c.values, c.partial, c.caseInsensitive), c.found);
      EXPECT_EQ(cursor->ActiveIndex(), 0);
    }
  }
}

// A unique key's values searched with a shorter last value are a prefix search too.
TEST_F(CursorLocateTest, APrefixOnAUniqueIndexFindsTheFirstKeyWithIt) {
  Create({Index("UniqueName", {NameField}, true, true)});
  Append({{"abz"}, {"b"}, {"ABC"}});
  auto cursor = Opened();
  EXPECT_EQ(Locate(*cursor, {NameField}, {"ab"}, 2, true), "ABC");
  EXPECT_EQ(Locate(*cursor, {NameField}, {"ab"}, 0, true), "-");
  cursor->SetIndexName("UniqueName");
  std::vector<uint8_t> result(static_cast<size_t>(cursor->RecordSize()));
  EXPECT_TRUE(
      cursor->FindKeyValues(false, Values(*cursor, {"AB"}).data(), 1, 2, false, result.data()));
  EXPECT_EQ(Name(*cursor, result), "ABC");
}

TEST_F(CursorLocateTest, PartialLengthOnANumberHasNoEffect) {
  for (bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "index path" : "scan path");
    if (!indexed) db.DeleteTable("Items");
    Create(indexed ? std::vector{Index("ByValue", {ValueField})} : std::vector<TIndexDescriptor>{});
    // 1.5 and 1.75 share their first key bytes: a prefix of them would match both.
    Append({{"a", "", 1.5}, {"b", "", 1.75}});
    auto cursor = Opened();
    EXPECT_EQ(Locate(*cursor, {ValueField}, {"", "", 1.75}, 1), "b");
    EXPECT_EQ(Locate(*cursor, {ValueField}, {"", "", 1.7}, 1), "-");
  }
}

// The second field of an index cannot serve a search on it alone.
TEST_F(CursorLocateTest, AFieldThatOnlyFollowsInAnIndexIsScannedFor) {
  Create({Index("ByGroupName", {GroupField, NameField})});
  Append({{"x", "B"}, {"y", "A"}, {"x", "A"}});
  auto cursor = Opened("ByGroupName");
  EXPECT_EQ(Locate(*cursor, {NameField}, {"x"}), "x");
  EXPECT_EQ(cursor->GetRecNo(), 1) << "the first x in the cursor's order: group A";
  EXPECT_EQ(cursor->IndexName(), "ByGroupName");
}

TEST_F(CursorLocateTest, AMissingValueLeavesTheCursorWhereItWas) {
  for (bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "index path" : "scan path");
    if (!indexed) db.DeleteTable("Items");
    Create(indexed ? std::vector{Index("ByName", {NameField}, true)}
                   : std::vector<TIndexDescriptor>{});
    Append({{"c"}, {"a"}, {"b"}});
    for (const char* index : {"", "ByName"}) {
      if (!indexed && index[0] != 0) continue;
      auto cursor = Opened(index);
      cursor->SetRecNo(2);
      const std::string before = Current(*cursor);
      EXPECT_EQ(Locate(*cursor, {NameField}, {"zz"}, 0, true), "-");
      EXPECT_EQ(Current(*cursor), before);
      EXPECT_EQ(cursor->GetRecNo(), 2);
      EXPECT_EQ(cursor->FilterCount(), 0u);
      // From the cracks at either end.
      cursor->Last();
      EXPECT_EQ(Locate(*cursor, {NameField}, {"zz"}, 0, true), "-");
      EXPECT_TRUE(cursor->AtEOF());
      EXPECT_EQ(cursor->GetPriorRecord(), 0);
      cursor->First();
      EXPECT_EQ(Locate(*cursor, {NameField}, {"zz"}, 0, true), "-");
      EXPECT_TRUE(cursor->AtBOF());
      EXPECT_FALSE(cursor->AtEOF());
      EXPECT_EQ(Locate(*cursor, {NameField}, {"B"}, 0, true), "b");
      EXPECT_FALSE(cursor->AtBOF() || cursor->AtEOF());
    }
  }
}

TEST_F(CursorLocateTest, InNaturalOrderTheCursorStandsOnTheRecordFound) {
  for (bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "index path" : "scan path");
    if (!indexed) db.DeleteTable("Items");
    Create(indexed ? std::vector{Index("ByName", {NameField}, true)}
                   : std::vector<TIndexDescriptor>{});
    Append({{"c"}, {"a"}, {"b"}, {"d"}});
    auto cursor = Opened();
    cursor->UseNaturalOrder();
    EXPECT_EQ(Locate(*cursor, {NameField}, {"B"}, 0, true), "b");
    EXPECT_EQ(cursor->PhysicalRecord(), 3);
    EXPECT_EQ(Walk(*cursor), "d");
    EXPECT_EQ(Locate(*cursor, {NameField}, {"x"}, 0, true), "-");
    EXPECT_TRUE(cursor->AtEOF());
    EXPECT_EQ(cursor->PhysicalRecord(), 4);
  }
}

TEST_F(CursorLocateTest, AnErrorOnTheIndexPathRestoresTheActiveIndex) {
  Create({Index("ByName", {NameField}, true)});
  Append({{"c"}, {"a"}, {"b"}});
  auto cursor = Opened();
  cursor->SetRecNo(2);
  TIndexFile& index = cursor->Table()->IndexFile();
  const int32_t root = index.Root(1);
  index.SetRoot(1, index.Root(0)); // a page of another index: its keys have another size
  EXPECT_EQ(test::EngineErrorOf([&] { Locate(*cursor, {NameField}, {"b"}, 0, true); }),
            "VXDB Engine Error # 8965 Index page buffers corrupt in the table 'Items'");
  index.SetRoot(1, root);
  EXPECT_EQ(cursor->ActiveIndex(), 0);
  EXPECT_EQ(cursor->IndexName(), "Primary");
  EXPECT_EQ(All(*cursor), "c a b");
  EXPECT_EQ(Locate(*cursor, {NameField}, {"B"}, 0, true), "b");
}

// A locate through another index leaves the cursor on the record found without looking up
// its place in the cursor's own index until the position is used. Every use of the position
// right after such a locate must then behave as on a cursor put on the same record by its key
// in its own index: the trace of each operation (its result, the record, the cracks, the
// record number and the neighbours) is compared between the two, in primary and secondary
// order, without filters, with a filter over the index and with one few enough records pass
// for the key list.
TEST_F(CursorLocateTest, EveryUseOfThePositionAfterALocateIsAsAfterASearchByKey) {
  constexpr int kRecords = 150;
  struct Operation {
    const char* name;
    std::function<std::string(TDataCursor&)> run;
    bool writes = false;
  };
  // Locate without the checks of the fixture's (the test's filters stay on).
  auto locate = [](TDataCursor& c, std::vector<uint16_t> fields, const TItem& values,
                   bool caseInsensitive) {
    std::vector<uint8_t> result(static_cast<size_t>(c.RecordSize()));
    return c.Locate(fields, Values(c, values).data(), 0, caseInsensitive, result.data())
               ? Name(c, result)
               : "-";
  };
  auto record = [](TDataCursor& c) {
    std::vector<uint8_t> record(static_cast<size_t>(c.RecordSize()));
    c.GetCurrentRecord(record.data());
    return record;
  };
  auto hex = [](const std::vector<uint8_t>& bytes) {
    std::string text;
    for (uint8_t b : bytes)
      text += "0123456789abcdef"[b >> 4], text += "0123456789abcdef"[b & 15];
    return text;
  };
  const std::vector<Operation> operations = {
      {"next", [](TDataCursor& c) { return std::to_string(c.GetNextRecord()); }},
      {"prior", [](TDataCursor& c) { return std::to_string(c.GetPriorRecord()); }},
      {"move on", [](TDataCursor& c) { return c.MoveBy(3), std::string(); }},
      {"move back", [](TDataCursor& c) { return c.MoveBy(-3), std::string(); }},
      {"record number", [](TDataCursor& c) { return std::to_string(c.LogicalPosition()); }},
      {"current", [&](TDataCursor& c) { return Name(c, record(c)); }},
      {"bookmark",
       [&](TDataCursor& c) {
         std::vector<uint8_t> bookmark(c.GetBookmarkSize());
         c.GetBookmark(bookmark.data());
         c.First();
         return hex(bookmark) + std::to_string(c.GotoBookmark(bookmark.data(), false));
       }},
      {"order by name", [](TDataCursor& c) { return c.SetIndexName("ByName"), std::string(); }},
      {"natural order",
       [](TDataCursor& c) {
         c.UseNaturalOrder();
         return std::to_string(c.PhysicalRecord());
       }},
      {"filter",
       [](TDataCursor& c) {
         c.ActivateFilter(&c.AddFilter("Value >= 20", false, false));
         return std::string();
       }},
      {"range",
       [&](TDataCursor& c) {
         if (c.ActiveIndex() == 0) return std::string("primary");
         c.SetRange(false, Values(c, {"", "", 30.0}).data(), 1, Values(c, {"", "", 90.0}).data(),
                    1);
         return std::string();
       }},
      {"missing key",
       [&](TDataCursor& c) {
         std::vector<uint8_t> key(c.KeySize());
         c.BuildKey(Values(c, {"", "", -1.0}).data(), key.data());
         return std::to_string(c.FindKey(key.data(), false, false));
       }},
      {"missing name", [&](TDataCursor& c) { return locate(c, {NameField}, {"zz"}, true); }},
      {"missing group",
       [&](TDataCursor& c) {
         return locate(c, {GroupField}, {"", "zz"}, false);
       }},
      {"another name", [&](TDataCursor& c) { return locate(c, {NameField}, {"N1007"}, true); }},
      {"name by scan", [&](TDataCursor& c) { return locate(c, {NameField}, {"n1007"}, false); }},
      {"edit and cancel",
       [&](TDataCursor& c) {
         std::vector<uint8_t> image = record(c);
         const int status = c.GetCurrentRecord(image.data(), true);
         c.CancelEdit();
         return std::to_string(status);
       }},
      {"modify",
       [&](TDataCursor& c) {
         std::vector<uint8_t> image = record(c);
         c.GetCurrentRecord(image.data(), true);
         const double value = 1000;
         TDataFile& data = c.Table()->DataFile();
         data.PutFieldValue(image.data(), *data.FindField(ValueField), &value);
         c.ModifyRecord(image.data());
         return std::string();
       },
       true},
      {"delete", [&](TDataCursor& c) { return c.DeleteRecord(record(c).data()), std::string(); },
       true},
      {"insert",
       [&](TDataCursor& c) {
         c.InsertRecord(Values(c, {"n0500", "Pick", 55.5}).data());
         return std::string();
       },
       true},
      {"another cursor's insert",
       [&](TDataCursor& c) {
         auto other = Opened();
         other->InsertRecord(Values(*other, {"n0501", "Pick", 0.5}).data());
         return std::to_string(c.GetRecordCount());
       },
       true},
  };
  std::vector<TItem> items;
  for (int i = 0; i < kRecords; ++i) // names in another order than the records and values
    items.push_back(
        {"n" + std::to_string(1000 + (i * 37) % kRecords), i % 40 == 7 ? "Pick" : "", double(i)});
  // The trace of one operation after the cursor came to the record named `target`.
  auto run = [&](TDataCursor& cursor, const char* filter, const std::string& target,
                 const Operation& operation, bool byLocate) {
    if (filter[0] != 0) cursor.ActivateFilter(&cursor.AddFilter(filter, false, false));
    std::vector<uint8_t> found(static_cast<size_t>(cursor.RecordSize()));
    const std::vector<uint8_t> values = Values(cursor, {target});
    const std::vector<uint16_t> byName = {NameField};
    if (!cursor.Locate(byName, values.data(), 0, true, found.data())) return std::string("-");
    if (!byLocate) {
      std::vector<uint8_t> key(cursor.KeySize());
      cursor.BuildKey(found.data(), key.data());
      cursor.First();
      EXPECT_TRUE(cursor.FindKey(key.data(), false, false));
    }
    std::string text = operation.run(cursor) + " |";
    text += " " + Current(cursor) + (cursor.AtBOF() ? " bof" : "") +
            (cursor.AtEOF() ? " eof" : "") + " #" + std::to_string(cursor.GetRecNo());
    for (int step : {1, -1, -1}) {
      const int status = step > 0 ? cursor.GetNextRecord() : cursor.GetPriorRecord();
      text += " " + (status == 0 ? Current(cursor) : std::to_string(status));
    }
    return text;
  };
  // One table for every trace: an operation that writes runs in a transaction rolled back.
  Create({Index("ByName", {NameField}, true), Index("ByValue", {ValueField})});
  Append(items);
  auto trace = [&](const char* order, const char* filter, const std::string& target,
                   const Operation& operation, bool byLocate) {
    if (operation.writes) db.StartTransaction();
    const std::string text = run(*Opened(order), filter, target, operation, byLocate);
    if (operation.writes) db.Rollback();
    return text;
  };
  side.Engine.EngineSettings().TableFilterIndexThreshhold = 5; // 4 of 150 records: a key list
  for (const char* order : {"", "ByValue"})
    for (const char* filter : {"", "Value < 100", "Grp = 'Pick'"})
      for (const std::string target : {"n1000", "n1089", "n1109", "n1113", "n1149"})
        for (const Operation& operation : operations) {
          SCOPED_TRACE(std::string(order) + " / " + filter + " / " + target + " / " +
                       operation.name);
          const std::string expected = trace(order, filter, target, operation, false);
          EXPECT_EQ(trace(order, filter, target, operation, true), expected);
        }
}

// What the record-set layer passes along is checked again here.
TEST_F(CursorLocateTest, UnknownFieldsAndMissingValues) {
  Create({});
  Append({{"a"}});
  auto cursor = Opened();
  const std::vector<uint8_t> values = Values(*cursor, {"a"});
  const std::vector<uint16_t> unknown = {7};
  EXPECT_EQ(test::EngineErrorOf([&] { cursor->Locate(unknown, values.data(), 0, false, nullptr); }),
            "VXDB Engine Error # 9985 Invalid field number or name '7' specified for the table "
            "'Items'");
  const std::vector<uint16_t> name = {NameField};
  EXPECT_FALSE(cursor->Locate(name, nullptr, 0, false, nullptr));
  EXPECT_FALSE(cursor->Locate({}, values.data(), 0, false, nullptr));
  EXPECT_TRUE(cursor->Locate(name, values.data(), 0, false, nullptr));
}

} // namespace
} // namespace vx
