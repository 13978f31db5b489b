// The engine a table command works through: an active engine of its own, the session
// "Default" holding the password given on the command line, and the database on the
// command's directory. Tables are reached through cursors, as the record sets reach them,
// so that every change takes the locks and keeps the indexes that any other change does.
#pragma once

#include "engine/DataCursor.h"
#include "engine/DataEngine.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vx {
class TDataDirectory;
class TDataSession;
} // namespace vx

namespace vx::tools {

// Fails with a clear message when `directory` does not exist or is no directory.
void CheckDirectory(const std::string& directory);

class TToolDatabase {
public:
  // Checks the directory first; the password (UTF-8) unlocks encrypted tables.
  TToolDatabase(const std::string& directory, const std::optional<std::string>& password);
  ~TToolDatabase();
  TToolDatabase(const TToolDatabase&) = delete;
  TToolDatabase& operator=(const TToolDatabase&) = delete;

  TDataDirectory& Database() const { return *database_; }
  // Fails with a clear message when the directory has no such table.
  void CheckTableExists(std::string_view table) const;
  // A cursor open on the table, in the order of its primary index.
  std::unique_ptr<TDataCursor> OpenCursor(std::string_view table) const;

private:
  std::string directory_;
  TDataEngine engine_;
  TDataSession* session_ = nullptr;
  TDataDirectory* database_ = nullptr;
};

} // namespace vx::tools
