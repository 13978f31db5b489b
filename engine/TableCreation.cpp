// Creating a table: the checks of its definition, the password of an encrypted table, and
// the making of its files, of which nothing is left behind when any step fails.
#include "engine/DataDirectory.h"
#include "engine/DataEngine.h"
#include "engine/DataSession.h"
#include "engine/DataTable.h"
#include "engine/TableNames.h"
#include "engine/TableStructure.h"
#include "platform/FileSystem.h"
#include "platform/Locale.h"
#include "storage/DataFileChecks.h"
#include "storage/DataPassword.h"
#include "storage/EngineError.h"

#include <exception>
#include <vector>

namespace vx {

void TDataDirectory::CreateTable(std::string_view fileBaseName, const TTableStructure& structure,
                                 bool temporary) {
  const std::string name = FirstCharacters(fileBaseName, MaxNameCharacters);
  CheckCanChange(name);
  TTableStructure table = structure; // the checks normalise the definitions
  CheckNewTableDefinition(name,
                          {.Locale = table.Locale,
                           .Encrypted = table.Encrypted,
                           .Password = table.Password,
                           .IndexPageSize = table.IndexPageSize,
                           .IndexCount = static_cast<int>(table.Indexes.size()),
                           .BlobBlockSize = table.BlobBlockSize},
                          table.Fields);
  CheckNewIndexes(table.PrimaryIndex, table.Indexes, table.FullTextIndex, table.Fields,
                  static_cast<uint32_t>(table.IndexPageSize), name);
  const TDataPassword* password = nullptr;
  if (table.Encrypted) {
    // Passwords are keyed as windows-1251 text: one with other characters cannot be.
    if (!TTextLocale::Get(0).FromUtf8(table.Password))
      RaiseEngineError(VXDB_INVALIDPASSWORD, {.TableName = name});
    password = session_.PasswordWithText(table.Password);
    if (password == nullptr) RaiseEngineError(VXDB_NOTSUFFTABLERIGHTS, {.TableName = name});
  }
  // The files are made through a table object of their own and closed again; opening the
  // table afterwards gives it its place in the database.
  TDataTable maker(*this, name, true, temporary);
  maker.CreateFiles(table, password);
}

void TDataTable::CreateFiles(const TTableStructure& structure, const TDataPassword* password) {
  readOnly_ = false;
  PrepareFiles();
  // Made as plain files: a temporary table's files go at the last close of its use, not at
  // the close that ends their making.
  for (TTableFileKind kind : AllFileKinds)
    File(kind).SetTemporary(false);
  // The record layout is the last check; made before any file is touched, so that a table
  // of the name that exists is replaced only by one that can be made.
  data_.SetFieldDefinitions(structure.Fields);
  // A journal beside the name belongs to the table this one replaces: nothing of it may be
  // rolled back into the new files.
  if (!database_.InMemory() && !temporary_) {
    const std::string journal = database_.JournalFileName(fileBaseName_);
    if (ExactFileSize(journal) && !DeleteFile(journal))
      RaiseEngineError(NoteOSFailure(), {.TableName = fileBaseName_});
  }
  std::vector<TBufferedFile*> made;
  try {
    data_.CreateNew();
    made.push_back(&data_);
    data_.SetFieldDefinitions(structure.Fields);
    data_.SetTableProperties({.Locale = structure.Locale,
                              .UserMajorVersion = structure.UserMajorVersion,
                              .UserMinorVersion = structure.UserMinorVersion,
                              .Password = password,
                              .Description = structure.Description,
                              .IndexPageSize = structure.IndexPageSize,
                              .BlobBlockSize = structure.BlobBlockSize,
                              .LastAutoInc = structure.LastAutoInc});
    data_.WriteHeader(true);
    data_.WriteFieldDefinitions();

    TCipherContext* cipher = password != nullptr ? &password->Cipher() : nullptr;
    index_.SetPageSize(static_cast<uint32_t>(structure.IndexPageSize));
    index_.SetLocale(structure.Locale);
    index_.SetCipher(cipher);
    index_.SetTableFields(data_.Fields());
    index_.CreateNew();
    made.push_back(&index_);
    index_.SetPrimaryIndex(structure.PrimaryIndex);
    for (const TIndexDescriptor& index : structure.Indexes)
      index_.AddSecondaryIndex(index);
    index_.SetFullTextIndex(structure.FullTextIndex);
    if (structure.TextIndexParams) {
      WriteTextIndexParams(index_, *structure.TextIndexParams);
      index_.WriteBack();
    }
    index_.WriteHeader(true);
    index_.WriteIndexDefinitions(true);

    if (data_.BlobFieldCount() > 0) {
      blob_.SetBlockSize(static_cast<uint32_t>(structure.BlobBlockSize));
      blob_.SetCipher(cipher);
      blob_.SetEngineSignature(database_.Engine().SignatureDigest());
      blob_.CreateNew();
      made.push_back(&blob_);
    }
    for (TBufferedFile* file : made) {
      if (Session().ForceBufferFlush()) file->FlushToDisk();
      file->Close();
    }
  } catch (...) {
    for (TBufferedFile* file : made) {
      try {
        file->Close();
        file->Delete();
      } catch (const std::exception&) {
        // The failure that stopped the making is the one to report.
      }
    }
    throw;
  }
}

} // namespace vx
