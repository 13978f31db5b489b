// A healthy table's files to damage, and the work a user would do on a damaged table: for
// the deterministic damage test and the fuzz target over damaged files. Whatever the damage,
// every step must end with a result or the engine's error: anything else escapes.
#pragma once

#include <string>

namespace vx::test {

// The three files of a table (the index and BLOB file may be missing: empty names).
struct TTableImage {
  std::string Data;
  std::string Index;
  std::string Blob;
};

// The table name the image's files take.
inline constexpr const char* DamagedTableName = "Notes";

// A table with every kind of structure the checks look at: a unique secondary index and a
// full-text index over small index pages, an AutoInc field and a compressed memo over small
// BLOB blocks, deleted records on the free chain.
TTableImage MakeHealthyTable();

// Writes the image into `directory` (as Notes.dat, Notes.idx, Notes.blb; an empty file
// name part is left out) and removes any lock file there.
void WriteTable(const std::string& directory, const TTableImage& image);

struct TExerciseOutcome {
  int Results = 0;               // the steps that ended with a result
  bool Repaired = false;         // the repair ended with a result
  bool CleanAfterRepair = false; // and the verification after it found nothing
  std::string Remaining;         // else the first thing it found
};

// Opens the table and reads every record with its memo, verifies it, repairs it, verifies
// it again, reads it again and inserts a record. Each step that raises the engine's error
// ends there and the next one starts; any other exception propagates.
TExerciseOutcome ExerciseDamagedTable(const std::string& directory);

// Opens the table, reads it and inserts a record, then cuts `fileName` (in `directory`) to
// nothing behind the engine's back and goes on with the same cursor and a new one: reading,
// inserting, verifying. Returns how many of those steps ended with a result; the others
// must have raised the engine's error.
int ExerciseTableCutWhileOpen(const std::string& directory, const std::string& fileName);

} // namespace vx::test
