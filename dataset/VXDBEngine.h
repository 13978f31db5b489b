// TVXDBEngine: the component that stands for the one engine of the process. It carries the
// engine settings as published properties and stores each accepted value in the engine core
// at once; its events replace the engine's built-in services (cipher, compression) and feed
// its hooks (full-text filters, triggers, change errors).
//
// One engine per process: the implicit component (Instance()) exists from first use to the
// end of the process and owns the default session "Default". At most one more may be
// declared, on a form or data module; it is not a second engine but a second handle on the
// same state, so its properties and events are the implicit one's. A third fails with "An
// engine component already exists". Events assigned through the declared component are
// cleared when it is freed, since the handlers of its form go with it.
//
// The engine settings change only while the engine is inactive ("Cannot perform this
// operation when the engine is active"), except while a description is being read.
#pragma once

#include "engine/EngineHooks.h"
#include "framework/Component.h"
#include "storage/Crypto.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vx {

class TDataCursor;
class TDataDirectory;
class TDataEngine;
class TDataSession;
class TVXDBSession;
enum class TTableFileKind : uint8_t;
enum class TExtensionUse : uint8_t;

class TVXDBEngine : public TComponent {
public:
  // A client engine, or one that runs the database server (named inside the component:
  // the engine's field types take TEngineType at namespace level).
  enum TEngineType : uint8_t { etClient, etServer };
  using TNotifyEvent = std::function<void(TVXDBEngine& sender)>;
  // The service events: the component, then the service's own arguments.
  using TCryptoInitEvent = std::function<void(TVXDBEngine& sender, TCipherContext& context,
                                              std::span<const uint8_t> key)>;
  using TCryptoBlockEvent =
      std::function<void(TVXDBEngine& sender, TCipherContext& context, uint8_t* block)>;
  using TCryptoResetEvent = std::function<void(TVXDBEngine& sender, TCipherContext& context)>;
  using TCompressEvent = std::function<std::vector<uint8_t>(
      TVXDBEngine& sender, std::span<const uint8_t> bytes, int level)>;
  using TDecompressEvent =
      std::function<std::vector<uint8_t>(TVXDBEngine& sender, std::span<const uint8_t> bytes)>;
  using TTextIndexFilterEvent =
      std::function<void(TVXDBEngine& sender, const std::string& tableName,
                         const std::string& fieldName, std::string& text)>;
  using TTextIndexTokenFilterEvent =
      std::function<void(TVXDBEngine& sender, const std::string& tableName,
                         const std::string& fieldName, const std::string& word, bool& include)>;
  // Around a record change: the session, the new and old record images (null when the
  // change has none), the record number, the cursor and the database.
  using TTriggerEvent =
      std::function<void(TVXDBEngine& sender, TDataSession& session, const uint8_t* newRecord,
                         const uint8_t* oldRecord, int32_t recordNumber, TDataCursor& cursor,
                         TDataDirectory& database)>;
  // A failed change: `action` comes as daFail; daAbort ends it silently, daRetry runs it
  // again.
  using TChangeErrorEvent = std::function<void(
      TVXDBEngine& sender, TDataSession& session, TDataAction& action, const std::exception& error,
      const uint8_t* record, int32_t recordNumber, TDataCursor& cursor, TDataDirectory& database)>;

  // Declares the second engine component; a third fails.
  explicit TVXDBEngine(TComponent* owner = nullptr);
  // The last component (the implicit one, at the end of the process) deactivates the
  // engine and frees the sessions and the engine core.
  ~TVXDBEngine() override;

  // The implicit engine component of the process.
  static TVXDBEngine& Instance();
  // The engine core.
  TDataEngine& Engine() const;
  // The default session "Default".
  TVXDBSession& DefaultSession() const;

  // Published properties.
  bool Active() const;
  // While being read, remembered until Loaded().
  void SetActive(bool value);
  const std::string& EngineVersion() const;
  void SetEngineVersion(const std::string&) {} // read-only
  TEngineType EngineType() const;
  void SetEngineType(TEngineType value);
  const std::string& EngineSignature() const;
  void SetEngineSignature(const std::string& value);
  bool LargeFileSupport() const;
  void SetLargeFileSupport(bool value);
  bool FilterRecordCounts() const;
  void SetFilterRecordCounts(bool value);
  const std::string& LockFileName() const;
  void SetLockFileName(const std::string& value);
  // Values below each cache's minimum are raised to it.
  int32_t MaxTableDataBufferSize() const;
  void SetMaxTableDataBufferSize(int32_t value);
  int32_t MaxTableDataBufferCount() const;
  void SetMaxTableDataBufferCount(int32_t value);
  int32_t MaxTableIndexBufferSize() const;
  void SetMaxTableIndexBufferSize(int32_t value);
  int32_t MaxTableIndexBufferCount() const;
  void SetMaxTableIndexBufferCount(int32_t value);
  int32_t MaxTableBlobBufferSize() const;
  void SetMaxTableBlobBufferSize(int32_t value);
  int32_t MaxTableBlobBufferCount() const;
  void SetMaxTableBlobBufferCount(int32_t value);
  // A "." is put in front of an extension that does not start with one.
  const std::string& Extension(TExtensionUse use, TTableFileKind kind) const;
  void SetExtension(TExtensionUse use, TTableFileKind kind, const std::string& value);
  // One extension as a property of its own (TableDataExtension, TableIndexBackupExtension...).
  template <TExtensionUse U, TTableFileKind K> const std::string& ExtensionOf() const {
    return Extension(U, K);
  }
  template <TExtensionUse U, TTableFileKind K> void SetExtensionOf(const std::string& value) {
    SetExtension(U, K, value);
  }
  bool CreateTempTablesInDatabase() const;
  void SetCreateTempTablesInDatabase(bool value);
  // Values above 100 are ignored.
  uint8_t TableFilterIndexThreshhold() const;
  void SetTableFilterIndexThreshhold(uint8_t value);
  uint16_t TableReadLockWaitTime() const;
  void SetTableReadLockWaitTime(uint16_t value);
  uint16_t TableWriteLockWaitTime() const;
  void SetTableWriteLockWaitTime(uint16_t value);
  uint16_t TableTransLockWaitTime() const;
  void SetTableTransLockWaitTime(uint16_t value);
  uint16_t TableReadLockRetryCount() const;
  void SetTableReadLockRetryCount(uint16_t value);
  uint16_t TableWriteLockRetryCount() const;
  void SetTableWriteLockRetryCount(uint16_t value);
  uint16_t TableTransLockRetryCount() const;
  void SetTableTransLockRetryCount(uint16_t value);
  // The database server's settings: kept and stored, used by the server subsystem.
  const std::string& ServerName() const;
  void SetServerName(const std::string& value);
  const std::string& ServerDescription() const;
  void SetServerDescription(const std::string& value);
  const std::string& ServerMainAddress() const;
  void SetServerMainAddress(const std::string& value);
  uint16_t ServerMainPort() const;
  void SetServerMainPort(uint16_t value);
  const std::string& ServerAdminAddress() const;
  void SetServerAdminAddress(const std::string& value);
  uint16_t ServerAdminPort() const;
  void SetServerAdminPort(uint16_t value);

  // Events. OnStartup runs before the engine core activates, OnShutdown after it
  // deactivates. Assigning a service event replaces the built-in service; clearing it
  // restores the built-in one.
  const TNotifyEvent& OnStartup() const;
  void SetOnStartup(TNotifyEvent value);
  const TNotifyEvent& OnShutdown() const;
  void SetOnShutdown(TNotifyEvent value);
  void SetOnCryptoInit(TCryptoInitEvent value);
  void SetOnEncryptBlock(TCryptoBlockEvent value);
  void SetOnDecryptBlock(TCryptoBlockEvent value);
  void SetOnCryptoReset(TCryptoResetEvent value);
  void SetOnCompress(TCompressEvent value);
  void SetOnDecompress(TDecompressEvent value);
  void SetOnTextIndexFilter(TTextIndexFilterEvent value);
  void SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent value);
  void SetBeforeInsertTrigger(TTriggerEvent value);
  void SetAfterInsertTrigger(TTriggerEvent value);
  void SetBeforeUpdateTrigger(TTriggerEvent value);
  void SetAfterUpdateTrigger(TTriggerEvent value);
  void SetBeforeDeleteTrigger(TTriggerEvent value);
  void SetAfterDeleteTrigger(TTriggerEvent value);
  void SetOnInsertError(TChangeErrorEvent value);
  void SetOnUpdateError(TChangeErrorEvent value);
  void SetOnDeleteError(TChangeErrorEvent value);

  // Activates the engine when it is inactive (a session does, as it activates).
  void Open() { SetActive(true); }
  void Loaded() override;

  // The session components, in the order they were made (the default session first).
  const std::vector<TVXDBSession*>& Sessions() const;
  // Kept by the sessions themselves.
  void RegisterSession(TVXDBSession& session);
  void UnregisterSession(TVXDBSession& session);
  // The numbers of auto-named sessions: the lowest free one is taken, and given back.
  int TakeAutoSessionNumber();
  void ReturnAutoSessionNumber(int number);

private:
  struct TState;
  struct TImplicit {};

public:
  // The implicit component; made by Instance() only.
  explicit TVXDBEngine(TImplicit);

private:
  void CheckInactive() const;
  // The declared component when there is one: its form's handlers are what the events call.
  TVXDBEngine& Sender() const;
  void InstallTriggerHooks();
  // An event assigned through the declared component is cleared when it goes.
  template <class Event> void ClearWithDeclared(void (TVXDBEngine::*set)(Event));

  TState* state_;
  std::unique_ptr<TState> ownState_; // the implicit component's
  bool streamedActive_ = false;
};

} // namespace vx
