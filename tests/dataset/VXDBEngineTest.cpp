// The engine component: one engine per process whatever is declared, its settings with their
// limits and the rule that they change only while the engine is inactive, activation with its
// events, and the events that replace the engine's services or feed its hooks.
#include "VXDBFixture.h"
#include "engine/DataCursor.h"
#include "engine/DataEngine.h"
#include "engine/DataSession.h"

#include <gmock/gmock.h>
#include <numeric>
#include <vector>

namespace vx::test {
namespace {

using ::testing::ElementsAre;

// Every test here runs on the one process-wide engine that Instance returns, and the fixture's
// TearDown only deactivates it, so a test that changes a setting puts it back itself.
class VXDBEngineTest : public VXDBTest {};

TEST_F(VXDBEngineTest, ADeclaredComponentIsTheImplicitOneAndASecondFails) {
  TVXDBEngine& implicit = TVXDBEngine::Instance();
  {
    // A component declared with no owner makes no engine of its own: its Engine is the implicit
    // instance's, and a setting made through it shows in the implicit one.
    TVXDBEngine declared(nullptr);
    EXPECT_EQ(&declared.Engine(), &implicit.Engine());
    declared.SetLockFileName("other.lck");
    EXPECT_EQ(implicit.LockFileName(), "other.lck");
    // While the declared component lives, declaring a third raises a database error with this
    // message.
    EXPECT_EQ(DatabaseErrorOf([] { TVXDBEngine third(nullptr); }),
              "An engine component already exists");
    // Restores the lock file name that the next test reads back while the engine is active.
    declared.SetLockFileName("vxdb.lck");
  }
  // Freeing the declared one makes room for another.
  EXPECT_NO_THROW(TVXDBEngine again(nullptr));
  // The default session is the one the implicit engine holds.
  EXPECT_EQ(&TVXDBSession::Default(), &implicit.DefaultSession());
}

TEST_F(VXDBEngineTest, SettingsTakeTheirLimitsAndReachTheEngineCore) {
  TVXDBEngine& engine = TVXDBEngine::Instance();
  TDataEngine& core = engine.Engine();
  EXPECT_EQ(engine.EngineVersion(), "4.19");
  EXPECT_EQ(engine.EngineSignature(), "XGTPWH_JQB");
  EXPECT_TRUE(engine.FilterRecordCounts());
  EXPECT_EQ(engine.TableReadLockRetryCount(), 32768);

  engine.SetEngineVersion("5.0"); // read-only: ignored
  // Each value set here is out of its range, and the checks below show what each reads back as;
  // for example, a data buffer size of 100 reads back as 8192 and a count of -5 as 16.
  engine.SetMaxTableDataBufferSize(100);
  engine.SetMaxTableDataBufferCount(-5);
  engine.SetMaxTableIndexBufferSize(1000);
  engine.SetMaxTableIndexBufferCount(1);
  engine.SetMaxTableBlobBufferSize(8191);
  engine.SetMaxTableBlobBufferCount(31);
  engine.SetTableFilterIndexThreshhold(101); // ignored
  engine.SetExtension(TExtensionUse::Backup, TTableFileKind::Data, "old");
  engine.SetTableWriteLockWaitTime(9);
  EXPECT_EQ(engine.EngineVersion(), "4.19");
  EXPECT_EQ(engine.MaxTableDataBufferSize(), 8192);
  EXPECT_EQ(engine.MaxTableDataBufferCount(), 16);
  EXPECT_EQ(engine.MaxTableIndexBufferSize(), 32768);
  EXPECT_EQ(engine.MaxTableIndexBufferCount(), 8);
  EXPECT_EQ(engine.MaxTableBlobBufferSize(), 8192);
  EXPECT_EQ(engine.MaxTableBlobBufferCount(), 32);
  // The threshold set to 101 above was ignored, so it still reads 1.
  EXPECT_EQ(engine.TableFilterIndexThreshhold(), 1);
  // The extension was given without its dot and reads back from the core's settings with one
  // added.
  EXPECT_EQ(core.EngineSettings().Extension(TExtensionUse::Backup, TTableFileKind::Data), ".old");
  EXPECT_EQ(core.EngineSettings().TableWriteLock.WaitMs, 9u);

  // Puts back the settings this test changed, since the engine instance outlives the test.
  engine.SetMaxTableDataBufferSize(32768);
  engine.SetMaxTableDataBufferCount(8192);
  engine.SetMaxTableIndexBufferSize(65536);
  engine.SetMaxTableIndexBufferCount(8192);
  engine.SetMaxTableBlobBufferSize(32768);
  engine.SetMaxTableBlobBufferCount(8192);
  engine.SetExtension(TExtensionUse::Backup, TTableFileKind::Data, ".dbk");
  engine.SetTableWriteLockWaitTime(3);
}

TEST_F(VXDBEngineTest, SettingsChangeOnlyWhileInactiveOrBeingRead) {
  TVXDBEngine& engine = TVXDBEngine::Instance();
  engine.SetActive(true);
  // While the engine is active, setting the lock file name or a buffer count raises this error,
  // and the lock file name keeps its value.
  EXPECT_EQ(DatabaseErrorOf([&] { engine.SetLockFileName("x.lck"); }),
            "Cannot perform this operation when the engine is active");
  EXPECT_EQ(DatabaseErrorOf([&] { engine.SetMaxTableDataBufferCount(100); }),
            "Cannot perform this operation when the engine is active");
  EXPECT_EQ(engine.LockFileName(), "vxdb.lck");

  TVXDBEngine declared(nullptr);
  // While loading, the declared component accepts a setting even though the engine is active; the
  // checks after Loaded show the filter setting reached the shared engine and the engine stayed
  // active.
  declared.SetLoading(true);
  declared.SetFilterRecordCounts(false);
  declared.SetActive(false); // remembered only
  declared.Loaded();
  EXPECT_FALSE(engine.FilterRecordCounts());
  EXPECT_TRUE(engine.Active());
  // Deactivates first, because FilterRecordCounts can only be restored while the engine is
  // inactive.
  engine.SetActive(false);
  engine.SetFilterRecordCounts(true);
}

TEST_F(VXDBEngineTest, ActivationRunsStartupBeforeAndShutdownAfterWithTheSessionsClosed) {
  TVXDBEngine& engine = TVXDBEngine::Instance();
  std::vector<std::string> calls;
  // Each handler records whether the engine was already active when it ran, so the expected list
  // shows startup running before activation and shutdown after deactivation.
  engine.SetOnStartup(
      [&](TVXDBEngine& e) { calls.push_back(e.Active() ? "startup active" : "startup"); });
  engine.SetOnShutdown(
      [&](TVXDBEngine& e) { calls.push_back(e.Active() ? "shutdown active" : "shutdown"); });
  TVXDBSession::Default().Open(); // activates the engine
  EXPECT_TRUE(engine.Active());
  engine.SetActive(false);
  // Deactivating the engine has closed the default session that opening it had activated.
  EXPECT_FALSE(TVXDBSession::Default().Active());
  EXPECT_THAT(calls, ElementsAre("startup", "shutdown"));
  // Cleared because both handlers capture this test's local vector.
  engine.SetOnStartup(nullptr);
  engine.SetOnShutdown(nullptr);
}

TEST_F(VXDBEngineTest, AServiceEventReplacesTheBuiltInServiceUntilCleared) {
  TVXDBEngine& engine = TVXDBEngine::Instance();
  const TEngineServices& services = engine.Engine().Services();
  const std::vector<uint8_t> text(200, 'a');
  int calls = 0;
  // The handler returns the bytes unchanged, so an equal result shows the service called the
  // handler instead of compressing, with the level passed through.
  engine.SetOnCompress([&](TVXDBEngine& sender, std::span<const uint8_t> bytes, int level) {
    EXPECT_EQ(&sender, &engine);
    EXPECT_EQ(level, 6);
    ++calls;
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  });
  EXPECT_EQ(services.Compress(text, 6), text);
  EXPECT_EQ(calls, 1);

  // Once the handler is cleared, the built-in compression runs again: 200 repeated bytes come out
  // shorter, decompress back to the same text, and the call count stays 1.
  engine.SetOnCompress(nullptr);
  const std::vector<uint8_t> packed = services.Compress(text, 6);
  EXPECT_LT(packed.size(), text.size()); // zlib again
  EXPECT_EQ(services.Decompress(packed), text);
  EXPECT_EQ(calls, 1);
}

TEST_F(VXDBEngineTest, TriggerAndErrorEventsAreCalledByKindThroughTheEngineHooks) {
  TVXDBEngine& engine = TVXDBEngine::Instance();
  TDataEngine& core = engine.Engine();
  EXPECT_FALSE(core.TriggerHook); // nothing to call: the cursors skip it
  std::vector<int32_t> afterUpdates;
  // Setting a trigger event installs the core's TriggerHook, which then calls a handler only for
  // the kind it was set for, so BeforeUpdate with number 1 records nothing.
  engine.SetAfterUpdateTrigger([&](TVXDBEngine&, TDataSession&, const uint8_t*, const uint8_t*,
                                   int32_t number, TDataCursor&,
                                   TDataDirectory&) { afterUpdates.push_back(number); });
  engine.SetOnDeleteError([](TVXDBEngine&, TDataSession&, TDataAction& action,
                             const std::exception&, const uint8_t*, int32_t, TDataCursor&,
                             TDataDirectory&) { action = daAbort; });
  auto database = ConnectedDatabase();
  TDataCursor cursor(*database->Handle());
  TDataSession& session = database->Handle()->Session();
  ASSERT_TRUE(core.TriggerHook);
  core.TriggerHook(TTriggerKind::BeforeUpdate, session, nullptr, nullptr, 1, cursor,
                   *database->Handle());
  core.TriggerHook(TTriggerKind::AfterUpdate, session, nullptr, nullptr, 2, cursor,
                   *database->Handle());
  EXPECT_THAT(afterUpdates, ElementsAre(2));

  TDataAction action = daFail;
  const std::runtime_error failure("failed");
  // No insert error handler is set, so the action stays daFail; the delete error handler then
  // turns it into daAbort.
  core.ErrorHook(TChangeKind::Insert, session, action, failure, nullptr, 1, cursor,
                 *database->Handle());
  EXPECT_EQ(action, daFail);
  core.ErrorHook(TChangeKind::Delete, session, action, failure, nullptr, 1, cursor,
                 *database->Handle());
  EXPECT_EQ(action, daAbort);

  // With both events cleared the engine removes both hooks again.
  engine.SetAfterUpdateTrigger(nullptr);
  engine.SetOnDeleteError(nullptr);
  EXPECT_FALSE(core.TriggerHook);
  EXPECT_FALSE(core.ErrorHook);
}

} // namespace
} // namespace vx::test
