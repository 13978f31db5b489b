// TSuperJournal: the commit record of a transaction that changes several tables. Each
// table's journal makes that table's change atomic by itself; to make the tables' changes
// one, the commit first writes a super journal, a small file in the tables' folder with a
// name of its own (random, never used again) that lists the tables' journals, and every
// table journal of the commit names it in its first entry. The tables' files are written
// while it exists; erasing it is the commit point. A table journal that names a super
// journal which is gone belongs to a commit that completed: it is emptied, not rolled back
// (see TJournal).
//
// A writer killed before the erasure leaves the super journal behind, and every table that
// the commit wrote is rolled back by its own journal; whoever rolls back the last of them
// deletes the super journal, which then names no change (see TJournal's recovery).
#pragma once

#include <string>
#include <vector>

namespace vx {

class TSuperJournal {
public:
  TSuperJournal() = default;
  // Erases a super journal still there (an abandoned commit), ignoring failures.
  ~TSuperJournal();
  TSuperJournal(const TSuperJournal&) = delete;
  TSuperJournal& operator=(const TSuperJournal&) = delete;

  // Writes a new super journal in `folder` listing `journals` (full names); when durable it
  // is flushed, with its folder, before the tables' journals name it. Raises the engine's
  // write error (naming `tableName`) on failure.
  void Begin(const std::string& folder, const std::vector<std::string>& journals, bool durable,
             const std::string& tableName);
  // Its file name, without the folder.
  const std::string& FileName() const { return fileName_; }
  // How the journal `journalPath` names it: by its file name when the two share a folder
  // (so that a folder moved with a crashed commit in it still finds it), else by its full
  // name (a table kept in another folder).
  std::string NameFor(const std::string& journalPath) const;
  bool Active() const { return !path_.empty(); }
  // The commit point: erases the file (and flushes the folder when durable).
  void Commit(bool durable, const std::string& tableName);
  // Erases the file, ignoring failures: the commit did not happen.
  void Abandon();
  // Leaves the file where it is (a table of the abandoned commit could not be put back: the
  // file tells its next user to roll it back), and forgets it.
  void Keep() { path_.clear(); }

private:
  std::string path_;
  std::string fileName_;
};

} // namespace vx
