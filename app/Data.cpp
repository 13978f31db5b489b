/*
 * Implements the data module: a global pointer to the first module made, the lookup of its
 * components once it is read, the Output calculation through the shared evaluator, and a diagnosis
 * that evaluates with a private evaluator. Both evaluations resolve names through FindVariable,
 * which searches a variables dataset first and then falls back to INPUT. Loaded must run before
 * any handler, since every handler dereferences the pointers it sets.
 */
#include "app/Data.h"

#include "dataset/DataSource.h"
#include "dataset/FloatFields.h"
#include "dataset/StringFields.h"
#include "dataset/VXDBDatabase.h"
#include "dataset/VXDBTable.h"
#include "framework/FindOwned.h"
#include "parser/FormulaParser.h"

namespace vx {

TdmMain* dmMain = nullptr;

namespace {

// Variable names are looked up in upper case (letters a to z only), case-insensitively.
void ToUpperAscii(std::string& name) {
  // Only ASCII letters change; other bytes, such as those of Cyrillic letters, stay as they are.
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// PartialKey off means a name must match the whole stored key: "AB" does not find "ABC".
constexpr TLocateOptions kByName{.CaseInsensitive = true, .PartialKey = false};

} // namespace

TdmMain::TdmMain(TComponent* owner) : TDataModule(owner) {
  // Only the first module claims the global; a later one leaves it alone.
  if (dmMain == nullptr) dmMain = this;
}

TdmMain::~TdmMain() {
  // Clears the global only when this module holds it, so destroying a second module keeps the
  // first one reachable.
  if (dmMain == this) dmMain = nullptr;
}

void TdmMain::Loaded() {
  TDataModule::Loaded();
  // The handlers below rely on these pointers, so Loaded must have run before any record is read.
  dbMain = &FindOwned<TVXDBDatabase>(*this, "dbMain");
  taVars = &FindOwned<TVXDBTable>(*this, "taVars");
  taVarsName = &FindOwned<TStringField>(*this, "taVarsName");
  taVarsValue = &FindOwned<TFloatField>(*this, "taVarsValue");
  taFormulas = &FindOwned<TVXDBTable>(*this, "taFormulas");
  taFormulasName = &FindOwned<TStringField>(*this, "taFormulasName");
  taFormulasInput = &FindOwned<TFloatField>(*this, "taFormulasInput");
  taFormulasFormula = &FindOwned<TStringField>(*this, "taFormulasFormula");
  taFormulasOutput = &FindOwned<TFloatField>(*this, "taFormulasOutput");
  dsVars = &FindOwned<TDataSource>(*this, "dsVars");
  dsFormulas = &FindOwned<TDataSource>(*this, "dsFormulas");
  FormulaParser = &FindOwned<TFormulaParser>(*this, "FormulaParser");
}

void TdmMain::taFormulasCalcFields(TDataSet&) {
  // With no Formula, Output is left unset.
  if (taFormulasFormula->IsNull()) return;
  FormulaParser->SetParseString(taFormulasFormula->AsString());
  FormulaParser->Parse();
  taFormulasOutput->SetAsFloat(
      FormulaParser->ParseFailed() ? 0 : ExtendedToDouble(FormulaParser->ParseResult()));
}

void TdmMain::FormulaParserGetVar(TComponent*, std::string_view varName, Extended& value,
                                  bool& found) {
  // Copied into a reusable buffer because FindVariable upper-cases in place and a string_view is
  // read-only.
  varName_.assign(varName);
  // Searches taVars itself, so a successful Locate moves the variables table's current record.
  found = FindVariable(taVars, taVarsValue, varName_, value);
}

bool TdmMain::FindVariable(TDataSet* vars, TField* valueField, std::string& name, Extended& value) {
  // For example, "x1" becomes "X1".
  ToUpperAscii(name);
  // The table is searched first, so a variable named "Input" hides the row's own Input.
  if (vars != nullptr && vars->Locate("Name", TVariant(name), kByName)) {
    value = valueField->AsFloat();
    return true;
  }
  // The comparison follows upper-casing, so "input" and "Input" both match.
  if (name == "INPUT") {
    value = taFormulasInput->AsFloat();
    return true;
  }
  return false;
}

// Failure is read afterwards through ParseFailed.
void TdmMain::FormulaParserParseError(TComponent*, int) {}

TVXDBTable& TdmMain::LookupTable() {
  if (lookupTable_ == nullptr) {
    // Owned by the module and unnamed, so no description can refer to it.
    lookupTable_ = TComponent::Create<TVXDBTable>(*this);
    // Shares the session, database and table name of taVars, so it reads the same stored table but
    // keeps its own cursor.
    lookupTable_->SetSessionName(taVars->SessionName());
    lookupTable_->SetDatabaseName(taVars->DatabaseName());
    lookupTable_->SetTableName(taVars->TableName());
    lookupTable_->SetReadOnly(true);
  }
  // An existing lookup that was closed is reopened on every call.
  if (!lookupTable_->Active()) lookupTable_->Open();
  return *lookupTable_;
}

TFormulaDiagnosis TdmMain::DiagnoseFormula() {
  TFormulaDiagnosis diagnosis;
  // Returns a diagnosis with Failed false, for which FormulaHint gives empty text.
  if (!taFormulas->Active() || taFormulasFormula->IsNull()) return diagnosis;
  // A parser of its own with no owner, so its handlers and state leave FormulaParser untouched.
  TFormulaParser parser(nullptr);
  // Read once; when the variables table is closed, no lookup is used and only INPUT resolves.
  const bool varsOpen = taVars->Active();
  size_t unknownEnd = 0;
  parser.SetOnGetVar([&](TComponent*, std::string_view name, Extended& value, bool& found) {
    // A copy, because FindVariable upper-cases its argument in place.
    std::string upper(name);
    TVXDBTable* lookup = varsOpen ? &LookupTable() : nullptr;
    found = FindVariable(lookup, lookup != nullptr ? &lookup->FieldByName("Value") : nullptr, upper,
                         value);
    if (!found && diagnosis.UnknownName.empty()) {
      diagnosis.UnknownName.assign(name);
      // Converts the view's offset into the parse string into a 1-based position just behind the
      // name: in "2*abc", name "abc" at offset 2 gives 2 + 3 + 1 = 6.
      unknownEnd = static_cast<size_t>(name.data() - parser.ParseString().data()) + name.size() + 1;
    }
  });
  parser.SetOnParseError([&](TComponent*, int code) { diagnosis.ParseError = code; });
  parser.SetParseString(taFormulasFormula->AsString());
  try {
    parser.Parse();
    diagnosis.Failed = parser.ParseFailed();
    // The converted value is discarded; the conversion is made only for the exception it can
    // raise.
    if (!diagnosis.Failed) ExtendedToDouble(parser.ParseResult());
  } catch (const std::exception& error) {
    diagnosis.Failed = true;
    diagnosis.Exception = error.what();
  }
  diagnosis.Position = diagnosis.ParseError != 0 ? parser.Position() : parser.MathErrorPosition();
  // The unknown name is the error only when the parse stopped right behind it.
  if (diagnosis.ParseError == 0 || diagnosis.Position != unknownEnd) diagnosis.UnknownName.clear();
  return diagnosis;
}

} // namespace vx
