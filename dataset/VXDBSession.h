// TVXDBSession: the component that stands for one engine session. The default session
// "Default" exists from the start (the engine component owns it); data sets and database
// components name their session by SessionName, empty meaning the default one.
//
// The engine session (Handle()) exists exactly while the session is active. Activating a
// session activates the engine, and the default session before any other. Settings changed
// while active reach the engine session at once.
//
// A session binds the database components that name it, and makes temporary ones for data
// sets naming a database that no component declares (OpenDatabase); it owns those and frees
// them after the last data set closes (unless KeepConnection) or when it deactivates.
//
// An auto-named session (AutoSessionName) names itself "<component name>_<n>" with the
// lowest free number n (from 1) and gives that name to every data set and database
// component of its owner.
#pragma once

#include "engine/DataSession.h"
#include "framework/Component.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vx {

class TDataSession;
class TVXDBDatabase;
class TVXDBEngine;

enum TSessionType : uint8_t { stLocal, stRemote };

class TVXDBSession : public TComponent {
public:
  using TNotifyEvent = std::function<void(TVXDBSession& sender)>;
  // `retry` comes as false; true asks the engine to try again with the passwords now held.
  using TPasswordEvent = std::function<void(TVXDBSession& sender, bool& retry)>;

  // Fails with "This auto-session already exists" on an owner holding an auto-named
  // session.
  explicit TVXDBSession(TComponent* owner = nullptr);
  ~TVXDBSession() override;

  // The session "Default".
  static TVXDBSession& Default();
  // By SessionName without regard to case, empty: the default session; null when none.
  static TVXDBSession* Find(const std::string& name);
  // As Find, failing with "Session name '%s' is not valid".
  static TVXDBSession& Get(const std::string& name);

  // The engine session, present exactly while active.
  TDataSession* Handle() const { return handle_; }
  TVXDBEngine& EngineComponent() const { return engine_; }

  // Published properties.
  bool Active() const { return handle_ != nullptr; }
  // While being read, remembered until Loaded() (after the auto name is made).
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  const std::string& EngineVersion() const;
  void SetEngineVersion(const std::string&) {} // read-only
  bool AutoSessionName() const { return autoSessionName_; }
  void SetAutoSessionName(bool value);
  const std::string& SessionName() const { return sessionName_; }
  void SetSessionName(const std::string& value);
  TSessionType SessionType() const { return sessionType_; }
  void SetSessionType(TSessionType value);
  bool KeepConnections() const { return keepConnections_; }
  void SetKeepConnections(bool value) { keepConnections_ = value; }
  bool ForceBufferFlush() const { return forceBufferFlush_; }
  void SetForceBufferFlush(bool value);
  uint8_t LockRetryCount() const { return lockRetryCount_; }
  void SetLockRetryCount(uint8_t value);
  uint16_t LockWaitTime() const { return lockWaitTime_; }
  void SetLockWaitTime(uint16_t value);
  TLockProtocol LockProtocol() const { return lockProtocol_; }
  void SetLockProtocol(TLockProtocol value);
  const std::string& PrivateDir() const { return privateDir_; }
  void SetPrivateDir(const std::string& value);
  // Values above 100 are ignored.
  uint16_t ProgressSteps() const { return progressSteps_; }
  void SetProgressSteps(uint16_t value);
  bool StrictChangeDetection() const { return strictChangeDetection_; }
  void SetStrictChangeDetection(bool value);
  // The remote session's settings: kept and stored, used by the remote subsystem.
  const std::string& RemoteAddress() const { return remoteAddress_; }
  void SetRemoteAddress(const std::string& value) { remoteAddress_ = value; }
  uint16_t RemotePort() const { return remotePort_; }
  void SetRemotePort(uint16_t value) { remotePort_ = value; }
  const std::string& RemoteUser() const { return remoteUser_; }
  void SetRemoteUser(const std::string& value) { remoteUser_ = value; }
  const std::string& RemotePassword() const { return remotePassword_; }
  void SetRemotePassword(const std::string& value) { remotePassword_ = value; }

  // Events. Without OnPassword the framework's password dialog asks (PasswordPrompt.h).
  TPasswordEvent OnPassword;
  TNotifyEvent OnStartup, OnShutdown;

  // Passwords of encrypted tables, in the engine session; each requires an active session
  // ("Cannot perform this operation on an inactive session").
  void AddPassword(const std::string& password);
  void RemovePassword(const std::string& password);
  void RemoveAllPasswords();

  // The database component of that DatabaseName (declared or temporary), connected, its
  // use count raised. A name no component declares gets a temporary component, on that
  // directory when the name looks like a path.
  TVXDBDatabase& OpenDatabase(const std::string& databaseName);
  // Lowers the use count; at 0, unless KeepConnection, a temporary component is freed and
  // a declared one closed. A data set calls it after its cursor is gone.
  void CloseDatabase(TVXDBDatabase& database);
  // The bound database component of that DatabaseName, without regard to case; null when
  // none.
  TVXDBDatabase* FindDatabase(const std::string& databaseName) const;
  const std::vector<TVXDBDatabase*>& Databases() const { return databases_; }

  void SetName(const std::string& name) override;
  void Loaded() override;

protected:
  void Notification(TComponent* component, bool removing) override;

private:
  friend class TVXDBDatabase;

  // The session of the engine with that name (the default session makes its name while the
  // engine is still being made, so it cannot go through Find).
  static TVXDBSession* Named(const TVXDBEngine& engine, const std::string& name);
  void Activate();
  void Deactivate();
  void CheckActive() const;
  // The password hook of the engine session: OnPassword, else the framework's dialog.
  bool AskForPassword();
  // Takes or gives back the auto name, and hands it to the owner's components.
  void MakeAutoName();
  void DropAutoName();
  void GiveSessionName(TComponent& component) const;
  void ApplySessionName(const std::string& value);

  TVXDBEngine& engine_;
  TDataSession* handle_ = nullptr;
  std::vector<TVXDBDatabase*> databases_; // bound, in the order they bound
  std::string sessionName_;
  bool autoSessionName_ = false;
  int autoNumber_ = -1; // while auto-named
  bool streamedActive_ = false;
  TSessionType sessionType_ = stLocal;
  bool keepConnections_ = true;
  bool forceBufferFlush_ = false;
  uint8_t lockRetryCount_ = 15;
  uint16_t lockWaitTime_ = 100;
  TLockProtocol lockProtocol_ = lpPessimistic;
  std::string privateDir_;
  uint16_t progressSteps_ = 20;
  bool strictChangeDetection_ = false;
  std::string remoteAddress_, remoteUser_, remotePassword_;
  uint16_t remotePort_ = 0;
  const uint32_t number_; // makes the engine session's name unique
};

} // namespace vx
