// Database components: connecting to a directory or the in-memory store, how names and
// directories are kept, the temporary databases a session makes for data sets, data sets
// closed by a disconnect, transactions, and the messages of every refused operation.
#include "VXDBFixture.h"
#include "engine/DataSession.h"
#include "framework/DataModule.h"
#include "support/MemoryDataSet.h"

#include <functional>
#include <gmock/gmock.h>
#include <vector>

namespace vx::test {
namespace {

using ::testing::ElementsAre;

// Adds nothing to VXDBTest; Dir(), dir_ and ConnectedDatabase are reached through that fixture.
class VXDBDatabaseTest : public VXDBTest {};

TEST_F(VXDBDatabaseTest, ConnectingOpensTheDirectoryInTheSessionWithItsEvents) {
  TVXDBDatabase database(nullptr);
  std::vector<std::string> calls;
  // Each handler records whether Connected is already true when it runs, adding "+" if so. The
  // expected "bc", "ac+", "bd", "ad" shows the flag turns on between BeforeConnect and
  // AfterConnect, and is off again by AfterDisconnect.
  database.BeforeConnect = [&](TVXDBDatabase& d) { calls.push_back(d.Connected() ? "bc+" : "bc"); };
  database.AfterConnect = [&](TVXDBDatabase& d) { calls.push_back(d.Connected() ? "ac+" : "ac"); };
  database.BeforeDisconnect = [&](TVXDBDatabase&) { calls.push_back("bd"); };
  database.AfterDisconnect = [&](TVXDBDatabase& d) {
    calls.push_back(d.Connected() ? "ad+" : "ad");
  };
  database.SetDatabaseName("Db");
  database.SetDirectory(Dir());
  // With no session name set, the database binds to the default session, named "Default", and
  // keeps its connection.
  EXPECT_EQ(database.Session(), &TVXDBSession::Default());
  EXPECT_EQ(database.SessionName(), "Default");
  EXPECT_TRUE(database.KeepConnection());

  // Opening also activates the default session. The handle's directory gains a trailing "/"
  // although Directory() keeps none.
  database.Open();
  ASSERT_NE(database.Handle(), nullptr);
  EXPECT_FALSE(database.Handle()->InMemory());
  EXPECT_EQ(database.Handle()->Directory(), Dir() + "/");
  EXPECT_TRUE(TVXDBSession::Default().Active());
  database.Close();
  EXPECT_EQ(database.Handle(), nullptr);
  // Close clears the component's handle and leaves the session handle counting no databases.
  EXPECT_EQ(TVXDBSession::Default().Handle()->DatabaseCount(), 0u);
  EXPECT_THAT(calls, ElementsAre("bc", "ac+", "bd", "ad"));
}

TEST_F(VXDBDatabaseTest, TheNameMemoryOpensTheInMemoryStoreWhateverTheDirectory) {
  // Case and surrounding slashes are ignored when the name is matched to "Memory", so each
  // spelling selects the in-memory store even though a real directory is set.
  for (const char* name : {"Memory", "memory", "/MEMORY/"}) {
    TVXDBDatabase database(nullptr);
    database.SetDirectory(Dir());
    // The name is set inside a loading phase that Loaded() ends before Open, so "/MEMORY/" is not
    // refused for looking like a path, as a directly set name would be.
    database.SetLoading(true); // a stored name is taken as it stands
    database.SetDatabaseName(name);
    database.Loaded();
    database.Open();
    EXPECT_TRUE(database.Handle()->InMemory()) << name;
    database.Handle()->CreateTable("Vars", VarsStructure());
    EXPECT_TRUE(database.Handle()->TableExists("Vars")) << name;
    // Creating a table leaves no file in the fixture directory, which shows the table lives in
    // memory.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Vars.dat")) << name;
  }
}

TEST_F(VXDBDatabaseTest, DirectoriesAreKeptWithSlashesTrimmedAndWithoutATrailingDelimiter) {
  // Each case pairs the directory given with the text Directory() must return.
  const struct {
    const char* Given;
    const char* Kept;
  } cases[] = {
      {"/srv/kormiz/data/", "/srv/kormiz/data"},
      {"  /srv\\kormiz\\data\\\\ ", "/srv/kormiz/data"},
      {"C:\\Kormiz\\data\\", "C:/Kormiz/data"},
      {"data", "data"},
      {"/", "/"},
      {"", ""},
  };
  TVXDBDatabase database(nullptr);
  for (const auto& c : cases) {
    database.SetDirectory(c.Given);
    EXPECT_EQ(database.Directory(), c.Kept) << c.Given;
  }
}

TEST_F(VXDBDatabaseTest, ARecordSetNamingADirectoryOpensAShareableTemporaryDatabase) {
  TVXDBSession& session = TVXDBSession::Default();
  // With KeepConnections off, a temporary database goes once its last user closes it. TRestore
  // turns the setting back on when the test ends, even after a failed assertion.
  session.SetKeepConnections(false);
  struct TRestore {
    ~TRestore() { TVXDBSession::Default().SetKeepConnections(true); }
  } restore;
  const std::string name = Dir() + "\\"; // as a record set may name it
  // Opening the same directory twice returns one temporary component whose use count is two.
  TVXDBDatabase& first = session.OpenDatabase(name);
  TVXDBDatabase& second = session.OpenDatabase(name);
  EXPECT_EQ(&first, &second);
  EXPECT_TRUE(first.Temporary());
  EXPECT_TRUE(first.Connected());
  EXPECT_EQ(first.UseCount(), 2);
  EXPECT_EQ(first.Directory(), Dir());
  // The component keeps the trimmed directory, while its handle's directory ends in "/".
  EXPECT_EQ(first.Handle()->Directory(), Dir() + "/");

  // The first close only lowers the use count to one, so the component stays connected and can
  // still be found under the spelling it was opened with.
  session.CloseDatabase(first);
  ASSERT_EQ(session.FindDatabase(name), &first);
  EXPECT_TRUE(first.Connected());
  session.CloseDatabase(first); // the last user: the component goes
  // After the last user closes it, neither the component nor its entry in the session handle
  // remains.
  EXPECT_EQ(session.FindDatabase(Dir() + "/"), nullptr);
  EXPECT_EQ(session.Handle()->DatabaseCount(), 0u);
}

TEST_F(VXDBDatabaseTest, WithKeepConnectionsATemporaryDatabaseStaysUntilTheSessionCloses) {
  TVXDBSession& session = TVXDBSession::Default();
  // KeepConnections is left on here, so closing the only user keeps the temporary database
  // connected and findable. Reopening takes it up again, and only the session's Close removes it.
  TVXDBDatabase& database = session.OpenDatabase(Dir());
  session.CloseDatabase(database);
  ASSERT_EQ(session.FindDatabase(Dir()), &database);
  EXPECT_TRUE(database.Connected());
  EXPECT_EQ(&session.OpenDatabase(Dir()), &database); // taken up again
  session.Close();
  EXPECT_EQ(session.FindDatabase(Dir()), nullptr);
}

TEST_F(VXDBDatabaseTest, ARecordSetNamingADeclaredDatabaseUsesThatComponent) {
  auto declared = ConnectedDatabase();
  // The database is closed and set not to keep its connection, so that the session's CloseDatabase
  // will disconnect it.
  declared->Close();
  declared->SetKeepConnection(false);
  TVXDBSession& session = TVXDBSession::Default();
  // The lookup of "DB" finds the declared "Db" without regard to case, connects it and leaves it
  // non-temporary.
  EXPECT_EQ(&session.OpenDatabase("DB"), declared.get());
  EXPECT_TRUE(declared->Connected());
  EXPECT_FALSE(declared->Temporary());
  session.CloseDatabase(*declared);
  // The component outlives the close because the test's pointer owns it.
  EXPECT_FALSE(declared->Connected()); // closed, not freed
}

TEST_F(VXDBDatabaseTest, DisconnectingClosesItsRecordSetsLastFirst) {
  auto database = ConnectedDatabase();
  std::vector<std::string> closed;
  TMemoryDataSet first(nullptr), second(nullptr);
  for (TMemoryDataSet* set : {&first, &second}) {
    set->AddFieldDef("Name", ftString, 10);
    set->Open();
    // The handler tells the two sets apart by address, so the record shows the order in which they
    // closed.
    set->AfterClose = [&closed, set, &first](TDataSet&) {
      closed.push_back(set == &first ? "first" : "second");
    };
    // The sets are registered first, then second. The database's Close closes them in the reverse
    // order and empties DataSets().
    database->RegisterDataSet(*set);
  }
  database->Close();
  EXPECT_FALSE(first.Active());
  EXPECT_FALSE(second.Active());
  EXPECT_THAT(closed, ElementsAre("second", "first"));
  EXPECT_TRUE(database->DataSets().empty());
}

TEST_F(VXDBDatabaseTest, ATransactionKeepsChangesUntilCommitOrRollback) {
  auto database = ConnectedDatabase();
  database->StartTransaction();
  EXPECT_TRUE(database->InTransaction());
  // A second start is refused, and the message names the database.
  EXPECT_EQ(DatabaseErrorOf([&] { database->StartTransaction(); }),
            "Database 'Db' already has an active transaction");
  database->Rollback();
  EXPECT_FALSE(database->InTransaction());
  EXPECT_EQ(DatabaseErrorOf([&] { database->Rollback(); }),
            "Database 'Db' has no active transaction");
  const std::vector<std::string> tables{"Vars"};
  // Starting with a list of tables makes the handle's transaction restricted.
  database->StartTransaction(tables);
  EXPECT_TRUE(database->Handle()->RestrictedTransaction());
  // Commit ends the restricted transaction just as Rollback ended the plain one.
  database->Commit(true);
  EXPECT_FALSE(database->InTransaction());
}

// Every refusal of the three components, with its message.
TEST_F(VXDBDatabaseTest, RefusedOperationsRaiseTheirMessages) {
  // What labels a failing case, Work runs the refused operation with the fixture at hand, and
  // Message is the exact text expected.
  const struct {
    const char* What;
    std::function<void(VXDBDatabaseTest&)> Work;
    const char* Message;
  } cases[] = {
      {"a third engine component",
       [](auto&) {
         // The label counts the process's engine as the first, so one of these two constructions
         // must be refused.
         TVXDBEngine second(nullptr);
         TVXDBEngine third(nullptr);
       },
       "An engine component already exists"},
      {"an engine setting while active",
       [](auto&) {
         // Activating the engine first is what makes the following setting change refused.
         TVXDBEngine::Instance().SetActive(true);
         TVXDBEngine::Instance().SetLargeFileSupport(true);
       },
       "Cannot perform this operation when the engine is active"},
      {"a remote session with the server engine",
       [](auto&) {
         TVXDBEngine& engine = TVXDBEngine::Instance();
         // The engine is deactivated first, because changing its settings while it is active is
         // refused. TRestore is declared before Open throws, so unwinding puts the engine type
         // back to client.
         engine.SetActive(false);
         engine.SetEngineType(TVXDBEngine::etServer);
         TVXDBSession session(nullptr);
         session.SetSessionName("Remote");
         session.SetSessionType(stRemote);
         struct TRestore {
           ~TRestore() { TVXDBEngine::Instance().SetEngineType(TVXDBEngine::etClient); }
         } restore;
         session.Open();
       },
       "Cannot activate a remote session with the server engine"},
      {"a session without a name", [](auto&) { TVXDBSession(nullptr).Open(); },
       "Session name is missing"},
      {"a database naming no session",
       [](VXDBDatabaseTest& t) {
         TVXDBDatabase database(nullptr);
         database.SetDatabaseName("Db");
         database.SetDirectory(t.Dir());
         database.SetSessionName("Nowhere");
         database.Open();
       },
       "Session name 'Nowhere' is not valid"},
      {"a second session of a name", [](auto&) { TVXDBSession(nullptr).SetSessionName("default"); },
       "Session name 'default' already exists"},
      {"renaming an auto session",
       [](auto&) {
         TDataModule module(nullptr);
         auto* session = TComponent::Create<TVXDBSession>(module);
         session->SetName("S");
         // Once the module's session becomes an auto-session, renaming it is refused.
         session->SetAutoSessionName(true);
         session->SetSessionName("Other");
       },
       "Cannot perform this operation on the active auto-session"},
      {"renaming an active session",
       [](auto&) {
         // Opening the default session first is what makes the rename refused.
         TVXDBSession::Default().Open();
         TVXDBSession::Default().SetSessionName("Other");
       },
       "Cannot perform this operation on an active session"},
      {"a password on an inactive session",
       [](auto&) { TVXDBSession::Default().AddPassword("secret"); },
       "Cannot perform this operation on an inactive session"},
      {"an auto session beside another",
       [](auto&) {
         TDataModule module(nullptr);
         TComponent::Create<TVXDBSession>(module);
         // An auto-session added beside an existing session is refused. The reverse order below
         // gives a different message.
         TComponent::Create<TVXDBSession>(module)->SetAutoSessionName(true);
       },
       "The active auto-session can be the only active session"},
      {"a session beside an auto session",
       [](auto&) {
         TDataModule module(nullptr);
         TComponent::Create<TVXDBSession>(module)->SetAutoSessionName(true);
         TComponent::Create<TVXDBSession>(module);
       },
       "This auto-session already exists"},
      {"a database name that looks like a path",
       [](auto&) { TVXDBDatabase(nullptr).SetDatabaseName("data\\Numeta"); },
       "Database name 'data/Numeta' is not valid"},
      {"a database name in use",
       [](auto&) {
         TVXDBDatabase first(nullptr), second(nullptr);
         first.SetDatabaseName("Numeta");
         // Names are compared without regard to case, so "NUMETA" clashes with "Numeta".
         second.SetDatabaseName("NUMETA");
       },
       "Database name 'NUMETA' already exists"},
      {"connecting without a name", [](auto&) { TVXDBDatabase(nullptr).Open(); },
       "Database name is missing"},
      {"changing an open database",
       [](VXDBDatabaseTest& t) { t.ConnectedDatabase()->SetDirectory("/tmp"); },
       "Cannot perform this operation on an open database"},
      {"a transaction on a closed database",
       [](auto&) { TVXDBDatabase(nullptr).StartTransaction(); },
       "Cannot perform this operation on a closed database"},
      {"a nested transaction",
       [](VXDBDatabaseTest& t) {
         auto database = t.ConnectedDatabase();
         database->StartTransaction();
         database->StartTransaction();
       },
       "Database 'Db' already has an active transaction"},
      {"a commit without a transaction",
       [](VXDBDatabaseTest& t) { t.ConnectedDatabase()->Commit(); },
       "Database 'Db' has no active transaction"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DatabaseErrorOf([&] { c.Work(*this); }), c.Message) << c.What;
    // The engine is deactivated after every case, so one that left it active cannot make later
    // cases fail with the active-engine message.
    TVXDBEngine::Instance().SetActive(false);
  }
}

TEST_F(VXDBDatabaseTest, ANameInUseByAnUnusedTemporaryDatabaseIsTakenOver) {
  TVXDBSession& session = TVXDBSession::Default();
  TVXDBDatabase& temporary = session.OpenDatabase("Memory");
  session.CloseDatabase(temporary); // kept (KeepConnections), but unused
  TVXDBDatabase declared(nullptr);
  // Declaring the same name takes it over from the unused temporary database, so the lookup now
  // finds the declared component.
  declared.SetDatabaseName("memory");
  EXPECT_EQ(session.FindDatabase("Memory"), &declared);
}

TEST_F(VXDBDatabaseTest, BindingToASessionWithTheNameInUseClearsTheName) {
  TVXDBSession other(nullptr);
  other.SetSessionName("Other");
  // The database named there is owned by the session "Other". Both databases may be called
  // "Numeta" while here stays in the default session.
  TVXDBDatabase there(&other), here(nullptr);
  there.SetDatabaseName("Numeta");
  here.SetDatabaseName("Numeta");
  // Moving here into "Other" clashes on the name, and the refusal also clears here's name.
  EXPECT_EQ(DatabaseErrorOf([&] { here.SetSessionName("Other"); }),
            "Database name 'Numeta' already exists");
  EXPECT_EQ(here.DatabaseName(), "");
}

} // namespace
} // namespace vx::test
