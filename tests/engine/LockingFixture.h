// What the locking tests share: small waits, a process's own engine and lock manager on a
// directory, and the text of a raised engine error.
#pragma once

#include "engine/DirectoryLocks.h"
#include "storage/EngineError.h"
#include "storage/StorageEngine.h"
#include "support/EngineErrorOf.h"

#include <optional>
#include <string>
#include <vector>

namespace vx::test {

// A few quick retries: enough for two readers whose random bytes collide, short enough that
// a lock held by another process fails the test's attempt at once.
inline TDirectoryLockSettings QuickLockSettings() {
  TLockSettings quick{3, 1};
  return {quick, quick, quick, quick};
}

// One process's view of a database directory: its own engine and the directory's lock file.
struct TProcessSide {
  TStorageEngine Engine;
  TLockLayout Layout{Engine.Settings()};
  TDataDirectoryLocks Locks;

  TProcessSide(const std::string& lockFileName, const std::vector<std::string>& tables = {},
               bool inMemory = false)
      : Locks(Engine, Layout, QuickLockSettings(), "db", lockFileName, inMemory) {
    Locks.OpenLockFile([tables] { return tables; });
  }
};

// The side of a forked child: it lives until the child exits.
inline TProcessSide& ChildSide(const std::string& lockFileName) {
  static std::optional<TProcessSide> side;
  side.emplace(lockFileName);
  return *side;
}

} // namespace vx::test
