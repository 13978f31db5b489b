// The engine against SQLite 3 on the same workloads, same machine, same run: a table of
// 100 000 records (or --records N; Name String(30), Value Float) with a case-insensitive index on
// Name (SQLite: an index on Name COLLATE NOCASE). Both sides get the same cache memory: SQLite its
// default page cache (2000 KiB), the engine 1 MiB each for the table's data and index caches.
// SQLite runs with PRAGMA synchronous=OFF, since the engine does not flush to disk by default, and
// its default rollback journal.
//
//   insert_txn      one insert per record, inside one transaction
//   insert_each     one insert per record, each written through (SQLite: autocommit)
//   locate          one case-insensitive locate per record, by name, in random order and
//                   with the letters' case changed (SQLite: prepared SELECT ... WHERE Name = ?)
//   scan_index      every record in Name order (five passes)
//   scan_natural    every record in natural order (SQLite: rowid order; five passes)
//   delete          10 000 random records (a quarter of them in smaller tables), each found
//                   by name and deleted, written through
//
// Each run reports operations per second for both sides, their ratio VXDB / SQLite and
// the cost of one operation (medians when repeated), so that runs with several table sizes
// show how each cost grows with the table; then the peak resident memory of each side doing all the
// workloads once in a fresh process of its own (its VmHWM), beside that of a process doing
// nothing. Rates are per second of the process's CPU time (user and system), which a
// machine shared with other work disturbs less than wall time.
//
//   build/bench/engine_bench [--records N] [--benchmark_repetitions=3] [--benchmark_filter=locate]
//   build/bench/engine_bench [--records N] --profile <workload> <times> [SQLite]
//                                  (one side, the engine's unless named, for perf or strace)
//   build/bench/engine_bench [--records N] --memory-each --benchmark_filter=none
//                                  (the memory run alone, with each step's peak on stderr)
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
#include "storage/Record.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vx::bench::Fail;
using vx::bench::Root;
using vx::bench::TScratch;

constexpr int kDefaultRecords = 100'000;
constexpr int kDeletes = 10'000;
constexpr int kNameLength = 30;
constexpr int kScanPasses = 5;

// The workload's data: unique 30-character names of mixed case (unique also without regard
// to case), the names to locate (all of them, shuffled, every letter's case flipped) and
// the names to delete.
struct TWorkload {
  std::vector<std::string> Names;
  std::vector<std::string> Locates;
  std::vector<std::string> Deletes;

  explicit TWorkload(int records) {
    std::mt19937_64 random(20261212);
    auto letter = [&] {
      const char base = random() % 2 ? 'a' : 'A';
      return static_cast<char>(base + random() % 26);
    };
    for (int i = 0; i < records; ++i) {
      std::string name(kNameLength, ' ');
      // Random letters, then the number in base 26 so that no two names are alike.
      for (int j = 0; j < kNameLength - 4; ++j)
        name[j] = letter();
      for (int j = kNameLength - 1, n = i; j >= kNameLength - 4; --j, n /= 26)
        name[j] = static_cast<char>((random() % 2 ? 'a' : 'A') + n % 26);
      Names.push_back(std::move(name));
    }
    Locates = Names;
    std::shuffle(Locates.begin(), Locates.end(), random);
    for (std::string& name : Locates)
      for (char& c : name)
        c = static_cast<char>(c ^ 0x20);
    Deletes.assign(Locates.begin(), Locates.begin() + std::min(kDeletes, records / 4));
  }
};

// The table size of this run (--records).
int& Records() {
  static int records = kDefaultRecords;
  return records;
}

const TWorkload& Data() {
  static const TWorkload workload(Records());
  return workload;
}

// Copies the files of a directory into another one.
void CopyFiles(const fs::path& from, const fs::path& to) {
  for (const fs::directory_entry& entry : fs::directory_iterator(from))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), to / entry.path().filename());
}

// The engine's side: one engine, session and database on the directory, one cursor on the
// table in its primary order, as the solver's table component has it.
class TVxdb : public vx::bench::TVxdbSide {
public:
  using TVxdbSide::TVxdbSide;

  void Create() {
    vx::TTableStructure structure;
    structure.Fields = {vx::TFieldDescriptor(1, "Name", vx::etString, vx::estNone, kNameLength),
                        vx::TFieldDescriptor(2, "Value", vx::etFloat)};
    vx::TIndexDescriptor byName = vx::TIndexDescriptor::OnFields("ByName", {1});
    byName.CaseInsensitive = true;
    structure.Indexes.push_back(byName);
    db_->CreateTable("Names", structure);
    Open();
  }
  void Open() {
    cursor_ = std::make_unique<vx::TDataCursor>(*db_);
    cursor_->SetTableName("Names");
    cursor_->Open();
    vx::TDataFile& data = cursor_->Table()->DataFile();
    nameField_ = data.FindFieldByName("Name");
    valueField_ = data.FindFieldByName("Value");
    image_.assign(static_cast<size_t>(cursor_->RecordSize()), 0);
    result_ = image_;
  }

  void Insert(const std::vector<std::string>& names, bool inTransaction) {
    if (inTransaction) db_->StartTransaction();
    vx::TDataFile& data = cursor_->Table()->DataFile();
    double value = 0;
    for (const std::string& name : names) {
      std::fill(image_.begin(), image_.end(), 0);
      data.PutFieldValue(image_.data(), *nameField_, name.c_str());
      value += 1.5;
      data.PutFieldValue(image_.data(), *valueField_, &value);
      cursor_->InsertRecord(image_.data());
    }
    if (inTransaction) db_->Commit();
  }

  // The Value of the record found, or nothing.
  std::optional<double> Locate(const std::string& name) {
    std::fill(image_.begin(), image_.end(), 0);
    cursor_->Table()->DataFile().PutFieldValue(image_.data(), *nameField_, name.c_str());
    const uint16_t fields[] = {1};
    if (!cursor_->Locate(fields, image_.data(), 0, true, result_.data())) return std::nullopt;
    double value = 0;
    vx::GetFieldValue(result_.data(), *valueField_, &value);
    return value;
  }

  // Walks every record; the number seen and a digest of their names in that order.
  std::pair<int, uint64_t> Scan(bool indexOrder) {
    if (indexOrder)
      cursor_->SetIndexName("ByName");
    else
      cursor_->UseNaturalOrder();
    cursor_->First();
    int count = 0;
    uint64_t digest = 0;
    char name[kNameLength + 2] = {};
    double value = 0;
    while (cursor_->GetNextRecord(result_.data()) == 0) {
      vx::GetFieldValue(result_.data(), *nameField_, name);
      vx::GetFieldValue(result_.data(), *valueField_, &value);
      digest = Digest(digest, name, value);
      ++count;
    }
    cursor_->SetIndexName("");
    return {count, digest};
  }

  bool Delete(const std::string& name) {
    std::fill(image_.begin(), image_.end(), 0);
    cursor_->Table()->DataFile().PutFieldValue(image_.data(), *nameField_, name.c_str());
    const uint16_t fields[] = {1};
    if (!cursor_->Locate(fields, image_.data(), 0, true, result_.data())) return false;
    cursor_->DeleteRecord(result_.data());
    return true;
  }

  int Count() { return cursor_->GetRecordCount(); }

  // Case-folded names, so that both sides agree on what they saw.
  static uint64_t Digest(uint64_t digest, const char* name, double value) {
    for (const char* c = name; *c != 0; ++c)
      digest = (digest ^ static_cast<uint8_t>(*c | 0x20)) * 1099511628211u;
    return (digest ^ static_cast<uint64_t>(value)) * 1099511628211u;
  }

private:
  const vx::TFieldDescriptor* nameField_ = nullptr;
  const vx::TFieldDescriptor* valueField_ = nullptr;
  std::vector<uint8_t> image_;
  std::vector<uint8_t> result_;
};

// SQLite's side: one connection, prepared statements, the rowid table's own order as the
// natural order.
class TSqlite : public vx::bench::TSqliteSide {
public:
  explicit TSqlite(const fs::path& directory) : TSqliteSide(directory / "names.db") {}
  ~TSqlite() {
    for (sqlite3_stmt* statement : {insert_, locate_, delete_, scanIndex_, scanNatural_})
      sqlite3_finalize(statement);
  }

  void Create() {
    Exec("CREATE TABLE Names (Name TEXT, Value REAL)");
    Exec("CREATE INDEX ByName ON Names (Name COLLATE NOCASE)");
    Open();
  }
  void Open() {
    insert_ = Prepare("INSERT INTO Names (Name, Value) VALUES (?1, ?2)");
    locate_ = Prepare("SELECT Name, Value FROM Names WHERE Name = ?1 COLLATE NOCASE LIMIT 1");
    delete_ = Prepare("DELETE FROM Names WHERE Name = ?1 COLLATE NOCASE");
    scanIndex_ = Prepare("SELECT Name, Value FROM Names ORDER BY Name COLLATE NOCASE");
    scanNatural_ = Prepare("SELECT Name, Value FROM Names");
    // The comparison means nothing unless SQLite searches and orders through the index.
    for (const char* query : {"SELECT Name, Value FROM Names WHERE Name = 'x' COLLATE NOCASE",
                              "SELECT Name, Value FROM Names ORDER BY Name COLLATE NOCASE",
                              "DELETE FROM Names WHERE Name = 'x' COLLATE NOCASE"})
      if (Plan(query).find("INDEX ByName") == std::string::npos)
        Fail(std::string("SQLite does not use the index for: ") + query);
  }

  void Insert(const std::vector<std::string>& names, bool inTransaction) {
    if (inTransaction) Exec("BEGIN");
    double value = 0;
    for (const std::string& name : names) {
      value += 1.5;
      sqlite3_bind_text(insert_, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
      sqlite3_bind_double(insert_, 2, value);
      Done(insert_);
    }
    if (inTransaction) Exec("COMMIT");
  }

  std::optional<double> Locate(const std::string& name) {
    sqlite3_bind_text(locate_, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    std::optional<double> value;
    if (sqlite3_step(locate_) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(locate_, 0));
      value = sqlite3_column_double(locate_, 1);
    }
    sqlite3_reset(locate_);
    return value;
  }

  std::pair<int, uint64_t> Scan(bool indexOrder) {
    sqlite3_stmt* scan = indexOrder ? scanIndex_ : scanNatural_;
    int count = 0;
    uint64_t digest = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) {
      const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(scan, 0));
      digest = TVxdb::Digest(digest, name, sqlite3_column_double(scan, 1));
      ++count;
    }
    sqlite3_reset(scan);
    return {count, digest};
  }

  bool Delete(const std::string& name) {
    sqlite3_bind_text(delete_, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    Done(delete_);
    return sqlite3_changes(db_) == 1;
  }

  int Count() {
    sqlite3_stmt* count = Prepare("SELECT COUNT(*) FROM Names");
    sqlite3_step(count);
    const int n = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    return n;
  }

private:
  std::string Plan(const std::string& query) {
    sqlite3_stmt* plan = Prepare(("EXPLAIN QUERY PLAN " + query).c_str());
    std::string text;
    while (sqlite3_step(plan) == SQLITE_ROW)
      text += reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
    sqlite3_finalize(plan);
    return text;
  }

  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* locate_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* scanIndex_ = nullptr;
  sqlite3_stmt* scanNatural_ = nullptr;
};

// A side's filled table, made once and copied for each workload that changes it.
template <class Side> const fs::path& Filled() {
  static const fs::path directory = [] {
    fs::path path = Root() / (std::string("filled-") + Side::Name);
    fs::create_directories(path);
    Side side(path);
    side.Create();
    side.Insert(Data().Names, true);
    if (side.Count() != Records()) Fail(std::string(Side::Name) + ": records lost while filling");
    return path;
  }();
  return directory;
}

// The workloads, each timed over one iteration on a side opened outside the timing.
enum class TWork { InsertTxn, InsertEach, Locate, ScanIndex, ScanNatural, Delete };

struct TWorkInfo {
  TWork Work;
  const char* Name;
  bool Changes; // runs on a fresh copy (or a new empty table for inserts)
};
constexpr TWorkInfo kWorks[] = {
    {TWork::InsertTxn, "insert_txn", true},
    {TWork::InsertEach, "insert_each", true},
    {TWork::Locate, "locate", false},
    {TWork::ScanIndex, "scan_index", false},
    {TWork::ScanNatural, "scan_natural", false},
    {TWork::Delete, "delete", true},
};

// Runs one workload; the number of operations done.
template <class Side> int64_t RunWork(Side& side, TWork work) {
  const TWorkload& data = Data();
  switch (work) {
  case TWork::InsertTxn:
  case TWork::InsertEach:
    side.Insert(data.Names, work == TWork::InsertTxn);
    return static_cast<int64_t>(data.Names.size());
  case TWork::Locate: {
    int found = 0;
    for (const std::string& name : data.Locates)
      found += side.Locate(name).has_value() ? 1 : 0;
    if (found != static_cast<int>(data.Locates.size()))
      Fail(std::string(Side::Name) + ": locates failed");
    return static_cast<int64_t>(data.Locates.size());
  }
  case TWork::ScanIndex:
  case TWork::ScanNatural:
    // Several passes: one takes too little time to measure well.
    for (int pass = 0; pass < kScanPasses; ++pass)
      if (side.Scan(work == TWork::ScanIndex).first != Records())
        Fail(std::string(Side::Name) + ": the scan missed records");
    return int64_t{kScanPasses} * Records();
  case TWork::Delete:
    for (const std::string& name : data.Deletes)
      if (!side.Delete(name)) Fail(std::string(Side::Name) + ": a delete found nothing");
    return static_cast<int64_t>(data.Deletes.size());
  }
  return 0;
}

// Opens the side as a workload needs it: a new empty table for inserts, a copy of the
// filled table for deletes, the filled table itself for reading.
template <class Side>
std::unique_ptr<Side> Prepared(const TWorkInfo& info, const TScratch& scratch) {
  const bool insert = info.Work == TWork::InsertTxn || info.Work == TWork::InsertEach;
  if (!insert && info.Changes) CopyFiles(Filled<Side>(), scratch.Path());
  auto side = std::make_unique<Side>(info.Changes ? scratch.Path() : Filled<Side>());
  if (insert)
    side->Create();
  else
    side->Open();
  return side;
}

template <class Side> void BM_Work(benchmark::State& state, TWorkInfo info) {
  for (auto _ : state) {
    state.PauseTiming();
    TScratch scratch(Root());
    auto side = Prepared<Side>(info, scratch);
    state.ResumeTiming();
    const int64_t done = RunWork(*side, info.Work);
    state.PauseTiming();
    side.reset();
    state.SetItemsProcessed(state.items_processed() + done);
    state.ResumeTiming();
  }
}

// One workload of one side, `times` over, each time after its preparation.
template <class Side> void Profile(const TWorkInfo& info, int times) {
  for (; times > 0; --times) {
    TScratch scratch(Root());
    auto side = Prepared<Side>(info, scratch);
    RunWork(*side, info.Work);
  }
}

// Both sides must see the same records in the same orders, or the comparison means nothing.
bool SameResults() {
  const TWorkload small(2000);
  TScratch one(Root()), two(Root());
  TVxdb vxdb(one.Path());
  TSqlite sqlite(two.Path());
  vxdb.Create();
  sqlite.Create();
  vxdb.Insert(small.Names, false);
  sqlite.Insert(small.Names, true);
  bool same = vxdb.Scan(true) == sqlite.Scan(true) && vxdb.Count() == sqlite.Count();
  for (const std::string& name : small.Locates)
    same = same && vxdb.Locate(name) == sqlite.Locate(name);
  for (const std::string& name : small.Deletes)
    same = same && vxdb.Delete(name) == sqlite.Delete(name);
  same = same && vxdb.Scan(true) == sqlite.Scan(true) && vxdb.Count() == sqlite.Count() &&
         vxdb.Scan(false).first == sqlite.Scan(false).first;
  if (!same) std::fprintf(stderr, "the engine and SQLite disagree on the results\n");
  return same;
}

// This process's peak resident set in KiB.
long OwnPeakMemory() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::sscanf(line, "VmHWM: %ld", &kib) == 1) break;
  std::fclose(status);
  return kib;
}

// With --memory-each: the peak of each step of the memory run on standard error, after which
// the peak starts again from what is resident (writing 5 to clear_refs resets VmHWM). The
// process's peak is the highest of the steps'.
bool& EachStepPeak() {
  static bool each = false;
  return each;
}

long& StepsPeak() {
  static long peak = -1;
  return peak;
}

void StepDone(const char* side, const char* work, const char* step) {
  if (!EachStepPeak()) return;
  const long peak = OwnPeakMemory();
  StepsPeak() = std::max(StepsPeak(), peak);
  std::fprintf(stderr, "%-7s %-13s %-8s %8ld KiB\n", side, work, step, peak);
  FILE* clear = std::fopen("/proc/self/clear_refs", "w");
  if (clear != nullptr) {
    std::fputs("5", clear);
    std::fclose(clear);
  }
}

// Peak memory: the workloads once each, in this fresh process, for one side.
template <class Side> void MemoryRun() {
  TScratch own(Root());
  Root() = own.Path();
  Data();
  StepDone(Side::Name, "data", "made");
  for (const TWorkInfo& info : kWorks) {
    if (info.Work == TWork::InsertEach) continue; // as insert_txn, and slow
    TScratch scratch(Root());
    auto side = Prepared<Side>(info, scratch);
    StepDone(Side::Name, info.Name, "prepared");
    RunWork(*side, info.Work);
    side.reset();
    StepDone(Side::Name, info.Name, "run");
  }
}

// The peak resident set (VmHWM, KiB) of this program run as `side` in a process of its
// own, which reports it on its standard output; -1 when that fails.
long PeakMemory(const char* side) {
  const std::string command = fs::read_symlink("/proc/self/exe").string() + " --records " +
                              std::to_string(Records()) + (EachStepPeak() ? " --memory-each" : "") +
                              " --memory-side " + side + " '" + Root().string() + "'";
  FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) return -1;
  long kib = -1;
  if (std::fscanf(child, "%ld", &kib) != 1) kib = -1;
  return ::pclose(child) == 0 ? kib : -1;
}

// Takes `--records N` out of the arguments (the other options are Google Benchmark's).
void TakeRecordsOption(int& argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string_view(argv[i]) != "--records") continue;
    Records() = std::atoi(argv[i + 1]);
    if (Records() < 1000) Fail("--records needs a number of at least 1000");
    std::copy(argv + i + 2, argv + argc + 1, argv + i); // argv[argc] is null
    argc -= 2;
    return;
  }
}

// Takes `--memory-each` out of the arguments.
void TakeMemoryEachOption(int& argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--memory-each") continue;
    EachStepPeak() = true;
    std::copy(argv + i + 1, argv + argc + 1, argv + i);
    --argc;
    return;
  }
}

} // namespace

int main(int argc, char** argv) {
  TakeRecordsOption(argc, argv);
  TakeMemoryEachOption(argc, argv);
  if (argc == 4 && std::string_view(argv[1]) == "--memory-side") {
    Root() = argv[3];
    const std::string_view side = argv[2];
    if (side == TVxdb::Name) MemoryRun<TVxdb>();
    if (side == TSqlite::Name) MemoryRun<TSqlite>();
    std::printf("%ld\n", std::max(StepsPeak(), OwnPeakMemory()));
    return 0;
  }
  // For a profiler: one workload of one side, `times` over, after its preparation.
  if ((argc == 4 || (argc == 5 && std::string_view(argv[4]) == TSqlite::Name)) &&
      std::string_view(argv[1]) == "--profile") {
    TScratch root(fs::temp_directory_path());
    Root() = root.Path();
    const int times = std::atoi(argv[3]);
    for (const TWorkInfo& info : kWorks)
      if (info.Name == std::string_view(argv[2])) {
        if (argc == 5)
          Profile<TSqlite>(info, times);
        else
          Profile<TVxdb>(info, times);
      }
    return 0;
  }
  TScratch root(fs::temp_directory_path());
  Root() = root.Path();
  if (!SameResults()) return 1;
  Data(); // made now, outside the first workload's timing

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (const TWorkInfo& info : kWorks) {
    for (auto* bench : {benchmark::RegisterBenchmark((std::string(info.Name) + "/VXDB").c_str(),
                                                     BM_Work<TVxdb>, info),
                        benchmark::RegisterBenchmark((std::string(info.Name) + "/SQLite").c_str(),
                                                     BM_Work<TSqlite>, info)})
      bench->Iterations(1)->Unit(benchmark::kMillisecond);
  }
  vx::bench::TRateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%d records\n%-14s %14s %14s %8s %12s %12s\n", Records(), "operations/s", "VXDB",
              "SQLite", "ratio", "VXDB ns/op", "SQLite ns/op");
  for (const TWorkInfo& info : kWorks) {
    const auto ours = reporter.Rates.find(std::string(info.Name) + "/VXDB");
    const auto theirs = reporter.Rates.find(std::string(info.Name) + "/SQLite");
    if (ours == reporter.Rates.end() || theirs == reporter.Rates.end() || theirs->second <= 0)
      continue;
    std::printf("%-14s %14.0f %14.0f %7.2fx %12.0f %12.0f\n", info.Name, ours->second,
                theirs->second, ours->second / theirs->second, 1e9 / ours->second,
                1e9 / theirs->second);
  }
  const long idle = PeakMemory("none");
  const long ours = PeakMemory(TVxdb::Name);
  const long theirs = PeakMemory(TSqlite::Name);
  std::printf("\npeak resident memory (KiB, all workloads once): VXDB %ld, SQLite %ld, "
              "idle process %ld\n",
              ours, theirs, idle);
  return 0;
}
