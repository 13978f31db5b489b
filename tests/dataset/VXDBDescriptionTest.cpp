// The engine, session and database components read from a data module's stored
// description: a declared engine component is the process's engine, a database declared as
// the solver's connects at the end of loading when Connected is stored True, and its events
// are bound to the module's methods.
#include "VXDBFixture.h"
#include "engine/DataSession.h"
#include "framework/ClassRegistry.h"
#include "framework/DataModule.h"
#include "framework/Reader.h"

namespace vx::test {
namespace {

class TdmSolver : public TDataModule {
public:
  using TDataModule::TDataModule;
  void dbMainAfterConnect(TVXDBDatabase& database) { connectedTo = database.Handle(); }
  void engineStartup(TVXDBEngine& engine) {
    startedBy = &engine;
    ++startups;
  }
  TDataDirectory* connectedTo = nullptr;
  TVXDBEngine* startedBy = nullptr;
  static inline int startups = 0;
};

class VXDBDescriptionTest : public VXDBTest {
protected:
  void SetUp() override {
    VXDBTest::SetUp();
    static const bool registered = [] {
      RegisterClass<TdmSolver, TDataModule>(
          "TdmSolver", {},
          {Method("dbMainAfterConnect", &TdmSolver::dbMainAfterConnect),
           Method("engineStartup", &TdmSolver::engineStartup)});
      return true;
    }();
    (void)registered;
  }

  void Read(const std::string& connected) {
    TReader(R"(
object dmMain: TdmSolver
  object engine: TVXDBEngine
    FilterRecordCounts = False
    LockFileName = 'solver.lck'
    OnStartup = engineStartup
  end
  object dbMain: TVXDBDatabase
    DatabaseName = 'Numeta'
    EngineVersion = '4.19'
    SessionName = 'Default'
    KeepTablesOpen = False
    Directory = ')" +
                Dir() + R"('
    Connected = )" +
                connected + R"(
    AfterConnect = dbMainAfterConnect
  end
end
)",
            "TdmSolver")
        .ReadRootComponent(*module_);
    database_ = dynamic_cast<TVXDBDatabase*>(module_->FindComponent("dbMain"));
    ASSERT_NE(database_, nullptr);
  }

  void TearDown() override {
    module_.reset(); // the engine component it declares goes first
    TVXDBEngine& engine = TVXDBEngine::Instance();
    engine.SetActive(false);
    engine.SetFilterRecordCounts(true);
    engine.SetLockFileName("vxdb.lck");
    VXDBTest::TearDown();
  }

  std::unique_ptr<TdmSolver> module_ = std::make_unique<TdmSolver>(nullptr);
  TVXDBDatabase* database_ = nullptr;
};

TEST_F(VXDBDescriptionTest, TheSolversDatabaseIsReadWithItsSettingsAndStaysClosed) {
  Read("False");
  EXPECT_EQ(database_->DatabaseName(), "Numeta");
  EXPECT_EQ(database_->Directory(), Dir());
  EXPECT_EQ(database_->Session(), &TVXDBSession::Default());
  EXPECT_FALSE(database_->KeepTablesOpen());
  EXPECT_FALSE(database_->Connected());
  EXPECT_FALSE(TVXDBSession::Default().Active()); // bound, not activated
  // The declared engine component set the process's engine.
  EXPECT_FALSE(TVXDBEngine::Instance().FilterRecordCounts());
  EXPECT_EQ(TVXDBEngine::Instance().LockFileName(), "solver.lck");

  database_->Open();
  EXPECT_EQ(module_->connectedTo, database_->Handle());
  EXPECT_TRUE(std::filesystem::exists(dir_ / "solver.lck"));
  // The engine's events reach the module's handlers, with the declared component.
  EXPECT_EQ(module_->startedBy, module_->FindComponent("engine"));
}

TEST_F(VXDBDescriptionTest, TheEnginesEventsLeaveWithTheModuleThatDeclaredThem) {
  Read("True");
  module_.reset();
  TVXDBEngine& engine = TVXDBEngine::Instance();
  engine.SetActive(false);
  const int startups = TdmSolver::startups;
  engine.SetActive(true);
  EXPECT_EQ(TdmSolver::startups, startups);
}

TEST_F(VXDBDescriptionTest, ConnectedStoredTrueConnectsWhenLoadingEnds) {
  Read("True");
  ASSERT_TRUE(database_->Connected());
  EXPECT_EQ(module_->connectedTo, database_->Handle());
  EXPECT_EQ(database_->Handle()->Directory(), Dir() + "/");
  EXPECT_EQ(&TVXDBSession::Default().OpenDatabase("NUMETA"), database_);
}

} // namespace
} // namespace vx::test
