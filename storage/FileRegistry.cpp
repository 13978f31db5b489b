/*
 * Keeps the process-wide list of base files sorted by RegistryKey, so every open of one name
 * (whatever its case, surrounding blanks or delimiter) lands on one TBaseFile. Each public method
 * holds lock_ for its whole run, looks the key up with Find, and either works on the registered
 * file or builds a new one with NewFile. A new file is registered through Insert only after its
 * Open or CreateNew succeeded. Close drops an entry once its last handle goes, except a memory
 * file, which is kept; CloseAll, also run by the destructor, deletes temporary files and drops
 * every entry.
 */
#include "storage/FileRegistry.h"

#include "platform/FileSystem.h"
#include "platform/OsError.h"
#include "storage/EngineError.h"
#include "storage/MemoryFile.h"
#include "storage/PhysicalFile.h"

#include <algorithm>

namespace vx {

namespace {

// The registry's own refusals, as negative engine codes like those a base file returns.
constexpr int32_t AccessDenied = -VXDB_OSEACCES;
constexpr int32_t DoesNotExist = -VXDB_OSENOENT;

// Fills the caller's result after a successful open; File points at the object files_ owns, which
// lives only while its entry stays in the list.
void Report(TBaseFile& file, int32_t handle, TOpenedFile& opened) {
  opened.File = &file;
  opened.Handle = handle;
  opened.ReadOnly = file.ReadOnly();
  opened.ReadOnlyForced = file.ReadOnlyForced();
}

// Applied only to a file with no open handle, so a later sharer cannot change the flags of a file
// already in use.
void TakeRequest(TBaseFile& file, const TOpenRequest& request) {
  file.SetExclusive(request.Exclusive);
  file.SetReadOnly(request.ReadOnly);
  file.SetTemporary(request.Temporary);
  file.SetHidden(request.Hidden);
}

} // namespace

// Only leading and trailing blanks are trimmed; inner blanks stay part of the key. An all-blank
// name gives the empty key.
std::string RegistryKey(const std::string& name) {
  size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  size_t last = name.find_last_not_of(' ');
  return FileNameKey(NormalizeDelimiters(std::string_view(name).substr(first, last - first + 1)));
}

TFileRegistry::TFileRegistry(TStorageEngine& engine, bool inMemory)
    : engine_(engine), inMemory_(inMemory) {}

TFileRegistry::~TFileRegistry() {
  CloseAll();
}

// Binary search that relies on files_ being sorted by Key. It returns end() when the key is
// absent, not the insertion point.
std::vector<TFileRegistry::TEntry>::iterator TFileRegistry::Find(const std::string& key) {
  auto at = std::lower_bound(files_.begin(), files_.end(), key,
                             [](const TEntry& e, const std::string& k) { return e.Key < k; });
  return at != files_.end() && at->Key == key ? at : files_.end();
}

std::unique_ptr<TBaseFile> TFileRegistry::NewFile(const std::string& name) const {
  if (inMemory_) return std::make_unique<TMemoryFile>(engine_, name);
  return std::make_unique<TPhysicalFile>(engine_, name);
}

// The key is taken from the file's own name, so a renamed file is placed by its new name.
// Inserting at lower_bound keeps files_ sorted.
void TFileRegistry::Insert(std::unique_ptr<TBaseFile> file) {
  std::string key = RegistryKey(file->FileName());
  auto at = std::lower_bound(files_.begin(), files_.end(), key,
                             [](const TEntry& e, const std::string& k) { return e.Key < k; });
  files_.insert(at, TEntry{std::move(key), std::move(file)});
}

int32_t TFileRegistry::Open(const std::string& name, const TOpenRequest& request,
                            TOpenedFile& opened) {
  std::lock_guard<std::mutex> hold(lock_);
  auto at = Find(RegistryKey(name));
  if (at != files_.end()) {
    TBaseFile& file = *at->File;
    // Two plain opens share the file; an exclusive request while anyone has it open, or any
    // request while an exclusive holder has it, is refused.
    if (file.OpenCount() > 0 && (file.Exclusive() || request.Exclusive)) return AccessDenied;
    // Only the first opener's flags count; a later sharer gets the flags in force, which Report
    // passes back through ReadOnly.
    if (file.OpenCount() == 0) TakeRequest(file, request);
    int32_t handle = file.Open();
    if (handle < 0) return handle;
    Report(file, handle, opened);
    return handle;
  }
  // A memory file exists only once CreateNew has registered it.
  if (inMemory_) return DoesNotExist;
  std::unique_ptr<TBaseFile> file = NewFile(name);
  TakeRequest(*file, request);
  int32_t handle = file->Open();
  if (handle < 0) return handle; // the new object goes; the registry is unchanged
  Report(*file, handle, opened);
  Insert(std::move(file));
  return handle;
}

int32_t TFileRegistry::CreateNew(const std::string& name, const TOpenRequest& request,
                                 TOpenedFile& opened) {
  std::lock_guard<std::mutex> hold(lock_);
  // Whatever was asked, creation is exclusive and writable; Temporary and Hidden still come from
  // the request.
  TOpenRequest exclusive = request;
  exclusive.Exclusive = true;
  exclusive.ReadOnly = false;
  auto at = Find(RegistryKey(name));
  if (at != files_.end()) {
    TBaseFile& file = *at->File;
    // Refused while any handle is open, even a shared one.
    if (file.OpenCount() > 0) return AccessDenied;
    TakeRequest(file, exclusive);
    int32_t handle = file.CreateNew();
    if (handle < 0) return handle;
    Report(file, handle, opened);
    return handle;
  }
  std::unique_ptr<TBaseFile> file = NewFile(name);
  TakeRequest(*file, exclusive);
  int32_t handle = file->CreateNew();
  if (handle < 0) return handle;
  Report(*file, handle, opened);
  Insert(std::move(file));
  return handle;
}

int32_t TFileRegistry::Close(TBaseFile& file, int32_t handle) {
  std::lock_guard<std::mutex> hold(lock_);
  // Found by identity: a file released by CloseAll must not be touched.
  auto at = std::find_if(files_.begin(), files_.end(),
                         [&file](const TEntry& e) { return e.File.get() == &file; });
  // An unregistered file, or one with no handle open, gets DoesNotExist, so a repeated close after
  // the last one does nothing.
  if (at == files_.end() || file.OpenCount() == 0) return DoesNotExist;
  file.Close(handle);
  if (file.OpenCount() > 0) return 0;
  int32_t result = 0;
  // At the last close, a temporary file is deleted and dropped with Delete's result returned, a
  // memory file is kept, and a disk file is just dropped.
  if (file.Temporary())
    result = file.Delete();
  else if (inMemory_)
    return 0; // an in-memory table outlives its last close
  files_.erase(at);
  return result;
}

int32_t TFileRegistry::Rename(const std::string& oldName, const std::string& newName) {
  std::lock_guard<std::mutex> hold(lock_);
  // Refused whenever the new name is registered, even if that file is closed.
  if (Find(RegistryKey(newName)) != files_.end()) return AccessDenied;
  auto at = Find(RegistryKey(oldName));
  if (at == files_.end()) {
    if (inMemory_) return DoesNotExist;
    // An unregistered disk file is renamed on disk directly; a failure becomes the negative mapped
    // OS code.
    return RenameFile(oldName, newName) ? 0 : -static_cast<int32_t>(NoteOSFailure());
  }
  if (at->File->OpenCount() > 0) return AccessDenied;
  int32_t result = at->File->Rename(newName);
  if (result < 0) return result;
  // Moved out before erase so the object survives, then reinserted under the key of its new name
  // to keep files_ sorted.
  std::unique_ptr<TBaseFile> file = std::move(at->File);
  files_.erase(at);
  Insert(std::move(file));
  return 0;
}

int32_t TFileRegistry::Delete(const std::string& name) {
  std::lock_guard<std::mutex> hold(lock_);
  auto at = Find(RegistryKey(name));
  if (at == files_.end()) {
    if (inMemory_) return DoesNotExist;
    // An unregistered disk file is deleted on disk directly; a registered one must first have no
    // handle open.
    return DeleteFile(name) ? 0 : -static_cast<int32_t>(NoteOSFailure());
  }
  if (at->File->OpenCount() > 0) return AccessDenied;
  int32_t result = at->File->Delete();
  if (result < 0) return result;
  files_.erase(at);
  return 0;
}

bool TFileRegistry::Exists(const std::string& name) {
  std::lock_guard<std::mutex> hold(lock_);
  if (Find(RegistryKey(name)) != files_.end()) return true;
  if (inMemory_) return false;
  // Checked on disk without registering the file.
  TFileAttributes attributes = GetFileAttributes(name);
  return attributes.Exists && !attributes.IsDirectory;
}

std::vector<std::string> TFileRegistry::Names() {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::string> names;
  names.reserve(files_.size());
  // Each file's own name, not its key, in key order.
  for (const TEntry& entry : files_)
    names.push_back(entry.File->FileName());
  return names;
}

void TFileRegistry::CloseAll() {
  std::lock_guard<std::mutex> hold(lock_);
  for (TEntry& entry : files_)
    if (entry.File->Temporary()) entry.File->Delete();
  files_.clear(); // a disk file's destructor closes it
}

} // namespace vx
