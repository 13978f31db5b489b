// The cursor against a model: long random sequences of inserts, changes, deletes, ranges,
// locates and index switches on a table with several indexes, each step checked against
// a plain in-memory copy of the table. After every step every order (natural order and each
// index, through a cursor of its own) must list the model's records in the model's order,
// and the working cursor's order (with its range) must agree in records, record numbers and
// count. Unique violations must be refused with the table unchanged.
//
// The model knows nothing of keys: it orders rows with ordinary comparisons of short ASCII
// texts and integers, upper-cased where an index ignores case, descending where it is.
//
// A failure names the seed; VXDB_MODEL_SEED=<n> replays that one sequence, and
// VXDB_MODEL_TRACE=1 prints every step.
#include "EngineFixture.h"
#include "engine/DataCursor.h"
#include "storage/ErrorCodes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace vx {
namespace {

// The model's values: String fields as text ("" is NULL), Code as an integer.
struct TRow {
  int32_t RecNo = 0; // the record's slot in the data file
  int32_t RecordID = 0;
  std::string Name;
  int32_t Code = 0;
  std::string Tag;
  std::string NameUpper, TagUpper; // what a case-insensitive index compares

  void SetTexts(std::string name, std::string tag) {
    Name = std::move(name);
    Tag = std::move(tag);
    NameUpper = Upper(Name);
    TagUpper = Upper(Tag);
  }
  static std::string Upper(std::string text) {
    for (char& c : text)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }
};

enum TField : uint8_t { fName = 1, fCode = 2, fTag = 3 };

struct TModelKeyField {
  TField Field;
  bool Descending = false;
};

// An index as the model sees it. Slot 0 is the primary index on RecordID.
struct TModelIndex {
  const char* Name;
  std::vector<TModelKeyField> Fields;
  bool Unique = false;
  bool CaseInsensitive = false;
  uint8_t Compression = kcNone;
};

const TModelIndex kIndexes[] = {
    {"Primary", {}, true},
    {"ByCode", {{fCode}}, true},
    {"ByName", {{fName}}, false, true, kcLeading},
    {"ByTagDesc", {{fTag, true}}, false, false, kcTrailing},
    {"ByTagName", {{fTag}, {fName}}, true, true, kcFull},
};
constexpr int kIndexCount = static_cast<int>(std::size(kIndexes));
constexpr int kNatural = -1; // the model's name for natural order
// The table grows to this size, shrinks to empty, and grows again.
constexpr int kMaxRecords = 150;

int Sign(int value) {
  return (value > 0) - (value < 0);
}

// Compares two rows on the first `fields` key fields of an index; with -1, on the whole
// key: all its fields, then, for a non-unique index or the primary index, RecordID.
int CompareRows(int slot, const TRow& a, const TRow& b, int fields = -1) {
  const TModelIndex& index = kIndexes[slot];
  const int count = fields < 0 ? static_cast<int>(index.Fields.size()) : fields;
  for (int i = 0; i < count; ++i) {
    const TModelKeyField& f = index.Fields[i];
    int result = 0;
    if (f.Field == fCode) {
      result = (a.Code > b.Code) - (a.Code < b.Code);
    } else {
      const bool upper = index.CaseInsensitive;
      const std::string& x =
          f.Field == fName ? (upper ? a.NameUpper : a.Name) : (upper ? a.TagUpper : a.Tag);
      const std::string& y =
          f.Field == fName ? (upper ? b.NameUpper : b.Name) : (upper ? b.TagUpper : b.Tag);
      // Zero-filled texts compare as strings do: a prefix first, NULL ("") before all.
      result = Sign(x.compare(y));
    }
    if (result != 0) return f.Descending ? -result : result;
  }
  if (fields >= 0) return 0; // a range bound: padded beyond its fields
  if (slot == 0 || !index.Unique) return (a.RecordID > b.RecordID) - (a.RecordID < b.RecordID);
  return 0;
}

struct TModelRange {
  bool Active = false;
  TRow Start, End;
  int StartFields = 0, EndFields = 0;
};

class TModel {
public:
  std::vector<TRow> Rows; // in no particular order

  // The unique index a row's keys would violate (ignoring the row with `self`'s RecordID);
  // 0 when none.
  int Violation(const TRow& row, int32_t self) const {
    for (int slot = 1; slot < kIndexCount; ++slot) {
      if (!kIndexes[slot].Unique) continue;
      for (const TRow& other : Rows)
        if (other.RecordID != self && CompareRows(slot, row, other) == 0) return slot;
    }
    return 0;
  }

  int32_t Insert(TRow row) {
    row.RecordID = ++lastRecordID_;
    if (!free_.empty()) {
      row.RecNo = free_.back();
      free_.pop_back();
    } else {
      row.RecNo = ++lastRecNo_;
    }
    Rows.push_back(row);
    return row.RecordID;
  }
  void Delete(int32_t recordID) {
    auto at = Find(recordID);
    free_.push_back(at->RecNo); // the head of the free chain
    Rows.erase(at);
  }
  std::vector<TRow>::iterator Find(int32_t recordID) {
    return std::find_if(Rows.begin(), Rows.end(),
                        [&](const TRow& r) { return r.RecordID == recordID; });
  }

  bool InRange(int slot, const TModelRange& range, const TRow& row) const {
    if (!range.Active || slot == kNatural) return true;
    return CompareRows(slot, row, range.Start, range.StartFields) >= 0 &&
           CompareRows(slot, row, range.End, range.EndFields) <= 0;
  }
  // The rows of an order (within the range), first to last.
  std::vector<TRow> Ordered(int slot, const TModelRange& range = {}) const {
    std::vector<TRow> rows;
    for (const TRow& row : Rows)
      if (InRange(slot, range, row)) rows.push_back(row);
    std::sort(rows.begin(), rows.end(), [&](const TRow& a, const TRow& b) {
      return slot == kNatural ? a.RecNo < b.RecNo : CompareRows(slot, a, b) < 0;
    });
    return rows;
  }

private:
  int32_t lastRecordID_ = 0;
  int32_t lastRecNo_ = 0;
  std::vector<int32_t> free_; // the free chain, head last
};

// Record numbers (slots) are shown for natural order only: index order does not track them.
std::string Describe(const std::vector<TRow>& rows, bool slots = false) {
  std::ostringstream text;
  for (const TRow& r : rows) {
    text << r.RecordID;
    if (slots) text << "@" << r.RecNo;
    text << "(" << r.Name << "," << r.Code << "," << r.Tag << ") ";
  }
  return text.str();
}

class CursorModelTest : public ::testing::Test {
protected:
  static TTableStructure Structure() {
    TTableStructure structure;
    structure.Fields = {TFieldDescriptor(fName, "Name", etString, estNone, 12),
                        TFieldDescriptor(fCode, "Code", etInteger),
                        TFieldDescriptor(fTag, "Tag", etString, estNone, 6)};
    // Small pages and a long Name, so that a hundred keys make trees of three levels.
    structure.IndexPageSize = 1024;
    for (int slot = 1; slot < kIndexCount; ++slot) {
      const TModelIndex& m = kIndexes[slot];
      TIndexDescriptor d;
      d.Name = m.Name;
      d.Unique = m.Unique;
      d.CaseInsensitive = m.CaseInsensitive;
      d.Compression = m.Compression;
      d.FieldCount = static_cast<uint8_t>(m.Fields.size());
      for (size_t i = 0; i < m.Fields.size(); ++i) {
        d.Fields[i] = m.Fields[i].Field;
        d.FieldDescending[i] = m.Fields[i].Descending ? 1 : 0;
      }
      structure.Indexes.push_back(d);
    }
    return structure;
  }

  void SetUp() override { db.CreateTable("Model", Structure()); }

  std::unique_ptr<TDataCursor> Opened(int slot) {
    auto cursor = std::make_unique<TDataCursor>(db);
    cursor->SetTableName("Model");
    cursor->Open();
    SetOrder(*cursor, slot);
    return cursor;
  }
  static void SetOrder(TDataCursor& cursor, int slot) {
    if (slot == kNatural)
      cursor.UseNaturalOrder();
    else
      cursor.SetIndexName(slot == 0 ? "" : kIndexes[slot].Name);
  }

  const TFieldDescriptor& Field(TDataCursor& cursor, TField field) {
    return *cursor.Table()->DataFile().FindField(field);
  }
  std::vector<uint8_t> Image(TDataCursor& cursor, const TRow& row) {
    std::vector<uint8_t> image(cursor.RecordSize());
    Fill(cursor, row, image);
    return image;
  }
  void Fill(TDataCursor& cursor, const TRow& row, std::vector<uint8_t>& image) {
    TDataFile& data = cursor.Table()->DataFile();
    data.PutFieldValue(image.data(), Field(cursor, fName), row.Name.c_str());
    data.PutFieldValue(image.data(), Field(cursor, fCode), &row.Code);
    data.PutFieldValue(image.data(), Field(cursor, fTag), row.Tag.c_str());
  }
  TRow RowOf(TDataCursor& cursor, const std::vector<uint8_t>& image) {
    TRow row;
    row.RecordID = GetLE<int32_t>(&image[RecordLayout::RecordID]);
    char text[16] = {};
    if (GetFieldValue(image.data(), Field(cursor, fName), text)) row.Name = text;
    GetFieldValue(image.data(), Field(cursor, fCode), &row.Code);
    std::fill(std::begin(text), std::end(text), 0);
    if (GetFieldValue(image.data(), Field(cursor, fTag), text)) row.Tag = text;
    return row;
  }
  // The current record's RecordID, 0 when there is none.
  int32_t CurrentID(TDataCursor& cursor) {
    std::vector<uint8_t> image(cursor.RecordSize());
    return cursor.GetCurrentRecord(image.data()) == 0 ? RowOf(cursor, image).RecordID : 0;
  }

  // Walks an order forward (or backward) and compares it, record numbers included, with
  // the model's.
  void CheckOrder(TDataCursor& cursor, int slot, const TModelRange& range, bool backward,
                  const std::string& where) {
    const std::vector<TRow> expected = model.Ordered(slot, range);
    std::vector<TRow> seen;
    std::vector<uint8_t> image(cursor.RecordSize());
    if (backward)
      cursor.Last();
    else
      cursor.First();
    const int count = static_cast<int>(expected.size());
    std::vector<int32_t> recNos, wanted;
    while ((backward ? cursor.GetPriorRecord(image.data()) : cursor.GetNextRecord(image.data())) ==
               0 &&
           seen.size() <= expected.size()) {
      TRow row = RowOf(cursor, image);
      row.RecNo = cursor.PhysicalRecord();
      const int n = static_cast<int>(seen.size());
      wanted.push_back(slot == kNatural ? 0 : backward ? count - n : n + 1);
      recNos.push_back(cursor.GetRecNo());
      seen.push_back(row);
    }
    if (backward) std::reverse(seen.begin(), seen.end());
    ASSERT_EQ(Describe(seen, slot == kNatural), Describe(expected, slot == kNatural))
        << where << "\nthe whole order: " << Describe(model.Ordered(slot), slot == kNatural);
    ASSERT_EQ(recNos, wanted) << where << ": record numbers";
    ASSERT_EQ(cursor.GetRecordCount(), count) << where;
  }

  void CheckAll(const std::string& where) {
    for (int slot = kNatural; slot < kIndexCount; ++slot) {
      CheckOrder(*checkers[slot + 1], slot, {}, false, where + ", order " + std::to_string(slot));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }

  void Run(uint32_t seed, int steps);

  test::TTempDir dir;
  test::TEngineSide side;
  TDataDirectory& db = side.Open(dir.Path().string());
  TModel model;
  std::vector<std::unique_ptr<TDataCursor>> checkers; // natural order, then each index
};

// Short texts from a small alphabet, so that keys collide, with and without regard to case.
std::string RandomText(std::mt19937& random, const char* letters, int maxLength) {
  std::string text(random() % (maxLength + 1), ' ');
  for (char& c : text)
    c = letters[random() % std::strlen(letters)];
  return text;
}

TRow RandomRow(std::mt19937& random) {
  static const char* const tags[] = {"", "x", "xY", "y", "Yx", "XY", "X"};
  TRow row;
  std::string name = RandomText(random, "aAbBc", 5);
  row.Code = static_cast<int32_t>(random() % 1000) - 100;
  row.SetTexts(std::move(name), tags[random() % std::size(tags)]);
  return row;
}

void CursorModelTest::Run(uint32_t seed, int steps) {
  std::mt19937 random(seed);
  for (int slot = kNatural; slot < kIndexCount; ++slot)
    checkers.push_back(Opened(slot));
  auto cursor = Opened(0);
  int active = 0;
  TModelRange range;
  std::vector<uint8_t> image(cursor->RecordSize());

  bool growing = true;
  for (int step = 0; step < steps; ++step) {
    const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step) +
                              ", order " + std::to_string(active) +
                              (range.Active ? ", in a range" : "");
    const int size = static_cast<int>(model.Rows.size());
    if (size >= kMaxRecords) growing = false;
    if (size == 0) growing = true;
    // Out of 100: insert, change, delete, locate, order, range; growing or shrinking.
    const int insertEnd = growing ? 58 : 8;
    const int modifyEnd = insertEnd + 10;
    const int deleteEnd = growing ? 74 : 76;
    const int locateEnd = deleteEnd + 12;
    const int orderEnd = locateEnd + 7;
    const std::vector<TRow> visible = model.Ordered(active, range);
    const int choice = static_cast<int>(random() % 100);
    std::string op;

    if (choice < insertEnd) {
      op = "insert";
      TRow row = RandomRow(random);
      const int violated = model.Violation(row, 0);
      const std::vector<uint8_t> record = Image(*cursor, row);
      try {
        cursor->InsertRecord(record.data());
        ASSERT_EQ(violated, 0) << where << ": insert accepted a duplicate of "
                               << kIndexes[violated].Name;
        const int32_t id = model.Insert(row);
        if (!range.Active) {
          ASSERT_EQ(CurrentID(*cursor), id) << where << ": on the new record";
        }
      } catch (const EVXDBEngineError& e) {
        ASSERT_EQ(e.ErrorCode(), VXDB_KEYVIOL) << where << ": " << e.what();
        ASSERT_NE(violated, 0) << where << ": insert refused: " << e.what();
      }
    } else if (choice < deleteEnd && !visible.empty()) {
      // Change or delete a record chosen by its record number in the working order.
      const int k = static_cast<int>(random() % visible.size());
      const TRow& target = visible[k];
      ASSERT_TRUE(cursor->SetRecNo(k + 1)) << where;
      ASSERT_EQ(cursor->GetCurrentRecord(image.data()), 0) << where;
      ASSERT_EQ(RowOf(*cursor, image).RecordID, target.RecordID) << where << ": SetRecNo";
      if (choice < modifyEnd) {
        op = "modify " + std::to_string(target.RecordID);
        ASSERT_EQ(cursor->GetCurrentRecord(image.data(), true), 0) << where;
        TRow changed = target;
        const TRow other = RandomRow(random);
        const int what = static_cast<int>(random() % 7) + 1; // which fields change
        if (what & 2) changed.Code = other.Code;
        changed.SetTexts(what & 1 ? other.Name : target.Name, what & 4 ? other.Tag : target.Tag);
        const int violated = model.Violation(changed, target.RecordID);
        std::vector<uint8_t> record = image;
        Fill(*cursor, changed, record);
        try {
          cursor->ModifyRecord(record.data());
          ASSERT_EQ(violated, 0) << where << ": change accepted a duplicate of "
                                 << kIndexes[violated].Name;
          auto row = model.Find(target.RecordID);
          row->Code = changed.Code;
          row->SetTexts(changed.Name, changed.Tag);
          if (!range.Active) {
            ASSERT_EQ(CurrentID(*cursor), target.RecordID) << where << ": on the changed record";
          }
        } catch (const EVXDBEngineError& e) {
          ASSERT_EQ(e.ErrorCode(), VXDB_KEYVIOL) << where << ": " << e.what();
          ASSERT_NE(violated, 0) << where << ": change refused: " << e.what();
          cursor->CancelEdit();
        }
      } else {
        op = "delete " + std::to_string(target.RecordID);
        cursor->DeleteRecord(image.data());
        model.Delete(target.RecordID);
        ASSERT_NE(CurrentID(*cursor), target.RecordID) << where;
      }
    } else if (choice >= deleteEnd && choice < locateEnd) {
      op = "locate";
      // By Name ignoring case, by Code, by Tag with case, or by Name with case (no index
      // serves that one: the scan path).
      const int kind = static_cast<int>(random() % 4);
      TRow sought = !model.Rows.empty() && random() % 4 != 0
                        ? model.Rows[random() % model.Rows.size()]
                        : RandomRow(random);
      if (kind == 0) { // another case of the same name
        std::string name = sought.Name;
        for (char& c : name)
          if (random() % 2) c = static_cast<char>(c ^ 0x20);
        sought.SetTexts(name, sought.Tag);
      }
      const TField field = kind == 1 ? fCode : kind == 2 ? fTag : fName;
      const bool caseInsensitive = kind == 0;
      const uint16_t partial = field == fName && sought.Name.size() > 1 && random() % 3 == 0
                                   ? static_cast<uint16_t>(1 + random() % (sought.Name.size() - 1))
                                   : 0;
      const int chosen = kind == 0 ? 2 : kind == 1 ? 1 : kind == 2 ? 3 : -1;
      op += " " + std::to_string(kind) + " '" + sought.Name + "'/" + std::to_string(sought.Code) +
            "/'" + sought.Tag + "' partial " + std::to_string(partial);
      auto matches = [&](const TRow& r) {
        switch (field) {
        case fCode:
          return r.Code == sought.Code;
        case fTag:
          return r.Tag == sought.Tag;
        default: {
          const std::string& a = caseInsensitive ? r.NameUpper : r.Name;
          const std::string& b = caseInsensitive ? sought.NameUpper : sought.Name;
          return partial > 0 ? a.compare(0, partial, b, 0, partial) == 0 && a.size() >= partial
                             : a == b;
        }
        }
      };
      // The index path finds the first match in the chosen index's order; the scan path
      // the first in the working order. Both only among the records in the range.
      const bool indexPath = chosen > 0 && (!range.Active || chosen == active);
      int32_t expected = 0;
      for (const TRow& r : indexPath ? model.Ordered(chosen, range) : visible)
        if (matches(r) && model.InRange(active, range, r)) {
          expected = r.RecordID;
          break;
        }
      const int32_t before = CurrentID(*cursor);
      const uint16_t fields[] = {static_cast<uint16_t>(field)};
      const std::vector<uint8_t> values = Image(*cursor, sought);
      std::vector<uint8_t> result(cursor->RecordSize());
      const bool found =
          cursor->Locate(fields, values.data(), partial, caseInsensitive, result.data());
      ASSERT_EQ(found, expected != 0) << where << " " << op;
      if (found) {
        ASSERT_EQ(RowOf(*cursor, result).RecordID, expected) << where << " " << op;
        ASSERT_EQ(CurrentID(*cursor), expected) << where << " " << op;
      } else {
        ASSERT_EQ(CurrentID(*cursor), before) << where << ": a failed locate moved";
      }
    } else if (choice >= locateEnd && choice < orderEnd) {
      const int slot = static_cast<int>(random() % (kIndexCount + 1)) - 1;
      op = "order " + std::to_string(slot);
      const int32_t before = CurrentID(*cursor);
      SetOrder(*cursor, slot);
      if (slot != active) range = {};
      active = slot;
      if (!range.Active && before != 0) {
        ASSERT_EQ(CurrentID(*cursor), before) << where << ": the record changed with the order";
      }
    } else if (choice >= orderEnd && active > 0 && !(choice < orderEnd + 3 && range.Active)) {
      // A range over the leading key fields, its bounds taken from the records' values.
      TRow start = RandomRow(random), end = RandomRow(random);
      if (!model.Rows.empty() && random() % 2) start = model.Rows[random() % model.Rows.size()];
      if (!model.Rows.empty() && random() % 2) end = model.Rows[random() % model.Rows.size()];
      if (CompareRows(active, start, end) > 0 && random() % 4 != 0) std::swap(start, end);
      const int fieldCount = static_cast<int>(kIndexes[active].Fields.size());
      range.Active = true;
      range.Start = start;
      range.End = end;
      range.StartFields = 1 + static_cast<int>(random() % fieldCount);
      range.EndFields = 1 + static_cast<int>(random() % fieldCount);
      op = "range " + Describe({start, end}) + std::to_string(range.StartFields) + "/" +
           std::to_string(range.EndFields);
      const std::vector<uint8_t> low = Image(*cursor, start), high = Image(*cursor, end);
      cursor->SetRange(false, low.data(), range.StartFields, high.data(), range.EndFields);
      ASSERT_TRUE(cursor->RangeActive()) << where;
    } else if (choice >= orderEnd && range.Active) {
      op = "cancel range";
      cursor->CancelRange();
      range = {};
      ASSERT_FALSE(cursor->RangeActive()) << where;
    }
    if (::testing::Test::HasFatalFailure()) return;
    if (std::getenv("VXDB_MODEL_TRACE") != nullptr)
      std::printf("%s: %s (%zu records)\n", where.c_str(), op.c_str(), model.Rows.size());

    const std::string after = where + " after " + op;
    CheckOrder(*cursor, active, range, step % 4 == 3, after + ", working order");
    if (::testing::Test::HasFatalFailure()) return;
    CheckAll(after);
    if (::testing::Test::HasFatalFailure()) return;
  }

  // Everything reached the files: a new open of the table sees the same.
  checkers.clear();
  cursor.reset();
  side.Session.CloseDatabase(db, true);
  TDataDirectory& again = side.Open(dir.Path().string());
  for (int slot = kNatural; slot < kIndexCount; ++slot) {
    auto reopened = std::make_unique<TDataCursor>(again);
    reopened->SetTableName("Model");
    reopened->Open();
    SetOrder(*reopened, slot);
    CheckOrder(*reopened, slot, {}, false, "seed " + std::to_string(seed) + " reopened");
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Each seed is its own table; VXDB_MODEL_SEED replays one.
class CursorModelSeedTest : public CursorModelTest,
                            public ::testing::WithParamInterface<uint32_t> {};

TEST_P(CursorModelSeedTest, EveryOrderFollowsTheModel) {
  uint32_t seed = GetParam();
  if (const char* replay = std::getenv("VXDB_MODEL_SEED")) {
    if (GetParam() != 1) GTEST_SKIP() << "replaying seed " << replay;
    seed = static_cast<uint32_t>(std::strtoul(replay, nullptr, 10));
  }
  SCOPED_TRACE("seed " + std::to_string(seed) +
               " (replay with VXDB_MODEL_SEED=" + std::to_string(seed) + ")");
  Run(seed, 1200);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CursorModelSeedTest, ::testing::Values(1u, 2u, 3u, 4u));

} // namespace
} // namespace vx
