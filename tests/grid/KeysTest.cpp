// The grid's keys over the record set: moving, appending and dropping new records, Tab,
// Esc, Insert and deleting.
#include "GridFixture.h"
#include "ui/ModalDialogs.h"

namespace vx::test {
namespace {

using KeysTest = GridTest;

// An empty record set has nothing to delete, so Ctrl+Delete must neither ask nor leave Browse. The
// boxes object answers Ok, so any box that did appear would be recorded in Seen and fail the first
// check.
TEST_F(KeysTest, InAnEmptyTableDownAppendsAndCtrlDeleteDoesNothing) {
  OpenWith(0);
  AnswerMessageBoxes boxes(QMessageBox::Ok);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(boxes.Seen.empty());
  EXPECT_EQ(State(), TDataSetState::Browse);

  Key(Qt::Key_Down);
  EXPECT_EQ(State(), TDataSetState::Insert);
  // The data link already counts the blank appended row, although nothing has been posted to the
  // record set.
  EXPECT_EQ(grid->DataLink().RecordCount(), 1);
  Key(Qt::Key_Down); // an untouched new record at the end stays as it is
  EXPECT_EQ(State(), TDataSetState::Insert);
  EXPECT_EQ(grid->DataLink().RecordCount(), 1);
}

// The loop runs once for Up and once for Esc. Each pass starts again with Ctrl+End, so the second
// pass only works if the first one really removed the blank record.
TEST_F(KeysTest, UpAndEscRemoveTheUntouchedBlankRecordThatDownAppended) {
  OpenWith(3);
  for (int key : {Qt::Key_Up, Qt::Key_Escape}) {
    SCOPED_TRACE(key);
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Current(), "C");
    // The indicator shows an arrow on a browsed row and the insert image on the appended one.
    EXPECT_EQ(grid->IndicatorImage(), "DBGARROWVX");
    Key(Qt::Key_Down);
    ASSERT_EQ(State(), TDataSetState::Insert);
    EXPECT_EQ(grid->IndicatorImage(), "DBINSERTVX");
    EXPECT_EQ(grid->DataLink().RecordCount(), 4);
    // ActiveRecord is zero-based: A, B and C fill rows 0 to 2, so the appended record is row 3.
    EXPECT_EQ(grid->DataLink().ActiveRecord(), 3);
    Key(key);
    EXPECT_EQ(State(), TDataSetState::Browse);
    EXPECT_EQ(Current(), "C");
    EXPECT_EQ(grid->DataLink().RecordCount(), 3);
    // The memory table's own count shows that the blank record was never stored, not merely hidden
    // by the grid.
    EXPECT_EQ(table->GetRecordCount(), 3);
  }
}

// A second Down on the untouched blank record at the end keeps it. Ctrl+Home then leaves it, and a
// blank record inserted before A is dropped by Down. The final count of 3 shows that both blank
// records are gone.
TEST_F(KeysTest, DownLeavesAnUntouchedNewRecordAtTheEndAndRemovesOneElsewhere) {
  OpenWith(3);
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  EXPECT_EQ(State(), TDataSetState::Insert);
  EXPECT_EQ(grid->DataLink().RecordCount(), 4);

  Key(Qt::Key_Home, Qt::ControlModifier);
  Key(Qt::Key_Insert);
  ASSERT_EQ(State(), TDataSetState::Insert);
  Key(Qt::Key_Down);
  EXPECT_EQ(State(), TDataSetState::Browse);
  EXPECT_EQ(Current(), "A");
  EXPECT_EQ(grid->DataLink().RecordCount(), 3);
}

// From A, the first Down moves to B and the second appends the blank row 2. Typing opens the
// editor with the typed text. Down posts it (3 stored records) and appends another blank row 3,
// still in Insert.
TEST_F(KeysTest, TypingAValueAndDownPostsItAndAppendsTheNextBlankRecord) {
  OpenWith(2);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  ASSERT_EQ(State(), TDataSetState::Insert);
  Type("New");
  EXPECT_TRUE(EditorOpen());
  EXPECT_EQ(EditorText(), "New");
  Key(Qt::Key_Down);
  EXPECT_EQ(table->GetRecordCount(), 3);
  EXPECT_EQ(State(), TDataSetState::Insert);
  EXPECT_FALSE(EditorOpen());
  EXPECT_EQ(Shown(2, kName), "New");
  EXPECT_EQ(Shown(3, kName), "");
}

// Shift+Tab from the first cell of the first record wraps to the last column but stays on record
// A. Tab from the last column moves on to the next record's first column.
TEST_F(KeysTest, TabWrapsPastTheLastCellOfTheLastRecordIntoANewRecord) {
  OpenWith(2);
  Key(Qt::Key_Tab);
  EXPECT_EQ(grid->SelectedIndex(), kInput);
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(grid->SelectedIndex(), kName);
  Key(Qt::Key_Backtab, Qt::ShiftModifier); // before the first column of the first record
  EXPECT_EQ(grid->SelectedIndex(), kOutput);
  EXPECT_EQ(Current(), "A");

  Key(Qt::Key_Tab); // past the last column: the next record's first column
  EXPECT_EQ(Current(), "B");
  EXPECT_EQ(grid->SelectedIndex(), kName);
  Key(Qt::Key_End);
  EXPECT_EQ(grid->SelectedIndex(), kOutput);
  // From the last cell of the last record, Tab appends: the new row is 2, after A and B.
  Key(Qt::Key_Tab);
  EXPECT_EQ(State(), TDataSetState::Insert);
  EXPECT_EQ(grid->SelectedIndex(), kName);
  EXPECT_EQ(grid->DataLink().ActiveRecord(), 2);
}

// Typing puts the record set in Edit. The first Esc only closes the editor and clears Modified,
// and the record stays in Edit.
TEST_F(KeysTest, EscDiscardsTheEditorsChangeFirstAndThenTheRecordsChanges) {
  OpenWith(2);
  Type("Z");
  ASSERT_EQ(State(), TDataSetState::Edit);
  EXPECT_TRUE(grid->DataLink().Modified());

  Key(Qt::Key_Escape);
  EXPECT_FALSE(EditorOpen());
  EXPECT_FALSE(grid->DataLink().Modified());
  EXPECT_EQ(State(), TDataSetState::Edit);
  EXPECT_EQ(Current(), "A");

  // A change written to the field (Enter) is the record's: Esc cancels it.
  Type("Y");
  Key(Qt::Key_Return);
  EXPECT_FALSE(EditorOpen());
  EXPECT_EQ(Current(), "Y");
  EXPECT_EQ(State(), TDataSetState::Edit);
  Key(Qt::Key_Escape);
  EXPECT_EQ(State(), TDataSetState::Browse);
  EXPECT_EQ(Current(), "A");
}

// F2 opens the editor. End moves its caret after "A", so Q gives "AQ". Esc then restores the
// field's text and closes the editor.
TEST_F(KeysTest, EscWithTheEditorOpenShowsTheFieldsValueAgain) {
  OpenWith(1);
  Key(Qt::Key_F2);
  ASSERT_TRUE(EditorOpen());
  Key(Qt::Key_End);
  Type("Q");
  EXPECT_EQ(EditorText(), "AQ");
  Key(Qt::Key_Escape);
  EXPECT_EQ(EditorText(), "A");
  EXPECT_FALSE(EditorOpen());
}

// Down makes B current. Cancel keeps all 3 records. Ok deletes B, and the following record, C,
// becomes current.
TEST_F(KeysTest, CtrlDeleteAsksAndDeletesOnOkOnly) {
  OpenWith(3);
  Key(Qt::Key_Down);
  {
    AnswerMessageBoxes boxes(QMessageBox::Cancel);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(boxes.Seen.size(), 1u);
    EXPECT_EQ(boxes.Seen[0].Caption, "Confirm");
    EXPECT_EQ(boxes.Seen[0].Text, "Delete record?");
    EXPECT_EQ(boxes.Seen[0].Icon, QMessageBox::Question);
  }
  EXPECT_EQ(table->GetRecordCount(), 3);
  EXPECT_EQ(Current(), "B");
  {
    AnswerMessageBoxes boxes(QMessageBox::Ok);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(boxes.Seen.size(), 1u);
  }
  EXPECT_EQ(table->GetRecordCount(), 2);
  EXPECT_EQ(Current(), "C");
  EXPECT_EQ(Shown(0, kName), "A");
  EXPECT_EQ(Shown(1, kName), "C");
}

// The page size is measured, not assumed. It must exceed 2 and stay under 29 so that PageDown from
// record 1 stays inside 30 records and the first shown row differs from the last. With page 10:
// PageDown goes 1 to 11, Ctrl+Down goes to 10, End stays on record 1 at Output, and the final Up
// on record 1 stays put.
TEST_F(KeysTest, MovingKeys) {
  OpenWith(30);
  const int page = grid->VisibleRowCount();
  ASSERT_GT(page, 2);
  ASSERT_LT(page, 29);
  struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    int recNo;  // the current record afterwards
    int column; // the focused column afterwards
  } const steps[] = {
      {Qt::Key_PageDown, Qt::NoModifier, 1 + page, kName},
      {Qt::Key_PageUp, Qt::NoModifier, 1, kName},
      {Qt::Key_Down, Qt::ControlModifier, page, kName}, // last record shown
      {Qt::Key_Up, Qt::ControlModifier, 1, kName},      // first record shown
      {Qt::Key_End, Qt::ControlModifier, 30, kName},
      {Qt::Key_PageDown, Qt::ControlModifier, 30, kName},
      {Qt::Key_Home, Qt::ControlModifier, 1, kName},
      {Qt::Key_End, Qt::NoModifier, 1, kOutput},
      {Qt::Key_Left, Qt::NoModifier, 1, kFormula},
      {Qt::Key_Home, Qt::NoModifier, 1, kName},
      {Qt::Key_Right, Qt::NoModifier, 1, kInput},
      {Qt::Key_Right, Qt::ControlModifier, 1, kOutput},
      {Qt::Key_Left, Qt::ControlModifier, 1, kName},
      {Qt::Key_Down, Qt::NoModifier, 2, kName},
      {Qt::Key_Up, Qt::NoModifier, 1, kName},
      {Qt::Key_Up, Qt::NoModifier, 1, kName},
  };
  for (const auto& step : steps) {
    // Qt key codes are printed in hex so a failure names its step.
    SCOPED_TRACE(testing::Message() << "key " << std::hex << step.key);
    Key(step.key, step.modifiers);
    EXPECT_EQ(table->RecNo(), step.recNo);
    EXPECT_EQ(grid->SelectedIndex(), step.column);
  }
  EXPECT_EQ(State(), TDataSetState::Browse);
}

// With only Name visible, Home and End move between records, whereas in MovingKeys End went to the
// last column.
TEST_F(KeysTest, HomeAndEndGoToTheFirstAndLastRecordInAGridOfOneColumn) {
  for (int column : {kInput, kFormula, kOutput})
    grid->Columns().Items(column).SetVisible(false);
  OpenWith(5);
  Key(Qt::Key_End);
  EXPECT_EQ(Current(), "E");
  Key(Qt::Key_Home);
  EXPECT_EQ(Current(), "A");
}

// Down makes B current. Insert puts a blank at row 1 and pushes B to row 2. Up posts "AB" (4
// records) and lands on A at row 0.
TEST_F(KeysTest, InsertAddsABlankRecordBeforeTheCurrentOne) {
  OpenWith(3);
  Key(Qt::Key_Down);
  Key(Qt::Key_Insert);
  EXPECT_EQ(State(), TDataSetState::Insert);
  EXPECT_EQ(grid->DataLink().ActiveRecord(), 1);
  EXPECT_EQ(Shown(2, kName), "B");
  Type("AB");
  Key(Qt::Key_Up);
  EXPECT_EQ(table->GetRecordCount(), 4);
  EXPECT_EQ(Shown(1, kName), "AB");
  EXPECT_EQ(Current(), "A");

  // Only appending allowed: Insert appends.
  grid->SetAllowedOperations(Flag(alopUpdateVx) | Flag(alopAppendVx));
  Key(Qt::Key_Insert);
  EXPECT_EQ(State(), TDataSetState::Insert);
  EXPECT_TRUE(table->Eof());
}

// OpenWith is never called, so the record set stays closed. The same keys are tried with the
// source attached and with no source at all, and Key_A stands for typing.
TEST_F(KeysTest, KeysDoNothingWithoutAnOpenRecordSet) {
  for (bool withSource : {true, false}) {
    grid->SetDataSource(withSource ? source : nullptr);
    for (int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_Tab,
                    Qt::Key_Return, Qt::Key_F2, Qt::Key_Escape, Qt::Key_Insert, Qt::Key_A})
      Key(key);
    Key(Qt::Key_Down, Qt::ControlModifier);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_FALSE(EditorOpen());
    EXPECT_EQ(State(), TDataSetState::Inactive);
  }
}

// The first Down reaches B. The second would append but must not, so B stays current and no
// confirmation box is shown.
TEST_F(KeysTest, AReadOnlyGridNeitherAppendsNorDeletesNorEdits) {
  OpenWith(2);
  grid->SetReadOnly(true);
  AnswerMessageBoxes boxes(QMessageBox::Ok);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  Key(Qt::Key_Insert);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  Type("Z");
  EXPECT_EQ(State(), TDataSetState::Browse);
  EXPECT_EQ(Current(), "B");
  EXPECT_EQ(table->GetRecordCount(), 2);
  EXPECT_TRUE(boxes.Seen.empty());
}

} // namespace
} // namespace vx::test
