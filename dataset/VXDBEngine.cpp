/*
 * Implements the engine component as a handle on one shared TState. The implicit instance from
 * Instance() owns that state, the engine core and the default session, and one declared instance
 * may share it. Property getters and setters read or write TState or the core's settings, and
 * setters refuse while the core is active except during loading. Event setters store handlers in
 * TState or in core slots, wrapped so each call receives Sender(); handlers set through the
 * declared component are recorded and cleared when it is destroyed. Sessions register in TState,
 * and auto-session numbers are handed out lowest free first.
 */
#include "dataset/VXDBEngine.h"

#include "dataset/VXDBMessages.h"
#include "dataset/VXDBSession.h"
#include "engine/DataEngine.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

namespace vx {

// What every handle on the engine shares.
struct TVXDBEngine::TState {
  // Created along with the state and reset by the implicit destructor after its child components
  // are gone.
  std::unique_ptr<TDataEngine> Core = std::make_unique<TDataEngine>();
  // Counts live handles: 1 for the implicit one, 2 once a declared one exists. The declared
  // constructor refuses at 2.
  int Instances = 0;
  TVXDBEngine* Implicit = nullptr;
  // Null when no declared component exists; Sender() then falls back to Implicit.
  TVXDBEngine* Declared = nullptr;
  TVXDBSession* DefaultSession = nullptr;
  std::vector<TVXDBSession*> Sessions;
  // Numbers currently held, e.g. {0, 1, 3}, from which TakeAutoSessionNumber picks 2.
  std::set<int> AutoSessionNumbers; // in use

  std::string EngineVersion = "4.19";
  TEngineType EngineType = etClient;
  bool FilterRecordCounts = true;
  bool CreateTempTablesInDatabase = false;
  std::string ServerName, ServerDescription, ServerMainAddress, ServerAdminAddress;
  uint16_t ServerMainPort = 0;
  uint16_t ServerAdminPort = 0;

  TNotifyEvent OnStartup, OnShutdown;
  // Clear the events assigned through the declared component: its form's handlers go
  // with it.
  std::vector<std::function<void()>> DeclaredEvents;
  // Both arrays are indexed by the kind enum cast to size_t, in the setters and in the core hooks.
  std::array<TTriggerEvent, 6> Triggers;         // by TTriggerKind
  std::array<TChangeErrorEvent, 4> ChangeErrors; // by TChangeKind

  // Events are called with the declared component when there is one: the handlers bound
  // from its form expect it.
  TVXDBEngine& Sender() const { return Declared != nullptr ? *Declared : *Implicit; }
};

namespace {

// Fills a service slot of the engine core with a call of the event, or empties it.
template <class Slot, class Event>
void Install(Slot& slot, Event event, const std::function<TVXDBEngine&()>& sender) {
  // An empty event empties the slot.
  if (!event) {
    slot = nullptr;
    return;
  }
  // The sender is resolved on every call, not at install time, so a declared component made or
  // freed later changes what handlers receive. Arguments are forwarded unchanged after the sender.
  slot = [sender, event = std::move(event)](auto&&... args) {
    return event(sender(), std::forward<decltype(args)>(args)...);
  };
}

// Negative sizes and counts become 0 before reaching the core's unsigned setters, e.g. -5 becomes
// 0, while 1024 stays 1024.
uint32_t NotNegative(int32_t value) {
  return static_cast<uint32_t>(std::max(value, 0));
}

} // namespace

// Made once per process by Instance(). It owns the state and creates the default session as its
// own child component, named "Default".
TVXDBEngine::TVXDBEngine(TImplicit) : TComponent(nullptr) {
  ownState_ = std::make_unique<TState>();
  state_ = ownState_.get();
  state_->Instances = 1;
  state_->Implicit = this;
  TVXDBSession* session = Create<TVXDBSession>(*this);
  session->SetSessionName("Default");
  state_->DefaultSession = session;
}

// Instance() makes sure the implicit component and its state exist before this handle shares them.
// With 2 handles already alive, a third throws.
TVXDBEngine::TVXDBEngine(TComponent* owner) : TComponent(owner), state_(Instance().state_) {
  if (state_->Instances >= 2) throw EDatabaseError(msg::EngineExists);
  ++state_->Instances;
  state_->Declared = this;
}

TVXDBEngine::~TVXDBEngine() {
  // A declared component only decrements the count and runs its recorded clears. Declared is
  // nulled first, so the setters those clears call record nothing new.
  if (this != state_->Implicit) {
    --state_->Instances;
    if (state_->Declared == this) {
      state_->Declared = nullptr;
      for (const auto& clear : std::exchange(state_->DeclaredEvents, {}))
        clear();
    }
    return;
  }
  // The end of the process: nothing else refers to the engine any more.
  try {
    // Deactivation closes the sessions and then the core. Failures are ignored because the core is
    // freed below anyway.
    SetActive(false);
  } catch (const std::exception&) {
    // The engine core closes what is left as it goes.
  }
  // Destroys the children, the default session among them, last first, before the core they use is
  // released.
  while (ComponentCount() > 0)
    DestroyComponent(Components(ComponentCount() - 1));
  state_->Core.reset();
}

TVXDBEngine& TVXDBEngine::Instance() {
  // A function-local static: built on first use and destroyed at process exit, which runs the
  // implicit destructor path.
  static const std::unique_ptr<TVXDBEngine> implicit = std::make_unique<TVXDBEngine>(TImplicit{});
  return *implicit;
}

TDataEngine& TVXDBEngine::Engine() const {
  return *state_->Core;
}

TVXDBSession& TVXDBEngine::DefaultSession() const {
  return *state_->DefaultSession;
}

TVXDBEngine& TVXDBEngine::Sender() const {
  return state_->Sender();
}

void TVXDBEngine::CheckInactive() const {
  // Passes while loading, so streamed settings can be applied before Loaded activates the engine.
  if (!IsLoading() && Engine().Active()) throw EDatabaseError(msg::EngineActive);
}

// Activation

bool TVXDBEngine::Active() const {
  return Engine().Active();
}

void TVXDBEngine::SetActive(bool value) {
  if (IsLoading()) {
    streamedActive_ = value;
    return;
  }
  // Startup runs before the core activates. Shutdown runs after every session, the newest first,
  // has been deactivated and the core has stopped.
  if (value == Active()) return;
  if (value) {
    if (state_->OnStartup) state_->OnStartup(Sender());
    Engine().Activate();
    return;
  }
  // The sessions go first, the last made first, each closing its databases.
  for (auto it = state_->Sessions.rbegin(); it != state_->Sessions.rend(); ++it)
    (*it)->SetActive(false);
  Engine().Deactivate();
  if (state_->OnShutdown) state_->OnShutdown(Sender());
}

void TVXDBEngine::Loaded() {
  TComponent::Loaded();
  // Activation waits until every streamed property is set, because the setters refuse once the
  // core is active.
  if (streamedActive_) SetActive(true);
}

// Settings

const std::string& TVXDBEngine::EngineVersion() const {
  return state_->EngineVersion;
}

TVXDBEngine::TEngineType TVXDBEngine::EngineType() const {
  return state_->EngineType;
}

void TVXDBEngine::SetEngineType(TEngineType value) {
  CheckInactive();
  state_->EngineType = value;
  // The engine type is also mirrored into the core as its Server flag.
  Engine().EngineSettings().Server = value == etServer;
}

const std::string& TVXDBEngine::EngineSignature() const {
  return Engine().Signature();
}

void TVXDBEngine::SetEngineSignature(const std::string& value) {
  CheckInactive();
  Engine().SetSignature(value);
}

bool TVXDBEngine::LargeFileSupport() const {
  return Engine().Settings().LargeFileSupport;
}

void TVXDBEngine::SetLargeFileSupport(bool value) {
  CheckInactive();
  Engine().Settings().LargeFileSupport = value;
}

bool TVXDBEngine::FilterRecordCounts() const {
  return state_->FilterRecordCounts;
}

void TVXDBEngine::SetFilterRecordCounts(bool value) {
  CheckInactive();
  state_->FilterRecordCounts = value;
}

const std::string& TVXDBEngine::LockFileName() const {
  return Engine().EngineSettings().LockFileName;
}

void TVXDBEngine::SetLockFileName(const std::string& value) {
  CheckInactive();
  Engine().EngineSettings().LockFileName = value;
}

#define VX_BUFFER_PROPERTY(Name, Kind, What)                                                       \
  int32_t TVXDBEngine::Name() const {                                                              \
    return static_cast<int32_t>(Engine().MaxBuffer##What(TTableFileKind::Kind));                   \
  }                                                                                                \
  void TVXDBEngine::Set##Name(int32_t value) {                                                     \
    CheckInactive();                                                                               \
    Engine().SetMaxBuffer##What(TTableFileKind::Kind, NotNegative(value));                         \
  }
// Each line defines a getter/setter pair, e.g. MaxTableDataBufferSize reads the core's data-file
// buffer size and writes NotNegative(value) back.
VX_BUFFER_PROPERTY(MaxTableDataBufferSize, Data, Size)
VX_BUFFER_PROPERTY(MaxTableDataBufferCount, Data, Count)
VX_BUFFER_PROPERTY(MaxTableIndexBufferSize, Index, Size)
VX_BUFFER_PROPERTY(MaxTableIndexBufferCount, Index, Count)
VX_BUFFER_PROPERTY(MaxTableBlobBufferSize, Blob, Size)
VX_BUFFER_PROPERTY(MaxTableBlobBufferCount, Blob, Count)
#undef VX_BUFFER_PROPERTY

const std::string& TVXDBEngine::Extension(TExtensionUse use, TTableFileKind kind) const {
  return Engine().EngineSettings().Extension(use, kind);
}

void TVXDBEngine::SetExtension(TExtensionUse use, TTableFileKind kind, const std::string& value) {
  CheckInactive();
  Engine().SetExtension(use, kind, value);
}

bool TVXDBEngine::CreateTempTablesInDatabase() const {
  return state_->CreateTempTablesInDatabase;
}

void TVXDBEngine::SetCreateTempTablesInDatabase(bool value) {
  CheckInactive();
  state_->CreateTempTablesInDatabase = value;
}

uint8_t TVXDBEngine::TableFilterIndexThreshhold() const {
  return Engine().EngineSettings().TableFilterIndexThreshhold;
}

void TVXDBEngine::SetTableFilterIndexThreshhold(uint8_t value) {
  CheckInactive();
  Engine().SetTableFilterIndexThreshhold(value);
}

#define VX_LOCK_PROPERTY(Name, Lock, Field)                                                        \
  uint16_t TVXDBEngine::Name() const {                                                             \
    return static_cast<uint16_t>(Engine().EngineSettings().Lock.Field);                            \
  }                                                                                                \
  void TVXDBEngine::Set##Name(uint16_t value) {                                                    \
    CheckInactive();                                                                               \
    Engine().EngineSettings().Lock.Field = value;                                                  \
  }
// Each pair maps to one field of a lock setting, e.g. TableReadLockRetryCount reads and writes
// TableReadLock.Retries. The value is stored with no clamping.
VX_LOCK_PROPERTY(TableReadLockWaitTime, TableReadLock, WaitMs)
VX_LOCK_PROPERTY(TableWriteLockWaitTime, TableWriteLock, WaitMs)
VX_LOCK_PROPERTY(TableTransLockWaitTime, TableTransLock, WaitMs)
VX_LOCK_PROPERTY(TableReadLockRetryCount, TableReadLock, Retries)
VX_LOCK_PROPERTY(TableWriteLockRetryCount, TableWriteLock, Retries)
VX_LOCK_PROPERTY(TableTransLockRetryCount, TableTransLock, Retries)
#undef VX_LOCK_PROPERTY

#define VX_STORED_PROPERTY(Name, Type)                                                             \
  Type TVXDBEngine::Name() const {                                                                 \
    return state_->Name;                                                                           \
  }                                                                                                \
  void TVXDBEngine::Set##Name(Type value) {                                                        \
    CheckInactive();                                                                               \
    state_->Name = value;                                                                          \
  }
VX_STORED_PROPERTY(ServerName, const std::string&)
VX_STORED_PROPERTY(ServerDescription, const std::string&)
VX_STORED_PROPERTY(ServerMainAddress, const std::string&)
VX_STORED_PROPERTY(ServerMainPort, uint16_t)
VX_STORED_PROPERTY(ServerAdminAddress, const std::string&)
VX_STORED_PROPERTY(ServerAdminPort, uint16_t)
#undef VX_STORED_PROPERTY

// Events

const TVXDBEngine::TNotifyEvent& TVXDBEngine::OnStartup() const {
  return state_->OnStartup;
}

// Records a clear only when called through the declared component. Handlers set through the
// implicit one therefore outlive the declared component.
template <class Event> void TVXDBEngine::ClearWithDeclared(void (TVXDBEngine::*set)(Event)) {
  if (this != state_->Declared) return;
  TVXDBEngine* implicit = state_->Implicit;
  // Captures the implicit component, not this, because this is freed before the clear runs. The
  // state is shared, so clearing through Implicit empties the same slot.
  state_->DeclaredEvents.push_back([implicit, set] { (implicit->*set)(nullptr); });
}

void TVXDBEngine::SetOnStartup(TNotifyEvent value) {
  ClearWithDeclared(&TVXDBEngine::SetOnStartup);
  state_->OnStartup = std::move(value);
}

const TVXDBEngine::TNotifyEvent& TVXDBEngine::OnShutdown() const {
  return state_->OnShutdown;
}

void TVXDBEngine::SetOnShutdown(TNotifyEvent value) {
  ClearWithDeclared(&TVXDBEngine::SetOnShutdown);
  state_->OnShutdown = std::move(value);
}

#define VX_SERVICE_EVENT(Name, Type, Slot)                                                         \
  void TVXDBEngine::Set##Name(Type value) {                                                        \
    ClearWithDeclared(&TVXDBEngine::Set##Name);                                                    \
    TState* state = state_;                                                                        \
    Install(Slot, std::move(value), [state]() -> TVXDBEngine& { return state->Sender(); });        \
  }
// Each service setter wraps its event with Install into the named core slot, and an empty event
// empties that slot.
VX_SERVICE_EVENT(OnCryptoInit, TCryptoInitEvent, Engine().Services().OnCryptoInit)
VX_SERVICE_EVENT(OnEncryptBlock, TCryptoBlockEvent, Engine().Services().OnEncryptBlock)
VX_SERVICE_EVENT(OnDecryptBlock, TCryptoBlockEvent, Engine().Services().OnDecryptBlock)
VX_SERVICE_EVENT(OnCryptoReset, TCryptoResetEvent, Engine().Services().OnCryptoReset)
VX_SERVICE_EVENT(OnCompress, TCompressEvent, Engine().Services().OnCompress)
VX_SERVICE_EVENT(OnDecompress, TDecompressEvent, Engine().Services().OnDecompress)
VX_SERVICE_EVENT(OnTextIndexFilter, TTextIndexFilterEvent,
                 Engine().TextIndexHooks.OnTextIndexFilter)
VX_SERVICE_EVENT(OnTextIndexTokenFilter, TTextIndexTokenFilterEvent,
                 Engine().TextIndexHooks.OnTextIndexTokenFilter)
#undef VX_SERVICE_EVENT

#define VX_TRIGGER_EVENT(Name, Array, Kind)                                                        \
  void TVXDBEngine::Set##Name(decltype(TState::Array)::value_type value) {                         \
    ClearWithDeclared(&TVXDBEngine::Set##Name);                                                    \
    state_->Array[static_cast<size_t>(Kind)] = std::move(value);                                   \
    InstallTriggerHooks();                                                                         \
  }
VX_TRIGGER_EVENT(BeforeInsertTrigger, Triggers, TTriggerKind::BeforeInsert)
VX_TRIGGER_EVENT(AfterInsertTrigger, Triggers, TTriggerKind::AfterInsert)
VX_TRIGGER_EVENT(BeforeUpdateTrigger, Triggers, TTriggerKind::BeforeUpdate)
VX_TRIGGER_EVENT(AfterUpdateTrigger, Triggers, TTriggerKind::AfterUpdate)
VX_TRIGGER_EVENT(BeforeDeleteTrigger, Triggers, TTriggerKind::BeforeDelete)
VX_TRIGGER_EVENT(AfterDeleteTrigger, Triggers, TTriggerKind::AfterDelete)
VX_TRIGGER_EVENT(OnInsertError, ChangeErrors, TChangeKind::Insert)
VX_TRIGGER_EVENT(OnUpdateError, ChangeErrors, TChangeKind::Update)
VX_TRIGGER_EVENT(OnDeleteError, ChangeErrors, TChangeKind::Delete)
#undef VX_TRIGGER_EVENT

// The engine core calls its hooks on every change while they are set, so they are set only
// while some event wants them.
void TVXDBEngine::InstallTriggerHooks() {
  // Called after every trigger or error assignment. Each hook is rebuilt from the whole array, so
  // clearing the last event of a group removes its hook.
  TState* state = state_;
  const auto assigned = [](const auto& event) { return static_cast<bool>(event); };
  TDataEngine& core = Engine();
  core.TriggerHook = nullptr;
  // The hook captures the state and reads the array on each call, so it always sees the latest
  // assignments.
  if (std::any_of(state->Triggers.begin(), state->Triggers.end(), assigned))
    core.TriggerHook = [state](TTriggerKind kind, TDataSession& session, const uint8_t* newRecord,
                               const uint8_t* oldRecord, int32_t recordNumber, TDataCursor& cursor,
                               TDataDirectory& database) {
      const TTriggerEvent& event = state->Triggers[static_cast<size_t>(kind)];
      // A kind with no event of its own is skipped even while the hook is installed.
      if (event)
        event(state->Sender(), session, newRecord, oldRecord, recordNumber, cursor, database);
    };
  core.ErrorHook = nullptr;
  if (std::any_of(state->ChangeErrors.begin(), state->ChangeErrors.end(), assigned))
    core.ErrorHook = [state](TChangeKind kind, TDataSession& session, TDataAction& action,
                             const std::exception& error, const uint8_t* record,
                             int32_t recordNumber, TDataCursor& cursor, TDataDirectory& database) {
      const TChangeErrorEvent& event = state->ChangeErrors[static_cast<size_t>(kind)];
      // With no handler the error passes with its action untouched.
      if (event)
        event(state->Sender(), session, action, error, record, recordNumber, cursor, database);
    };
}

// Sessions

const std::vector<TVXDBSession*>& TVXDBEngine::Sessions() const {
  return state_->Sessions;
}

void TVXDBEngine::RegisterSession(TVXDBSession& session) {
  // No duplicate check: each session registers once, when it is made.
  state_->Sessions.push_back(&session);
}

void TVXDBEngine::UnregisterSession(TVXDBSession& session) {
  std::erase(state_->Sessions, &session);
}

// Linear scan from 0 for the lowest free number, e.g. {0, 1, 3} gives 2 and then holds {0, 1, 2,
// 3}.
int TVXDBEngine::TakeAutoSessionNumber() {
  int number = 0;
  while (state_->AutoSessionNumbers.contains(number))
    ++number;
  state_->AutoSessionNumbers.insert(number);
  return number;
}

void TVXDBEngine::ReturnAutoSessionNumber(int number) {
  // Returning a number that is not held changes nothing.
  state_->AutoSessionNumbers.erase(number);
}

} // namespace vx
