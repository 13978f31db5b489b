#include "tools/ToolDatabase.h"

#include "engine/DataDirectory.h"
#include "engine/DataSession.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

namespace vx::tools {
namespace {

constexpr uint32_t CacheBytes = 1 << 20; // per table file, data and index

} // namespace

void CheckDirectory(const std::string& directory) {
  const TFileAttributes attributes = GetFileAttributes(directory);
  if (!attributes.Exists) throw Exception("the directory '" + directory + "' does not exist");
  if (!attributes.IsDirectory) throw Exception("'" + directory + "' is not a directory");
}

TToolDatabase::TToolDatabase(const std::string& directory,
                             const std::optional<std::string>& password)
    : directory_(directory) {
  CheckDirectory(directory);
  // A command may read or write a whole table: caches of the size of SQLite's default page
  // cache rather than the components' small defaults, which suit a grid's window.
  engine_.Settings().MaxTableDataBufferSize = CacheBytes;
  engine_.Settings().MaxTableIndexBufferSize = CacheBytes;
  engine_.Activate();
  session_ = &engine_.CreateSession("Default");
  if (password) session_->AddPassword(*password);
  database_ = &session_->OpenDatabase("vxdb", directory, false);
}

// The engine frees the session, which closes the database and its tables.
TToolDatabase::~TToolDatabase() = default;

void TToolDatabase::CheckTableExists(std::string_view table) const {
  if (!database_->TableExists(table))
    throw Exception("the directory '" + directory_ + "' has no table '" + std::string(table) + "'");
}

std::unique_ptr<TDataCursor> TToolDatabase::OpenCursor(std::string_view table) const {
  CheckTableExists(table);
  auto cursor = std::make_unique<TDataCursor>(*database_);
  cursor->SetTableName(table);
  cursor->Open();
  return cursor;
}

} // namespace vx::tools
