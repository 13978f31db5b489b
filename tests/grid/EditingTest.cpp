// Editing cells in place: the edit text, the characters a column accepts, the calculated
// column, when the text is written and the record posted, failures, and leaving the grid.
#include "GridFixture.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "ui/ModalDialogs.h"

#include <QAbstractScrollArea>
#include <QTest>

namespace vx::test {
namespace {

using EditingTest = GridTest;

TEST_F(EditingTest, AColumnFormatShows2As2000ButTheEditorOpensWith2) {
  OpenWith(2);
  EXPECT_EQ(Shown(1, kInput), "2.000");
  EXPECT_EQ(Shown(1, kOutput), "4.000"); // the field's own format
  EXPECT_EQ(grid->Columns().Items(kInput).Title().Caption(), "Вход");
  Key(Qt::Key_Down);
  Key(Qt::Key_Right);
  Key(Qt::Key_F2);
  ASSERT_TRUE(EditorOpen());
  EXPECT_EQ(EditorText(), "2");
  EXPECT_EQ(State(), TDataSetState::Browse); // opening changes nothing
}

TEST_F(EditingTest, AFloatColumnRefusesLettersExceptEAnde) {
  OpenWith(1);
  Key(Qt::Key_Right);
  Type("x"); // not even the editor opens
  EXPECT_FALSE(EditorOpen());
  EXPECT_EQ(State(), TDataSetState::Browse);

  Type("1"); // replaces the selected text
  EXPECT_EQ(EditorText(), "1");
  EXPECT_EQ(State(), TDataSetState::Edit);
  Type("qE+2z");
  EXPECT_EQ(EditorText(), "1E+2");
  Type("e");
  EXPECT_EQ(EditorText(), "1E+2e");
  Key(Qt::Key_Backspace);
  Key(Qt::Key_Return);
  EXPECT_FALSE(EditorOpen());
  EXPECT_DOUBLE_EQ(input->AsFloat(), 100);
  EXPECT_EQ(State(), TDataSetState::Edit); // written, not posted
  Key(Qt::Key_Down);
  EXPECT_EQ(State(), TDataSetState::Insert);
  EXPECT_EQ(Shown(0, kInput), "100.000");
  EXPECT_EQ(Shown(0, kOutput), "200.000");
}

TEST_F(EditingTest, NumbersAreTypedWithTheLocalesDecimalSeparator) {
  for (char separator : {',', '.'}) {
    SCOPED_TRACE(separator);
    TFormatSettings settings = FormatSettings();
    settings.DecimalSeparator = separator;
    TFormatSettingsScope scope(settings);
    const char other = separator == ',' ? '.' : ',';
    OpenWith(1);
    grid->SetSelectedIndex(kInput);
    Type(QString("2") + other + "5");
    EXPECT_EQ(EditorText(), "25");
    Key(Qt::Key_Backspace);
    Type(QString(separator) + "5");
    Key(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(input->AsFloat(), 2.5);
    EXPECT_EQ(Shown(0, kInput), std::string("2") + separator + "500");
    Key(Qt::Key_Escape);
    table->Close();
  }
}

TEST_F(EditingTest, TheCalculatedColumnNeverEntersEdit) {
  OpenWith(1);
  Key(Qt::Key_End);
  ASSERT_EQ(grid->SelectedIndex(), kOutput);
  Type("5");
  EXPECT_TRUE(EditorOpen()); // it can be opened...
  EXPECT_EQ(EditorText(), "2.000");
  Key(Qt::Key_Backspace); // ...but nothing changes it
  Key(Qt::Key_Delete);
  Type("7");
  EXPECT_EQ(EditorText(), "2.000");
  EXPECT_FALSE(grid->DataLink().Modified());
  EXPECT_EQ(State(), TDataSetState::Browse);
  Key(Qt::Key_Return);
  EXPECT_EQ(State(), TDataSetState::Browse);
}

TEST_F(EditingTest, MovingToAnotherColumnWritesTheTextButDoesNotPost) {
  OpenWith(2);
  Type("Name");
  Key(Qt::Key_Right); // in the editor Right moves the caret
  EXPECT_EQ(grid->SelectedIndex(), kName);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Current(), "Name");
  EXPECT_EQ(State(), TDataSetState::Edit);
  EXPECT_TRUE(EditorOpen()); // the editor follows to the next cell
  EXPECT_EQ(EditorText(), "1");
  EXPECT_TRUE(grid->InplaceEditor().hasSelectedText());
  Type("3");
  Key(Qt::Key_Down); // another record: written and posted
  EXPECT_EQ(State(), TDataSetState::Browse);
  EXPECT_EQ(Current(), "B");
  EXPECT_EQ(Shown(0, kName), "Name");
  EXPECT_EQ(Shown(0, kOutput), "6.000");
  EXPECT_FALSE(EditorOpen());
}

TEST_F(EditingTest, AFailedConversionIsShownAndTheRecordAndTheEditorKeepTheirState) {
  OpenWith(2);
  Key(Qt::Key_Right);
  Type("1E");
  AnswerMessageBoxes boxes(QMessageBox::Ok);
  Key(Qt::Key_Down);
  ASSERT_EQ(boxes.Seen.size(), 1u);
  EXPECT_EQ(boxes.Seen[0].Text, "'1E' is not a valid floating point value for field 'Вход'");
  EXPECT_EQ(boxes.Seen[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(State(), TDataSetState::Edit);
  EXPECT_EQ(Current(), "A");
  EXPECT_TRUE(EditorOpen());
  EXPECT_EQ(EditorText(), "1E");

  Type("3");
  Key(Qt::Key_Down);
  EXPECT_EQ(Current(), "B");
  EXPECT_EQ(Shown(0, kInput), "1000.000");
}

TEST_F(EditingTest, AFailedPostIsShownAndTheNewRecordStaysInInsert) {
  OpenWith(1);
  Key(Qt::Key_Down);
  Key(Qt::Key_Right);
  Type("5");
  AnswerMessageBoxes boxes(QMessageBox::Ok);
  Key(Qt::Key_Down);
  ASSERT_EQ(boxes.Seen.size(), 1u);
  EXPECT_EQ(boxes.Seen[0].Text, "Field 'Наименование' must have a value");
  EXPECT_EQ(State(), TDataSetState::Insert);
  EXPECT_DOUBLE_EQ(input->AsFloat(), 5);
  EXPECT_EQ(grid->SelectedIndex(), kName); // the field's column takes the focus
  EXPECT_EQ(table->GetRecordCount(), 1);
}

TEST_F(EditingTest, LeavingTheGridDropsAnUntouchedNewRecord) {
  OpenWith(2);
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Down);
  ASSERT_EQ(State(), TDataSetState::Insert);
  SwitchPage();
  EXPECT_EQ(pages->ActivePageIndex(), 1);
  EXPECT_EQ(State(), TDataSetState::Browse);
  EXPECT_EQ(grid->DataLink().RecordCount(), 2);
  EXPECT_EQ(Current(), "B");
}

TEST_F(EditingTest, LeavingTheGridWritesThePendingTextAndKeepsTheRecordInEdit) {
  OpenWith(2);
  Type("Changed");
  SwitchPage();
  EXPECT_EQ(pages->ActivePageIndex(), 1);
  EXPECT_EQ(State(), TDataSetState::Edit);
  EXPECT_EQ(grid->IndicatorImage(), "DBEDITVX");
  EXPECT_EQ(Current(), "Changed");
  EXPECT_FALSE(grid->DataLink().Modified());

  // Back on the grid the record is still unposted: Esc gives it its old values again.
  pages->SetActivePageIndex(0);
  FocusGrid();
  Key(Qt::Key_Escape);
  EXPECT_EQ(State(), TDataSetState::Browse);
  EXPECT_EQ(Current(), "A");
}

TEST_F(EditingTest, AFailureWhileLeavingTheGridKeepsTheFocusInIt) {
  OpenWith(1);
  Key(Qt::Key_Right);
  Type("2E");
  AnswerMessageBoxes boxes(QMessageBox::Ok);
  SwitchPage();
  EXPECT_EQ(pages->ActivePageIndex(), 0);
  EXPECT_TRUE(grid->ContainsFocus());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.Seen.empty(); }));
  ASSERT_EQ(boxes.Seen.size(), 1u);
  EXPECT_EQ(boxes.Seen[0].Text, "'2E' is not a valid floating point value for field 'Вход'");
  EXPECT_EQ(State(), TDataSetState::Edit);
  EXPECT_EQ(EditorText(), "2E");
}

TEST_F(EditingTest, EnterWritesTheTextAndTogglesTheEditor) {
  OpenWith(1);
  Key(Qt::Key_Return);
  EXPECT_TRUE(EditorOpen());
  EXPECT_EQ(State(), TDataSetState::Browse);
  Key(Qt::Key_End); // moves the caret, not the column
  EXPECT_EQ(grid->SelectedIndex(), kName);
  Type("2");
  Key(Qt::Key_Return);
  EXPECT_FALSE(EditorOpen());
  EXPECT_EQ(Current(), "A2");
  EXPECT_EQ(State(), TDataSetState::Edit);
}

TEST_F(EditingTest, ColumnsAreBoundAtEveryOpen) {
  OpenWith(1);
  EXPECT_EQ(grid->Columns().Items(kInput).Field(), input);
  table->Close();
  EXPECT_EQ(grid->Columns().Items(kInput).Field(), nullptr);
  EXPECT_EQ(grid->Columns().Items(kInput).Title().Caption(), "Input");
  grid->Columns().Add().SetFieldName("Missing");
  table->Open();
  EXPECT_EQ(grid->Columns().Items(kInput).Field(), input);
  EXPECT_EQ(grid->Columns().Items(4).Field(), nullptr);
  EXPECT_EQ(grid->Columns().Items(4).Title().Caption(), "Missing");
  EXPECT_EQ(Shown(0, 4), "");
  // The default width is the field's display width in digits of the grid's font.
  const int digit = QFontMetrics(grid->Widget().font()).horizontalAdvance('0');
  EXPECT_EQ(grid->Columns().Items(kInput).Width(), digit * 10 + 4);
  EXPECT_EQ(grid->Columns().Items(kName).Width(), 97);
  EXPECT_EQ(grid->DataLink().BufferCount(), grid->VisibleRowCount());
}

} // namespace
} // namespace vx::test

namespace vx::test {
namespace {

// What the record set tells the grid when the program, not the user, changes it.
TEST_F(EditingTest, TheGridFollowsChangesMadeByTheProgram) {
  OpenWith(3);
  Key(Qt::Key_F2);
  ASSERT_TRUE(EditorOpen());
  table->Edit();
  name->SetAsString("Set");
  EXPECT_EQ(EditorText(), "Set"); // the editor follows its field while it holds no change
  Key(Qt::Key_End);
  Type("!");
  input->SetAsFloat(9);
  EXPECT_EQ(EditorText(), "Set!"); // a change of another field leaves the typed text alone
  EXPECT_EQ(Shown(0, kOutput), "18.000");
  table->Cancel();
  EXPECT_EQ(EditorText(), "A");
  table->Next(); // another record: the editor closes
  EXPECT_FALSE(EditorOpen());
  EXPECT_EQ(grid->DataLink().ActiveRecord(), 1);
  table->Close();
  EXPECT_EQ(grid->DataLink().RecordCount(), 0);
}

TEST_F(EditingTest, TheEditorPassesTheGridsKeysOn) {
  OpenWith(3);
  Key(Qt::Key_Down);
  Key(Qt::Key_F2);
  Key(Qt::Key_Home); // the caret
  EXPECT_EQ(grid->SelectedIndex(), kName);
  Key(Qt::Key_Right, Qt::ControlModifier); // the last column
  EXPECT_EQ(grid->SelectedIndex(), kOutput);
  Key(Qt::Key_Home, Qt::ControlModifier); // the first record
  EXPECT_EQ(Current(), "A");
  Key(Qt::Key_F2);
  AnswerMessageBoxes boxes(QMessageBox::Ok);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(boxes.Seen.size(), 1u);
  EXPECT_EQ(Current(), "B");
}

TEST_F(EditingTest, TheEditorTakesNoMoreCharactersThanTheStringFieldHolds) {
  OpenWith(1);
  Key(Qt::Key_F2);
  Key(Qt::Key_End);
  Type(QString(40, 'x'));
  EXPECT_EQ(EditorText().size(), 30u);
}

TEST_F(EditingTest, TheColumnsScrollSoThatTheFocusedOneIsShown) {
  grid->SetAlign(alNone);
  grid->SetBounds(0, 0, 260, 200);
  OpenWith(2);
  Key(Qt::Key_End);
  EXPECT_EQ(grid->SelectedIndex(), kOutput);
  EXPECT_GT(grid->LeftCol(), 0);
  const QRect cell = grid->CellRect(kOutput, 0);
  ASSERT_FALSE(cell.isEmpty());
  EXPECT_LE(cell.right(), static_cast<QAbstractScrollArea&>(grid->Widget()).viewport()->width());
  Key(Qt::Key_Home);
  EXPECT_EQ(grid->LeftCol(), 0);
}

// A record whose calculated fields fail cannot be read. When the grid goes, its record set
// fits its window to the links left and may read again; that failure must not escape the
// grid's end (the program would stop).
TEST_F(EditingTest, TheGridGoesInOrderWhileARecordCannotBeRead) {
  OpenWith(3);
  records->Close();
  records->OnCalcFields = [](TDataSet&) { throw EOverflow(); };
  EXPECT_THROW(records->Open(), EOverflow);
  form.reset();
  EXPECT_TRUE(records->Active());
}

} // namespace
} // namespace vx::test
