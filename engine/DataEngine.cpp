#include "engine/DataEngine.h"

#include "engine/DataSession.h"
#include "platform/FileSystem.h"

#include <algorithm>

namespace vx {

namespace {

size_t Index(TTableFileKind kind) {
  return static_cast<size_t>(kind);
}

// The cache limits of each file kind among the storage settings.
constexpr uint32_t TStorageSettings::*BufferSizes[] = {&TStorageSettings::MaxTableDataBufferSize,
                                                       &TStorageSettings::MaxTableIndexBufferSize,
                                                       &TStorageSettings::MaxTableBlobBufferSize};
constexpr uint32_t TStorageSettings::*BufferCounts[] = {&TStorageSettings::MaxTableDataBufferCount,
                                                        &TStorageSettings::MaxTableIndexBufferCount,
                                                        &TStorageSettings::MaxTableBlobBufferCount};

} // namespace

TDataEngine::TDataEngine() : layout_(Settings()) {}

TDataEngine::~TDataEngine() {
  Deactivate();
}

uint32_t TDataEngine::MaxBufferSize(TTableFileKind kind) const {
  return Settings().*BufferSizes[Index(kind)];
}

uint32_t TDataEngine::MaxBufferCount(TTableFileKind kind) const {
  return Settings().*BufferCounts[Index(kind)];
}

void TDataEngine::SetMaxBufferSize(TTableFileKind kind, uint32_t bytes) {
  Settings().*BufferSizes[Index(kind)] = std::max(bytes, MinBufferSize[Index(kind)]);
}

void TDataEngine::SetMaxBufferCount(TTableFileKind kind, uint32_t count) {
  Settings().*BufferCounts[Index(kind)] = std::max(count, MinBufferCount[Index(kind)]);
}

void TDataEngine::SetExtension(TExtensionUse use, TTableFileKind kind, std::string_view extension) {
  std::string value(extension);
  if (!value.starts_with('.')) value.insert(value.begin(), '.');
  settings_.Extensions[static_cast<size_t>(use)][Index(kind)] = std::move(value);
}

void TDataEngine::SetTableFilterIndexThreshhold(uint8_t percent) {
  if (percent <= MaxFilterIndexThreshhold) settings_.TableFilterIndexThreshhold = percent;
}

void TDataEngine::Activate() {
  // The random bytes of reader locks come from a generator each thread seeds on first use
  // (LockRetry.cpp), so there is nothing to seed here.
  layout_ = TLockLayout(Settings());
  lockSettings_.TableRead = settings_.TableReadLock;
  lockSettings_.TableWrite = settings_.TableWriteLock;
  lockSettings_.TableTransaction = settings_.TableTransLock;
  lockSettings_.LockFile = TDirectoryLockSettings{}.LockFile;
  active_ = true;
}

void TDataEngine::Deactivate() {
  std::vector<std::unique_ptr<TDataSession>> sessions;
  {
    std::lock_guard hold(sessionLock_);
    sessions.swap(sessions_);
  }
  // The last created goes first, as the component deactivates its sessions.
  while (!sessions.empty())
    sessions.pop_back();
  Files(false).CloseAll();
  Files(true).CloseAll();
  active_ = false;
}

TDataSession& TDataEngine::CreateSession(std::string name) {
  auto session = std::make_unique<TDataSession>(*this, std::move(name));
  std::lock_guard hold(sessionLock_);
  sessions_.push_back(std::move(session));
  return *sessions_.back();
}

void TDataEngine::FreeSession(TDataSession& session) {
  std::unique_ptr<TDataSession> freed;
  {
    std::lock_guard hold(sessionLock_);
    auto at = std::find_if(sessions_.begin(), sessions_.end(),
                           [&session](const auto& s) { return s.get() == &session; });
    if (at == sessions_.end()) return;
    freed = std::move(*at);
    sessions_.erase(at);
  }
  // Destroyed outside the lock: closing its tables writes files and may take long.
}

size_t TDataEngine::SessionCount() {
  std::lock_guard hold(sessionLock_);
  return sessions_.size();
}

bool TDataEngine::IsValidLocale(TLCID lcid) const {
  return IsLocaleAvailable(lcid);
}

const TDataLocale* TDataEngine::FindLocale(std::string_view name) const {
  // Locale names are compared as names are everywhere in the engine: case-folded.
  const std::vector<TDataLocale>& locales = Locales();
  auto at = std::find_if(locales.begin(), locales.end(),
                         [name](const TDataLocale& l) { return SameFileName(l.Name(), name); });
  return at != locales.end() ? &*at : nullptr;
}

const TDataLocale& TDataEngine::Locale(TLCID lcid) const {
  // The built-in byte order needs no list: tables in it never make one.
  if (lcid == AnsiStandardLocale) return AnsiStandard();
  const std::vector<TDataLocale>& locales = Locales();
  auto at = std::find_if(locales.begin(), locales.end(),
                         [lcid](const TDataLocale& l) { return l.LocaleId() == lcid; });
  return at != locales.end() ? *at : AnsiStandard();
}

} // namespace vx
