/*
 * Opens a table's files read-only in a fixed order. A journal file that has a size is opened and
 * held first. Next comes the data file, whose header gives the index page size, locale, fields,
 * BLOB block size and password the other files need. The index and BLOB files are opened only when
 * they exist, and the BLOB file only when the data file lists BLOB fields; otherwise Index and
 * Blob stay null.
 */
#include "tools/ReadOnlyTable.h"

#include "platform/FileSystem.h"
#include "storage/DataPassword.h"
#include "storage/StorageEngine.h"

#include <filesystem>

namespace vx::tools {

namespace {

constexpr size_t MaxTableNameLength = 60;
// How long to wait for a writer's change to end: the engine's table read-lock wait.
constexpr uint32_t WriterWaitRetries = 32768;
constexpr uint32_t WriterWaitMs = 3;

} // namespace

std::string DirectoryFileName(std::string_view directory, std::string_view fileName) {
  return (std::filesystem::path(NormalizeDelimiters(directory)) / fileName).string();
}

std::string TableBaseName(std::string_view name) {
  // Example: "dir\Orders.DAT" loses "dir\" and then ".DAT", which leaves "Orders".
  const size_t delimiter = name.find_last_of("/\\");
  if (delimiter != std::string_view::npos) name.remove_prefix(delimiter + 1);
  const std::string_view extension = TReadOnlyTable::DataExtension;
  if (name.size() >= extension.size() &&
      SameFileName(name.substr(name.size() - extension.size()), extension))
    name.remove_suffix(extension.size());
  return std::string(name.substr(0, MaxTableNameLength));
}

TReadOnlyTable::TReadOnlyTable(TStorageEngine& engine, const std::string& directory,
                               std::string_view tableName, const TDataPassword* password)
    : name_(TableBaseName(tableName)) {
  const std::string journal =
      ResolveFileName(DirectoryFileName(directory, name_ + std::string(JournalExtension)));
  if (ExactFileSize(journal)) { // no writer has been here otherwise
    journal_ = std::make_unique<TJournal>(name_);
    journal_->SetPath(journal);
    // This runs before any table file is opened, with the names of all three files, and waits for
    // up to 32768 retries of 3 ms each.
    journal_->HoldForOpen(engine,
                          {DirectoryFileName(directory, DataFileName()),
                           DirectoryFileName(directory, IndexFileName()),
                           DirectoryFileName(directory, BlobFileName())},
                          WriterWaitRetries, WriterWaitMs);
  }
  data_ = std::make_unique<TDataFile>(engine, nullptr, name_);
  data_->SetFileName(DirectoryFileName(directory, DataFileName()));
  data_->SetReadOnly(true);
  // The lambda returns the one given password whatever digest the data file asks about; null means
  // no password was given.
  data_->SetPasswordSearch([password](const TDigest&) { return password; });
  data_->Open();
  data_->CheckAfterOpen();
  // The index and BLOB files share the data file's cipher, or get none when the table has no
  // password.
  TCipherContext* cipher = data_->Password() != nullptr ? &data_->Password()->Cipher() : nullptr;

  auto index = std::make_unique<TIndexFile>(engine, nullptr);
  index->SetFileName(DirectoryFileName(directory, IndexFileName()));
  if (index->Exists()) {
    index->SetTableName(name_);
    index->SetPageSize(static_cast<uint32_t>(data_->IndexPageSize()));
    index->SetLocale(data_->Locale());
    index->SetCipher(cipher);
    index->SetTableFields(data_->Fields());
    index->SetReadOnly(true);
    index->Open();
    index->CheckAfterOpen();
    index_ = std::move(index);
  }

  // HasBlobFields reads data_, so this check must come after the data file is opened.
  if (!HasBlobFields()) return;
  auto blob = std::make_unique<TBlobFile>(engine, nullptr);
  blob->SetFileName(DirectoryFileName(directory, BlobFileName()));
  if (blob->Exists()) {
    blob->SetTableName(name_);
    blob->SetBlockSize(static_cast<uint32_t>(data_->BlobBlockSize()));
    blob->SetCipher(cipher);
    blob->SetEngineSignature(engine.SignatureDigest());
    blob->SetReadOnly(true);
    blob->Open();
    blob->CheckAfterOpen();
    blob_ = std::move(blob);
  }
}

} // namespace vx::tools
