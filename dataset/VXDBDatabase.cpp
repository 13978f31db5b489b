/*
 * Implements the database component: setters normalize names to "/" and refuse most changes while
 * connected, names stay unique within the bound session, and connecting opens an engine database
 * through that session's engine session. BindToSession and Unbind keep session_ and the session's
 * databases_ list in step, so the component sits in at most one session's list. SetConnected wraps
 * Connect and Disconnect with the Before/After events, and Disconnect closes registered data sets,
 * last first, before closing the engine database. Transaction calls check the connection and
 * transaction state and then forward to the engine database.
 */
#include "dataset/VXDBDatabase.h"

#include "dataset/DataSet.h"
#include "dataset/VXDBEngine.h"
#include "dataset/VXDBMessages.h"
#include "dataset/VXDBSession.h"
#include "engine/DataDirectory.h"
#include "engine/DataSession.h"
#include "engine/TableNames.h"
#include "platform/MessageFormat.h"

#include <algorithm>

namespace vx {
namespace {

// Turns every backslash into "/", e.g. "a\\b/c" becomes "a/b/c", so names and directories compare
// the same whichever delimiter was typed.
std::string WithSlashes(std::string_view text) {
  std::string result(text);
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

// A ':' or '/' anywhere counts as a path, e.g. "C:/data" or "sub/db". Callers pass the slashed
// form, so a backslash is caught as '/'.
bool LooksLikePath(const std::string& name) {
  return name.find_first_of(":/") != std::string::npos;
}

} // namespace

TVXDBDatabase::TVXDBDatabase(TComponent* owner) : TComponent(owner) {
  // A session owner becomes the binding; any other owner, or none, binds to the default session.
  // sessionName_ then mirrors the bound session.
  auto* session = dynamic_cast<TVXDBSession*>(owner);
  BindToSession(session != nullptr ? *session : TVXDBSession::Default());
  sessionName_ = session_->SessionName();
}

TVXDBDatabase::~TVXDBDatabase() {
  // Close goes through SetConnected, so the disconnect events fire and data sets are closed before
  // the session list drops this object.
  try {
    Close();
  } catch (const std::exception&) {
    // A destructor cannot report; the engine database is closed all the same.
  }
  Unbind();
}

const std::string& TVXDBDatabase::EngineVersion() const {
  return TVXDBEngine::Instance().EngineVersion();
}

bool TVXDBDatabase::InMemory() const {
  // Blanks and leading or trailing "/" are stripped before the SameText test, so " /Memory/ "
  // selects the in-memory store.
  std::string_view name = TrimBlanks(databaseName_);
  while (name.starts_with('/'))
    name.remove_prefix(1);
  while (name.ends_with('/'))
    name.remove_suffix(1);
  return SameText(std::string(name), "Memory");
}

void TVXDBDatabase::CheckClosed() const {
  if (Connected()) throw EDatabaseError(msg::DatabaseOpen);
}

void TVXDBDatabase::CheckConnected() const {
  if (!Connected()) throw EDatabaseError(msg::DatabaseClosed);
}

// Properties

void TVXDBDatabase::SetDatabaseName(const std::string& value) {
  // While loading, the raw value is kept with no normalizing, closed check or uniqueness check.
  // Loaded binds the session later, and BindToSession checks uniqueness then.
  if (IsLoading()) {
    databaseName_ = value;
    return;
  }
  const std::string name = WithSlashes(value);
  // Compared after normalizing, so setting "a\\b" over a stored "a/b" changes nothing and does not
  // require the database to be closed.
  if (name == databaseName_) return;
  CheckClosed();
  if (!temporary_ && LooksLikePath(name))
    throw EDatabaseError(Format(msg::InvalidDatabaseName, {name}));
  // session_ is null after SessionFreed. Uniqueness is then checked only at the next bind.
  if (session_ != nullptr) CheckUniqueName(name, *session_);
  databaseName_ = name;
}

// A name in use by a temporary database that no data set uses is taken over: that one goes.
void TVXDBDatabase::CheckUniqueName(const std::string& name, TVXDBSession& session) {
  // An empty name never clashes, so any number of unnamed components can share a session.
  TVXDBDatabase* other = name.empty() ? nullptr : session.FindDatabase(name);
  if (other == nullptr || other == this) return;
  // A clashing database is destroyed only if it is temporary, used by no data set and owned by
  // this session. Any other clash throws.
  if (other->Temporary() && other->UseCount() == 0 && other->Owner() == &session) {
    session.DestroyComponent(other);
    return;
  }
  throw EDatabaseError(Format(msg::DuplicateDatabaseName, {name}));
}

void TVXDBDatabase::SetDirectory(const std::string& value) {
  if (!IsLoading()) CheckClosed();
  std::string directory = WithSlashes(TrimBlanks(value));
  while (directory.size() > 1 && directory.ends_with('/'))
    directory.pop_back();
  directory_ = std::move(directory);
}

void TVXDBDatabase::SetRemoteDatabase(const std::string& value) {
  if (!IsLoading()) CheckClosed();
  remoteDatabase_ = value;
}

void TVXDBDatabase::SetKeepConnection(bool value) {
  keepConnection_ = value;
  // Turning the option off closes the database at once if no data set uses it. Turning it on has
  // no immediate effect.
  if (!value && !IsLoading() && useCount_ == 0) Close();
}

void TVXDBDatabase::SetKeepTablesOpen(bool value) {
  if (!IsLoading()) CheckClosed();
  keepTablesOpen_ = value;
}

void TVXDBDatabase::SetSessionName(const std::string& value) {
  if (IsLoading()) {
    sessionName_ = value;
    return;
  }
  if (value == sessionName_) return;
  CheckClosed();
  sessionName_ = value;
  // If no session has that name yet, only the name is stored, and Connect resolves it later.
  if (TVXDBSession* session = TVXDBSession::Find(value)) BindToSession(*session);
}

void TVXDBDatabase::Loaded() {
  TComponent::Loaded();
  // The session is bound before reconnecting so that Connect uses it. A name clash throws from
  // BindToSession with the name cleared.
  if (TVXDBSession* session = TVXDBSession::Find(sessionName_)) BindToSession(*session);
  if (streamedConnected_) SetConnected(true);
}

// Sessions

void TVXDBDatabase::BindToSession(TVXDBSession& session) {
  try {
    // Runs even when already bound to this session, so a clash always clears databaseName_ before
    // rethrowing.
    CheckUniqueName(databaseName_, session);
  } catch (const EDatabaseError&) {
    databaseName_.clear();
    throw;
  }
  // Returns early so that a repeated bind adds no second entry to databases_.
  if (session_ == &session) return;
  Unbind();
  session_ = &session;
  session.databases_.push_back(this);
}

void TVXDBDatabase::Unbind() {
  if (session_ == nullptr) return;
  std::erase(session_->databases_, this);
  session_ = nullptr;
}

void TVXDBDatabase::SessionFreed() {
  // Kept because Unbind nulls session_ and the final check still needs the session.
  TVXDBSession* session = session_;
  try {
    Close();
  } catch (const std::exception&) {
    // The session's engine session is gone with everything it held.
  }
  Unbind();
  // Only a database bound to a session other than the default one forgets its session name.
  if (session != &session->EngineComponent().DefaultSession()) sessionName_.clear();
}

// Connecting

void TVXDBDatabase::SetConnected(bool value) {
  if (IsLoading()) {
    streamedConnected_ = value;
    return;
  }
  if (value == Connected()) return;
  if (value) {
    // Events fire only on a real change. If Connect throws, AfterConnect is skipped.
    if (BeforeConnect) BeforeConnect(*this);
    Connect();
    if (AfterConnect) AfterConnect(*this);
  } else {
    if (BeforeDisconnect) BeforeDisconnect(*this);
    Disconnect();
    if (AfterDisconnect) AfterDisconnect(*this);
  }
}

void TVXDBDatabase::Connect() {
  if (handle_ != nullptr) return;
  // Temporary components may connect without a name.
  if (databaseName_.empty() && !temporary_) throw EDatabaseError(msg::DatabaseNameMissing);
  // Rebinding here picks up a SessionName that was set before that session existed.
  TVXDBSession& session = TVXDBSession::Get(sessionName_);
  BindToSession(session);
  // Activates the session before its Handle() is dereferenced.
  session.SetActive(true);
  TDataSession& engineSession = *session.Handle();
  // The in-memory store is opened by the name "Memory" with no directory. Otherwise the database
  // is opened by directory_, where empty means the current directory.
  if (InMemory())
    handle_ = &engineSession.OpenDatabase("Memory", "", keepTablesOpen_);
  else
    handle_ = &engineSession.OpenDatabase("", directory_, keepTablesOpen_);
}

void TVXDBDatabase::Disconnect() {
  // disconnecting_ is true for the scope of Disconnect and is reset on exit, even when a data
  // set's Close throws.
  struct TFlag {
    bool& Value;
    explicit TFlag(bool& value) : Value(value) { Value = true; }
    ~TFlag() { Value = false; }
  } disconnecting(disconnecting_);
  // Works from the back. The explicit erase makes the loop end even if a Close left its data set
  // registered.
  while (!dataSets_.empty()) {
    TDataSet* dataSet = dataSets_.back();
    dataSet->Close();
    std::erase(dataSets_, dataSet); // closing normally unregisters it already
  }
  if (handle_ != nullptr) {
    // handle_ is cleared before CloseDatabase, so Connected() is already false during the close
    // and stays false if it throws.
    TDataDirectory* database = handle_;
    handle_ = nullptr;
    database->Session().CloseDatabase(*database);
  }
  // Every user was just closed, so the count restarts at zero.
  useCount_ = 0;
}

// Data sets

void TVXDBDatabase::RegisterDataSet(TDataSet& dataSet) {
  // Registering the same data set twice adds it once.
  if (std::find(dataSets_.begin(), dataSets_.end(), &dataSet) == dataSets_.end())
    dataSets_.push_back(&dataSet);
}

void TVXDBDatabase::UnregisterDataSet(TDataSet& dataSet) {
  std::erase(dataSets_, &dataSet);
}

// Transactions

bool TVXDBDatabase::InTransaction() const {
  // Reports false on a closed database instead of throwing.
  return handle_ != nullptr && handle_->InTransaction();
}

void TVXDBDatabase::StartTransaction() {
  CheckConnected();
  if (handle_->InTransaction()) throw EDatabaseError(Format(msg::InTransaction, {databaseName_}));
  handle_->StartTransaction();
}

void TVXDBDatabase::StartTransaction(std::span<const std::string> tableNames) {
  CheckConnected();
  if (handle_->InTransaction()) throw EDatabaseError(Format(msg::InTransaction, {databaseName_}));
  handle_->StartTransaction(tableNames);
}

void TVXDBDatabase::Commit(bool forceFlush) {
  CheckConnected();
  if (!handle_->InTransaction())
    throw EDatabaseError(Format(msg::NotInTransaction, {databaseName_}));
  handle_->Commit(forceFlush);
}

void TVXDBDatabase::Rollback() {
  CheckConnected();
  if (!handle_->InTransaction())
    throw EDatabaseError(Format(msg::NotInTransaction, {databaseName_}));
  handle_->Rollback();
}

} // namespace vx
