// The hint over a formula's Output cell names the error in words and where the evaluator
// found it; computing it moves nothing the window shows.
#include "SolverFixture.h"
#include "dataset/FloatFields.h"
#include "dataset/StringFields.h"
#include "dataset/VXDBTable.h"
#include "grid/DBGridVx.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

namespace vx::test {
namespace {

std::string HintAt(int row, int column = kOutput) {
  QRect cell;
  TDBGridVx& grid = *fmMain->dgFormulas;
  return grid.CellHint(grid.CellRect(column, row).center(), cell);
}

TEST_F(SolverTest, TheOutputHintNamesTheErrorAndItsPlace) {
  const struct {
    const char* formula;
    const char* hint;
  } cases[] = {
      {"a/0", "Математическая ошибка: деление на ноль, аргумент вне области определения "
              "функции или недопустимое возведение в степень (позиция 4)"},
      {"1+nope*2", "Неизвестная переменная \"nope\" (позиция 7)"},
      {"2+", "Ожидалось число, переменная, функция или \"(\" (позиция 3)"},
      {"(1", "Ожидался знак действия или \")\" (позиция 3)"},
      {"b+1", ""},
  };
  MakeTables();
  AddVar("a", 1);
  AddVar("b", 2);
  for (const auto& c : cases)
    AddFormula("f", std::nullopt, c.formula);
  Start();
  for (int row = 0; row < static_cast<int>(std::size(cases)); ++row)
    EXPECT_EQ(HintAt(row), cases[row].hint) << cases[row].formula;
  EXPECT_EQ(HintAt(0, kFormula), "") << "only the Output column has hints";

  // The mouse resting on the cell shows the hint as a tooltip.
  auto* viewport = static_cast<QAbstractScrollArea&>(fm().dgFormulas->Widget()).viewport();
  const QPoint at = fm().dgFormulas->CellRect(kOutput, 1).center();
  QHelpEvent event(QEvent::ToolTip, at, viewport->mapToGlobal(at));
  QApplication::sendEvent(viewport, &event);
  EXPECT_EQ(QToolTip::text().toStdString(), cases[1].hint);
  QToolTip::hideText();
}

// The evaluation that fills Output locates each variable in the variables table, which
// moves it and posts its pending change; the hint's evaluation does neither.
TEST_F(SolverTest, TheHintLeavesTheVariablesAsTheyWere) {
  MakeTables();
  AddVar("a", 1);
  AddVar("b", 2);
  AddFormula("f", std::nullopt, "a/0");
  AddFormula("g", std::nullopt, "b");
  Start();
  TVXDBTable& vars = *dm().taVars;
  ASSERT_EQ(dm().taVarsName->AsString(), "b");
  vars.Edit();
  dm().taVarsValue->SetAsFloat(7);
  EXPECT_NE(HintAt(0), "");
  EXPECT_EQ(vars.State(), TDataSetState::Edit);
  EXPECT_EQ(dm().taVarsName->AsString(), "b");
  EXPECT_EQ(dm().taVarsValue->AsFloat(), 7);
  EXPECT_EQ(dm().taFormulas->State(), TDataSetState::Browse);
  EXPECT_EQ(dm().taFormulasName->AsString(), "f") << "the formulas' current record stays too";
  vars.Cancel();
}

TEST_F(SolverTest, AnOverflowIsNamedByItsMessage) {
  MakeTables();
  AddFormula("f", std::nullopt, "1");
  Start();
  TVXDBTable& formulas = *dm().taFormulas;
  formulas.Edit();
  // The text is stored; the recalculation that follows fails with the overflow.
  EXPECT_THROW(dm().taFormulasFormula->SetAsString("10^400"), EOverflow);
  EXPECT_EQ(HintAt(0), "Floating point overflow");
  formulas.Cancel();
}

} // namespace
} // namespace vx::test
