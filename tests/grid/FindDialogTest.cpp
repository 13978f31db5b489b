// The find window: its controls, the three match types, Match Case, Match Format, the
// directions, Ctrl reversing them, later searches, the history and a search that finds
// nothing.
#include "grid/FindDialog.h"

#include "GridFixture.h"
#include "ui/ModalDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

namespace vx::test {
namespace {

// Each test starts with five records. "alpha" appears, in any case, in the Name of Alpha and ALPHA
// and in Beta's Formula "alpha*2", and "beta" appears in ALPHA's Formula, which gives the searches
// below more than one hit.
class FindDialogTest : public GridTest {
protected:
  void SetUp() override {
    GridTest::SetUp();
    table->Open();
    const std::tuple<const char*, double, const char*> rows[] = {{"Alpha", 1, "a+b"},
                                                                 {"Beta", 2.5, "alpha*2"},
                                                                 {"Gamma", 2, "x"},
                                                                 {"ALPHA", 10, "beta"},
                                                                 {"Delta", 20, "y"}};
    for (const auto& [n, i, f] : rows)
      table->AppendRecord({std::string(n), i, std::string(f)});
    table->First();
  }

  // Opens the window with Ctrl+F from the grid, on the record given.
  TDBGridVxFindDlg& Open(int recNo = 1) {
    // The record number starts at 1, so Open() with no argument begins on Alpha.
    table->SetRecNo(recNo);
    // Tests call Open repeatedly on the same window, so it is hidden first and Ctrl+F shows it
    // again, which is what the wait for an active window below checks.
    if (dialog_ != nullptr) dialog_->Hide();
    // The grid must hold the focus, or Ctrl+F would go to the find window instead.
    FocusGrid();
    Key(Qt::Key_F, Qt::ControlModifier);
    dialog_ = grid->FindDialog();
    EXPECT_NE(dialog_, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog_->Widget()));
    return *dialog_;
  }

  // Types the text to find, as the user does, and chooses the options.
  void Options(const char* text, const char* findIn = "<All>", int matchType = 0, int direction = 2,
               bool matchCase = false, bool useFormat = true) {
    // The old text is cleared and the new one typed key by key through the combo's line edit, so
    // the window sees the change as a user edit, which restarts the search (see
    // ChangingTheTextStartsAfresh).
    QLineEdit* edit = dialog_->cbText->ComboBox().lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    dialog_->cbFindIn->SetText(findIn);
    // The indices follow the list order checked below: match type 0 any part, 1 whole field, 2
    // from the beginning; direction 0 Up, 1 Down, 2 All.
    dialog_->cbMatchinType->SetItemIndex(matchType);
    dialog_->cbFindDirection->SetItemIndex(direction);
    dialog_->cbCharCase->SetChecked(matchCase);
    dialog_->cbUseFormat->SetChecked(useFormat);
  }

  // "&Find next"; with Ctrl held the direction turns round.
  void FindNext(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The click carries the modifiers, so a held Ctrl reaches the button.
    QTest::mouseClick(&dialog_->bFind->Button(), Qt::LeftButton, modifiers);
  }

  // Where the grid stands: the current record's name and the focused column.
  std::pair<std::string, int> At() const { return {name->AsString(), grid->SelectedIndex()}; }

  // Stays null until the first Open and is then kept, so later Opens can hide the same window.
  TDBGridVxFindDlg* dialog_ = nullptr;
};

TEST_F(FindDialogTest, TheWindowHasItsControlsCaptionsAndPresets) {
  grid->SetSelectedIndex(kFormula);
  TDBGridVxFindDlg& dialog = Open();
  QWidget& window = dialog.Widget();
  EXPECT_EQ(window.windowTitle(), "Find text");
  EXPECT_FALSE(window.isModal());
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
  std::vector<std::string> labels;
  for (QLabel* label : window.findChildren<QLabel*>())
    labels.push_back(label->text().toStdString());
  EXPECT_THAT(labels,
              testing::UnorderedElementsAre("Fi&nd What:", "Find &in:", "Matc&h:", "Sea&rch:"));
  // The Find in list is the columns' titles (the fields' display labels) in column order, followed
  // by "<All>".
  EXPECT_EQ(dialog.cbFindIn->Items(),
            (std::vector<std::string>{"Наименование", "Вход", "Формула", "Выход", "<All>"}));
  EXPECT_EQ(dialog.cbFindIn->Text(), "Формула"); // the current column
  EXPECT_EQ(
      dialog.cbMatchinType->Items(),
      (std::vector<std::string>{"From any part of field", "Whole field", "From beging of field"}));
  EXPECT_EQ(dialog.cbMatchinType->Text(), "From any part of field");
  EXPECT_EQ(dialog.cbFindDirection->Items(), (std::vector<std::string>{"Up", "Down", "All"}));
  EXPECT_EQ(dialog.cbFindDirection->Text(), "All");
  EXPECT_EQ(dialog.cbCharCase->Caption(), "Match &Case");
  EXPECT_FALSE(dialog.cbCharCase->Checked());
  EXPECT_EQ(dialog.cbUseFormat->Caption(), "Match F&ormat");
  EXPECT_TRUE(dialog.cbUseFormat->Checked());
  EXPECT_EQ(dialog.bFind->Caption(), "&Find next");
  EXPECT_EQ(dialog.bCancel->Caption(), "Close");
  // The focus starts in the text combo, so typing goes straight into the search text.
  EXPECT_TRUE(dialog.cbText->ContainsFocus());

  // Esc closes it; Ctrl+F shows the same window again, preset to the column now current.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
  grid->SetSelectedIndex(kName);
  EXPECT_EQ(&Open(), &dialog);
  EXPECT_EQ(dialog.cbFindIn->Text(), "Наименование");
}

// Open(3) stands on Gamma, but direction All begins at the first record. The first hit is Alpha's
// Name. The next is Beta's Formula, because any part matches and case is ignored. Then comes
// ALPHA, and the fourth search finds nothing and leaves the position unchanged.
TEST_F(FindDialogTest, AnyPartOfAnyColumnFromTheFirstRecordAndLaterSearchesStepPastTheMatch) {
  Open(3);
  Options("alpha");
  FindNext();
  EXPECT_EQ(At(), std::make_pair(std::string("Alpha"), int(kName)));
  FindNext();
  EXPECT_EQ(At(), std::make_pair(std::string("Beta"), int(kFormula)));
  // Enter in the window searches too.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(At(), std::make_pair(std::string("ALPHA"), int(kName)));
  AnswerMessageBoxes boxes(QMessageBox::Ok);
  FindNext();
  ASSERT_EQ(boxes.Seen.size(), 1u);
  EXPECT_EQ(boxes.Seen[0].Text, "String \"alpha\" not found.");
  EXPECT_EQ(At(), std::make_pair(std::string("ALPHA"), int(kName)));
  // Each text searched is in the history once.
  EXPECT_EQ(dialog_->cbText->Items(), std::vector<std::string>{"alpha"});
}

// Each case lists the records that successive Find next clicks must reach before the not-found
// message.
TEST_F(FindDialogTest, MatchTypesAndMatchCase) {
  struct {
    const char* text;
    const char* findIn;
    int matchType;
    bool matchCase;
    std::vector<std::string> found; // the records found, in order
  } const cases[] = {
      {"alpha", "<All>", 1, false, {"Alpha", "ALPHA"}}, // whole field, any case
      {"Alpha", "<All>", 0, true, {"Alpha"}},           // case matters
      {"ALPHA", "<All>", 1, true, {"ALPHA"}},
      {"al", "Формула", 2, false, {"Beta"}},       // from the beginning
      {"eta", "Наименование", 2, false, {}},       // not at the beginning
      {"ETA", "Наименование", 0, false, {"Beta"}}, // any part
      {"Beta", "Формула", 1, false, {"ALPHA"}},    // only in the column chosen
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case reopens on record 1 and sets new options; the new text starts the search afresh.
    Open();
    Options(c.text, c.findIn, c.matchType, 2, c.matchCase);
    AnswerMessageBoxes boxes(QMessageBox::Ok);
    std::vector<std::string> found;
    // The loop clicks once more than there are expected hits, and records the current name only
    // while no box has appeared. In the first case, three clicks give Alpha, ALPHA and then the
    // message.
    for (size_t i = 0; i <= c.found.size(); ++i) {
      FindNext();
      if (boxes.Seen.empty()) found.push_back(Current());
    }
    EXPECT_EQ(found, c.found);
    // Exactly one box means the last click alone reported not found.
    EXPECT_EQ(boxes.Seen.size(), 1u);
  }
}

// With Match Format on, the Input column is compared by its shown text, 2.500 under the column's
// 0.000 format. With it off, the field's value text 2.5 is compared, so a whole-field "2.500"
// fails and "2.5" matches.
TEST_F(FindDialogTest, MatchFormatComparesTheShownTextElseTheFieldsValue) {
  Open();
  Options("2.500", "Вход");
  FindNext();
  EXPECT_EQ(At(), std::make_pair(std::string("Beta"), int(kInput)));

  Open();
  AnswerMessageBoxes boxes(QMessageBox::Ok);
  Options("2.500", "Вход", 1, 2, false, false);
  FindNext();
  EXPECT_EQ(boxes.Seen.size(), 1u);
  Options("2.5", "Вход", 1, 2, false, false);
  FindNext();
  EXPECT_EQ(At(), std::make_pair(std::string("Beta"), int(kInput)));
}

// Open(5) stands on Delta, which has no "beta". Searching up reaches ALPHA, whose Formula is
// "beta", and then Beta's Name.
TEST_F(FindDialogTest, UpAndDownStartInTheCurrentRecordAndCtrlTurnsThemRound) {
  Open(5);
  Options("beta", "<All>", 0, 0); // Up, from the last column
  FindNext();
  EXPECT_EQ(At(), std::make_pair(std::string("ALPHA"), int(kFormula)));
  FindNext();
  EXPECT_EQ(At(), std::make_pair(std::string("Beta"), int(kName)));

  // Searching down from Gamma, record 3, the next hit is ALPHA's Name in record 4.
  Open(3);
  Options("alpha", "<All>", 0, 1); // Down
  FindNext();
  EXPECT_EQ(At(), std::make_pair(std::string("ALPHA"), int(kName)));

  Open(3);
  Options("alpha", "<All>", 0, 1);
  // With Ctrl, Down searches upward from Gamma: first Beta's Formula "alpha*2", then Alpha's Name.
  FindNext(Qt::ControlModifier); // Down turned round
  EXPECT_EQ(At(), std::make_pair(std::string("Beta"), int(kFormula)));
  FindNext(Qt::ControlModifier);
  EXPECT_EQ(At(), std::make_pair(std::string("Alpha"), int(kName)));
}

// Both clicks stay on Alpha: Name first, then Formula "a+b". A later search therefore continues in
// the same record's next columns before moving on.
TEST_F(FindDialogTest, ChangingTheTextStartsAfresh) {
  Open(1);
  Options("a");
  FindNext();
  FindNext();
  EXPECT_EQ(At(), std::make_pair(std::string("Alpha"), int(kFormula)));
  Options("gamma");
  FindNext();
  EXPECT_EQ(At(), std::make_pair(std::string("Gamma"), int(kName)));
  Options("a"); // All again from the first record
  FindNext();
  EXPECT_EQ(At(), std::make_pair(std::string("Alpha"), int(kName)));
  EXPECT_EQ(dialog_->cbText->Items(), (std::vector<std::string>{"a", "gamma"}));
}

// Forty more records make the grid scroll. Twenty Downs and then two Ups leave the current record
// below the top visible row, so the not-found search must restore the record, its row in the
// window, the top row and the column.
TEST_F(FindDialogTest, ASearchThatFindsNothingLeavesTheRecordAndTheViewWhereTheyWere) {
  for (int i = 0; i < 40; ++i)
    table->AppendRecord({"N" + std::to_string(i), double(i), std::string("f")});
  table->First();
  grid->SetFocus();
  for (int i = 0; i < 20; ++i)
    Key(Qt::Key_Down);
  Key(Qt::Key_Up);
  Key(Qt::Key_Up);
  const std::string top = Shown(0, kName);
  const int row = grid->DataLink().ActiveRecord();
  const std::string current = Current();
  ASSERT_GT(row, 0);

  grid->SetSelectedIndex(kFormula);
  int scrolls = 0;
  // The handler captures the local counter by reference, so it is cleared before the test returns.
  table->AfterScroll = [&](TDataSet&) { ++scrolls; };
  Open(table->RecNo());
  Options("nowhere");
  AnswerMessageBoxes boxes(QMessageBox::Ok);
  FindNext();
  ASSERT_EQ(boxes.Seen.size(), 1u);
  EXPECT_EQ(boxes.Seen[0].Text, "String \"nowhere\" not found.");
  EXPECT_EQ(Current(), current);
  EXPECT_EQ(grid->DataLink().ActiveRecord(), row);
  EXPECT_EQ(Shown(0, kName), top);
  EXPECT_EQ(grid->SelectedIndex(), kFormula);
  // More than 40 AfterScroll calls show that the search moved through the records before putting
  // the position back.
  EXPECT_GT(scrolls, 40); // it did go through the records
  table->AfterScroll = nullptr;
}

TEST_F(FindDialogTest, NothingToSearch) {
  Open();
  table->Close(); // no active record set: nothing happens
  AnswerMessageBoxes boxes(QMessageBox::Ok);
  Options("a");
  FindNext();
  EXPECT_TRUE(boxes.Seen.empty());

  table->Open(); // an empty one: the message
  // Records are deleted one at a time until the set is empty while it stays open.
  while (!table->IsEmpty())
    table->Delete();
  FindNext();
  ASSERT_EQ(boxes.Seen.size(), 1u);
  EXPECT_EQ(boxes.Seen[0].Text, "String \"a\" not found.");
}

} // namespace
} // namespace vx::test
