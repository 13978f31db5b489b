// The mouse, the wheel and the scroll bar.
#include "GridFixture.h"

#include <QAbstractScrollArea>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

namespace vx::test {
namespace {

// The helpers send their events to the viewport of the grid's scroll area, where the cells are
// drawn.
class MouseTest : public GridTest {
protected:
  QWidget* Viewport() const { return static_cast<QAbstractScrollArea&>(grid->Widget()).viewport(); }
  QScrollBar* VerticalBar() const {
    return static_cast<QAbstractScrollArea&>(grid->Widget()).verticalScrollBar();
  }
  // The click lands on the centre of the cell, and the flags argument is not used.
  void Click(int column, int row, Qt::MouseEventFlags = {}) {
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, grid->CellRect(column, row).center());
  }
  // The wheel event carries a vertical angle delta at the first row's Name cell; 120 is one notch
  // in Qt's units.
  void Wheel(int delta) {
    const QPointF at = grid->CellRect(kName, 0).center();
    QWheelEvent event(at, Viewport()->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Viewport(), &event);
  }
};

// Row 2 is the third record, C. The first click only selects the cell; a second click on the same
// cell opens its editor with the Formula text.
TEST_F(MouseTest, AClickMakesACellCurrentAndASecondOneOpensItsEditor) {
  OpenWith(5);
  Click(kFormula, 2);
  EXPECT_EQ(Current(), "C");
  EXPECT_EQ(grid->SelectedIndex(), kFormula);
  EXPECT_FALSE(EditorOpen());
  Click(kFormula, 2);
  EXPECT_TRUE(EditorOpen());
  EXPECT_EQ(EditorText(), "x3");
  Click(kName, 0); // another record closes the editor
  EXPECT_EQ(Current(), "A");
  EXPECT_FALSE(EditorOpen());
}

// The mouse resting on a data cell asks the handler for its hint with that cell's record
// readable; the current record stays where it was.
TEST_F(MouseTest, TheMouseRestingOnACellShowsTheHintOfThatCellsRecord) {
  // The handler records which record was readable during each call. Only the Output column gets a
  // hint, so the tooltip text proves the handler read row 2's record.
  OpenWith(5);
  std::vector<std::string> asked;
  grid->OnGetCellHint = [&](TDBGridVx&, TDBGridColumnVx& column, std::string& hint) {
    asked.push_back(name->AsString());
    if (column.Field() == output) hint = "Output of " + name->AsString();
  };
  const QPoint at = grid->CellRect(kOutput, 2).center();
  QHelpEvent event(QEvent::ToolTip, at, Viewport()->mapToGlobal(at));
  QApplication::sendEvent(Viewport(), &event);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text().toStdString(), "Output of C");
  QToolTip::hideText();

  QRect cell;
  EXPECT_EQ(grid->CellHint(grid->CellRect(kName, 1).center(), cell), "") << "none for that column";
  EXPECT_EQ(cell, grid->CellRect(kName, 1));
  // A title row (-1) gives no hint without calling the handler, so asked holds only C and B.
  EXPECT_EQ(grid->CellHint(grid->CellRect(kOutput, -1).center(), cell), "") << "a title has none";
  EXPECT_EQ(asked, (std::vector<std::string>{"C", "B"}));
  EXPECT_EQ(Current(), "A");
}

// Negative deltas move down: two notches from A reach C. Two half notches of 60 add up to one
// notch and move back to B.
TEST_F(MouseTest, TheWheelMovesByARecordPerNotch) {
  OpenWith(5);
  Wheel(-120);
  Wheel(-120);
  EXPECT_EQ(Current(), "C");
  Wheel(60); // half a notch waits for the other half
  EXPECT_EQ(Current(), "C");
  Wheel(60);
  EXPECT_EQ(Current(), "B");
}

// Dragging the Name title's right edge 40 pixels to the right widens the column from the 97 pixels
// the test expects to 137.
TEST_F(MouseTest, TitlesResizeAndMoveColumns) {
  OpenWith(2);
  const QRect name = grid->CellRect(kName, -1);
  const QPoint edge(name.right() + 1, name.center().y());
  QTest::mousePress(Viewport(), Qt::LeftButton, {}, edge);
  QTest::mouseMove(Viewport(), edge + QPoint(40, 0));
  QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, edge + QPoint(40, 0));
  EXPECT_EQ(grid->Columns().Items(kName).Width(), 97 + 40);

  // The Name column dragged by its title onto the Formula column's place.
  grid->SetSelectedIndex(kInput);
  TDBGridColumnVx* moved = &grid->Columns().Items(kName);
  TDBGridColumnVx* selected = &grid->Columns().Items(kInput);
  const QPoint from = grid->CellRect(kName, -1).center();
  const QPoint to = grid->CellRect(kFormula, -1).center();
  QTest::mousePress(Viewport(), Qt::LeftButton, {}, from);
  // A first small move starts the drag before the pointer reaches the Formula title.
  QTest::mouseMove(Viewport(), from + QPoint(10, 0));
  QTest::mouseMove(Viewport(), to);
  QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, to);
  EXPECT_EQ(moved->Index(), kFormula);
  EXPECT_EQ(grid->Columns().Items(0).FieldName(), "Input");
  // The selected column object stays selected after the move, although its index drops from 1 to
  // 0.
  EXPECT_EQ(grid->SelectedColumn(), selected);
  EXPECT_EQ(Current(), "A");
}

// For 40 records the bar runs from 0 to 39 and reads RecNo minus 1. A single step up from record
// 40 reaches 39, and releasing the thumb at 19 makes record 20 current.
TEST_F(MouseTest, TheScrollBarShowsAndSetsThePositionOfASequencedRecordSet) {
  OpenWith(40);
  QScrollBar* bar = VerticalBar();
  EXPECT_EQ(bar->maximum(), 39);
  EXPECT_EQ(bar->value(), 0);
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(bar->value(), 39);
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(table->RecNo(), 39);
  EXPECT_EQ(bar->value(), 38);
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(table->RecNo(), 1);
  // Dragging the thumb to a place and letting it go.
  bar->setSliderDown(true);
  bar->setSliderPosition(19);
  bar->setSliderDown(false);
  EXPECT_EQ(table->RecNo(), 20);
  EXPECT_EQ(bar->value(), 19);

  // Once filtered, the bar no longer follows record numbers: on the first record it reads 0 of 4,
  // and one record down it reads 2.
  table->SetFiltered(true); // the memory record set is no longer sequenced
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(bar->maximum(), 4);
  EXPECT_EQ(bar->value(), 0);
  Key(Qt::Key_Down);
  EXPECT_EQ(bar->value(), 2);
}

} // namespace
} // namespace vx::test
