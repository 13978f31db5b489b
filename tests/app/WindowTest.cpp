// The main window as the program makes it, its commands, and its start-up over a data
// folder that is whole, missing or incomplete.
#include "SolverFixture.h"
#include "dataset/StringFields.h"
#include "dataset/VXDBTable.h"
#include "framework/ui/Application.h"
#include "framework/ui/Menus.h"
#include "framework/ui/PageControl.h"
#include "grid/DBGridVx.h"
#include "support/TempDir.h"
#include "ui/ModalDialogs.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <gmock/gmock.h>
#include <unistd.h>

namespace vx::test {
namespace {

using ::testing::HasSubstr;

// Looks a menu item up by its component name; a failed lookup is reported with that name.
TMenuItem& Item(const char* name) {
  auto* item = dynamic_cast<TMenuItem*>(fmMain->FindComponent(name));
  EXPECT_NE(item, nullptr) << name;
  return *item;
}

// Only visible top-level actions are listed, so the hidden language menu is left out.
QStringList MenuBarTitles() {
  QStringList titles;
  for (QAction* action : fmMain->Menu()->MenuBar().actions())
    if (action->isVisible()) titles << action->text();
  return titles;
}

std::vector<std::string> Titles(TDBGridVx& grid) {
  std::vector<std::string> titles;
  for (int i = 0; i < grid.Columns().Count(); ++i)
    titles.push_back(grid.Columns().Items(i).Title().Caption());
  return titles;
}

TEST_F(SolverTest, TheWindowIsMadeAsStored) {
  MakeTables();
  Start();
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(Application()->Title(), "Kormiz");
  EXPECT_EQ(Application()->MainForm(), fmMain);
  EXPECT_EQ(fm().Caption(), "Varnix Kormiz ");
  EXPECT_EQ(fm().Width(), 572);
  EXPECT_EQ(fm().Height(), 232);
  // The window must be centred in the primary screen's free area; a Manhattan distance of up to 2
  // pixels allows for rounding.
  const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
  EXPECT_LE((fm().Widget().geometry().center() - centre).manhattanLength(), 2);
  EXPECT_EQ(fm().Font().Name(), "MS Sans Serif");
  EXPECT_EQ(fm().Font().Size(), 8);
  EXPECT_FALSE(fm().Widget().windowIcon().isNull());

  ASSERT_EQ(fm().pcMain->PageCount(), 2);
  EXPECT_EQ(fm().pcMain->Pages(0)->Caption(), "Формулы");
  EXPECT_EQ(fm().pcMain->Pages(1)->Caption(), "Переменные");
  EXPECT_EQ(fm().pcMain->ActivePage(), fm().tsFormulas);

  // The language menu is there but not shown; Alt+X is stored as 32856.
  EXPECT_EQ(MenuBarTitles(), QStringList({"Файл", "?"}));
  EXPECT_FALSE(Item("N1").Visible());
  EXPECT_EQ(Item("miEnglish").Parent(), &Item("N1"));
  EXPECT_EQ(Item("miExit").ShortCut(), 32856);
  // The stored shortcut number must reach Qt as the same key sequence as Alt+X.
  EXPECT_EQ(Item("miExit").Action().shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));

  TDBGridVx& formulas = *fm().dgFormulas;
  EXPECT_EQ(formulas.DataSource(), dm().dsFormulas);
  EXPECT_EQ(formulas.Parent(), fm().tsFormulas);
  EXPECT_TRUE(formulas.Flat());
  EXPECT_EQ(formulas.TitleFont().Name(), "MS Sans Serif");
  EXPECT_EQ(Titles(formulas),
            (std::vector<std::string>{"Наименование", "Вход", "Формула", "Выход"}));
  EXPECT_EQ(formulas.Columns().Items(kName).Width(), 97);
  EXPECT_EQ(formulas.Columns().Items(kFormula).Width(), 292);
  // Input formats its numbers in the column; Output has no column format, so its text comes from
  // its field.
  EXPECT_EQ(formulas.Columns().Items(kInput).DisplayFormat(), "0.000");
  EXPECT_EQ(formulas.Columns().Items(kOutput).DisplayFormat(), "");
  TDBGridVx& vars = *fm().dgVars;
  EXPECT_EQ(vars.DataSource(), dm().dsVars);
  EXPECT_EQ(vars.Parent(), fm().tsVariables);
  EXPECT_EQ(Titles(vars), (std::vector<std::string>{"Наименование", "Значение"}));
  EXPECT_EQ(vars.Columns().Items(kVarName).Width(), 101);
}

// The Input column has the column's format; the Value column the float field's own.
TEST_F(SolverTest, InputShowsThreeDecimalsAndValueTheGeneralFormat) {
  MakeTables();
  AddVar("x", 2);
  AddFormula("f", 2, "x");
  Start();
  EXPECT_EQ(Shown(*fm().dgFormulas, 0, kInput), "2.000");
  EXPECT_EQ(Shown(*fm().dgVars, 0, kVarValue), "2");
}

TEST_F(SolverTest, AltXEndsTheProgramFromEitherPage) {
  MakeTables();
  // The program is started and stopped once per page, because Alt+X ends it; Stop destroys the
  // window and data module so the next Start makes them anew.
  for (int page : {0, 1}) {
    Start();
    ShowPage(page);
    ASSERT_EQ(fm().pcMain->ActivePageIndex(), page);
    // The key goes to the window widget rather than the focused grid, so the shortcut must work
    // from the window.
    QTest::keyClick(&fm().Widget(), Qt::Key_X, Qt::AltModifier);
    EXPECT_FALSE(fm().Visible()) << page;
    EXPECT_TRUE(Application()->Terminated()) << page;
    Stop();
  }
}

// Leaving a grid for the other page drops a new record nobody touched, and writes the
// text being typed to its field without posting it.
TEST_F(SolverTest, SwitchingPagesLeavesTheGridOfThePageLeft) {
  MakeTables();
  Start();
  TVXDBTable& formulas = *dm().taFormulas;
  fm().dgFormulas->SetFocus();
  // Down in an empty grid starts inserting a new record.
  Key(Qt::Key_Down);
  ASSERT_EQ(formulas.State(), TDataSetState::Insert);
  ShowPage(1);
  EXPECT_EQ(formulas.State(), TDataSetState::Browse);
  EXPECT_TRUE(formulas.IsEmpty());

  ShowPage(0);
  fm().dgFormulas->SetFocus();
  Key(Qt::Key_Down);
  // Once a name is typed, leaving the page keeps the insert open: the field holds "f" but the tool
  // still counts no stored record.
  Type("f");
  ShowPage(1);
  EXPECT_EQ(formulas.State(), TDataSetState::Insert);
  EXPECT_EQ(dm().taFormulasName->AsString(), "f");
  EXPECT_EQ(RunVxdb({"count", DataDir().string(), "Formulas"}).Out, "0\n") << "not posted";
  EXPECT_TRUE(Errors.empty());
}

TEST_F(SolverTest, TheAboutBoxShowsTheProgramAndTheAuthorsAddresses) {
  MakeTables();
  Start();
  // Every message box is answered with Ok and recorded, so the test does not wait on a dialog.
  AnswerMessageBoxes boxes(QMessageBox::Ok);
  Item("miAbout").Click();
  ASSERT_EQ(boxes.Seen.size(), 1u);
  EXPECT_EQ(boxes.Seen[0].Caption, "О программе Varnix Kormiz 1.0");
  EXPECT_THAT(boxes.Seen[0].Text, HasSubstr(std::string(kAuthorSite) + "\n" + kAuthorEmail));
  // The platform's default picture, not the program's icon.
  EXPECT_EQ(boxes.Seen[0].Icon, QMessageBox::Information);
}

TEST_F(SolverTest, WithoutTheDataFolderTheEngineErrorIsShownAndTheWindowOpensEmpty) {
  // MakeTables is not called, so the data folder SetUp removed is still absent: the start reports
  // exactly one engine error, yet the window is shown with both tables closed.
  Start();
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_THAT(Errors[0], HasSubstr("VXDB Engine Error"));
  EXPECT_TRUE(fm().Visible());
  EXPECT_FALSE(dm().taVars->Active());
  EXPECT_FALSE(dm().taFormulas->Active());
  EXPECT_EQ(fm().dgFormulas->DataLink().RecordCount(), 0);
}

TEST_F(SolverTest, AMissingFormulasTableLeavesTheVariablesWorking) {
  MakeTables();
  AddVar("x", 1);
  // Deleting all three files of the Formulas table makes only that table fail to open.
  for (const char* extension : {".dat", ".idx", ".blb"})
    std::filesystem::remove(DataDir() / (std::string("Formulas") + extension));
  Start();
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_THAT(Errors[0], HasSubstr("Formulas"));
  EXPECT_TRUE(dm().taVars->Active());
  EXPECT_FALSE(dm().taFormulas->Active());
  EXPECT_EQ(Shown(*fm().dgVars, 0, kVarName), "x");
}

TEST_F(SolverTest, TheDataFolderIsTheOneBesideTheProgramWhateverTheWorkingDirectory) {
  MakeTables();
  AddVar("beside", 1);
  // The temporary working directory has an empty data folder of its own; the program must still
  // open the one beside the test program.
  TTempDir elsewhere;
  std::filesystem::create_directories(elsewhere.Path() / "data");
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.Path());
  Start();
  // The working directory is restored before any check, so a failed expectation cannot leave it
  // changed.
  std::filesystem::current_path(saved);
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(Shown(*fm().dgVars, 0, kVarName), "beside");
}

} // namespace
} // namespace vx::test
