// TdmMain: the solver's data module. It owns the database and the two tables with their
// field objects, the data sources the main window's grids show, and the evaluator, and it
// holds the rules that make the program a solver: every time a formula record is read its
// Output is computed from its Formula text, with the variables looked up by name, without
// regard to case, in the variables table, and INPUT standing for the row's own Input. A
// formula that fails shows 0; an overflow fails the reading of its record. Everything is
// made from the stored description (resources/forms/TdmMain.txt); nothing is connected
// until the main window's creation handler opens the database.
#pragma once

#include "app/FormulaHint.h"
#include "framework/DataModule.h"
#include "platform/Extended.h"

#include <string>
#include <string_view>

namespace vx {

class TDataSet;
class TDataSource;
class TField;
class TFloatField;
class TFormulaParser;
class TStringField;
class TVXDBDatabase;
class TVXDBTable;

class TdmMain : public TDataModule {
public:
  explicit TdmMain(TComponent* owner);
  ~TdmMain() override;

  // Published handlers.
  // Computes Output of the formula record being read.
  void taFormulasCalcFields(TDataSet& dataSet);
  // A variable of the formula: the variables table's record of that name (its current
  // record afterwards), else the row's Input for INPUT.
  void FormulaParserGetVar(TComponent* sender, std::string_view varName, Extended& value,
                           bool& found);
  // The error code is not used: a failing formula shows 0.
  void FormulaParserParseError(TComponent* sender, int parseError);

  // Why the formula of the formulas table's active record fails, for the hint over its
  // Output. It evaluates that record's text again as the calculation does, but looks the
  // variables up through a lookup table of its own, so that the variables table keeps its
  // current record and its pending change: nothing the window shows moves.
  TFormulaDiagnosis DiagnoseFormula();

  // The components, found when the module has been read.
  TVXDBDatabase* dbMain = nullptr;
  TVXDBTable* taVars = nullptr;
  TStringField* taVarsName = nullptr;
  TFloatField* taVarsValue = nullptr;
  TVXDBTable* taFormulas = nullptr;
  TStringField* taFormulasName = nullptr;
  TFloatField* taFormulasInput = nullptr;
  TStringField* taFormulasFormula = nullptr;
  TFloatField* taFormulasOutput = nullptr;
  TDataSource* dsVars = nullptr;
  TDataSource* dsFormulas = nullptr;
  TFormulaParser* FormulaParser = nullptr;

protected:
  void Loaded() override;

private:
  // The lookup the diagnosis evaluates with, opened on the variables table when first used.
  TVXDBTable& LookupTable();
  // The solver's variable rule, shared by the computation and the hint: `name` is put in
  // upper case and looked up without regard to case in `vars` (when given), whose `valueField`
  // gives the value (0 when null); else INPUT is the formula row's input. Whether found.
  bool FindVariable(TDataSet* vars, TField* valueField, std::string& name, Extended& value);

  std::string varName_; // the name being looked up, kept to spare an allocation per lookup
  TVXDBTable* lookupTable_ = nullptr;
};

// The data module; null while there is none.
extern TdmMain* dmMain;

} // namespace vx
