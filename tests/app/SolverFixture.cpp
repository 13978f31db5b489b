/*
 * Runs each solver test against a fresh data folder beside the test program, filled through the
 * vxdb tool run as a separate process. The program is then started and its window driven with Qt
 * test events. SetUp deletes any leftover folder and sends every exception the application reports
 * into Errors instead of a message box. TearDown ends the program, drops that handler and any
 * language satellite, and deletes the folder again. Without MakeTables, Start finds no tables to
 * open.
 */
#include "SolverFixture.h"

#include "framework/ui/Application.h"
#include "framework/ui/PageControl.h"
#include "framework/ui/ResourceModule.h"
#include "grid/DBGridVx.h"

#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <cstdio>

namespace vx::test {
namespace {

// Seventeen significant digits let any double be read back unchanged; a missing value becomes JSON
// null, so 1.5 gives "1.5" and nullopt gives "null".
std::string JsonNumber(std::optional<double> value) {
  if (!value) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", *value);
  return text;
}

} // namespace

std::filesystem::path SolverTest::DataDir() {
  return ModuleFileName().parent_path() / "data";
}

void SolverTest::SetUp() {
  // Clears a folder a crashed earlier run may have left, so no test sees another's records.
  std::filesystem::remove_all(DataDir());
  Application()->OnException = [this](TComponent*, const std::exception& error) {
    Errors.emplace_back(error.what());
  };
}

void SolverTest::TearDown() {
  // Stop comes before the handler is cleared, so failures raised while the window and data module
  // are destroyed still land in Errors.
  Stop();
  Application()->OnException = nullptr;
  // Undoes any language switch a test made, so the next test starts with no satellite.
  SetResourceModule(nullptr);
  std::filesystem::remove_all(DataDir());
}

void SolverTest::MakeTables() {
  std::filesystem::create_directories(DataDir());
  const TRun run = RunVxdb({"init-solver", DataDir().string()});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
}

void SolverTest::Insert(const std::string& table, const std::string& line) {
  const TRun run = RunVxdb({"insert", DataDir().string(), table}, line + "\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
}

void SolverTest::AddVar(const std::string& name, std::optional<double> value) {
  // The name is pasted into the JSON unescaped, so it must hold no quote or backslash; the same
  // holds for AddFormula's name and formula.
  Insert("Vars", "{\"Name\": \"" + name + "\", \"Value\": " + JsonNumber(value) + "}");
}

void SolverTest::AddFormula(const std::string& name, std::optional<double> input,
                            const std::string& formula) {
  Insert("Formulas", "{\"Name\": \"" + name + "\", \"Input\": " + JsonNumber(input) +
                         ", \"Formula\": \"" + formula + "\"}");
}

void SolverTest::Start() {
  StartKormiz(*Application());
  ASSERT_NE(fmMain, nullptr);
  fmMain->Show();
  // Keys sent before the window is active could miss the focused widget.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&fmMain->Widget()));
}

void SolverTest::Stop() {
  // As the application does at its end: the window first, then the data module.
  if (fmMain != nullptr) Application()->DestroyComponent(fmMain);
  if (dmMain != nullptr) Application()->DestroyComponent(dmMain);
}

void SolverTest::Key(int key, Qt::KeyboardModifiers modifiers) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
}

void SolverTest::Type(const QString& text) {
  // Sends one character at a time and looks up the focus again before each, since a keystroke may
  // move the focus, for example into a grid's cell editor.
  for (QChar c : text) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClicks(focus, QString(c));
  }
}

void SolverTest::ShowPage(int index) {
  QTabBar* tabs = fm().pcMain->Widget().findChild<QTabBar*>();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
}

std::string SolverTest::Shown(TDBGridVx& grid, int row, int column) {
  TGridDataLinkVx& link = grid.DataLink();
  // Moves the grid's active buffer to the row only to read its cell text, then puts it back, so
  // only rows the grid holds can be read.
  const int saved = link.ActiveRecord();
  link.SetActiveRecord(row);
  std::string text = grid.CellText(grid.Columns().Items(column));
  link.SetActiveRecord(saved);
  return text;
}

} // namespace vx::test
