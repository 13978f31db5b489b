/*
 * Manages a session's open databases and its passwords. OpenDatabase resolves the directory to its
 * real path and shares one TDataDirectory per directory through a reference count, which
 * CloseDatabase lowers until it frees the entry. Passwords are stored as converted bytes, and a
 * removed one moves to a second list, so a password object lives as long as the session.
 * PasswordFor and PasswordWithText search the list and call the hook again while nothing matches
 * and the hook returns true.
 */
#include "engine/DataSession.h"

#include "engine/DataDirectory.h"
#include "engine/DataEngine.h"
#include "engine/TableNames.h"
#include "platform/FileSystem.h"
#include "platform/Locale.h"
#include "platform/System.h"
#include "storage/DataPassword.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace vx {

namespace {

constexpr const char* MemoryDatabaseName = "Memory";

// The bytes a password is hashed and keyed as: its windows-1251 form (the code page of
// locale 0), or nothing when the text has none.
std::optional<std::string> PasswordBytes(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return TTextLocale::Get(0).FromUtf8(text);
}

} // namespace

TDataSession::TDataSession(TDataEngine& engine, std::string name)
    : engine_(engine), name_(std::move(name)),
      privateDirectory_(DirectoryWithDelimiter(TempDirectory().string())) {}

TDataSession::~TDataSession() {
  // Tables close before the passwords whose ciphers they use go.
  databases_.clear();
}

void TDataSession::SetPrivateDirectory(const std::string& directory) {
  privateDirectory_ = DirectoryWithDelimiter(directory);
}

// Databases

TDataDirectory& TDataSession::OpenDatabase(const std::string& name, const std::string& directory,
                                           bool keepTablesOpen) {
  // Blanks around the name are trimmed before the case-insensitive compare, so " memory " also
  // opens the in-memory store.
  const bool inMemory = SameFileName(TrimBlanks(name), MemoryDatabaseName);
  std::string folder = DirectoryWithDelimiter(directory);
  if (!inMemory) {
    // An empty directory means the process's current working directory.
    if (folder.empty()) folder = DirectoryWithDelimiter(std::filesystem::current_path().string());
    // The directory as it exists, whatever the case it was named in.
    folder = DirectoryWithDelimiter(ResolveFileName(folder));
  }
  for (const auto& database : databases_)
    // The in-memory store and a disk directory never meet, even under one name.
    if (database->InMemory() == inMemory && SameFileName(database->Directory(), folder)) {
      // The caller's name is ignored here, so two names on one directory give one shared object.
      ++database->referenceCount_;
      return *database;
    }
  // A new database takes at most MaxNameCharacters of the given name; the in-memory store is
  // always named "Memory".
  auto database = std::make_unique<TDataDirectory>(
      *this, inMemory ? std::string(MemoryDatabaseName) : FirstCharacters(name, MaxNameCharacters),
      std::move(folder), inMemory, keepTablesOpen);
  database->referenceCount_ = 1;
  databases_.push_back(std::move(database));
  return *databases_.back();
}

void TDataSession::CloseDatabase(TDataDirectory& database, bool force) {
  auto at = std::find_if(databases_.begin(), databases_.end(),
                         [&database](const auto& d) { return d.get() == &database; });
  // An unknown database, or one whose count is already 0, is left untouched.
  if (at == databases_.end() || database.referenceCount_ == 0) return;
  // For example, a count of 3 drops to 2 normally, but a forced close sets it to 0 and erases the
  // entry. Erasing destroys the object, so every reference that callers still hold becomes
  // invalid.
  database.referenceCount_ = force ? 0 : database.referenceCount_ - 1;
  if (database.referenceCount_ == 0) databases_.erase(at);
}

// Passwords

TDataSession::TPasswordList::iterator TDataSession::FindText(TPasswordList& list,
                                                             const std::string& bytes) {
  return std::find_if(list.begin(), list.end(),
                      [&bytes](const auto& p) { return p->Text() == bytes; });
}

void TDataSession::AddPassword(const std::string& text) {
  std::optional<std::string> bytes = PasswordBytes(text);
  // Empty, unconvertible or already-held texts change nothing.
  if (!bytes || FindText(passwords_, *bytes) != passwords_.end()) return;
  auto removed = FindText(removedPasswords_, *bytes);
  // The same object is restored, so a table still holding its pointer keeps the same cipher.
  if (removed != removedPasswords_.end()) {
    passwords_.push_back(std::move(*removed));
    removedPasswords_.erase(removed);
    return;
  }
  passwords_.push_back(std::make_unique<TDataPassword>(engine_.Services(), std::move(*bytes)));
}

void TDataSession::RemovePassword(const std::string& text) {
  std::optional<std::string> bytes = PasswordBytes(text);
  if (!bytes) return;
  auto at = FindText(passwords_, *bytes);
  if (at == passwords_.end()) return;
  removedPasswords_.push_back(std::move(*at));
  passwords_.erase(at);
}

void TDataSession::RemoveAllPasswords() {
  // The objects are moved aside rather than freed.
  for (auto& password : passwords_)
    removedPasswords_.push_back(std::move(password));
  passwords_.clear();
}

bool TDataSession::HasPassword(const std::string& text) const {
  std::optional<std::string> bytes = PasswordBytes(text);
  return bytes && std::any_of(passwords_.begin(), passwords_.end(),
                              [&bytes](const auto& p) { return p->Text() == *bytes; });
}

bool TDataSession::AskForPassword() {
  return passwordHook_ && passwordHook_(*this);
}

const TDataPassword* TDataSession::PasswordFor(const TDigest& checkValue) {
  const TEngineServices& services = engine_.Services();
  // Each round tries every held password. When none unlocks, the hook may add more and ask for
  // another round.
  do {
    for (const auto& password : passwords_)
      if (password->Unlocks(services, checkValue)) return password.get();
  } while (AskForPassword());
  return nullptr;
}

const TDataPassword* TDataSession::PasswordWithText(const std::string& text) {
  AddPassword(text);
  std::optional<std::string> bytes = PasswordBytes(text);
  // When the text has no bytes, nothing can match, so the loop keeps asking until the hook returns
  // false.
  do {
    if (bytes) {
      auto at = FindText(passwords_, *bytes);
      // The vector holds unique_ptrs, so this pointer stays valid when later passwords are added.
      if (at != passwords_.end()) return at->get();
    }
  } while (AskForPassword());
  return nullptr;
}

} // namespace vx
