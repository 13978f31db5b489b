// The operations on a table's files as a whole: deleting, renaming (also aside, as a
// backup), testing for existence, listing a directory's tables and finding a name no
// table has.
#include "engine/DataDirectory.h"
#include "engine/DataEngine.h"
#include "engine/DataTable.h"
#include "engine/TableNames.h"
#include "platform/FileSystem.h"
#include "platform/System.h"
#include "storage/EngineError.h"
#include "storage/EngineFile.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>

namespace vx {

namespace {

// One file of a table, by full name, through the engine's registry.
class TTableFile : public TEngineFile {
public:
  TTableFile(TStorageEngine& engine, const std::string& name, bool inMemory, std::string table)
      : TEngineFile(engine), table_(std::move(table)) {
    SetFileName(name);
    SetInMemory(inMemory);
  }
  // Errors name the table.
  std::string GetFileName() const override { return table_; }

private:
  std::string table_;
};

} // namespace

std::string TDataDirectory::JournalFileName(std::string_view fileBaseName) const {
  const std::string data = ResolveFileName(TableFileName(fileBaseName, TTableFileKind::Data));
  const size_t extension =
      Engine().EngineSettings().Extension(TExtensionUse::Table, TTableFileKind::Data).size();
  return ResolveFileName(data.substr(0, data.size() - std::min(extension, data.size())) + ".jnl");
}

void TDataDirectory::DeleteTable(std::string_view fileBaseName) {
  const std::string name = FirstCharacters(fileBaseName, MaxNameCharacters);
  CheckCanChange(name);
  for (TTableFileKind kind : AllFileKinds) {
    TTableFile file(Engine(), TableFileName(name, kind), inMemory_, name);
    // The data file must be there; a lost index file or a table without BLOBs is no error.
    if (kind == TTableFileKind::Data || file.Exists()) file.Delete();
  }
  // The journal goes with the table (an empty one, or one whose table is gone).
  if (!inMemory_) {
    TTableFile journal(Engine(), JournalFileName(name), false, name);
    if (journal.Exists()) journal.Delete();
  }
}

void TDataDirectory::RenameTable(std::string_view fileBaseName, std::string_view newName,
                                 bool toBackup) {
  const std::string name = FirstCharacters(fileBaseName, MaxNameCharacters);
  CheckCanChange(name);
  const TEngineSettings& settings = Engine().EngineSettings();
  const std::string target = toBackup ? name : ResolveTableName(newName);
  const TExtensionUse use = toBackup ? TExtensionUse::Backup : TExtensionUse::Table;
  std::vector<std::pair<std::string, std::string>> renamed; // from, to
  try {
    for (TTableFileKind kind : AllFileKinds) {
      TTableFile file(Engine(), TableFileName(name, kind), inMemory_, name);
      if (kind != TTableFileKind::Data && !file.Exists()) continue;
      const std::string to = directory_ + target + settings.Extension(use, kind);
      if (toBackup) {
        TTableFile older(Engine(), to, inMemory_, name);
        if (older.Exists()) older.Delete();
      }
      file.Rename(to);
      renamed.emplace_back(TableFileName(name, kind), to);
    }
    // A journal follows its table, so that a change left in it is rolled back there.
    if (!inMemory_ && !toBackup) {
      TTableFile journal(Engine(), JournalFileName(name), false, name);
      if (journal.Exists()) {
        const std::string from = journal.FileName();
        const std::string to = JournalFileName(target);
        journal.Rename(to);
        renamed.emplace_back(from, to);
      }
    }
  } catch (...) {
    // The table keeps its name: the files already renamed go back.
    for (const auto& [from, to] : renamed) {
      try {
        TTableFile(Engine(), to, inMemory_, name).Rename(from);
      } catch (const std::exception&) {
        // The first failure is the one to report.
      }
    }
    throw;
  }
}

bool TDataDirectory::TableExists(std::string_view name, bool temporary) {
  const std::string& extension = Engine().EngineSettings().Extension(
      temporary ? TExtensionUse::Temporary : TExtensionUse::Table, TTableFileKind::Data);
  std::string base(name);
  if (EndsWithExtension(base, extension)) base.resize(base.size() - extension.size());
  if (FindTable(FirstCharacters(base, MaxNameCharacters)) != nullptr) return true;
  return Engine().Files(inMemory_).Exists(directory_ + base + extension);
}

std::vector<std::string> TDataDirectory::ListTables() {
  const std::string& extension =
      Engine().EngineSettings().Extension(TExtensionUse::Table, TTableFileKind::Data);
  std::vector<std::string> tables;
  auto take = [&](std::string_view fileName) {
    if (EndsWithExtension(fileName, extension) && fileName.size() > extension.size())
      tables.emplace_back(fileName.substr(0, fileName.size() - extension.size()));
  };
  if (inMemory_) {
    for (const std::string& file : Engine().Files(true).Names()) {
      const std::string name = NormalizeDelimiters(file);
      if (name.size() <= directory_.size() ||
          !SameFileName(name.substr(0, directory_.size()), directory_))
        continue;
      const std::string_view rest = std::string_view(name).substr(directory_.size());
      if (rest.find('/') == std::string_view::npos) take(rest);
    }
    return tables;
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(ResolveFileName(directory_), error))
    if (entry.is_regular_file(error)) take(entry.path().filename().string());
  return tables;
}

std::string TDataDirectory::UniqueTemporaryTableName() {
  const std::string thread = std::to_string(CurrentThreadId()).substr(0, 5);
  const std::string& extension =
      Engine().EngineSettings().Extension(TExtensionUse::Temporary, TTableFileKind::Data);
  for (uint32_t counter = 0;; ++counter) {
    std::string name = thread + std::to_string(counter);
    if (!TableExists(name, true)) return name + extension;
  }
}

} // namespace vx
