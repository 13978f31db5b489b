// TDataEngine: the one engine of a process. Beside what the storage layer needs of it (the
// open-file registries, the cipher and compression slots, the cache limits, the signature;
// see StorageEngine.h) it holds the engine's own settings, the full-text hooks, the list of
// locales, the sessions, and the lock-region layout and lock timing of every database.
//
// Settings change only while the engine is inactive (the engine component refuses
// otherwise); the layout and lock timing are fixed at activation, so every database of an
// active engine locks the same way.
#pragma once

#include "engine/DataLocale.h"
#include "engine/DirectoryLocks.h"
#include "engine/EngineHooks.h"
#include "engine/LockLayout.h"
#include "storage/FullText.h"
#include "storage/StorageEngine.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class TDataSession;

// The three files of a table.
enum class TTableFileKind : uint8_t { Data, Index, Blob };
inline constexpr TTableFileKind AllFileKinds[] = {TTableFileKind::Data, TTableFileKind::Index,
                                                  TTableFileKind::Blob};
// What a table's files are named for: use, backup copy, the old files of an upgrade, or a
// temporary table.
enum class TExtensionUse : uint8_t { Table, Backup, Upgrade, Temporary };

struct TEngineSettings {
  std::string LockFileName = "vxdb.lck";
  // By use, then by file kind.
  std::array<std::array<std::string, 3>, 4> Extensions{{{".dat", ".idx", ".blb"},
                                                        {".dbk", ".ibk", ".bbk"},
                                                        {".dup", ".iup", ".bup"},
                                                        {".dat", ".idx", ".blb"}}};
  // Percentage of visible records at or below which filtered cursors build a key list.
  uint8_t TableFilterIndexThreshhold = 1;
  // Waiting for the table read, write and transaction locks of the lock file.
  TLockSettings TableReadLock{32768, 3};
  TLockSettings TableWriteLock{32768, 3};
  TLockSettings TableTransLock{32768, 3};
  // The engine runs a database server (that subsystem lies outside the engine core).
  bool Server = false;

  const std::string& Extension(TExtensionUse use, TTableFileKind kind) const {
    return Extensions[static_cast<size_t>(use)][static_cast<size_t>(kind)];
  }
};

class TDataEngine : public TStorageEngine {
public:
  // Cache limits below these are raised to them.
  static constexpr std::array<uint32_t, 3> MinBufferSize{8192, 32768, 8192};
  static constexpr std::array<uint32_t, 3> MinBufferCount{16, 8, 32};
  static constexpr uint8_t MaxFilterIndexThreshhold = 100;

  TDataEngine();
  // Frees the sessions, deactivates and releases every file.
  ~TDataEngine() override;

  const TEngineSettings& EngineSettings() const { return settings_; }
  // The settings without limits; the setters below apply theirs.
  TEngineSettings& EngineSettings() { return settings_; }
  void SetMaxBufferSize(TTableFileKind kind, uint32_t bytes);
  void SetMaxBufferCount(TTableFileKind kind, uint32_t count);
  uint32_t MaxBufferSize(TTableFileKind kind) const;
  uint32_t MaxBufferCount(TTableFileKind kind) const;
  // A "." is put in front of an extension that does not start with one.
  void SetExtension(TExtensionUse use, TTableFileKind kind, std::string_view extension);
  // Values above 100 are ignored.
  void SetTableFilterIndexThreshhold(uint8_t percent);

  // Activation fixes the lock-region layout (from LargeFileSupport) and the lock timing.
  bool Active() const { return active_; }
  void Activate();
  // Frees the sessions still present (their files would otherwise close under them), then
  // closes every file of both registries.
  void Deactivate();
  // As computed at the last activation (from the present settings before the first).
  const TLockLayout& LockLayout() const { return layout_; }
  const TDirectoryLockSettings& DirectoryLockSettings() const { return lockSettings_; }

  // Sessions, under the session-list lock.
  TDataSession& CreateSession(std::string name);
  void FreeSession(TDataSession& session);
  size_t SessionCount();

  // Locales: "ANSI Standard" first, then the installed locales sorted by name.
  const std::vector<TDataLocale>& Locales() const { return LocaleList(); }
  // 0, or a locale of the operating system.
  bool IsValidLocale(TLCID lcid) const;
  // By name, without regard to case; null when there is none.
  const TDataLocale* FindLocale(std::string_view name) const;
  // The entry of an identifier, else "ANSI Standard".
  const TDataLocale& Locale(TLCID lcid) const;
  const std::array<unsigned char, 256>& CharacterOrder(TLCID lcid) const {
    return Locale(lcid).CharacterOrder();
  }
  const TFormatSettings& LocaleFormatSettings(TLCID lcid) const {
    return Locale(lcid).FormatSettings();
  }

  // The service slots beside those of the storage layer (Services()): the full-text
  // index's text and word filters. Empty slots filter nothing.
  TTextIndexHooks TextIndexHooks;
  // Around record changes (EngineHooks.h); cursors call them while set.
  TTriggerHook TriggerHook;
  TErrorHook ErrorHook;

private:
  TEngineSettings settings_;
  bool active_ = false;
  TLockLayout layout_;
  TDirectoryLockSettings lockSettings_;
  std::mutex sessionLock_;
  std::vector<std::unique_ptr<TDataSession>> sessions_;
};

} // namespace vx
