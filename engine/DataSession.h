// TDataSession: one engine session. It holds the session's settings (lock waiting, change
// detection, flushing, the private directory, progress steps), its open databases (one per
// directory, shared by reference count) and the passwords the user has given for encrypted
// tables, with the hook through which it asks for another one.
//
// A session and everything under it is used by one thread at a time.
#pragma once

#include "engine/RecordLocks.h"
#include "storage/Crypto.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vx {

class TDataDirectory;
class TDataEngine;
class TDataPassword;
class TDataSession;

enum TLockProtocol : uint8_t { lpPessimistic = 0, lpOptimistic = 1 };

// Asks the user for a password: true when the session should try again with the passwords
// it now holds (the hook adds them through AddPassword), false to give up.
using TSessionPasswordHook = std::function<bool(TDataSession& session)>;

class TDataSession {
public:
  TDataSession(TDataEngine& engine, std::string name);
  // Frees the databases (closing their tables) and the passwords.
  ~TDataSession();
  TDataSession(const TDataSession&) = delete;
  TDataSession& operator=(const TDataSession&) = delete;

  TDataEngine& Engine() const { return engine_; }
  const std::string& SessionName() const { return name_; }
  // Sessions talking to a database server belong to the remote subsystem; this one is local.
  bool Remote() const { return false; }

  // Settings, each in effect at once.
  const std::string& PrivateDirectory() const { return privateDirectory_; }
  void SetPrivateDirectory(const std::string& directory);
  uint16_t ProgressSteps() const { return progressSteps_; }
  void SetProgressSteps(uint16_t steps) { progressSteps_ = steps; }
  // The percentage between two progress reports: 100 div steps, 100 without steps.
  uint32_t ProgressStep() const { return progressSteps_ == 0 ? 100 : 100u / progressSteps_; }
  uint8_t LockRetryCount() const { return static_cast<uint8_t>(lockSettings_.Lock.Retries); }
  void SetLockRetryCount(uint8_t count) { lockSettings_.Lock.Retries = count; }
  uint16_t LockWaitTime() const { return static_cast<uint16_t>(lockSettings_.Lock.WaitMs); }
  void SetLockWaitTime(uint16_t milliseconds) { lockSettings_.Lock.WaitMs = milliseconds; }
  TLockProtocol LockProtocol() const { return lockProtocol_; }
  void SetLockProtocol(TLockProtocol protocol) { lockProtocol_ = protocol; }
  bool ForceBufferFlush() const { return forceBufferFlush_; }
  void SetForceBufferFlush(bool value) { forceBufferFlush_ = value; }
  bool StrictChangeDetection() const { return lockSettings_.StrictChangeDetection; }
  void SetStrictChangeDetection(bool value) { lockSettings_.StrictChangeDetection = value; }
  // What the tables' lock bookkeeping reads; it changes in place with the setters above.
  const TSessionLockSettings& LockSettings() const { return lockSettings_; }
  // An engine hook (trigger or error hook) is running for this session.
  bool InHook() const { return inHook_; }
  void SetInHook(bool value) { inHook_ = value; }

  // Opens the database on a directory, or the in-memory store when the name is "Memory"
  // (any case). A database already open on the same directory is shared: its reference
  // count rises and it is returned whatever its name.
  TDataDirectory& OpenDatabase(const std::string& name, const std::string& directory,
                               bool keepTablesOpen);
  // Lowers the reference count (to 0 at once when forced); at 0 the database is freed.
  // Nothing for a database that is not open in this session.
  void CloseDatabase(TDataDirectory& database, bool force = false);
  size_t DatabaseCount() const { return databases_.size(); }

  // Passwords, texts compared case-sensitively. Texts come as UTF-8 and are kept, hashed
  // and keyed as windows-1251 bytes; a text that has no windows-1251 form, like an empty
  // one, is ignored. A removed password is kept aside and taken back when added again, so
  // a table it unlocked can go on using its cipher.
  void AddPassword(const std::string& text);
  void RemovePassword(const std::string& text);
  void RemoveAllPasswords();
  bool HasPassword(const std::string& text) const;

  // The hook that asks for a password; AskForPassword is false without one.
  void SetPasswordHook(TSessionPasswordHook hook) { passwordHook_ = std::move(hook); }
  bool AskForPassword();
  // The password that unlocks a table storing `checkValue`: the first of the session's
  // passwords that does, asking through the hook while none does. Null when the hook gives
  // up. The password lives as long as the session.
  const TDataPassword* PasswordFor(const TDigest& checkValue);
  // The password with a text, added first; asks while it is missing (a text that cannot be
  // a password). Null when the hook gives up.
  const TDataPassword* PasswordWithText(const std::string& text);

private:
  using TPasswordList = std::vector<std::unique_ptr<TDataPassword>>;
  static TPasswordList::iterator FindText(TPasswordList& list, const std::string& bytes);

  TDataEngine& engine_;
  const std::string name_;
  std::string privateDirectory_;
  uint16_t progressSteps_ = 20;
  TLockProtocol lockProtocol_ = lpPessimistic;
  bool forceBufferFlush_ = false;
  bool inHook_ = false;
  TSessionLockSettings lockSettings_;
  TSessionPasswordHook passwordHook_;
  TPasswordList passwords_;
  TPasswordList removedPasswords_;
  // Declared last: the databases' tables refer to the passwords while they close.
  std::vector<std::unique_ptr<TDataDirectory>> databases_;
};

} // namespace vx
