// A table's files opened for reading only, through the storage layer, as the engine opens a
// table but without creating or changing anything of it: the data file (version, signature and
// password checked on opening), the index file and, when the table has BLOB fields, the
// BLOB file, each followed by its checks after opening. A missing index or BLOB file is
// noted, not created (the engine would make a new empty index file), so that the tool shows
// the table as it lies on disk.
//
// As every user of the table does, it first rolls back a change that a writer which is gone
// left half done in the table's journal, and it holds the journal's writer byte while the
// object lives, so that what it shows is never half a change.
//
// The files belong to no open table: nothing is ever changed in their caches, so closing
// them writes nothing.
#pragma once

#include "storage/BlobFile.h"
#include "storage/DataFile.h"
#include "storage/IndexFile.h"
#include "storage/Journal.h"

#include <memory>
#include <string>
#include <string_view>

namespace vx {
class TDataPassword;
class TStorageEngine;
} // namespace vx

namespace vx::tools {

// The file base name of a table, as the engine reduces a table name: its file-name part
// without a ".dat" extension (compared without regard to case), cut to 60 characters.
std::string TableBaseName(std::string_view name);

// The full name of a file in a directory; "\" and "/" both delimit the directory.
std::string DirectoryFileName(std::string_view directory, std::string_view fileName);

class TReadOnlyTable {
public:
  static constexpr std::string_view DataExtension = ".dat";
  static constexpr std::string_view IndexExtension = ".idx";
  static constexpr std::string_view BlobExtension = ".blb";
  static constexpr std::string_view JournalExtension = ".jnl";

  // Opens the table `tableName` of `directory`. `password` unlocks an encrypted table (null
  // when none was given); failing that, opening raises the engine's error.
  TReadOnlyTable(TStorageEngine& engine, const std::string& directory, std::string_view tableName,
                 const TDataPassword* password);

  // The file base name, which the engine's messages give.
  const std::string& Name() const { return name_; }
  TDataFile& Data() { return *data_; }
  const TDataFile& Data() const { return *data_; }
  // Null when the index file is missing.
  TIndexFile* Index() const { return index_.get(); }
  // Null when the table has no BLOB fields or the BLOB file is missing.
  TBlobFile* Blob() const { return blob_.get(); }
  bool HasBlobFields() const { return data_->BlobFieldCount() > 0; }
  // The file names without the directory.
  std::string IndexFileName() const { return name_ + std::string(IndexExtension); }
  std::string BlobFileName() const { return name_ + std::string(BlobExtension); }
  std::string DataFileName() const { return name_ + std::string(DataExtension); }

private:
  std::string name_;
  std::unique_ptr<TJournal> journal_; // holding its writer byte
  std::unique_ptr<TDataFile> data_;
  std::unique_ptr<TIndexFile> index_;
  std::unique_ptr<TBlobFile> blob_;
};

} // namespace vx::tools
