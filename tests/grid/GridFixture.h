// What the grid tests share: a window with two pages, the first holding a grid over a record
// set shaped like the solver's formulas table (Name, Input, Formula and the calculated
// Output, which is Input x 2), the second a plain edit to move the focus to; and helpers that
// press keys where the focus is and read what the grid shows. The record set is a memory one
// unless a test makes another (CreateRecordSet).
#pragma once

#include "dataset/DataSource.h"
#include "dataset/FloatFields.h"
#include "dataset/StringFields.h"
#include "framework/ui/Forms.h"
#include "framework/ui/PageControl.h"
#include "framework/ui/StdCtrls.h"
#include "grid/DBGridVx.h"
#include "support/MemoryDataSet.h"

#include <QLineEdit>
#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace vx::test {

// Column indices of the grid.
enum { kName, kInput, kFormula, kOutput };

class GridTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // The closed record set the grid shows, owned by `module`, with the columns Name,
  // Input and Formula.
  virtual TDataSet& CreateRecordSet();

  // Opens the record set with `count` records named "A", "B", ... with Input 1, 2, ...
  void OpenWith(int count);

  // Key presses and typing go to the widget that has the focus, as the user's would.
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void Type(const QString& text);
  // The widget keys go to; the form is made active again when no window has the focus.
  QWidget* FocusWidget();
  void FocusGrid();
  // Chooses the second page, as a click on its tab does.
  void SwitchPage();

  // What the grid shows: the text of a cell in a visible row, and the current record.
  std::string Shown(int row, int column);
  std::string Current() const { return name->AsString(); }
  TDataSetState State() const { return records->State(); }
  bool EditorOpen() const { return grid->EditorMode(); }
  std::string EditorText() const { return grid->InplaceEditor().text().toStdString(); }

  std::unique_ptr<TComponent> module;
  TDataSet* records = nullptr;
  TMemoryDataSet* table = nullptr; // the memory record set, when records is one
  TStringField* name = nullptr;
  TFloatField* input = nullptr;
  TStringField* formula = nullptr;
  TFloatField* output = nullptr;
  TDataSource* source = nullptr;

  std::unique_ptr<TForm> form;
  TPageControl* pages = nullptr;
  TDBGridVx* grid = nullptr;
  TEdit* other = nullptr;
};

} // namespace vx::test
