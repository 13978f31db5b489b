// The registry of open files: one list of base files for disk files and one for memory
// files, each sorted by name compared without regard to case (after trimming blanks, with
// either delimiter), each under its own lock held across lookup and the operation. It makes
// everything in the process that opens one name share one base file, and it enforces
// exclusive use inside the process: an exclusive opener excludes every other opener here
// just as the sharing mode excludes other processes.
//
// Results are as for base files: a handle or 0 on success, else a negative engine code
// (the access-denied or does-not-exist error, or the mapped OS failure).
#pragma once

#include "storage/BaseFile.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vx {

class TStorageEngine;

struct TOpenRequest {
  bool Exclusive = false;
  bool ReadOnly = false;
  bool Temporary = false;
  bool Hidden = false;
};

struct TOpenedFile {
  TBaseFile* File = nullptr;
  int32_t Handle = 0;
  bool ReadOnly = false;       // the read-only outcome: requested or forced
  bool ReadOnlyForced = false; // the file itself is read-only
};

class TFileRegistry {
public:
  TFileRegistry(TStorageEngine& engine, bool inMemory);
  ~TFileRegistry();
  TFileRegistry(const TFileRegistry&) = delete;
  TFileRegistry& operator=(const TFileRegistry&) = delete;

  bool InMemory() const { return inMemory_; }

  // Opens the name, sharing a registered base file unless either side is exclusive. A
  // memory file must be registered already; a disk file is registered once it opened.
  int32_t Open(const std::string& name, const TOpenRequest& request, TOpenedFile& opened);
  // Creates or empties the name for exclusive use; refused while anyone has it open.
  int32_t CreateNew(const std::string& name, const TOpenRequest& request, TOpenedFile& opened);
  // Closes a handle. When none is left a temporary file is deleted and dropped, a disk file
  // dropped, and a memory file kept with its contents for a later open.
  int32_t Close(TBaseFile& file, int32_t handle);
  int32_t Rename(const std::string& oldName, const std::string& newName);
  int32_t Delete(const std::string& name);
  // Registered, or (disk files) present on disk and not a directory.
  bool Exists(const std::string& name);
  // The names of the registered files, in registry order.
  std::vector<std::string> Names();
  // Closes and drops every file (the engine's deactivation).
  void CloseAll();

private:
  struct TEntry {
    std::string Key;
    std::unique_ptr<TBaseFile> File;
  };
  std::vector<TEntry>::iterator Find(const std::string& key);
  std::unique_ptr<TBaseFile> NewFile(const std::string& name) const;
  void Insert(std::unique_ptr<TBaseFile> file);

  TStorageEngine& engine_;
  const bool inMemory_;
  std::mutex lock_;
  std::vector<TEntry> files_; // sorted by Key
};

// The key a name is registered under: trimmed, "/"-delimited, case-folded.
std::string RegistryKey(const std::string& name);

} // namespace vx
