/*
 * Registers the VXDB engine, session and database component classes with the class registry, each
 * as a list of named properties and events. A Property entry pairs a stored name with a getter and
 * a setter member, and an enumerated one also takes an ident table that gives each value its
 * stored spelling. An Event entry pairs a name with the member that receives the handler.
 * RegisterVXDBClasses is the only public entry point: it runs the three private registrations
 * once, after the record-set classes, through a function-local static.
 */
#include "dataset/VXDBClasses.h"

#include "dataset/DataSetClasses.h"
#include "dataset/VXDBDatabase.h"
#include "dataset/VXDBEngine.h"
#include "dataset/VXDBSession.h"
#include "engine/DataEngine.h"
#include "framework/ClassRegistry.h"

namespace vx {
namespace {

// Ident tables give each enumerated value the name it carries in a stored description; each table
// goes to the one Property of that type (EngineType, SessionType, LockProtocol).
const TEnumIdents<TVXDBEngine::TEngineType> kEngineTypeIdents = {
    {TVXDBEngine::etClient, "etClient"}, {TVXDBEngine::etServer, "etServer"}};
const TEnumIdents<TSessionType> kSessionTypeIdents = {{stLocal, "stLocal"}, {stRemote, "stRemote"}};
const TEnumIdents<TLockProtocol> kLockProtocolIdents = {{lpPessimistic, "lpPessimistic"},
                                                        {lpOptimistic, "lpOptimistic"}};

// Builds one property over the ExtensionOf/SetExtensionOf pair instantiated for a file use and a
// file kind, so the twelve extension properties below share one accessor template. For example,
// ExtensionProperty<U::Backup, K::Index> reads ExtensionOf<Backup, Index>. Both arguments are
// compile-time, so each call picks its own instantiation.
template <TExtensionUse U, TTableFileKind K> TPropertyInfo ExtensionProperty(std::string name) {
  return Property(std::move(name), &TVXDBEngine::ExtensionOf<U, K>,
                  &TVXDBEngine::SetExtensionOf<U, K>);
}

// Describes the engine component under the stored name TVXDBEngine; entries are handed to
// RegisterClass in the order listed.
void RegisterEngine() {
  using E = TVXDBEngine;
  using U = TExtensionUse;
  using K = TTableFileKind;
  // E, U and K are only aliases. The list runs as follows: three buffer pairs (size and count for
  // data, index and BLOB); the extensions as four uses times three kinds; lock wait times and
  // retry counts for read, write and transaction locks; the server endpoint; then the handler
  // events.
  RegisterClass<E, TComponent>(
      "TVXDBEngine",
      {
          Property("Active", &E::Active, &E::SetActive),
          Property("EngineVersion", &E::EngineVersion, &E::SetEngineVersion),
          Property("EngineType", &E::EngineType, &E::SetEngineType, kEngineTypeIdents),
          Property("EngineSignature", &E::EngineSignature, &E::SetEngineSignature),
          Property("LargeFileSupport", &E::LargeFileSupport, &E::SetLargeFileSupport),
          Property("FilterRecordCounts", &E::FilterRecordCounts, &E::SetFilterRecordCounts),
          Property("LockFileName", &E::LockFileName, &E::SetLockFileName),
          Property("MaxTableDataBufferSize", &E::MaxTableDataBufferSize,
                   &E::SetMaxTableDataBufferSize),
          Property("MaxTableDataBufferCount", &E::MaxTableDataBufferCount,
                   &E::SetMaxTableDataBufferCount),
          Property("MaxTableIndexBufferSize", &E::MaxTableIndexBufferSize,
                   &E::SetMaxTableIndexBufferSize),
          Property("MaxTableIndexBufferCount", &E::MaxTableIndexBufferCount,
                   &E::SetMaxTableIndexBufferCount),
          Property("MaxTableBlobBufferSize", &E::MaxTableBlobBufferSize,
                   &E::SetMaxTableBlobBufferSize),
          Property("MaxTableBlobBufferCount", &E::MaxTableBlobBufferCount,
                   &E::SetMaxTableBlobBufferCount),
          ExtensionProperty<U::Table, K::Data>("TableDataExtension"),
          ExtensionProperty<U::Table, K::Index>("TableIndexExtension"),
          ExtensionProperty<U::Table, K::Blob>("TableBlobExtension"),
          ExtensionProperty<U::Backup, K::Data>("TableDataBackupExtension"),
          ExtensionProperty<U::Backup, K::Index>("TableIndexBackupExtension"),
          ExtensionProperty<U::Backup, K::Blob>("TableBlobBackupExtension"),
          ExtensionProperty<U::Upgrade, K::Data>("TableDataUpgradeExtension"),
          ExtensionProperty<U::Upgrade, K::Index>("TableIndexUpgradeExtension"),
          ExtensionProperty<U::Upgrade, K::Blob>("TableBlobUpgradeExtension"),
          ExtensionProperty<U::Temporary, K::Data>("TableDataTempExtension"),
          ExtensionProperty<U::Temporary, K::Index>("TableIndexTempExtension"),
          ExtensionProperty<U::Temporary, K::Blob>("TableBlobTempExtension"),
          Property("CreateTempTablesInDatabase", &E::CreateTempTablesInDatabase,
                   &E::SetCreateTempTablesInDatabase),
          Property("TableFilterIndexThreshhold", &E::TableFilterIndexThreshhold,
                   &E::SetTableFilterIndexThreshhold),
          Property("TableReadLockWaitTime", &E::TableReadLockWaitTime,
                   &E::SetTableReadLockWaitTime),
          Property("TableWriteLockWaitTime", &E::TableWriteLockWaitTime,
                   &E::SetTableWriteLockWaitTime),
          Property("TableTransLockWaitTime", &E::TableTransLockWaitTime,
                   &E::SetTableTransLockWaitTime),
          Property("TableReadLockRetryCount", &E::TableReadLockRetryCount,
                   &E::SetTableReadLockRetryCount),
          Property("TableWriteLockRetryCount", &E::TableWriteLockRetryCount,
                   &E::SetTableWriteLockRetryCount),
          Property("TableTransLockRetryCount", &E::TableTransLockRetryCount,
                   &E::SetTableTransLockRetryCount),
          Property("ServerName", &E::ServerName, &E::SetServerName),
          Property("ServerDescription", &E::ServerDescription, &E::SetServerDescription),
          Property("ServerMainAddress", &E::ServerMainAddress, &E::SetServerMainAddress),
          Property("ServerMainPort", &E::ServerMainPort, &E::SetServerMainPort),
          Property("ServerAdminAddress", &E::ServerAdminAddress, &E::SetServerAdminAddress),
          Property("ServerAdminPort", &E::ServerAdminPort, &E::SetServerAdminPort),
          Event("OnStartup", &E::SetOnStartup),
          Event("OnShutdown", &E::SetOnShutdown),
          Event("OnCryptoInit", &E::SetOnCryptoInit),
          Event("OnEncryptBlock", &E::SetOnEncryptBlock),
          Event("OnDecryptBlock", &E::SetOnDecryptBlock),
          Event("OnCryptoReset", &E::SetOnCryptoReset),
          Event("OnCompress", &E::SetOnCompress),
          Event("OnDecompress", &E::SetOnDecompress),
          Event("OnTextIndexFilter", &E::SetOnTextIndexFilter),
          Event("OnTextIndexTokenFilter", &E::SetOnTextIndexTokenFilter),
          Event("BeforeInsertTrigger", &E::SetBeforeInsertTrigger),
          Event("AfterInsertTrigger", &E::SetAfterInsertTrigger),
          Event("BeforeUpdateTrigger", &E::SetBeforeUpdateTrigger),
          Event("AfterUpdateTrigger", &E::SetAfterUpdateTrigger),
          Event("BeforeDeleteTrigger", &E::SetBeforeDeleteTrigger),
          Event("AfterDeleteTrigger", &E::SetAfterDeleteTrigger),
          Event("OnInsertError", &E::SetOnInsertError),
          Event("OnUpdateError", &E::SetOnUpdateError),
          Event("OnDeleteError", &E::SetOnDeleteError),
      });
}

// Describes the session component under the stored name TVXDBSession; SessionType and LockProtocol
// are enumerated, so they pass through their ident tables.
void RegisterSession() {
  using S = TVXDBSession;
  RegisterClass<S, TComponent>(
      "TVXDBSession",
      {
          Property("EngineVersion", &S::EngineVersion, &S::SetEngineVersion),
          Property("AutoSessionName", &S::AutoSessionName, &S::SetAutoSessionName),
          Property("SessionName", &S::SessionName, &S::SetSessionName),
          Property("SessionType", &S::SessionType, &S::SetSessionType, kSessionTypeIdents),
          Property("KeepConnections", &S::KeepConnections, &S::SetKeepConnections),
          Property("ForceBufferFlush", &S::ForceBufferFlush, &S::SetForceBufferFlush),
          Property("LockRetryCount", &S::LockRetryCount, &S::SetLockRetryCount),
          Property("LockWaitTime", &S::LockWaitTime, &S::SetLockWaitTime),
          Property("LockProtocol", &S::LockProtocol, &S::SetLockProtocol, kLockProtocolIdents),
          Property("PrivateDir", &S::PrivateDir, &S::SetPrivateDir),
          Property("ProgressSteps", &S::ProgressSteps, &S::SetProgressSteps),
          Property("StrictChangeDetection", &S::StrictChangeDetection,
                   &S::SetStrictChangeDetection),
          Property("RemoteAddress", &S::RemoteAddress, &S::SetRemoteAddress),
          Property("RemotePort", &S::RemotePort, &S::SetRemotePort),
          Property("RemoteUser", &S::RemoteUser, &S::SetRemoteUser),
          Property("RemotePassword", &S::RemotePassword, &S::SetRemotePassword),
          Property("Active", &S::Active, &S::SetActive),
          Event("OnPassword", &S::OnPassword),
          Event("OnStartup", &S::OnStartup),
          Event("OnShutdown", &S::OnShutdown),
      });
}

// Describes the database component under the stored name TVXDBDatabase, with eight events for
// connecting, disconnecting, backup and restore.
void RegisterDatabase() {
  using D = TVXDBDatabase;
  RegisterClass<D, TComponent>(
      "TVXDBDatabase", {
                           Property("EngineVersion", &D::EngineVersion, &D::SetEngineVersion),
                           Property("Connected", &D::Connected, &D::SetConnected),
                           Property("DatabaseName", &D::DatabaseName, &D::SetDatabaseName),
                           Property("Directory", &D::Directory, &D::SetDirectory),
                           Property("RemoteDatabase", &D::RemoteDatabase, &D::SetRemoteDatabase),
                           Property("KeepConnection", &D::KeepConnection, &D::SetKeepConnection),
                           Property("KeepTablesOpen", &D::KeepTablesOpen, &D::SetKeepTablesOpen),
                           Property("SessionName", &D::SessionName, &D::SetSessionName),
                           Event("BeforeConnect", &D::BeforeConnect),
                           Event("AfterConnect", &D::AfterConnect),
                           Event("BeforeDisconnect", &D::BeforeDisconnect),
                           Event("AfterDisconnect", &D::AfterDisconnect),
                           Event("OnBackupProgress", &D::OnBackupProgress),
                           Event("OnBackupLog", &D::OnBackupLog),
                           Event("OnRestoreProgress", &D::OnRestoreProgress),
                           Event("OnRestoreLog", &D::OnRestoreLog),
                       });
}

} // namespace

// Can be called any number of times; only the first call that completes registers anything.
void RegisterVXDBClasses() {
  // A function-local static is initialized exactly once, even when several first calls run at the
  // same time. If a registration throws, the static stays uninitialized and the next call runs the
  // whole lambda again, starting from the record-set classes.
  static const bool registered = [] {
    // The record-set classes go first, ahead of the VXDB components, as the header requires.
    RegisterDataSetClasses();
    RegisterEngine();
    RegisterSession();
    RegisterDatabase();
    // The value only gives the static something to hold; the cast below merely marks it as used.
    return true;
  }();
  (void)registered;
}

} // namespace vx
