// Filters of the engine against SQLite's WHERE on the same table, same machine, same run: a
// table of 100 000 records (Name String(20) of lower-case letters, Age Integer 0..9999,
// Score Float 0..100, Notes a memo of eight words) with indexes on Name (case-sensitive) and
// Age and a full-text index on Notes; SQLite has the same indexes on Name and Age, and an
// FTS5 table over Notes (or, where FTS5 is missing, LIKE over the column). Both sides get the
// cache memory of engine_bench and SQLite runs with case-sensitive LIKE, as the engine's
// LIKE is.
//
//   equality    Age = a                               (an index-served equality)
//   prefix      Name = 'ab*'       / Name GLOB 'ab*'  (a prefix)
//   range       Age BETWEEN a AND a + 99
//   not         NOT (Age >= a)                        (a NOT over an indexed comparison)
//   and         Age = a AND Score > 50                (indexed and unindexed, selective)
//   or          Age = a OR Name = 'ab*'               (two indexed comparisons)
//   like        Name LIKE '%ab%'                      (a scan)
//   computed    Score * 2 > 199 - a / 100 OR LENGTH(Name) = 15   (computed for every record)
//   textsearch  TEXTSEARCH('word' IN Notes) / Notes MATCH 'word'
//
// One query is what a user's filter costs: the engine adds the filter text to a cursor,
// activates it, reads every record it lets through and removes it; SQLite prepares the
// SELECT, steps through its rows and finalises it. Each query takes the next constant from
// a fixed list, so that no two queries in a row are alike. Rates are records filtered per
// second (the table's 100 000 records per query, per second of CPU time); main prints the
// ratio VXDB / SQLite (medians when repeated). Before the runs both sides must agree on
// the records every workload's first queries select.
//
//   build/bench/filter_bench [--benchmark_repetitions=3] [--benchmark_filter=like]
//   build/bench/filter_bench --profile <workload> <queries>   (the engine's side, for perf)
//
// Scratch files go to a temporary directory that is removed at the end.
#include "RateReporter.h"
#include "Scratch.h"
#include "SqliteSide.h"
#include "VxdbSide.h"
#include "engine/DataCursor.h"
#include "engine/DataDirectory.h"
#include "engine/DataEngine.h"
#include "engine/DataSession.h"
#include "engine/DataTable.h"
#include "engine/TableStructure.h"
#include "engine/filters/Filter.h"
#include "storage/Record.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vx::bench::Fail;
using vx::bench::Root;
using vx::bench::TScratch;

constexpr int kRecords = 100'000;
constexpr int kAges = 10'000;
constexpr int kNameLength = 20;
constexpr int kVocabulary = 5000;
constexpr int kWordsPerNote = 8;
constexpr int kQueryConstants = 64; // the constants each workload's queries cycle through

struct TPerson {
  std::string Name;
  int32_t Age = 0;
  double Score = 0;
  std::string Notes;
};

// The table's records and the vocabulary their notes are written in.
struct TData {
  std::vector<TPerson> People;
  std::vector<std::string> Words;

  TData() {
    std::mt19937_64 random(20261213);
    auto letters = [&](size_t length) {
      std::string text(length, ' ');
      for (char& c : text)
        c = static_cast<char>('a' + random() % 26);
      return text;
    };
    for (int i = 0; i < kVocabulary; ++i)
      Words.push_back(letters(6 + random() % 4));
    for (int i = 0; i < kRecords; ++i) {
      TPerson p;
      p.Name = letters(6 + random() % 10);
      p.Age = static_cast<int32_t>(random() % kAges);
      p.Score = static_cast<double>(random() % 100000) / 1000;
      for (int w = 0; w < kWordsPerNote; ++w)
        p.Notes += (w == 0 ? "" : " ") + Words[random() % kVocabulary];
      People.push_back(std::move(p));
    }
  }
};

const TData& Data() {
  static const TData data;
  return data;
}

// A query of a workload: the engine's filter text and SQLite's WHERE clause.
struct TQuery {
  std::string Filter;
  std::string Where;
};

// Two letters chosen by n, for prefixes and LIKE patterns.
std::string Pair(int n) {
  return {static_cast<char>('a' + n % 26), static_cast<char>('a' + n / 26 % 26)};
}

enum class TWork { Equality, Prefix, Range, Not, And, Or, Like, Computed, TextSearch };

struct TWorkInfo {
  TWork Work;
  const char* Name;
};
constexpr TWorkInfo kWorks[] = {
    {TWork::Equality, "equality"}, {TWork::Prefix, "prefix"},     {TWork::Range, "range"},
    {TWork::Not, "not"},           {TWork::And, "and"},           {TWork::Or, "or"},
    {TWork::Like, "like"},         {TWork::Computed, "computed"}, {TWork::TextSearch, "textsearch"},
};

bool& FullTextSearch() { // SQLite has FTS5
  static bool fts5 = sqlite3_compileoption_used("ENABLE_FTS5") != 0;
  return fts5;
}

// The i-th query of a workload (i taken modulo the constants).
TQuery QueryOf(TWork work, int i) {
  i %= kQueryConstants;
  const int age = (i * 7919 + 13) % kAges;
  const std::string pair = Pair(i * 37 + 5);
  switch (work) {
  case TWork::Equality:
    return {"Age = " + std::to_string(age), "Age = " + std::to_string(age)};
  case TWork::Prefix:
    return {"Name = '" + pair + "*'", "Name GLOB '" + pair + "*'"};
  case TWork::Range: {
    const std::string range =
        "Age BETWEEN " + std::to_string(age % 9900) + " AND " + std::to_string(age % 9900 + 99);
    return {range, range};
  }
  case TWork::Not: {
    const std::string text = "NOT (Age >= " + std::to_string(100 + i) + ")";
    return {text, text};
  }
  case TWork::And: {
    const std::string text = "Age = " + std::to_string(age) + " AND Score > 50";
    return {text, text};
  }
  case TWork::Or:
    return {"Age = " + std::to_string(age) + " OR Name = '" + pair + "*'",
            "Age = " + std::to_string(age) + " OR Name GLOB '" + pair + "*'"};
  case TWork::Like:
    return {"Name LIKE '%" + pair + "%'", "Name LIKE '%" + pair + "%'"};
  case TWork::Computed: {
    const std::string text =
        "Score * 2 > " + std::to_string(199 - age / 100) + " OR LENGTH(Name) = 15";
    return {text, text};
  }
  case TWork::TextSearch: {
    const std::string& word = Data().Words[static_cast<size_t>(i * 61 % kVocabulary)];
    return {"TEXTSEARCH('" + word + "' IN Notes)",
            FullTextSearch()
                ? "Id IN (SELECT rowid FROM NotesText WHERE NotesText MATCH '" + word + "')"
                : "(' ' || Notes || ' ') LIKE '% " + word + " %'"};
  }
  }
  return {};
}

// What a query saw: the records and the sum of their Ages.
struct TSeen {
  int Count = 0;
  int64_t AgeSum = 0;
  bool operator==(const TSeen&) const = default;
};

// The engine's side: one engine, session and database on the directory, one cursor on the
// table in its primary order, as the table component has it.
class TVxdb : public vx::bench::TVxdbSide {
public:
  using TVxdbSide::TVxdbSide;

  void Create() {
    vx::TTableStructure structure;
    structure.Fields = {vx::TFieldDescriptor(1, "Name", vx::etString, vx::estNone, kNameLength),
                        vx::TFieldDescriptor(2, "Age", vx::etInteger),
                        vx::TFieldDescriptor(3, "Score", vx::etFloat),
                        vx::TFieldDescriptor(4, "Notes", vx::etBlob, vx::estMemo)};
    structure.Indexes = {vx::TIndexDescriptor::OnFields("ByName", {1}),
                         vx::TIndexDescriptor::OnFields("ByAge", {2})};
    structure.FullTextIndex = vx::TIndexDescriptor::FullText(std::vector<int16_t>{4});
    db_->CreateTable("People", structure);
    Open();
    db_->StartTransaction();
    vx::TDataFile& data = cursor_->Table()->DataFile();
    for (const TPerson& p : Data().People) {
      std::fill(record_.begin(), record_.end(), 0);
      data.PutFieldValue(record_.data(), *data.FindField(1), p.Name.c_str());
      data.PutFieldValue(record_.data(), *data.FindField(2), &p.Age);
      data.PutFieldValue(record_.data(), *data.FindField(3), &p.Score);
      cursor_->OpenBlobHandle(4, record_.data(), vx::TBlobMode::ReadWrite);
      cursor_->WriteBlobHandle(4, record_.data(), 0, static_cast<uint32_t>(p.Notes.size()),
                               reinterpret_cast<const uint8_t*>(p.Notes.data()));
      cursor_->InsertRecord(record_.data(), false);
      cursor_->CloseBlobHandle(4, record_.data());
    }
    db_->Commit();
  }
  void Open() {
    cursor_ = std::make_unique<vx::TDataCursor>(*db_);
    cursor_->SetTableName("People");
    cursor_->Open();
    age_ = cursor_->Table()->DataFile().FindField(2);
    record_.assign(static_cast<size_t>(cursor_->RecordSize()), 0);
  }

  TSeen Run(const TQuery& query) {
    vx::TFilter& filter = cursor_->AddFilter(query.Filter, false, false);
    cursor_->ActivateFilter(&filter);
    TSeen seen;
    cursor_->First();
    while (cursor_->GetNextRecord(record_.data()) == 0) {
      int32_t age = 0;
      vx::GetFieldValue(record_.data(), *age_, &age);
      seen.AgeSum += age;
      ++seen.Count;
    }
    cursor_->RemoveFilter(&filter);
    return seen;
  }

private:
  const vx::TFieldDescriptor* age_ = nullptr;
  std::vector<uint8_t> record_;
};

// SQLite's side: one connection; each query prepared, stepped through and finalised.
class TSqlite : public vx::bench::TSqliteSide {
public:
  explicit TSqlite(const fs::path& directory) : TSqliteSide(directory / "people.db") {
    Exec("PRAGMA case_sensitive_like=ON");
  }

  void Create() {
    Exec("CREATE TABLE People (Id INTEGER PRIMARY KEY, Name TEXT, Age INTEGER, Score REAL, "
         "Notes TEXT)");
    Exec("CREATE INDEX ByName ON People (Name)");
    Exec("CREATE INDEX ByAge ON People (Age)");
    if (FullTextSearch()) Exec("CREATE VIRTUAL TABLE NotesText USING fts5(Notes)");
    Exec("BEGIN");
    sqlite3_stmt* insert = Prepare("INSERT INTO People VALUES (?1, ?2, ?3, ?4, ?5)");
    sqlite3_stmt* text = FullTextSearch()
                             ? Prepare("INSERT INTO NotesText (rowid, Notes) VALUES (?1, ?2)")
                             : nullptr;
    int64_t id = 0;
    for (const TPerson& p : Data().People) {
      ++id;
      sqlite3_bind_int64(insert, 1, id);
      sqlite3_bind_text(insert, 2, p.Name.data(), static_cast<int>(p.Name.size()), SQLITE_STATIC);
      sqlite3_bind_int(insert, 3, p.Age);
      sqlite3_bind_double(insert, 4, p.Score);
      sqlite3_bind_text(insert, 5, p.Notes.data(), static_cast<int>(p.Notes.size()), SQLITE_STATIC);
      Done(insert);
      if (text == nullptr) continue;
      sqlite3_bind_int64(text, 1, id);
      sqlite3_bind_text(text, 2, p.Notes.data(), static_cast<int>(p.Notes.size()), SQLITE_STATIC);
      Done(text);
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(text);
    Exec("COMMIT");
    Exec("ANALYZE");
  }
  void Open() {}

  TSeen Run(const TQuery& query) {
    sqlite3_stmt* select = Prepare(Select(query).c_str());
    TSeen seen;
    while (sqlite3_step(select) == SQLITE_ROW) {
      seen.AgeSum += sqlite3_column_int(select, 0);
      ++seen.Count;
    }
    sqlite3_finalize(select);
    return seen;
  }

  // SQLite's plan for a query, to show beside the rates.
  std::string Plan(const TQuery& query) {
    sqlite3_stmt* plan = Prepare(("EXPLAIN QUERY PLAN " + Select(query)).c_str());
    std::string text;
    while (sqlite3_step(plan) == SQLITE_ROW)
      text += (text.empty() ? "" : "; ") +
              std::string(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
    sqlite3_finalize(plan);
    return text;
  }

private:
  static std::string Select(const TQuery& query) {
    return "SELECT Age FROM People WHERE " + query.Where;
  }
};

// A side with its filled table, made once and kept open for every query.
template <class Side> Side& Filled() {
  static const std::unique_ptr<Side> side = [] {
    const fs::path path = Root() / Side::Name;
    fs::create_directories(path);
    auto filled = std::make_unique<Side>(path);
    filled->Create();
    return filled;
  }();
  return *side;
}

template <class Side> void BM_Filter(benchmark::State& state, TWork work) {
  Side& side = Filled<Side>();
  int i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(side.Run(QueryOf(work, i++)));
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// Both sides must select the same records, or the comparison means nothing.
bool SameResults() {
  bool same = true;
  for (const TWorkInfo& info : kWorks)
    for (int i = 0; i < 4; ++i) {
      const TQuery query = QueryOf(info.Work, i);
      const TSeen ours = Filled<TVxdb>().Run(query);
      const TSeen theirs = Filled<TSqlite>().Run(query);
      if (ours == theirs && ours.Count > 0) continue;
      std::fprintf(stderr, "%s: VXDB selects %d records, SQLite %d\n", query.Filter.c_str(),
                   ours.Count, theirs.Count);
      same = false;
    }
  return same;
}

} // namespace

int main(int argc, char** argv) {
  TScratch root(fs::temp_directory_path(), "filter");
  Root() = root.Path();
  // For a profiler: one workload's queries on the engine's side, after the table is made.
  if (argc == 4 && std::string_view(argv[1]) == "--profile") {
    for (const TWorkInfo& info : kWorks)
      if (info.Name == std::string_view(argv[2]))
        for (int i = 0, n = std::atoi(argv[3]); i < n; ++i)
          Filled<TVxdb>().Run(QueryOf(info.Work, i));
    return 0;
  }
  if (!SameResults()) return 1;

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (const TWorkInfo& info : kWorks) {
    benchmark::RegisterBenchmark((std::string(info.Name) + "/VXDB").c_str(), BM_Filter<TVxdb>,
                                 info.Work)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string(info.Name) + "/SQLite").c_str(), BM_Filter<TSqlite>,
                                 info.Work)
        ->Unit(benchmark::kMicrosecond);
  }
  vx::bench::TRateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%-12s %14s %14s %8s   %s\n", "records/s", "VXDB", "SQLite", "ratio",
              "SQLite's plan");
  for (const TWorkInfo& info : kWorks) {
    const auto ours = reporter.Rates.find(std::string(info.Name) + "/VXDB");
    const auto theirs = reporter.Rates.find(std::string(info.Name) + "/SQLite");
    if (ours == reporter.Rates.end() || theirs == reporter.Rates.end() || theirs->second <= 0)
      continue;
    std::printf("%-12s %14.0f %14.0f %7.2fx   %s\n", info.Name, ours->second, theirs->second,
                ours->second / theirs->second,
                Filled<TSqlite>().Plan(QueryOf(info.Work, 0)).c_str());
  }
  if (!FullTextSearch()) std::printf("\nSQLite without FTS5: textsearch runs LIKE\n");
  return 0;
}
