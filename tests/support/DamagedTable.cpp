/*
 * Builds a healthy Notes table, keeps its three files as byte strings, and writes those images
 * into a directory. It then runs a fixed series of engine operations against that directory and
 * counts the steps that end without an engine error. ExerciseDamagedTable reads, verifies,
 * repairs, verifies again, reads and inserts, each step with a cursor of its own.
 * ExerciseTableCutWhileOpen cuts one file to zero bytes under an open cursor before repeating
 * similar steps.
 */
#include "support/DamagedTable.h"

#include "engine/DataCursor.h"
#include "engine/DataDirectory.h"
#include "engine/DataEngine.h"
#include "engine/DataSession.h"
#include "engine/DataTable.h"
#include "engine/TableStructure.h"
#include "storage/EngineError.h"
#include "storage/Record.h"
#include "support/NotesTable.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace vx::test {

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// An engine whose lock waits end at once: a damaged lock state must not stall the run.
struct TEngine {
  TDataEngine Engine;
  TDataSession* Session = nullptr;
  TDataDirectory* Database = nullptr;

  explicit TEngine(const std::string& directory) {
    TEngineSettings& settings = Engine.EngineSettings();
    settings.TableReadLock = settings.TableWriteLock = settings.TableTransLock = {1, 1};
    Engine.Activate();
    Session = &Engine.CreateSession("Default");
    Session->SetLockRetryCount(1);
    Session->SetLockWaitTime(1);
    Database = &Session->OpenDatabase("Db", directory, false);
  }
};

void Insert(TDataCursor& cursor, int i) {
  std::string memo;
  // Memos have 12 + i % 5 pieces; for example, i = 3 gives 15 pieces, numbered from 93 to 107.
  for (int k = 0; k < 12 + i % 5; ++k)
    memo += std::to_string(i * 31 + k) + " words ";
  InsertNote(cursor, "note" + std::to_string(i), i * 0.5, memo);
}

// Reads every record in the primary index's order, each memo through a handle.
void ReadAll(TDataCursor& cursor) {
  std::vector<uint8_t> record(static_cast<size_t>(cursor.RecordSize()));
  cursor.First();
  // GetNextRecord returns 0 for each record it reads. The guard stops after 100000 records, so a
  // damaged chain that loops cannot stall the run.
  for (int guard = 0; guard < 100000 && cursor.GetNextRecord(record.data()) == 0; ++guard) {
    const int32_t size = cursor.OpenBlobHandle(MemoField, record.data(), TBlobMode::Read);
    std::vector<uint8_t> memo(static_cast<size_t>(size));
    cursor.ReadBlobHandle(MemoField, record.data(), 0, static_cast<uint32_t>(size), memo.data());
    cursor.CloseBlobHandle(MemoField, record.data());
  }
  // The count is requested only to exercise that call; its result is discarded.
  cursor.GetRecordCount();
}

} // namespace

TTableImage MakeHealthyTable() {
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("vxdb-healthy-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  {
    TEngine engine(directory.string());
    engine.Database->CreateTable(DamagedTableName, NotesStructure());
    TDataCursor cursor(*engine.Database);
    cursor.SetTableName(DamagedTableName);
    cursor.Open();
    for (int i = 1; i <= 80; ++i)
      Insert(cursor, i);
    // Two deleted records on the free chain.
    std::vector<uint8_t> record(static_cast<size_t>(cursor.RecordSize()));
    for (int i = 0; i < 2; ++i) {
      // Each pass moves 7 records past the first and deletes the record now there, so two
      // different records are deleted.
      cursor.First();
      cursor.MoveBy(7);
      cursor.GetCurrentRecord(record.data());
      cursor.DeleteRecord(record.data());
    }
  }
  TTableImage image{ReadFile(directory / "Notes.dat"), ReadFile(directory / "Notes.idx"),
                    ReadFile(directory / "Notes.blb")};
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  return image;
}

void WriteTable(const std::string& directory, const TTableImage& image) {
  const std::filesystem::path dir(directory);
  std::error_code ignored;
  // Removes the old files, vxdb.lck included, so nothing from an earlier run remains beside the
  // written images.
  for (const char* name : {"Notes.dat", "Notes.idx", "Notes.blb", "vxdb.lck"})
    std::filesystem::remove(dir / name, ignored);
  const std::pair<const char*, const std::string*> files[] = {
      {"Notes.dat", &image.Data}, {"Notes.idx", &image.Index}, {"Notes.blb", &image.Blob}};
  for (const auto& [name, bytes] : files) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  }
}

TExerciseOutcome ExerciseDamagedTable(const std::string& directory) {
  TEngine engine(directory);
  TDataDirectory& db = *engine.Database;
  TExerciseOutcome outcome;
  // Only steps that return count towards Results. An EVXDBEngineError ends a step quietly, and any
  // other exception leaves the function.
  auto step = [&](auto&& work) {
    try {
      work();
      ++outcome.Results;
    } catch (const EVXDBEngineError&) {
      // The engine noticed the damage: the step ends with its error.
    }
  };
  auto withCursor = [&](bool exclusive, auto&& work) {
    // Each step gets a new cursor, which is destroyed when the step ends, even when it throws.
    TDataCursor cursor(db);
    cursor.SetTableName(DamagedTableName);
    cursor.SetExclusive(exclusive);
    work(cursor);
  };
  step([&] {
    withCursor(false, [](TDataCursor& c) {
      c.Open();
      ReadAll(c);
    });
  });
  step([&] { withCursor(true, [](TDataCursor& c) { c.VerifyOrRepairTable(true); }); });
  step([&] {
    withCursor(true, [](TDataCursor& c) { c.VerifyOrRepairTable(false); });
    // Repaired is set only when the call with false returns without an error.
    outcome.Repaired = true;
  });
  step([&] {
    withCursor(true, [&](TDataCursor& c) {
      std::vector<std::string> findings;
      c.SetLogCallback([&](const std::string& line) { findings.push_back(line); });
      outcome.CleanAfterRepair = c.VerifyOrRepairTable(true);
      // When the second verification is not clean and logs more than one line, its second line is
      // kept as Remaining.
      if (!outcome.CleanAfterRepair && findings.size() > 1) outcome.Remaining = findings[1];
    });
  });
  step([&] {
    withCursor(false, [](TDataCursor& c) {
      c.Open();
      ReadAll(c);
    });
  });
  step([&] {
    withCursor(false, [](TDataCursor& c) {
      c.Open();
      // Inserting record 1000 checks that the table still accepts writes after the earlier steps.
      Insert(c, 1000);
    });
  });
  return outcome;
}

int ExerciseTableCutWhileOpen(const std::string& directory, const std::string& fileName) {
  TEngine engine(directory);
  TDataCursor cursor(*engine.Database);
  cursor.SetTableName(DamagedTableName);
  cursor.Open();
  ReadAll(cursor);
  Insert(cursor, 1000);
  // The cut comes after a read and an insert, so the open cursor has already used the file.
  std::filesystem::resize_file(std::filesystem::path(directory) / fileName, 0);

  int results = 0;
  auto step = [&](auto&& work) {
    try {
      work();
      ++results;
    } catch (const EVXDBEngineError&) {
    }
  };
  step([&] { ReadAll(cursor); });
  step([&] { Insert(cursor, 1001); });
  step([&] {
    TDataCursor other(*engine.Database);
    other.SetTableName(DamagedTableName);
    other.Open();
    ReadAll(other);
  });
  step([&] { cursor.VerifyOrRepairTable(true); });
  // Counts the four steps that ended without an engine error, from 0 to 4.
  return results;
}

} // namespace vx::test
