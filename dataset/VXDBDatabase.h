// TVXDBDatabase: the component that names a database (DatabaseName, by which data sets
// refer to it) and says where it lives: a directory, or the in-memory store when the name is
// "Memory". It is bound to a session component (its owner when that is a session, else the
// one its SessionName names, else the default session) and holds the engine database
// (Handle()) exactly while connected.
//
// Names: "\" and "/" both delimit on input and are kept as "/". A declared component's
// DatabaseName must not look like a path; only the temporary components a session makes for
// data sets (TVXDBSession::OpenDatabase) may carry one, their Directory being that path.
//
// Data sets register while they use the database; disconnecting closes them, last first,
// before the engine database goes.
#pragma once

#include "framework/Component.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vx {

class TDataDirectory;
class TDataSet;
class TVXDBSession;

class TVXDBDatabase : public TComponent {
public:
  using TNotifyEvent = std::function<void(TVXDBDatabase& sender)>;
  using TProgressEvent = std::function<void(TVXDBDatabase& sender, int percentDone, bool& stop)>;
  using TLogEvent = std::function<void(TVXDBDatabase& sender, const std::string& message)>;

  explicit TVXDBDatabase(TComponent* owner = nullptr);
  // Disconnects (ignoring failures) and leaves its session.
  ~TVXDBDatabase() override;

  // The engine database, present exactly while connected.
  TDataDirectory* Handle() const { return handle_; }
  // The bound session component; null after that session was freed.
  TVXDBSession* Session() const { return session_; }
  // Made by the session for data sets that name no declared database.
  bool Temporary() const { return temporary_; }
  // Data sets that opened the database through the session.
  int UseCount() const { return useCount_; }

  // Published properties.
  bool Connected() const { return handle_ != nullptr; }
  // While being read, remembered until Loaded().
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  const std::string& EngineVersion() const;
  void SetEngineVersion(const std::string&) {} // read-only
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& value);
  // Stored with "/", trimmed, without a trailing delimiter (the root stays "/"); empty
  // means the current directory.
  const std::string& Directory() const { return directory_; }
  void SetDirectory(const std::string& value);
  const std::string& RemoteDatabase() const { return remoteDatabase_; }
  void SetRemoteDatabase(const std::string& value);
  bool KeepConnection() const { return keepConnection_; }
  // False while no data set uses the database closes it.
  void SetKeepConnection(bool value);
  bool KeepTablesOpen() const { return keepTablesOpen_; }
  void SetKeepTablesOpen(bool value);
  const std::string& SessionName() const { return sessionName_; }
  // Rebinds to the session of that name when there is one.
  void SetSessionName(const std::string& value);

  TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;
  // Database backup and restore report through these.
  TProgressEvent OnBackupProgress, OnRestoreProgress;
  TLogEvent OnBackupLog, OnRestoreLog;

  // Transactions, on a connected database ("Cannot perform this operation on a closed
  // database"): one at a time ("Database '%s' already has an active transaction"); commit
  // and rollback need one ("Database '%s' has no active transaction").
  bool InTransaction() const;
  // On every open table, or on the listed tables only.
  void StartTransaction();
  void StartTransaction(std::span<const std::string> tableNames);
  void Commit(bool forceFlush = false);
  void Rollback();

  // Data sets registered while they use the database; disconnecting closes them, last first.
  void RegisterDataSet(TDataSet& dataSet);
  void UnregisterDataSet(TDataSet& dataSet);
  const std::vector<TDataSet*>& DataSets() const { return dataSets_; }

  void Loaded() override;

private:
  friend class TVXDBSession;

  void Connect();
  void Disconnect();
  // Binds to the session of SessionName (an error when there is none), clearing
  // DatabaseName when that session already has another database of the name.
  void BindToSession(TVXDBSession& session);
  void Unbind();
  // The bound session was freed.
  void SessionFreed();
  void CheckClosed() const;
  void CheckConnected() const;
  void CheckUniqueName(const std::string& name, TVXDBSession& session);
  bool InMemory() const;

  TVXDBSession* session_ = nullptr;
  TDataDirectory* handle_ = nullptr;
  std::string databaseName_;
  std::string directory_;
  std::string remoteDatabase_;
  std::string sessionName_;
  bool keepConnection_ = true;
  bool keepTablesOpen_ = false;
  bool temporary_ = false;
  bool streamedConnected_ = false;
  bool disconnecting_ = false;
  int useCount_ = 0;
  std::vector<TDataSet*> dataSets_;
};

} // namespace vx
