// The grid over a table component on a real table, the solver's formulas table made by
// `vxdb init-solver`: what is typed reaches the file, and what another process writes
// shows after a refresh.
#include "GridFixture.h"
#include "dataset/VXDBTable.h"
#include "dataset/VXDBTableClasses.h"
#include "support/TempDir.h"
#include "tools/VxdbRun.h"
#include "ui/ModalDialogs.h"

namespace vx::test {
namespace {

class TableGridTest : public GridTest {
protected:
  TDataSet& CreateRecordSet() override {
    RegisterVXDBTableClasses();
    EXPECT_EQ(RunVxdb({"init-solver", dir.Path().string()}).ExitCode, 0);
    auto& formulas = *TComponent::Create<TVXDBTable>(*module);
    formulas.SetDatabaseName(dir.Path().string());
    formulas.SetTableName("Formulas");
    return formulas;
  }

  // The names stored in the file, as another reader of the table sees them.
  std::vector<std::string> StoredNames() {
    TComponent owner(nullptr);
    auto& reader = *TComponent::Create<TVXDBTable>(owner);
    reader.SetDatabaseName(dir.Path().string());
    reader.SetTableName("Formulas");
    reader.Open();
    std::vector<std::string> names;
    for (; !reader.Eof(); reader.Next())
      names.push_back(reader.FieldByName("Name").AsString());
    return names;
  }

  TTempDir dir;
};

TEST_F(TableGridTest, ATypedRowIsStoredOnDownAndCtrlDeleteDeletesIt) {
  records->Open();
  Key(Qt::Key_Down);
  ASSERT_EQ(State(), TDataSetState::Insert);
  Type("Area");
  Key(Qt::Key_Tab);
  Type("3");
  Key(Qt::Key_Tab);
  Type("INPUT*INPUT");
  Key(Qt::Key_Down);
  EXPECT_EQ(StoredNames(), std::vector<std::string>{"Area"});
  EXPECT_EQ(Shown(0, kOutput), "6.000");

  Key(Qt::Key_Up);
  ASSERT_EQ(State(), TDataSetState::Browse);
  ASSERT_EQ(Current(), "Area");
  AnswerMessageBoxes boxes(QMessageBox::Ok);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(boxes.Seen.size(), 1u);
  EXPECT_TRUE(StoredNames().empty());
  EXPECT_TRUE(records->IsEmpty());
}

TEST_F(TableGridTest, AnotherProcesssInsertShowsAfterARefresh) {
  records->Open();
  EXPECT_TRUE(records->IsEmpty());
  const TRun run = RunVxdb({"insert", dir.Path().string(), "Formulas"},
                           R"({"Name": "Other", "Input": 2, "Formula": "1"})"
                           "\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  records->Refresh();
  EXPECT_EQ(Shown(0, kName), "Other");
  EXPECT_EQ(Shown(0, kOutput), "4.000");
}

} // namespace
} // namespace vx::test
