// Session components: the default session, finding sessions by name, activation order,
// settings reaching the engine session, auto-session names, and passwords asked for by
// OnPassword or, without a handler, the framework's password dialog.
#include "VXDBFixture.h"
#include "engine/DataCursor.h"
#include "engine/DataSession.h"
#include "framework/DataModule.h"
#include "framework/PasswordPrompt.h"
#include "support/MemoryDataSet.h"

#include <gmock/gmock.h>

namespace vx::test {
namespace {

using ::testing::HasSubstr;

class VXDBSessionTest : public VXDBTest {};

TEST_F(VXDBSessionTest, TheDefaultSessionIsFoundByItsNameOrAnEmptyOne) {
  TVXDBSession& session = TVXDBSession::Default();
  EXPECT_EQ(session.SessionName(), "Default");
  // Find treats an empty name as the default session's and matches names regardless of case; for
  // an unknown name Find answers nullptr, while Get raises an error.
  EXPECT_EQ(TVXDBSession::Find(""), &session);
  EXPECT_EQ(TVXDBSession::Find("DEFAULT"), &session);
  EXPECT_EQ(TVXDBSession::Find("Other"), nullptr);
  EXPECT_EQ(DatabaseErrorOf([] { TVXDBSession::Get("Other"); }),
            "Session name 'Other' is not valid");
}

TEST_F(VXDBSessionTest, ActivatingASessionActivatesTheEngineAndTheDefaultSessionFirst) {
  TVXDBSession session(nullptr);
  // A session without a name cannot open and stays inactive.
  EXPECT_EQ(DatabaseErrorOf([&] { session.Open(); }), "Session name is missing");
  EXPECT_FALSE(session.Active());

  session.SetSessionName("Second");
  // Opening a named session first activates the engine and the default session; its engine session
  // is named from its own name followed by an underscore and a suffix.
  session.Open();
  EXPECT_TRUE(TVXDBEngine::Instance().Active());
  EXPECT_TRUE(TVXDBSession::Default().Active());
  ASSERT_NE(session.Handle(), nullptr);
  EXPECT_THAT(session.Handle()->SessionName(), HasSubstr("Second_"));
  // Renaming an active session is refused, and Close then drops the engine session handle.
  EXPECT_EQ(DatabaseErrorOf([&] { session.SetSessionName("Third"); }),
            "Cannot perform this operation on an active session");
  session.Close();
  EXPECT_EQ(session.Handle(), nullptr);
}

TEST_F(VXDBSessionTest, SettingsReachTheEngineSessionAtOnceWhileActive) {
  TVXDBSession session(nullptr);
  session.SetSessionName("Tuned");
  // Settings made before Open are passed on when the session opens, and the private directory's
  // trailing backslash comes back as a slash.
  session.SetLockWaitTime(7);
  session.SetPrivateDir(Dir() + "\\");
  session.Open();
  EXPECT_EQ(session.Handle()->LockWaitTime(), 7);
  EXPECT_EQ(session.Handle()->PrivateDirectory(), Dir() + "/");
  // While the session is active, each setting reaches the engine session at once; a progress step
  // count of 101 is ignored, so 50 stays.
  session.SetLockRetryCount(3);
  session.SetLockProtocol(lpOptimistic);
  session.SetStrictChangeDetection(true);
  session.SetProgressSteps(50);
  session.SetProgressSteps(101); // ignored
  EXPECT_EQ(session.Handle()->LockRetryCount(), 3);
  EXPECT_EQ(session.Handle()->LockProtocol(), lpOptimistic);
  EXPECT_TRUE(session.Handle()->StrictChangeDetection());
  EXPECT_EQ(session.Handle()->ProgressSteps(), 50);
}

TEST_F(VXDBSessionTest, AnAutoSessionNamesItselfAndTheComponentsOfItsOwner) {
  TDataModule module(nullptr);
  module.SetName("dmMain");
  auto* database = TComponent::Create<TVXDBDatabase>(module);
  auto* session = TComponent::Create<TVXDBSession>(module);
  session->SetName("Session1");
  // Switching on AutoSessionName names the session from its component name plus _1 and gives that
  // name to every database of the same owner, both those created before and after.
  session->SetAutoSessionName(true);
  EXPECT_EQ(session->SessionName(), "Session1_1");
  EXPECT_EQ(database->SessionName(), "Session1_1");
  EXPECT_EQ(database->Session(), session);
  auto* later = TComponent::Create<TVXDBDatabase>(module);
  EXPECT_EQ(later->SessionName(), "Session1_1");

  // Renaming the component renames the auto session to Main_1, while setting its session name
  // directly or creating a second session in the module is refused.
  session->SetName("Main");
  EXPECT_EQ(session->SessionName(), "Main_1");
  EXPECT_EQ(DatabaseErrorOf([&] { session->SetSessionName("Mine"); }),
            "Cannot perform this operation on the active auto-session");
  EXPECT_EQ(DatabaseErrorOf([&] { TComponent::Create<TVXDBSession>(module); }),
            "This auto-session already exists");

  // The number is given back: the next auto session takes 1 again.
  module.DestroyComponent(session);
  TDataModule other(nullptr);
  auto* next = TComponent::Create<TVXDBSession>(other);
  next->SetName("Session2");
  next->SetAutoSessionName(true);
  EXPECT_EQ(next->SessionName(), "Session2_1");
}

TEST_F(VXDBSessionTest, AnAutoSessionMustBeTheOnlySessionOfItsOwner) {
  TDataModule module(nullptr);
  auto* first = TComponent::Create<TVXDBSession>(module);
  auto* second = TComponent::Create<TVXDBSession>(module);
  second->SetName("S2");
  // Another session already belongs to the module, so the switch is refused and stays off; once
  // the first session is destroyed, it succeeds.
  EXPECT_EQ(DatabaseErrorOf([&] { second->SetAutoSessionName(true); }),
            "The active auto-session can be the only active session");
  EXPECT_FALSE(second->AutoSessionName());
  module.DestroyComponent(first);
  EXPECT_NO_THROW(second->SetAutoSessionName(true));
}

TEST_F(VXDBSessionTest, FreeingASessionClosesAndReleasesItsDatabases) {
  auto session = std::make_unique<TVXDBSession>(nullptr);
  session->SetSessionName("Other");
  // A database owned by the session takes its session name; freeing the session disconnects the
  // database and leaves it with no session and an empty session name.
  TVXDBDatabase database(session.get());
  database.SetDatabaseName("Db");
  database.SetDirectory(Dir());
  EXPECT_EQ(database.SessionName(), "Other");
  database.Open();
  session.reset();
  EXPECT_FALSE(database.Connected());
  EXPECT_EQ(database.Session(), nullptr);
  EXPECT_EQ(database.SessionName(), "");
}

// A record set closed by its database's disconnect gives the database back as it closes,
// while the session is freeing that (temporary) database.
TEST_F(VXDBSessionTest, ClosingTheSessionFreesTemporaryDatabasesWithTheirRecordSetsClosed) {
  TVXDBSession& session = TVXDBSession::Default();
  // OpenDatabase on a directory gives a temporary database, which the session frees when it
  // closes.
  TVXDBDatabase& database = session.OpenDatabase(Dir());
  TMemoryDataSet dataSet(nullptr);
  dataSet.AddFieldDef("Name", ftString, 10);
  dataSet.Open();
  database.RegisterDataSet(dataSet);
  // The handler closes the database again from inside the session's own Close; the checks show the
  // record set closed and no database left in the session.
  dataSet.AfterClose = [&](TDataSet& closed) {
    database.UnregisterDataSet(closed);
    session.CloseDatabase(database);
  };
  session.Close();
  EXPECT_FALSE(dataSet.Active());
  EXPECT_EQ(session.FindDatabase(Dir()), nullptr);
  EXPECT_TRUE(session.Databases().empty());
}

// An encrypted table whose password the session does not hold.
class SessionPasswordTest : public VXDBSessionTest {
protected:
  // Creates the Vars table encrypted with a password, then removes every password from the default
  // session, so each test opens the table without one.
  void SetUp() override {
    VXDBSessionTest::SetUp();
    TTableStructure structure = VarsStructure();
    structure.Encrypted = true;
    structure.Password = "secret";
    database_ = ConnectedDatabase(structure);
    TVXDBSession::Default().RemoveAllPasswords();
  }
  void TearDown() override {
    // The hook and the handler capture locals of the test that is ending, so both are cleared
    // before anything else.
    PasswordDialogHook() = nullptr;
    TVXDBSession::Default().OnPassword = nullptr;
    database_.reset();
    VXDBSessionTest::TearDown();
  }
  void OpenVars() {
    // Opening a cursor on Vars is what asks for the password.
    TDataCursor cursor(*database_->Handle());
    cursor.SetTableName("Vars");
    cursor.Open();
  }

  std::unique_ptr<TVXDBDatabase> database_;
};

TEST_F(SessionPasswordTest, WithoutHandlerOrDialogTheOpenFailsWithThePasswordError) {
  EXPECT_THAT(DatabaseErrorOf([&] { OpenVars(); }),
              HasSubstr("Insufficient rights to the table 'Vars', a password is required"));
}

TEST_F(SessionPasswordTest, OnPasswordSuppliesThePassword) {
  int asked = 0;
  // The handler adds the password and sets retry, so the open tries once more and succeeds after a
  // single call.
  TVXDBSession::Default().OnPassword = [&](TVXDBSession& session, bool& retry) {
    ++asked;
    session.AddPassword("secret");
    retry = true;
  };
  EXPECT_NO_THROW(OpenVars());
  EXPECT_EQ(asked, 1);
}

TEST_F(SessionPasswordTest, WithoutHandlerTheRegisteredDialogIsShown) {
  int shown = 0;
  // The dialog edits the list it is given: the wrong password is removed again, so only secret is
  // left when it returns true.
  PasswordDialogHook() = [&](const TPasswordList& passwords) {
    ++shown;
    passwords.Add("wrong");
    passwords.RemoveAll();
    passwords.Add("secret");
    return true;
  };
  EXPECT_NO_THROW(OpenVars());
  EXPECT_EQ(shown, 1);

  // Cancel gives up.
  TVXDBSession::Default().RemoveAllPasswords();
  database_->Close();
  database_->Open();
  PasswordDialogHook() = [&](const TPasswordList&) { return false; };
  EXPECT_THAT(DatabaseErrorOf([&] { OpenVars(); }), HasSubstr("a password is required"));
}

} // namespace
} // namespace vx::test
