/*
 * Implements the session component around one engine session. Construction registers the component
 * with its engine. Activation creates the engine session, named from SessionName plus a
 * process-wide number, and copies the stored settings into it. Deactivation closes or frees the
 * bound databases before freeing that engine session. Setters store their value and, while the
 * handle exists, forward it at once. Auto-naming takes a number from the engine, builds the name
 * from the component name and hands it to sibling components through their SessionName property.
 * OpenDatabase and CloseDatabase keep a use count per database, making temporary database
 * components on demand and freeing them when the count reaches zero.
 */
#include "dataset/VXDBSession.h"

#include "dataset/VXDBDatabase.h"
#include "dataset/VXDBEngine.h"
#include "dataset/VXDBMessages.h"
#include "engine/DataEngine.h"
#include "engine/TableNames.h"
#include "framework/ClassRegistry.h"
#include "framework/PasswordPrompt.h"
#include "platform/MessageFormat.h"
#include "platform/System.h"

#include <algorithm>
#include <atomic>

namespace vx {
namespace {

// The engine a new session belongs to: the implicit engine component makes the default
// session while it is itself being made, so it hands itself over.
TVXDBEngine& EngineFor(TComponent* owner) {
  // Any other owner, including null, gets the engine from TVXDBEngine::Instance().
  if (auto* engine = dynamic_cast<TVXDBEngine*>(owner)) return *engine;
  return TVXDBEngine::Instance();
}

uint32_t NextSessionNumber() {
  // One counter shared by all sessions, starting at 0, so the first session gets 1. It only grows,
  // so a number is never reused after its session is gone.
  static std::atomic<uint32_t> next{0};
  return ++next;
}

// A name with a delimiter, or a drive-style ":", names a directory rather than a database.
bool LooksLikePath(const std::string& name) {
  // For example "C:data", "data/x" and "a\b" count as paths, while "Sales" does not.
  return name.find_first_of(":/\\") != std::string::npos;
}

// Blanks and any leading or trailing slashes are removed before a case-insensitive compare, so
// "\Memory/" and " memory " both count as the memory name.
bool IsMemoryName(const std::string& name) {
  std::string_view trimmed = TrimBlanks(name);
  while (!trimmed.empty() && (trimmed.front() == '/' || trimmed.front() == '\\'))
    trimmed.remove_prefix(1);
  while (!trimmed.empty() && (trimmed.back() == '/' || trimmed.back() == '\\'))
    trimmed.remove_suffix(1);
  return SameText(std::string(trimmed), "Memory");
}

// Makes "C:\db" and "C:/db" the same text, so that FindDatabase and OpenDatabase agree on names.
std::string WithSlashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

} // namespace

TVXDBSession::TVXDBSession(TComponent* owner)
    : TComponent(owner), engine_(EngineFor(owner)), number_(NextSessionNumber()) {
  // The check runs before RegisterSession, so a refused session never enters the engine's list.
  if (owner != nullptr)
    for (int i = 0; i < owner->ComponentCount(); ++i)
      if (auto* session = dynamic_cast<TVXDBSession*>(owner->Components(i));
          session != nullptr && session->AutoSessionName())
        throw EDatabaseError(msg::AutoSessionExists);
  engine_.RegisterSession(*this);
}

TVXDBSession::~TVXDBSession() {
  try {
    // The destructor must not throw, so failures from closing databases or from OnShutdown stop
    // here and the unregistering below still runs.
    Deactivate();
  } catch (const std::exception&) {
    // The engine session is freed all the same.
  }
  // Gives the auto number back so that a later auto-named session can take the lowest free one
  // again.
  DropAutoName();
  // The loop ends only because SessionFreed removes that last database from databases_.
  while (!databases_.empty())
    databases_.back()->SessionFreed();
  engine_.UnregisterSession(*this);
}

TVXDBSession& TVXDBSession::Default() {
  return TVXDBEngine::Instance().DefaultSession();
}

TVXDBSession* TVXDBSession::Find(const std::string& name) {
  // An empty name always resolves to the default session, never to null.
  if (name.empty()) return &Default();
  return Named(TVXDBEngine::Instance(), name);
}

TVXDBSession* TVXDBSession::Named(const TVXDBEngine& engine, const std::string& name) {
  // Names compare without regard to case, and the first match wins; ApplySessionName keeps names
  // unique in this sense.
  for (TVXDBSession* session : engine.Sessions())
    if (SameText(session->SessionName(), name)) return session;
  return nullptr;
}

TVXDBSession& TVXDBSession::Get(const std::string& name) {
  TVXDBSession* session = Find(name);
  if (session == nullptr) throw EDatabaseError(Format(msg::InvalidSessionName, {name}));
  return *session;
}

const std::string& TVXDBSession::EngineVersion() const {
  return engine_.EngineVersion();
}

// Activation

void TVXDBSession::SetActive(bool value) {
  // While streaming, the value is only remembered. Loaded applies it after the auto name exists,
  // since activation requires a name.
  if (IsLoading()) {
    streamedActive_ = value;
    return;
  }
  // Does nothing when already in the requested state, so repeated Open or Close calls do nothing.
  if (value == Active()) return;
  if (value)
    Activate();
  else
    Deactivate();
}

void TVXDBSession::Activate() {
  // The order matters. The remote/server check comes first, then the engine is activated, then
  // OnStartup runs (it may still set the name), then the name is checked. Only then does the
  // default session start, before this engine session is created.
  try {
    if (sessionType_ == stRemote && engine_.EngineType() == TVXDBEngine::etServer)
      throw EDatabaseError(msg::RemoteWithServer);
    engine_.SetActive(true);
    if (OnStartup) OnStartup(*this);
    if (sessionName_.empty()) throw EDatabaseError(msg::SessionNameMissing);
    // For the default session itself this step is skipped, which stops it from recursing into
    // itself.
    if (TVXDBSession& defaultSession = engine_.DefaultSession(); &defaultSession != this)
      defaultSession.SetActive(true);
    TDataSession& session =
        engine_.Engine().CreateSession(sessionName_ + "_" + std::to_string(number_));
    // Set at once so that the catch below can free the engine session if a later setter throws,
    // leaving Active() false.
    handle_ = &session;
    // With an empty PrivateDir the engine session keeps its own default directory.
    if (!privateDir_.empty()) session.SetPrivateDirectory(privateDir_);
    session.SetStrictChangeDetection(strictChangeDetection_);
    session.SetForceBufferFlush(forceBufferFlush_);
    session.SetLockRetryCount(lockRetryCount_);
    session.SetLockWaitTime(lockWaitTime_);
    session.SetLockProtocol(lockProtocol_);
    session.SetProgressSteps(progressSteps_);
    // The hook captures this. The engine session is freed in Deactivate, which the destructor
    // calls, before the component goes.
    session.SetPasswordHook([this](TDataSession&) { return AskForPassword(); });
  } catch (...) {
    if (handle_ != nullptr) {
      engine_.Engine().FreeSession(*handle_);
      handle_ = nullptr;
    }
    throw;
  }
}

void TVXDBSession::Deactivate() {
  // An inactive session has nothing to free, so the destructor can always call this.
  if (handle_ == nullptr) return;
  // Temporary databases go; declared ones close. Freeing one unbinds it, so walk a copy.
  const std::vector<TVXDBDatabase*> databases = databases_;
  // Walks in reverse, so the most recently bound database is handled first.
  for (auto it = databases.rbegin(); it != databases.rend(); ++it) {
    TVXDBDatabase* database = *it;
    // Only temporaries owned by this session are destroyed. Declared databases, and temporaries
    // owned elsewhere, are just closed.
    if (database->Temporary() && database->Owner() == this)
      DestroyComponent(database);
    else
      database->Close();
  }
  TDataSession* session = handle_;
  // handle_ is cleared before the free, so Active() is already false while the engine session is
  // freed and when OnShutdown runs.
  handle_ = nullptr;
  engine_.Engine().FreeSession(*session);
  if (OnShutdown) OnShutdown(*this);
}

void TVXDBSession::Loaded() {
  TComponent::Loaded();
  // The auto name is made before activating, because Activate fails on an empty SessionName.
  if (autoSessionName_) MakeAutoName();
  if (streamedActive_) SetActive(true);
}

void TVXDBSession::CheckActive() const {
  if (handle_ == nullptr) throw EDatabaseError(msg::SessionInactive);
}

// Names

void TVXDBSession::SetSessionName(const std::string& value) {
  if (value == sessionName_) return;
  // While auto-named, the name is derived, so a manual change is refused even when inactive.
  if (autoSessionName_) throw EDatabaseError(msg::AutoSessionActive);
  ApplySessionName(value);
}

void TVXDBSession::ApplySessionName(const std::string& value) {
  // This shortcut compares with case, but Named compares without it. So changing only the case
  // still runs both checks, and "report" clashes with another session called "Report".
  if (value == sessionName_) return;
  if (Active()) throw EDatabaseError(msg::SessionActive);
  // An empty name is accepted here, skipping the uniqueness check, and is only refused at
  // activation.
  if (!value.empty())
    if (TVXDBSession* other = Named(engine_, value); other != nullptr && other != this)
      throw EDatabaseError(Format(msg::DuplicateSessionName, {value}));
  sessionName_ = value;
}

void TVXDBSession::SetAutoSessionName(bool value) {
  if (value == autoSessionName_) return;
  if (value) {
    // Only switching on is checked: the session must be inactive and the only session component of
    // its owner.
    if (Active()) throw EDatabaseError(msg::SessionActive);
    if (TComponent* owner = Owner())
      for (int i = 0; i < owner->ComponentCount(); ++i)
        if (auto* other = dynamic_cast<TVXDBSession*>(owner->Components(i));
            other != nullptr && other != this)
          throw EDatabaseError(msg::AutoSessionNotAlone);
  }
  autoSessionName_ = value;
  // Also skips DropAutoName, since no number is taken until Loaded.
  if (IsLoading()) return; // named in Loaded()
  if (value)
    MakeAutoName();
  else
    DropAutoName();
}

void TVXDBSession::MakeAutoName() {
  // The number is taken once and kept across renames. For example autoNumber_ 0 and component name
  // "Session1" give "Session1_1".
  if (autoNumber_ < 0) autoNumber_ = engine_.TakeAutoSessionNumber();
  ApplySessionName(Name() + "_" + std::to_string(autoNumber_ + 1));
  // Every sibling component then receives the new name, including one that had a different
  // SessionName before.
  if (TComponent* owner = Owner())
    for (int i = 0; i < owner->ComponentCount(); ++i)
      GiveSessionName(*owner->Components(i));
}

void TVXDBSession::DropAutoName() {
  // -1 means no number is held, so a second call gives nothing back twice.
  if (autoNumber_ < 0) return;
  engine_.ReturnAutoSessionNumber(autoNumber_);
  autoNumber_ = -1;
}

// Data sets and database components carry a published SessionName; whatever their class,
// the auto name reaches them through it.
void TVXDBSession::GiveSessionName(TComponent& component) const {
  // Skips itself and any session component. Components without a string SessionName property are
  // left untouched.
  if (&component == this || dynamic_cast<TVXDBSession*>(&component) != nullptr) return;
  const TClassInfo* info = ClassOf(component);
  const TPropertyInfo* property = info != nullptr ? info->FindProperty("SessionName") : nullptr;
  if (property == nullptr || property->Kind() != TPropertyKind::String) return;
  // Writes only when the value differs, so unchanged components see no property set.
  if (std::get<std::string>(property->Get(component)) != sessionName_)
    property->Set(component, TValue(sessionName_));
}

void TVXDBSession::SetName(const std::string& name) {
  TComponent::SetName(name);
  // A renamed auto-named component rebuilds its name at once; while loading, Loaded does it
  // instead.
  if (autoNumber_ >= 0 && !IsLoading()) MakeAutoName();
}

void TVXDBSession::Notification(TComponent* component, bool removing) {
  TComponent::Notification(component, removing);
  // A component inserted later under the same owner gets the auto name at once; removals need
  // nothing.
  if (!removing && autoNumber_ >= 0 && component->Owner() == Owner()) GiveSessionName(*component);
}

// Settings, passed on at once while active

void TVXDBSession::SetSessionType(TSessionType value) {
  // The type is fixed while active, because Activate checks remote against server only once.
  if (Active()) throw EDatabaseError(msg::SessionActive);
  sessionType_ = value;
}

void TVXDBSession::SetForceBufferFlush(bool value) {
  forceBufferFlush_ = value;
  if (handle_ != nullptr) handle_->SetForceBufferFlush(value);
}

void TVXDBSession::SetLockRetryCount(uint8_t value) {
  lockRetryCount_ = value;
  if (handle_ != nullptr) handle_->SetLockRetryCount(value);
}

void TVXDBSession::SetLockWaitTime(uint16_t value) {
  lockWaitTime_ = value;
  if (handle_ != nullptr) handle_->SetLockWaitTime(value);
}

void TVXDBSession::SetLockProtocol(TLockProtocol value) {
  lockProtocol_ = value;
  if (handle_ != nullptr) handle_->SetLockProtocol(value);
}

void TVXDBSession::SetPrivateDir(const std::string& value) {
  // Trimmed and slashed, for example " C:\tmp " becomes "C:/tmp".
  privateDir_ = WithSlashes(std::string(TrimBlanks(value)));
  // Without one the engine session keeps its temporary tables in the system's directory.
  if (handle_ != nullptr)
    handle_->SetPrivateDirectory(privateDir_.empty() ? TempDirectory().string() : privateDir_);
}

void TVXDBSession::SetProgressSteps(uint16_t value) {
  // Values above 100 are dropped without error, keeping the previous value.
  if (value > 100) return;
  progressSteps_ = value;
  if (handle_ != nullptr) handle_->SetProgressSteps(value);
}

void TVXDBSession::SetStrictChangeDetection(bool value) {
  strictChangeDetection_ = value;
  if (handle_ != nullptr) handle_->SetStrictChangeDetection(value);
}

// Passwords

void TVXDBSession::AddPassword(const std::string& password) {
  // CheckActive throws while inactive, before handle_ is dereferenced; the same holds in the two
  // methods below.
  CheckActive();
  handle_->AddPassword(password);
}

void TVXDBSession::RemovePassword(const std::string& password) {
  CheckActive();
  handle_->RemovePassword(password);
}

void TVXDBSession::RemoveAllPasswords() {
  CheckActive();
  handle_->RemoveAllPasswords();
}

bool TVXDBSession::AskForPassword() {
  // OnPassword takes precedence: retry starts false, and whatever the handler leaves in it is the
  // answer to the engine.
  if (OnPassword) {
    bool retry = false;
    OnPassword(*this, retry);
    return retry;
  }
  // A server engine never shows a dialog, and with no dialog hook registered the answer is false,
  // meaning no retry.
  if (engine_.EngineType() == TVXDBEngine::etServer) return false;
  const TPasswordDialogHook& dialog = PasswordDialogHook();
  if (!dialog) return false;
  // The dialog works on this session's password methods through these callbacks, and its result
  // becomes the retry answer.
  return dialog(TPasswordList{
      .Add = [this](const std::string& text) { AddPassword(text); },
      .Remove = [this](const std::string& text) { RemovePassword(text); },
      .RemoveAll = [this] { RemoveAllPasswords(); },
  });
}

// Databases for data sets

TVXDBDatabase* TVXDBSession::FindDatabase(const std::string& databaseName) const {
  // Normalised as in OpenDatabase, so "C:\db" finds a database named "C:/db", ignoring case.
  const std::string name = WithSlashes(databaseName);
  for (TVXDBDatabase* database : databases_)
    if (SameText(database->DatabaseName(), name)) return database;
  return nullptr;
}

TVXDBDatabase& TVXDBSession::OpenDatabase(const std::string& databaseName) {
  // Activates the session first, and with it the engine and the default session.
  SetActive(true);
  const std::string name = WithSlashes(databaseName);
  TVXDBDatabase* database = FindDatabase(name);
  if (database == nullptr) {
    // Owned by this session and marked temporary_, which is what lets CloseDatabase and Deactivate
    // destroy it.
    database = Create<TVXDBDatabase>(*this);
    database->temporary_ = true;
    database->SetDatabaseName(name);
    // "C:/data" gets that directory. "Memory", "/Memory/" and a bare "Sales" get none.
    if (LooksLikePath(name) && !IsMemoryName(name)) database->SetDirectory(name);
    // Takes the session's KeepConnections, true by default, which keeps it connected after its
    // last data set closes, until deactivation.
    database->SetKeepConnection(keepConnections_);
    try {
      database->Open();
    } catch (...) {
      // Nothing uses a temporary database that could not connect.
      DestroyComponent(database);
      throw;
    }
  } else {
    database->Open();
  }
  // Raised only after a successful Open, so a failed open leaves the count as it was.
  ++database->useCount_;
  return *database;
}

void TVXDBSession::CloseDatabase(TVXDBDatabase& database) {
  // Clamped at zero, so an extra call cannot wrap the count.
  if (database.useCount_ > 0) --database.useCount_;
  // A disconnecting or departing database is closing its data sets itself.
  if (database.useCount_ > 0 || database.KeepConnection() || database.disconnecting_ ||
      database.IsDestroying())
    return;
  // Same rule as Deactivate: only temporaries this session owns are destroyed; others close and
  // stay bound.
  if (database.Temporary() && database.Owner() == this)
    DestroyComponent(&database);
  else
    database.Close();
}

} // namespace vx
