/*
 * Keeps the file of one multi-table commit: Begin creates it under a fresh random name and writes
 * the journal list one per line, Commit erases it, and Abandon erases it ignoring failures. A
 * nonempty path_ marks it active; Commit clears it only when the erase (and flush) succeeded, and
 * Begin and the destructor both abandon any file still held.
 */
#include "storage/SuperJournal.h"

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/OsError.h"
#include "storage/EngineError.h"

#include <cstdio>
#include <random>

namespace vx {

namespace {

[[noreturn]] void RaiseWriteError(const std::string& tableName) {
  NoteOSFailure(); // the system's reason travels with the error
  RaiseEngineError(VXDB_WRITEERR, {.TableName = tableName});
}

} // namespace

TSuperJournal::~TSuperJournal() {
  Abandon();
}

void TSuperJournal::Begin(const std::string& folder, const std::vector<std::string>& journals,
                          bool durable, const std::string& tableName) {
  Abandon();
  std::random_device random;
  char name[40];
  // Two 32-bit random values give 16 hex digits, so each commit gets a name of its own.
  std::snprintf(name, sizeof name, "vxdb-%08x%08x.sjnl", random(), random());
  fileName_ = name;
  path_ = folder.empty() || folder.ends_with('/') ? folder + fileName_ : folder + "/" + fileName_;
  std::string list;
  for (const std::string& journal : journals)
    list += journal + "\n";
  TOsFile file;
  if (!file.Create(path_) || file.WriteAt(0, list.data(), list.size()) < 0 ||
      (durable && (!file.Flush() || !FlushDirectoryOf(path_)))) {
    // The reason is saved before Close and Abandon can overwrite it, then restored for the raised
    // error.
    const TOsError why = LastOsError();
    file.Close();
    Abandon();
    SetLastOsError(why);
    RaiseWriteError(tableName);
  }
}

std::string TSuperJournal::NameFor(const std::string& journalPath) const {
  const size_t slash = journalPath.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : journalPath.substr(0, slash);
  const size_t own = path_.rfind('/');
  const std::string ownFolder = own == std::string::npos ? std::string() : path_.substr(0, own);
  return folder == ownFolder ? fileName_ : path_;
}

void TSuperJournal::Commit(bool durable, const std::string& tableName) {
  if (!Active()) return;
  // On failure path_ stays set, so the file is still Active and the destructor tries to erase it
  // again.
  if (!DeleteFile(path_)) RaiseWriteError(tableName);
  if (durable && !FlushDirectoryOf(path_)) {
    // The erasure may not survive a power loss: the file comes back (empty: its list only
    // helps people), so that the tables can still be rolled back.
    const TOsError why = LastOsError();
    TOsFile file;
    (void)file.Create(path_);
    SetLastOsError(why);
    RaiseWriteError(tableName);
  }
  path_.clear();
}

void TSuperJournal::Abandon() {
  if (!Active()) return;
  (void)DeleteFile(path_);
  path_.clear();
}

} // namespace vx
