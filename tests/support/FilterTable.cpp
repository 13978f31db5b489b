/*
 * Builds a table of twelve typed fields, five one-field indexes and a full-text index over the
 * memo, fills it from kPeople, deletes one record and appends a second copy of the first row.
 * Exercise then adds a filter on the one shared cursor, counts what it lets through and removes it
 * again. The engine, database, cursor and record buffer live in TState, so the constructor must
 * finish before any Exercise call, and each call leaves the cursor with no filter for the next.
 */
#include "support/FilterTable.h"

#include "engine/DataCursor.h"
#include "engine/DataDirectory.h"
#include "engine/DataEngine.h"
#include "engine/DataSession.h"
#include "engine/DataTable.h"
#include "engine/TableStructure.h"
#include "platform/Bcd.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "storage/EngineError.h"
#include "storage/Record.h"
#include "storage/ValueText.h"

#include <optional>
#include <vector>

namespace vx::test {

namespace {

constexpr const char* TableName = "People";
// Field numbers must match those given in Structure, since Insert finds each field by its number.
constexpr int16_t NameField = 1, AgeField = 2, ScoreField = 3, BornField = 4, AtField = 5,
                  ClockField = 6, ActiveField = 7, PriceField = 8, BigField = 9, SmallField = 10,
                  CodeField = 11, NotesField = 12;

// An empty optional or empty text stands for NULL; Born feeds three fields (Born, At, Clock),
// while Small and Code come from the row number, not from this struct.
struct TPerson {
  const char* Name; // UTF-8; empty for NULL
  std::optional<int32_t> Age;
  std::optional<double> Score;
  const char* Born; // a timestamp text ("date time"); empty for NULL
  std::optional<bool> Active;
  const char* Price; // a decimal text; empty for NULL
  std::optional<int64_t> Big;
  const char* Notes; // UTF-8 memo; empty for NULL
};

// The rows mix a case-only pair and a prefix pair of names, an all-NULL row, integer and 64-bit
// extremes, 1e300 and -0.0, and names holding '*' and an apostrophe.
const TPerson kPeople[] = {
    {"Smith", 30, 1.5, "1990-05-17 08:30:00", true, "12.50", 1LL << 40, "the quick brown fox"},
    {"Smithers", 45, 2.25, "1979-01-01 23:59:59.999", false, "-3.75", -7, "Quick quick QUICK"},
    {"SMITH", {}, {}, "", {}, "", {}, ""},
    {"smith", 30, -1, "2000-02-29 12:00:00", true, "0", 0, "lazy dog"},
    {"Иванов", 7, 1e300, "2020-12-31 00:00:00", false, "99999.99", INT64_MAX, "быстрая лиса"},
    {"ИВАНОВ", -12, -0.0, "1899-12-30 00:00:01", {}, "0.01", INT64_MIN, "Лиса a_b 50%"},
    {"Smi*", INT32_MIN, 3, "9999-12-31 23:59:59", true, "", 5, "the"},
    {"O'Brien", INT32_MAX, {}, "0001-01-01 00:00:00", false, "1", {}, "alpha beta"},
};

TTableStructure Structure() {
  TTableStructure structure;
  TFieldDescriptor price(PriceField, "Price", etBCD);
  // Two decimals, matching the scale Insert passes to TextToBcd.
  price.SetDecimals(2);
  structure.Fields = {TFieldDescriptor(NameField, "Name", etString, estNone, 20),
                      TFieldDescriptor(AgeField, "Age", etInteger),
                      TFieldDescriptor(ScoreField, "Score", etFloat),
                      TFieldDescriptor(BornField, "Born", etDate),
                      TFieldDescriptor(AtField, "At", etTimestamp),
                      TFieldDescriptor(ClockField, "Clock", etTime),
                      TFieldDescriptor(ActiveField, "Active", etBoolean),
                      price,
                      TFieldDescriptor(BigField, "Big", etLargeInt),
                      TFieldDescriptor(SmallField, "Small", etSmallInt),
                      TFieldDescriptor(CodeField, "Code", etBytes, estNone, 4),
                      TFieldDescriptor(NotesField, "Notes", etBlob, estMemo)};
  structure.Locale = 1049; // Russian: windows-1251 text, collation by the locale
  // Builds a one-field index; only ByScore is descending and only ByNameCI ignores case.
  auto index = [](const char* name, int16_t field, bool caseInsensitive, bool descending) {
    TIndexDescriptor index = TIndexDescriptor::OnFields(name, {field});
    index.CaseInsensitive = caseInsensitive;
    index.Descending = descending;
    return index;
  };
  structure.Indexes = {
      index("ByName", NameField, false, false), index("ByNameCI", NameField, true, false),
      index("ByAge", AgeField, false, false), index("ByScore", ScoreField, false, true),
      index("ByBorn", BornField, false, false)};
  structure.FullTextIndex = TIndexDescriptor::FullText(std::vector<int16_t>{NotesField});
  return structure;
}

// Builds a record image field by field, with text converted from UTF-8 to the table's locale; the
// conversion is expected to succeed, as its result is dereferenced. The memo goes through a BLOB
// handle opened on the same image before InsertRecord and closed only after it.
void Insert(TDataCursor& cursor, const TPerson& p, int i) {
  TDataFile& data = cursor.Table()->DataFile();
  const TTextLocale& locale = data.TextLocale();
  std::vector<uint8_t> record(static_cast<size_t>(cursor.RecordSize()));
  auto put = [&](int16_t field, const void* value) {
    data.PutFieldValue(record.data(), *data.FindField(field), value);
  };
  const std::string name = *locale.FromUtf8(p.Name);
  put(NameField, name.empty() ? nullptr : name.c_str());
  put(AgeField, p.Age ? &*p.Age : nullptr);
  put(ScoreField, p.Score ? &*p.Score : nullptr);
  // The timestamp is split into the whole day, truncated toward zero, and the milliseconds left
  // over: for "1990-05-17 08:30:00" the clock is 30,600,000. When Born is empty none of the three
  // fields is written.
  if (const std::optional<double> at = ParseTimestampValue(p.Born)) {
    const auto day = static_cast<int32_t>(*at / MSecsPerDay);
    const auto clock = static_cast<int32_t>(*at - static_cast<double>(day) * MSecsPerDay);
    put(BornField, &day);
    put(AtField, &*at);
    put(ClockField, &clock);
  }
  const uint16_t active = p.Active.value_or(false) ? 1 : 0;
  put(ActiveField, p.Active ? &active : nullptr);
  const std::optional<TBcd> price = TextToBcd(p.Price, '.', 2);
  put(PriceField, price ? &*price : nullptr);
  put(BigField, p.Big ? &*p.Big : nullptr);
  // Small is null for rows 3, 6 and 9, else i*1000-3000: row 1 gives -2000, row 4 gives 1000.
  const int16_t small = static_cast<int16_t>(i * 1000 - 3000);
  put(SmallField, i % 3 == 0 ? nullptr : &small);
  // Each code holds a zero byte and a 0xFF byte between two bytes that change with the row.
  const uint8_t code[4] = {static_cast<uint8_t>(i), 0, 0xFF, static_cast<uint8_t>('a' + i)};
  put(CodeField, code);
  const std::string notes = *locale.FromUtf8(p.Notes);
  if (!notes.empty()) {
    cursor.OpenBlobHandle(NotesField, record.data(), TBlobMode::ReadWrite);
    cursor.WriteBlobHandle(NotesField, record.data(), 0, static_cast<uint32_t>(notes.size()),
                           reinterpret_cast<const uint8_t*>(notes.data()));
  }
  cursor.InsertRecord(record.data());
  if (!notes.empty()) cursor.CloseBlobHandle(NotesField, record.data());
}

} // namespace

// Record is sized once in the constructor and reused by every Exercise call as the read buffer.
struct TFilterTable::TState {
  TDataEngine Engine;
  TDataDirectory* Database = nullptr;
  std::unique_ptr<TDataCursor> Cursor;
  std::vector<uint8_t> Record;
};

TFilterTable::TFilterTable(const std::string& directory) : state_(std::make_unique<TState>()) {
  TEngineSettings& settings = state_->Engine.EngineSettings();
  settings.TableReadLock = settings.TableWriteLock = settings.TableTransLock = {1, 1};
  state_->Engine.Activate();
  TDataSession& session = state_->Engine.CreateSession("Default");
  state_->Database = &session.OpenDatabase("Db", directory, false);
  state_->Database->CreateTable(TableName, Structure());
  state_->Cursor = std::make_unique<TDataCursor>(*state_->Database);
  TDataCursor& cursor = *state_->Cursor;
  cursor.SetTableName(TableName);
  cursor.Open();
  int i = 0;
  for (const TPerson& p : kPeople)
    Insert(cursor, p, ++i);
  // A deleted record, which no filter may let through.
  cursor.First();
  state_->Record.resize(static_cast<size_t>(cursor.RecordSize()));
  // Moves three records past the first in the cursor's current order; that record is then deleted.
  cursor.MoveBy(3);
  cursor.GetCurrentRecord(state_->Record.data());
  cursor.DeleteRecord(state_->Record.data());
  // Row 9 repeats the first person, but with a null Small and its own Code.
  Insert(cursor, kPeople[0], ++i);
}

TFilterTable::~TFilterTable() = default;

int TFilterTable::Exercise(std::string_view text, bool ignoreCase, bool noPartialCompare) {
  TDataCursor& cursor = *state_->Cursor;
  TFilter* filter = nullptr;
  try {
    // If AddFilter throws, filter stays null and -1 is returned; if only ActivateFilter throws,
    // the filter exists but is not active, so the count stays -1 and the filter is still removed.
    filter = &cursor.AddFilter(text, ignoreCase, noPartialCompare);
    cursor.ActivateFilter(filter);
  } catch (const EVXDBEngineError&) {
  } catch (const EOverflow&) {
  } catch (const EInvalidOp&) {
  }
  if (filter == nullptr) return -1;
  int count = -1;
  if (filter->Active()) {
    count = 0;
    cursor.First();
    // Counts until GetNextRecord returns nonzero, so a filter that lets nothing through gives 0,
    // not -1.
    while (cursor.GetNextRecord(state_->Record.data()) == 0)
      ++count;
  }
  cursor.RemoveFilter(filter);
  return count;
}

int TFilterTable::ExerciseInput(std::string_view input) {
  if (input.empty()) return -1;
  // A first byte of 0x03 sets both options, 0x02 only noPartialCompare; higher bits are ignored.
  const auto options = static_cast<uint8_t>(input[0]);
  return Exercise(input.substr(1), (options & 1) != 0, (options & 2) != 0);
}

} // namespace vx::test
