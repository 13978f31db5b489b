// Two processes edit the same record through table components: under the pessimistic lock
// protocol the second one cannot start its edit; under the optimistic one it can, and its
// post finds the record changed.
#include "TableFixture.h"
#include "dataset/VXDBDatabase.h"
#include "dataset/VXDBSession.h"
#include "engine/DataSession.h"
#include "support/ChildProcess.h"

#include <memory>

namespace vx::test {
namespace {

class TableProcessesTest : public TableTest {
protected:
  void SetUp() override {
    TableTest::SetUp();
    CreatePeople();
    AddPeople({{"Ann", 30}});
  }

  // Sets the default session's protocol, and lock waits short enough for a test.
  static void UseProtocol(TLockProtocol protocol) {
    TVXDBSession& session = TVXDBSession::Default();
    session.SetLockProtocol(protocol);
    session.SetLockRetryCount(2);
    session.SetLockWaitTime(5);
  }

  // The child's steps: 0 opens the table and starts an edit (keeping it), 1 changes the
  // age and posts.
  TSteppingChild Editor(TLockProtocol protocol) {
    return TSteppingChild(
        [this, protocol, table = std::shared_ptr<TVXDBTable>()](int step) mutable {
          try {
            if (step == 0) {
              UseProtocol(protocol);
              table = std::make_shared<TVXDBTable>(nullptr);
              table->SetDatabaseName(dir.Path().string());
              table->SetTableName("People");
              table->Open();
              table->Edit();
              return table->State() == TDataSetState::Edit;
            }
            table->FieldByName("Age").SetAsInteger(31);
            table->Post();
            return true;
          } catch (...) {
            return false;
          }
        });
  }
};

std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

TEST_F(TableProcessesTest, PessimisticEditOfALockedRecordFails) {
  // The child is made before this process opens the table, so that it has files of its own.
  TSteppingChild child = Editor(lpPessimistic);
  ASSERT_TRUE(child.Step(0));
  TVXDBTable& table = NewTable("People");
  table.Open();
  UseProtocol(lpPessimistic);
  EXPECT_EQ(MessageOf([&] { table.Edit(); }),
            "VXDB Engine Error # 10258 Cannot lock record in the table 'People'");
  EXPECT_EQ(table.State(), TDataSetState::Browse);
  ASSERT_TRUE(child.Step(1));
  table.Refresh();
  table.Edit();
  EXPECT_EQ(table.FieldByName("Age").AsInteger(), 31) << "the edit starts from the stored record";
  table.Cancel();
}

TEST_F(TableProcessesTest, OptimisticPostOfAChangedRecordFails) {
  TSteppingChild child = Editor(lpOptimistic);
  TVXDBTable& table = NewTable("People");
  table.Open();
  UseProtocol(lpOptimistic);
  ASSERT_TRUE(child.Step(0));
  table.Edit();
  ASSERT_TRUE(child.Step(1)) << "no lock keeps the other process out";
  table.FieldByName("Age").SetAsInteger(40);
  EXPECT_EQ(MessageOf([&] { table.Post(); }),
            "VXDB Engine Error # 8708 Record has been changed or deleted by another user, "
            "session, or table cursor in the table 'People'");
  EXPECT_EQ(table.State(), TDataSetState::Edit) << "the values stay for the user";
  table.Cancel();
  EXPECT_EQ(table.FieldByName("Age").AsInteger(), 31);
}

} // namespace
} // namespace vx::test
