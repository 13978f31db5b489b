// The lock file of a database directory ("vxdb.lck" unless the engine names it otherwise).
// Its locks lie far beyond its end (see LockLayout.h); its one content is the list of table
// names, which gives every table of the directory a slot number that all processes agree on:
//
//   offset 0  int32  change counter, advanced each time the list is written
//   offset 4  int32  L: 4 + the total size of the name entries
//   offset 8  L - 4  the names in slot order, each a short string (a length byte, then bytes)
//
// Slots are the 1-based positions in the list. Names are only ever appended, so a table keeps
// its slot for the life of the file, and a reader that knows k slots only needs the entries
// after the k-th. The list holds at most TLockLayout::MaxTables names.
//
// Reading and writing the list is done under the lock file's read or write lock, which the
// caller holds (TDataDirectoryLocks).
#pragma once

#include "storage/EngineFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class TLockFile {
public:
  static constexpr uint64_t CounterOffset = 0;
  static constexpr uint64_t SizeOffset = 4;
  static constexpr uint64_t NamesOffset = 8;
  static constexpr size_t MaxNameLength = 255;
  // The lock file's name in its directory unless the engine is set to another.
  static constexpr std::string_view DefaultFileName = "vxdb.lck";

  TLockFile(TStorageEngine& engine, const std::string& fileName, bool inMemory);

  TEngineFile& File() { return file_; }
  bool IsOpen() const { return file_.IsOpen(); }
  bool ReadOnly() const { return file_.ReadOnly(); }
  // Whether the list has been read or written by this object.
  bool Loaded() const { return loaded_; }
  // The names known, in slot order.
  const std::vector<std::string>& Names() const { return names_; }

  // Creates the file for this process alone, writes `names` as its list and closes it.
  void Create(const std::vector<std::string>& names);
  // Opens the file for shared use; it is read-only when the file itself is.
  void Open();
  // Opens the file for reading the list only, as a tool that inspects a directory does. Such
  // a reader cannot take the list's read lock (a lock needs a writable file), so a name being
  // appended at that moment may be missing from what it reads.
  void OpenReadOnly();
  // Closes the file and forgets the list.
  void Close();

  // Reads the list unless its change counter is the one last seen, and appends the names of
  // the slots not yet known. Returns whether any were appended. A file shorter than its
  // header says gives the entries it holds completely.
  bool Read();
  // Appends a name (cut to 255 bytes) and writes the whole list with the change counter
  // advanced, flushed to disk.
  void Append(const std::string& name);

private:
  void Write(const std::vector<std::string>& names, int32_t counter);

  TEngineFile file_;
  std::vector<std::string> names_;
  std::vector<uint8_t> scratch_;
  int32_t counter_ = 0;
  bool loaded_ = false;
};

} // namespace vx
