// What the solver's tests share: the data folder beside the test program, which the program
// opens as it opens the one beside kormiz; the tables made and filled by the vxdb tool, as
// scripts/run makes them; the program started as kormiz starts it, its window shown; and
// keys and clicks that go where the focus is, as the user's would. Failures the program's
// error display shows are collected instead of opening message boxes.
#pragma once

#include "app/Data.h"
#include "app/Main.h"
#include "tools/VxdbRun.h"

#include <QString>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace vx::test {

class SolverTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The folder the program opens: "data" beside the test program.
  static std::filesystem::path DataDir();
  // Makes the data folder with the solver's two empty tables.
  static void MakeTables();
  static void AddVar(const std::string& name, std::optional<double> value);
  static void AddFormula(const std::string& name, std::optional<double> input,
                         const std::string& formula);
  // Inserts a record given as a JSON object.
  static void Insert(const std::string& table, const std::string& line);

  // Starts the program and shows its window; Stop ends it as the application would.
  void Start();
  void Stop();

  // Keys and text go to the widget that has the focus.
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void Type(const QString& text);
  // Chooses a page by a click on its tab (0 formulas, 1 variables).
  void ShowPage(int index);
  // The text a grid shows in a cell of a visible row.
  static std::string Shown(TDBGridVx& grid, int row, int column);

  TdmMain& dm() const { return *dmMain; }
  TfmMain& fm() const { return *fmMain; }

  // The messages the error display showed, in order.
  std::vector<std::string> Errors;
};

// Columns of the two grids.
enum { kName, kInput, kFormula, kOutput };
enum { kVarName, kVarValue };

} // namespace vx::test
