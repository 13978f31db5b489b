// Filters computed from indexes: the records an optimised filter lets through are those a
// test of every record with ComputeNode lets through, whatever indexes the table has
// (ascending, descending, case-insensitive, compressed, without counts) and under both
// filter options; index-served cases with their RecordIDs; the optimiser's levels, serving
// indexes and reordering; and a filter answered from indexes reads no data record.
#include "EngineFixture.h"
#include "engine/DataCursor.h"
#include "engine/filters/ExpCompute.h"
#include "engine/filters/ExpParser.h"
#include "engine/filters/ExpPrepare.h"
#include "engine/filters/ExpValue.h"
#include "engine/filters/ExpVerifier.h"
#include "storage/IndexFileLayout.h"
#include "storage/ValueText.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vx {
namespace {

// One row before it is stored: a null pointer or an empty optional becomes a NULL field, so every
// column gets NULLs among its values.
struct TRow {
  const char* Name; // UTF-8; null for NULL, "" for the empty text
  std::optional<int32_t> Age;
  std::optional<double> Score;
  const char* Born; // a date text; null for NULL
  // No row has a null here; Fill stores the empty text as NULL, so the "" entry of kWords yields a
  // NULL Words field.
  const char* Words;
};

// Case variants of one text in Latin and in Cyrillic (with Ё and ё), prefixes of "Smith", an
// apostrophe, a literal '*', NULL and the empty text, so that prefix, case-insensitive and
// ordering comparisons meet keys on both sides of their bounds.
const char* const kNames[] = {"Smith",  "smith",   "SMITH", "Smithers", "Smi",     "Sm", "Иванов",
                              "ИВАНОВ", "иванова", "Ёж",    "ёж",       "O'Brien", "ab", "Ab",
                              "aB",     "abc",     "b",     "Smi*",     nullptr,   ""};
// 30 appears twice so that indexes hold equal keys, and the int32 maximum sits at the top of the
// Integer range.
const std::optional<int32_t> kAges[] = {std::nullopt, -5, 0, 1, 2, 30, 30, 45, 100, 2147483647};
const std::optional<double> kScores[] = {std::nullopt, -1.5, 0.5, 2.25, 10, 1e10};
const char* const kBorn[] = {nullptr, "1899-12-30", "1990-05-17", "2000-02-29", "2020-12-31"};
const char* const kWords[] = {
    "the quick brown fox",    "Quick quick QUICK", "lazy dog", "", "быстрая лиса", "Лиса", "the",
    "jumps over the lazy dog"};

// 150 rows: every name, age and score many times over, in a fixed mixed order.
std::vector<TRow> Rows() {
  std::vector<TRow> rows;
  // A fixed seed gives the same rows on every call, so every variant's table gets identical
  // records in identical order and hence identical RecordIDs, which Computed relies on when it
  // tests only the Plain table. The braced list below is evaluated left to right, which fixes the
  // order of the draws as well.
  std::mt19937 random(7);
  for (int i = 0; i < 150; ++i)
    rows.push_back({kNames[random() % std::size(kNames)], kAges[random() % std::size(kAges)],
                    kScores[random() % std::size(kScores)], kBorn[random() % std::size(kBorn)],
                    kWords[random() % std::size(kWords)]});
  return rows;
}

// Builds a descriptor over the given field numbers; with the defaults the index is case-sensitive,
// ascending, uncompressed and keeps counts.
TIndexDescriptor Index(const char* name, std::initializer_list<int16_t> fields,
                       bool caseInsensitive = false, bool descending = false,
                       uint8_t compression = kcNone, bool noCounts = false) {
  TIndexDescriptor index = TIndexDescriptor::OnFields(name, fields);
  index.CaseInsensitive = caseInsensitive;
  index.Descending = descending;
  index.Compression = compression;
  index.NoCounts = noCounts;
  return index;
}

// The same rows in tables that differ only in their indexes.
struct TVariant {
  const char* Table;
  std::vector<TIndexDescriptor> Indexes;
  // When set, SetUp adds a full-text index on field 5, Words; variants without it answer
  // TEXTSEARCH with no such index.
  bool FullText = false;
};

// Plain comes first and has no index at all, so its filters are tested record by record. The
// others cover ascending and descending single-field keys, a case-insensitive descending key on
// Age then Name, full, leading and trailing compression, and indexes without counts.
std::vector<TVariant> Variants() {
  return {
      {"Plain", {}},
      {"Asc",
       {Index("ByName", {1}), Index("ByAge", {2}), Index("ByScore", {3}), Index("ByBorn", {4})},
       true},
      {"Desc",
       {Index("ByName", {1}, false, true), Index("ByAge", {2}, false, true),
        Index("ByScore", {3}, false, true), Index("ByBorn", {4}, false, true)},
       true},
      {"Ci", {Index("ByName", {1}, true), Index("ByAgeName", {2, 1}, true, true)}},
      {"Packed",
       {Index("ByNameCi", {1}, true, true, kcFull), Index("ByName", {1}, false, false, kcLeading),
        Index("ByAge", {2}, false, false, kcTrailing, true),
        Index("ByBorn", {4}, false, true, kcFull, true)},
       true},
  };
}

// SetUp builds one table per variant with the same fields and rows; the tests then compare what
// each table's filters show against a record-by-record evaluation.
class FilterOptimizerTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const TVariant& variant : Variants()) {
      TTableStructure structure;
      structure.Fields = {
          TFieldDescriptor(1, "Name", etString, estNone, 12), TFieldDescriptor(2, "Age", etInteger),
          TFieldDescriptor(3, "Score", etFloat), TFieldDescriptor(4, "Born", etDate),
          TFieldDescriptor(5, "Words", etString, estNone, 40)};
      structure.Locale = 1049; // Russian: windows-1251 text, collation by the locale
      // Only the indexes and the full-text flag differ between variants; the fields and the locale
      // are shared.
      structure.Indexes = variant.Indexes;
      if (variant.FullText) {
        structure.FullTextIndex.FieldCount = 1;
        structure.FullTextIndex.Fields[0] = 5;
      }
      db.CreateTable(variant.Table, structure);
      // cursors stays parallel to Variants(), so cursors[0] is the Plain table.
      cursors.push_back(Fill(variant.Table));
    }
  }

  // Inserts the 150 rows, with text converted from UTF-8 to the table locale's encoding, then
  // deletes four of them; the cursor is returned open with no filter.
  std::unique_ptr<TDataCursor> Fill(const char* table) {
    auto cursor = std::make_unique<TDataCursor>(db);
    cursor->SetTableName(table);
    cursor->Open();
    TDataFile& data = cursor->Table()->DataFile();
    const TTextLocale& locale = data.TextLocale();
    std::vector<uint8_t> image(static_cast<size_t>(cursor->RecordSize()));
    for (const TRow& row : Rows()) {
      cursor->InitRecord(image.data());
      auto put = [&](int field, const void* value) {
        data.PutFieldValue(image.data(), *data.FindField(field), value);
      };
      // FromUtf8 is called only for a present name; a NULL name reaches put as nullptr, so the ""
      // fallback is never stored.
      const std::string name = row.Name ? *locale.FromUtf8(row.Name) : "";
      const std::string words = *locale.FromUtf8(row.Words);
      put(1, row.Name ? name.c_str() : nullptr);
      put(2, row.Age ? &*row.Age : nullptr);
      put(3, row.Score ? &*row.Score : nullptr);
      // ParseDateValue turns the date text into the int32 the Born field takes; a NULL date passes
      // nullptr.
      const std::optional<int32_t> born = row.Born ? ParseDateValue(row.Born) : std::nullopt;
      put(4, born ? &*born : nullptr);
      put(5, words.empty() ? nullptr : words.c_str());
      cursor->InsertRecord(image.data(), false);
    }
    // A few deleted records, whose slots a filter must never let through.
    for (int id : {3, 40, 41, 99}) {
      std::vector<uint8_t> current(image.size());
      cursor->First();
      while (cursor->GetNextRecord(current.data()) == 0 && IdOf(*cursor, current) != id) {
      }
      cursor->DeleteRecord(current.data(), false);
    }
    return cursor;
  }

  // Reads the system RecordID field out of a record image.
  static int32_t IdOf(TDataCursor& cursor, const std::vector<uint8_t>& record) {
    int32_t id = 0;
    GetFieldValue(record.data(), *cursor.Table()->DataFile().FindField(kRecordIDField), &id);
    return id;
  }

  // The RecordIDs the cursor shows through the filter, in its order, sorted; its count too.
  std::vector<int32_t> Shown(TDataCursor& cursor, const std::string& text, bool ignoreCase,
                             bool noPartial, int32_t* count = nullptr) {
    // The filter text is converted like the rows, activated, read from First to the end, and
    // counted with GetRecordCount while still active. Removing it afterwards leaves the cursor
    // unfiltered for the next call, and sorting lets index order and natural order compare equal.
    const TTextLocale& locale = cursor.Table()->DataFile().TextLocale();
    TFilter& filter = cursor.AddFilter(*locale.FromUtf8(text), ignoreCase, noPartial);
    cursor.ActivateFilter(&filter);
    std::vector<int32_t> ids;
    std::vector<uint8_t> record(static_cast<size_t>(cursor.RecordSize()));
    cursor.First();
    while (cursor.GetNextRecord(record.data()) == 0)
      ids.push_back(IdOf(cursor, record));
    if (count != nullptr) *count = cursor.GetRecordCount();
    cursor.RemoveFilter(&filter);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // The RecordIDs for which ComputeNode finds the prepared text true, record by record.
  std::vector<int32_t> Computed(const std::string& text, bool ignoreCase, bool noPartial) {
    // The reference result: the text is parsed, its column names are bound to the Plain table's
    // fields, and it is prepared with the same two options and evaluated on each record cursors[0]
    // returns with no filter active and no index to lean on.
    TDataCursor& cursor = *cursors[0];
    TDataFile& data = cursor.Table()->DataFile();
    const TTextLocale& locale = data.TextLocale();
    const TExpErrorSource errors{VXDB_INVALIDFILTER, "Plain"};
    auto root = TExpressionParser(errors).ParseExpression(*locale.FromUtf8(text));
    // The verifier's callback binds a column to the field of that name and returns false for a
    // name the table lacks.
    TExpressionVerifier(errors, [&](TExpToken& column) {
      const TFieldDescriptor* field = data.FindFieldByName(column.Name);
      if (field == nullptr) return false;
      BindColumn(column, *field);
      return true;
    }).VerifyExpression(*root);
    const TExpContext context{.Fields = data.Fields(), .Locale = &locale};
    // PrepareExpression takes the tree and returns the one to evaluate; it must get the same
    // ignoreCase and noPartial as AddFilter, or the two sides would apply different rules.
    root = PrepareExpression(std::move(root), ignoreCase, noPartial, context);
    std::vector<int32_t> ids;
    std::vector<uint8_t> record(static_cast<size_t>(cursor.RecordSize()));
    cursor.First();
    while (cursor.GetNextRecord(record.data()) == 0) {
      // ComputeNode evaluates into the tree, and IsTrue then reads the root's result for this
      // record.
      ComputeNode(*root, record.data(), context);
      if (IsTrue(*root)) ids.push_back(IdOf(cursor, record));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // Members initialise in declaration order, so the temporary directory and the engine exist
  // before db opens on that directory's path.
  test::TTempDir dir;
  test::TEngineSide side;
  TDataDirectory& db = side.Open(dir.Path().string());
  std::vector<std::unique_ptr<TDataCursor>> cursors; // one per variant, in Variants() order
};

// A random filter text over the table's columns: comparisons with constants of every kind
// (NULL, absent values, prefixes, texts longer than the column, constants of another type),
// IN, BETWEEN, LIKE, UPPER/LOWER, TEXTSEARCH and computed conditions, joined by AND, OR
// and NOT.
class TFilterTexts {
public:
  // The seed fixes the whole sequence of texts, so a run repeats exactly when VXDB_FILTER_SEED
  // gives the seed it printed.
  explicit TFilterTexts(uint32_t seed) : random_(seed) {}

  // At depth 0, and otherwise with chance 2 in 5, an atom; else AND, OR or NOT, each with chance 1
  // in 3, over conditions one level shallower. Condition(3) thus nests at most three operators
  // deep and joins at most eight atoms.
  std::string Condition(int depth) {
    if (depth == 0 || Pick(5) < 2) return Atom();
    switch (Pick(3)) {
    case 0:
      return "(" + Condition(depth - 1) + " AND " + Condition(depth - 1) + ")";
    case 1:
      return "(" + Condition(depth - 1) + " OR " + Condition(depth - 1) + ")";
    default:
      return "NOT (" + Condition(depth - 1) + ")";
    }
  }

private:
  // A number from 0 to n-1.
  size_t Pick(size_t n) { return random_() % n; }
  // Draws one element of a fixed array whose size the template takes from the array's type.
  template <size_t N> const char* Any(const char* const (&items)[N]) { return items[Pick(N)]; }

  // Name constants: case variants, prefix forms ending in *, a doubled quote standing for one,
  // Cyrillic prefixes, NULL, the empty text, and 'Smithersmithersmithers', whose 22 characters
  // exceed the 12 the Name column holds.
  std::string Text() {
    static const char* const texts[] = {"'Smith'",
                                        "'smith'",
                                        "'SMITH'",
                                        "'Smi*'",
                                        "'smi*'",
                                        "'Sm*'",
                                        "'Иванов'",
                                        "'ив*'",
                                        "'ИВ*'",
                                        "'ab'",
                                        "'Ab*'",
                                        "'b'",
                                        "''",
                                        "'O''Brien'",
                                        "'zz'",
                                        "'Ёж'",
                                        "'*'",
                                        "NULL",
                                        "'Smithersmithersmithers'",
                                        "'Smi**'",
                                        "'a'"};
    return Any(texts);
  }
  std::string Age() {
    // Age constants include both int32 bounds, 2.5, which is not an Integer, 31, which no row has,
    // and the text '30'.
    static const char* const ages[] = {"NULL",       "-5",          "0",   "1",   "2",
                                       "30",         "31",          "45",  "100", "2.5",
                                       "2147483647", "-2147483648", "'30'"};
    return Any(ages);
  }
  std::string Score() {
    // 3 and 0 are not among kScores, so comparisons also fall between stored values.
    static const char* const scores[] = {"NULL", "-1.5", "0.5", "2.25", "10", "1E10", "3", "0"};
    return Any(scores);
  }
  std::string Born() {
    // '1995-01-01' is not among kBorn.
    static const char* const dates[] = {"NULL",         "'1899-12-30'", "'1990-05-17'",
                                        "'2000-02-29'", "'2020-12-31'", "'1995-01-01'"};
    return Any(dates);
  }
  std::string Comparison() {
    static const char* const operators[] = {" = ", " <> ", " < ", " > ", " <= ", " >= "};
    const std::string op = Any(operators);
    switch (Pick(5)) {
    case 0:
      return "Name" + op + Text();
    case 1:
      // One time in four the constant is on the left, so reversed comparisons such as "30 > Age"
      // are generated too.
      return Pick(4) == 0 ? Age() + op + "Age" : "Age" + op + Age();
    case 2:
      return "Score" + op + Score();
    case 3:
      return "Born" + op + Born();
    default:
      return std::string(Pick(2) ? "UPPER" : "LOWER") + "(Name)" + op + Text();
    }
  }
  // Calls the chosen generator once, then 0 to 2 more times, giving a comma-separated list of 1 to
  // 3 values.
  std::string List(std::string (TFilterTexts::*value)()) {
    std::string list = (this->*value)();
    for (size_t i = Pick(3); i > 0; --i)
      list += ", " + (this->*value)();
    return list;
  }
  std::string Atom() {
    // The negation is drawn for every atom but used only by IN, BETWEEN and LIKE.
    const std::string negation = Pick(3) == 0 ? "NOT " : "";
    // Cases 0 to 2 make plain comparisons three times as likely as any other kind of atom.
    switch (Pick(10)) {
    case 0:
    case 1:
    case 2:
      return Comparison();
    case 3:
      return Pick(2) ? "Name " + negation + "IN (" + List(&TFilterTexts::Text) + ")"
                     : "Age " + negation + "IN (" + List(&TFilterTexts::Age) + ")";
    case 4:
      return Pick(2) ? "Age " + negation + "BETWEEN " + Age() + " AND " + Age()
                     : "Name " + negation + "BETWEEN " + Text() + " AND " + Text();
    case 5: {
      // The patterns include case variants, a suffix match '%th', '_' for one character, '%' alone
      // and a doubled '%'.
      static const char* const patterns[] = {"'Sm%'",   "'sm%'",  "'%th'", "'ИВ%'",
                                             "'Smith'", "'S_i%'", "'%'",   "'ab%%'"};
      return "Name " + negation + "LIKE " + Any(patterns);
    }
    case 6: {
      // The search terms include prefix forms with *, Cyrillic words in two cases, two-word
      // searches, a word no row holds and '*' alone.
      static const char* const searches[] = {"'quick'",   "'qui*'", "'the'", "'лиса'",    "'ЛИС*'",
                                             "'fox dog'", "'zzz'",  "'*'",   "'lazy the'"};
      return std::string("TEXTSEARCH(") + Any(searches) + " IN Words)";
    }
    case 7:
      return std::string(Any({"Age", "Name", "Score", "Born"})) +
             (Pick(2) ? " IS NULL" : " IS NOT NULL");
    case 8:
      // A condition on a computed value, with a bound from 0 to 49.
      return "Age + 1 > " + std::to_string(Pick(50));
    default:
      // Both bounds are drawn independently, so the lower may exceed the upper.
      return "Score BETWEEN " + Score() + " AND " + Score();
    }
  }

  std::mt19937 random_;
};

TEST_F(FilterOptimizerTest, IndexesNeverChangeWhichRecordsPass) {
  const char* fixed = std::getenv("VXDB_FILTER_SEED");
  // When the variable is unset a fresh random seed is used; the trace below prints it so that a
  // failing run can be repeated.
  const uint32_t seed =
      fixed ? static_cast<uint32_t>(std::strtoul(fixed, nullptr, 10)) : std::random_device{}();
  SCOPED_TRACE("VXDB_FILTER_SEED=" + std::to_string(seed));
  TFilterTexts texts(seed);
  // 1200 texts, each under four option combinations and against every variant; the loop stops
  // after the first text that fails.
  for (int i = 0; i < 1200 && !HasFailure(); ++i) {
    const std::string text = texts.Condition(3);
    for (const int options : {0, 1, 2, 3}) {
      // Bit 1 selects ignoreCase and bit 2 noPartial; options 3 sets both.
      const bool ignoreCase = options & 1, noPartial = options & 2;
      SCOPED_TRACE(text + (ignoreCase ? " [ci]" : "") + (noPartial ? " [no partial]" : ""));
      const std::vector<int32_t> expected = Computed(text, ignoreCase, noPartial);
      for (size_t v = 0; v < cursors.size(); ++v) {
        SCOPED_TRACE(cursors[v]->TableName());
        int32_t count = 0;
        // Shown must match the record-by-record result exactly, and GetRecordCount must agree with
        // the number of records read.
        EXPECT_EQ(Shown(*cursors[v], text, ignoreCase, noPartial, &count), expected);
        EXPECT_EQ(count, static_cast<int32_t>(expected.size()));
      }
    }
  }
}

// A small table whose filters' records and plans are known: Value has an index, Name a
// case-sensitive one and a descending case-insensitive one, Notes a full-text index.
class FilterIndexCasesTest : public ::testing::Test {
protected:
  struct TSmallRow {
    const char* Name;
    std::optional<int32_t> Value;
    const char* Notes;
  };

  // Eight rows with fixed RecordIDs, so each case can state the RecordIDs it expects.
  void SetUp() override {
    TTableStructure structure;
    structure.Fields = {TFieldDescriptor(1, "Name", etString, estNone, 10),
                        TFieldDescriptor(2, "Value", etInteger),
                        TFieldDescriptor(3, "Notes", etString, estNone, 40)};
    structure.Locale = 1049;
    structure.Indexes = {Index("ByValue", {2}), Index("ByName", {1}),
                         Index("ByNameCi", {1}, true, true)};
    structure.FullTextIndex.FieldCount = 1;
    structure.FullTextIndex.Fields[0] = 3;
    db.CreateTable("Small", structure);
    cursor = std::make_unique<TDataCursor>(db);
    cursor->SetTableName("Small");
    cursor->Open();
    TDataFile& data = cursor->Table()->DataFile();
    // RecordIDs 1 to 8; 5 is deleted again.
    const TSmallRow rows[] = {{"Abel", 5, "red apple"},   {"abba", 12, "green apple pie"},
                              {"ABC", {}, "the red car"}, {"Zed", 7, nullptr},
                              {"Ann", 20, "apple"},       {nullptr, 5, "a pie"},
                              {"anna", 1, "Red"},         {"Bob", 10, "blue the"}};
    std::vector<uint8_t> image(static_cast<size_t>(cursor->RecordSize()));
    for (const TSmallRow& row : rows) {
      cursor->InitRecord(image.data());
      // Names go in without conversion; row 6 passes nullptr and stores a NULL Name, row 4 a NULL
      // Notes and row 3 a NULL Value.
      data.PutFieldValue(image.data(), *data.FindField(1), row.Name);
      data.PutFieldValue(image.data(), *data.FindField(2), row.Value ? &*row.Value : nullptr);
      data.PutFieldValue(image.data(), *data.FindField(3), row.Notes);
      cursor->InsertRecord(image.data(), false);
    }
    // Natural order reaches RecordID 5 (Ann, 20, "apple") on the fifth read, and that record is
    // deleted; the cursor is then set to natural order.
    cursor->First();
    for (int i = 0; i < 5; ++i)
      cursor->GetNextRecord(image.data());
    cursor->DeleteRecord(image.data(), false);
    cursor->UseNaturalOrder();
  }

  // Level is the OptimizeLevel the filter must report; in the cases below 2 goes with conditions
  // answered wholly from indexes, 0 with those tested record by record, and 1 with a mix.
  struct TCase {
    const char* Text;
    const char* Ids; // ascending
    int Level;
    const char* Index; // serving the whole expression, or null
  };

  // Each case is added with the given ignoreCase and with noPartial off, then read to the end, and
  // its RecordIDs are joined by spaces in ascending order, so RecordIDs 1, 6 and 7 give "1 6 7".
  // Removing the filter keeps cases from stacking.
  void Expect(std::initializer_list<TCase> cases, bool ignoreCase = false) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Text);
      TFilter& filter = cursor->AddFilter(c.Text, ignoreCase, false);
      cursor->ActivateFilter(&filter);
      std::vector<int32_t> numbers;
      std::vector<uint8_t> record(static_cast<size_t>(cursor->RecordSize()));
      cursor->First();
      while (cursor->GetNextRecord(record.data()) == 0) {
        int32_t id = 0;
        GetFieldValue(record.data(), *cursor->Table()->DataFile().FindField(kRecordIDField), &id);
        numbers.push_back(id);
      }
      std::sort(numbers.begin(), numbers.end());
      std::string ids;
      for (int32_t id : numbers)
        ids += (ids.empty() ? "" : " ") + std::to_string(id);
      EXPECT_EQ(ids, c.Ids);
      EXPECT_EQ(filter.OptimizeLevel(), c.Level);
      // A negative slot means no single index serves the expression and compares as ""; the
      // full-text slot compares as "Sys Text", and any other slot as its index's name.
      const int slot = filter.Expression().ServingIndex;
      const TIndexFile& index = cursor->Table()->IndexFile();
      EXPECT_EQ(slot < 0                            ? ""
                : slot == IndexLayout::FullTextSlot ? "Sys Text"
                                                    : index.Descriptor(slot).Name,
                c.Index ? c.Index : "");
      cursor->RemoveFilter(&filter);
    }
  }

  test::TTempDir dir;
  test::TEngineSide side;
  TDataDirectory& db = side.Open(dir.Path().string());
  std::unique_ptr<TDataCursor> cursor;
};

// The live Values are 5 (1 and 6), 12 (2), NULL (3), 7 (4), 1 (7) and 10 (8). For example, Value
// BETWEEN 5 AND 10 takes 5, 7, 5 and 10 and gives "1 4 6 8", and Value IN (1, 5, 99) gives "1 6
// 7".
TEST_F(FilterIndexCasesTest, ComparisonsAnsweredFromKeyRanges) {
  Expect({
      {"Value > 10", "2", 2, "ByValue"},
      {"NOT (Value > 10)", "1 3 4 6 7 8", 2, nullptr}, // NULL in, the deleted 5 out
      {"Value <> 5", "2 3 4 7 8", 2, "ByValue"},       // NULL in
      {"Value < 5", "7", 2, "ByValue"},                // NULL out
      {"10 <= Value", "2 8", 2, "ByValue"},
      {"Value <= NULL", "3", 2, "ByValue"},
      {"Value > NULL", "", 2, "ByValue"},
      {"Value < 5.5", "1 6 7", 0, nullptr}, // 5.5 is no Integer key
      {"Value IN (1, 5, 99)", "1 6 7", 2, "ByValue"},
      {"Value NOT IN (1, 5)", "2 3 4 8", 2, "ByValue"},
      {"Value BETWEEN 5 AND 10", "1 4 6 8", 2, "ByValue"},
      {"Value NOT BETWEEN 5 AND 10", "2 3 7", 2, "ByValue"},
      {"Value = 5 OR Value = 7", "1 4 6", 2, nullptr},
      // Each side computed by its own means, then joined.
      {"Value > 10 OR (Value = 5 AND Name LIKE '%l')", "1 2", 1, nullptr},
      {"Name = 'Abel'", "1", 2, "ByName"},
      {"Name > 'b'", "4 8", 2, "ByName"},
      {"Name < 'b'", "1 2 3 6 7", 2, "ByName"}, // a NULL text orders as the empty one
      // Case tells keys apart only after whole texts compare: "Ab" prefixes are tested.
      {"Name = 'Ab*'", "1", 0, nullptr},
      {"Name LIKE '%a'", "2 7", 0, nullptr},
      {"TEXTSEARCH('apple' IN Notes)", "1 2", 2, "Sys Text"},
      {"TEXTSEARCH('red ap*' IN Notes)", "1", 2, "Sys Text"},
      {"TEXTSEARCH('the' IN Notes)", "1 2 3 4 6 7 8", 2, "Sys Text"}, // only stop words
  });
}

// With ignoreCase, Name = 'a*' takes Abel, abba, ABC and anna, giving "1 2 3 7" since Ann is
// deleted; adding Value = 5 keeps only Abel, because record 6 has a NULL Name.
TEST_F(FilterIndexCasesTest, CaseInsensitiveAndPrefixComparisonsUseTheMatchingIndex) {
  Expect({{"Name = 'a*'", "1 2 3 7", 2, "ByNameCi"},
          {"Name LIKE 'AB%'", "3", 0, nullptr}, // LIKE keeps to case
          {"Name LIKE 'a%' OR Name = 'ab*'", "1 2 3 7", 0, nullptr},
          {"UPPER(Name) = 'anna'", "7", 2, "ByNameCi"},
          {"Name <> 'ab*'", "4 6 7 8", 2, "ByNameCi"},
          {"Value = 5 AND Name = 'a*'", "1", 2, nullptr}},
         true);
}

// A NULL text orders as the empty one, whether an index answers (Name) or records are
// tested (Notes): nothing lies below either, and <= takes both.
TEST_F(FilterIndexCasesTest, ANullTextOrdersAsTheEmptyOne) {
  // A fresh image from InitRecord, with only Name and Notes set, both to the empty text.
  std::vector<uint8_t> image(static_cast<size_t>(cursor->RecordSize()));
  cursor->InitRecord(image.data());
  TDataFile& data = cursor->Table()->DataFile();
  data.PutFieldValue(image.data(), *data.FindField(1), "");
  data.PutFieldValue(image.data(), *data.FindField(3), "");
  cursor->InsertRecord(image.data(), false); // RecordID 9: empty, not NULL
  // Name >= NULL takes every live record, 1 to 4, 6 to 8 and the new 9, since nothing orders below
  // the empty text.
  Expect({
      {"Name < ''", "", 2, "ByName"},
      {"Name >= NULL", "1 2 3 4 6 7 8 9", 2, "ByName"},
      {"Name <= NULL", "6 9", 2, "ByName"},
      {"Name > ''", "1 2 3 4 7 8", 2, "ByName"},
      {"Notes < ''", "", 0, nullptr},
      {"Notes <= NULL", "4 9", 0, nullptr},
      {"Notes > NULL", "1 2 3 6 7 8", 0, nullptr},
  });
}

TEST_F(FilterIndexCasesTest, AndChainsPutTheCheaperConditionFirst) {
  // The LIKE, which no index answers, is written first; the optimiser moves the index-served Value
  // = 12 to the left.
  TFilter& filter = cursor->AddFilter("Name LIKE '%b%' AND Value = 12", false, false);
  EXPECT_TRUE(filter.Reordered());
  const TExpToken& root = filter.Expression();
  EXPECT_EQ(root.OptimizeLevel, 1);
  EXPECT_EQ(root.Left->ServingIndex, 1); // Value = 12, from ByValue
  EXPECT_EQ(root.Right->OptimizeLevel, 0);
  cursor->ActivateFilter(&filter);
  // Only abba (RecordID 2) has Value 12 and a 'b' in its Name.
  EXPECT_EQ(cursor->GetRecordCount(), 1);
  // This text is already cheap-first, so it is left as written.
  EXPECT_FALSE(cursor->AddFilter("Value = 12 AND Name LIKE '%b%'", false, false).Reordered());
}

TEST_F(FilterIndexCasesTest, AFilterAnsweredFromIndexesReadsNoRecord) {
  TDataFile& data = cursor->Table()->DataFile();
  // Counts the data-file requests made while the filter is activated.
  auto requests = [&](const char* text) {
    TFilter& filter = cursor->AddFilter(text, true, false);
    const uint32_t before = data.Requests();
    cursor->ActivateFilter(&filter);
    const uint32_t read = data.Requests() - before;
    cursor->RemoveFilter(&filter);
    return read;
  };
  // At most the record the cursor stands on is read again.
  EXPECT_LE(requests("NOT (Value > 10) AND Name = 'a*' OR TEXTSEARCH('pie' IN Notes)"), 1u);
  // No index answers a LIKE with a leading '%', so each of the seven live records, 1 to 4 and 6 to
  // 8, is read at least once.
  EXPECT_GE(requests("Name LIKE '%a'"), 7u);
}

TEST_F(FilterIndexCasesTest, LocateByScanTestsOnlyTheRecordsAnIndexLeaves) {
  TDataFile& data = cursor->Table()->DataFile();
  std::vector<uint8_t> values(static_cast<size_t>(cursor->RecordSize()));
  const int32_t twelve = 12;
  data.PutFieldValue(values.data(), *data.FindField(1), "ABBA");
  data.PutFieldValue(values.data(), *data.FindField(2), &twelve);
  data.PutFieldValue(values.data(), *data.FindField(3), "red apple");
  cursor->SetIndexName("ByName"); // natural order reads every slot once the filter goes
  // Counts the data-file requests made by one Locate on the given field numbers, and checks that
  // Locate's result.
  auto requests = [&](std::vector<uint16_t> fields, bool expected) {
    const uint32_t before = data.Requests();
    EXPECT_EQ(cursor->Locate(fields, values.data(), 0, true, nullptr), expected);
    return data.Requests() - before;
  };
  // No index starts with Value and Name; ByValue leaves one record to test.
  EXPECT_LE(requests({2, 1}, true), 4u);
  EXPECT_EQ(cursor->ScanLocates(), 1);
  EXPECT_GE(requests({3}, true), 7u); // Notes has no index: every record is read
}

} // namespace
} // namespace vx
