// The solver's computation through the real program: every formula record read gets its
// Output from its Formula, with variables found by name without regard to case and INPUT
// standing for the row's Input; a failing formula shows 0.000.
#include "SolverFixture.h"
#include "dataset/FloatFields.h"
#include "dataset/StringFields.h"
#include "dataset/VXDBTable.h"
#include "grid/DBGridVx.h"

#include <gmock/gmock.h>

namespace vx::test {
namespace {

TEST_F(SolverTest, OutputIsComputedFromTheFormulaOfEachRecordRead) {
  const struct {
    std::optional<double> input;
    const char* formula;
    const char* shown;
  } cases[] = {
      {std::nullopt, "2+3*4", "14.000"},
      {std::nullopt, "1/0", "0.000"},
      {std::nullopt, "SQRT(-1)", "0.000"},
      {3, "input*2", "6.000"},
      {3, "INPUT*2", "6.000"},
      {std::nullopt, "INPUT*2", "0.000"},
      {std::nullopt, "x+1", "6.000"},
      {std::nullopt, "empty+1", "1.000"},
      {std::nullopt, "missing+1", "0.000"},
      {std::nullopt, "2*", "0.000"},
  };
  MakeTables();
  AddVar("X", 5);
  AddVar("Empty", std::nullopt);
  for (const auto& c : cases)
    AddFormula(c.formula, c.input, c.formula);
  Start();
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(Shown(*fm().dgFormulas, 0, kOutput), "14.000") << "as the grid shows it";
  TVXDBTable& formulas = *dm().taFormulas;
  formulas.First();
  for (const auto& c : cases) {
    ASSERT_FALSE(formulas.Eof()) << c.formula;
    EXPECT_EQ(dm().taFormulasFormula->AsString(), c.formula);
    EXPECT_EQ(dm().taFormulasOutput->DisplayText(), c.shown) << c.formula;
    formulas.Next();
  }
}

TEST_F(SolverTest, AVariableNamedInputHidesTheRowsInput) {
  MakeTables();
  AddVar("input", 10);
  AddFormula("f", 3, "INPUT");
  Start();
  EXPECT_EQ(Shown(*fm().dgFormulas, 0, kOutput), "10.000");
}

// The lookup is a locate on the variables table: it is left on the last variable found.
TEST_F(SolverTest, TheVariablesFollowTheLastVariableLookedUp) {
  MakeTables();
  for (const char* name : {"a", "b", "c"})
    AddVar(name, 1);
  AddFormula("f", std::nullopt, "c+A");
  Start();
  EXPECT_EQ(Shown(*fm().dgFormulas, 0, kOutput), "2.000");
  EXPECT_EQ(dm().taVarsName->AsString(), "a");
}

TEST_F(SolverTest, AResultBeyondTheFloatFieldFailsTheReadingOfItsRecord) {
  MakeTables();
  AddFormula("big", std::nullopt, "10^400");
  Start();
  EXPECT_THAT(Errors, ::testing::Contains("Floating point overflow"));
}

// A variable typed on one page is used by a formula typed on the other; the output shows
// as soon as the formula's text is written.
TEST_F(SolverTest, AVariableAndAFormulaTypedByTheUser) {
  MakeTables();
  Start();
  ShowPage(1);
  fm().dgVars->SetFocus();
  Key(Qt::Key_Down); // an empty table: a new record
  Type("rate");
  Key(Qt::Key_Tab);
  Type("1.5");
  Key(Qt::Key_Down); // posts, and appends a blank record that leaving the page drops
  ShowPage(0);
  EXPECT_EQ(dm().taVars->State(), TDataSetState::Browse);

  fm().dgFormulas->SetFocus();
  Key(Qt::Key_Down);
  EXPECT_EQ(Shown(*fm().dgFormulas, 0, kOutput), "") << "no formula yet, so no output";
  Type("f");
  Key(Qt::Key_Tab);
  Type("4");
  Key(Qt::Key_Tab);
  Type("RATE*input");
  Key(Qt::Key_Tab);
  EXPECT_EQ(Shown(*fm().dgFormulas, 0, kOutput), "6.000");
  Key(Qt::Key_Down);
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_EQ(RunVxdb({"count", DataDir().string(), "Formulas"}).Out, "1\n");
  EXPECT_EQ(RunVxdb({"count", DataDir().string(), "Vars"}).Out, "1\n");
}

} // namespace
} // namespace vx::test
