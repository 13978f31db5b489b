// The solver's data module read from its stored description over the tables `vxdb
// init-solver` makes: the database and table components with their persistent fields, and a
// calculated output computed by the formula parser, whose variables are located in the
// variables table.
#include "dataset/DataSource.h"
#include "dataset/Field.h"
#include "dataset/VXDBDatabase.h"
#include "dataset/VXDBTable.h"
#include "dataset/VXDBTableClasses.h"
#include "engine/DataCursor.h"
#include "framework/ClassRegistry.h"
#include "framework/DataModule.h"
#include "framework/Reader.h"
#include "parser/FormulaParser.h"
#include "parser/FormulaParserClass.h"
#include "support/TempDir.h"
#include "tools/VxdbRun.h"

#include <cctype>
#include <gmock/gmock.h>

namespace vx::test {
namespace {

using ::testing::ElementsAre;

// The module class that the stored description names; its public methods are the handlers the
// description refers to by name.
class TdmSolver : public TDataModule {
public:
  using TDataModule::TDataModule;

  // Throws std::bad_cast when the named component is not a TVXDBTable.
  TVXDBTable& Table(const char* name) const {
    return dynamic_cast<TVXDBTable&>(*FindComponent(name));
  }

  // Calculated-field handler: it parses the record's Formula and stores the result in Output, or 0
  // when parsing fails. A null Formula leaves Output untouched. With a=1 and b=2, "2+3*4" gives
  // 14, "A+b" gives 3, and "missing+1" fails and gives 0.
  void taFormulasCalcFields(TDataSet& dataSet) {
    TField& formula = dataSet.FieldByName("Formula");
    if (formula.IsNull()) return;
    auto& parser = dynamic_cast<TFormulaParser&>(*FindComponent("FormulaParser"));
    parser.SetParseString(formula.AsString());
    parser.Parse();
    dataSet.FieldByName("Output").SetAsFloat(
        parser.ParseFailed() ? 0 : static_cast<double>(parser.ParseResult()));
  }

  // Variable lookup for the parser. It upper-cases ASCII letters only, then locates
  // case-insensitively, so "b" still finds the stored "b". value and found are set only on a
  // match; otherwise both keep what the parser passed in. Each Locate moves taVars, leaving it on
  // the variable looked up last.
  void FormulaParserGetVar(TComponent*, std::string_view varName, Extended& value, bool& found) {
    std::string name(varName);
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    TVXDBTable& vars = Table("taVars");
    if (vars.Locate("Name", TVariant(name), {.CaseInsensitive = true})) {
      value = vars.FieldByName("Value").AsFloat();
      found = true;
    }
  }

  // Parse errors are ignored here; taFormulasCalcFields checks ParseFailed instead.
  void FormulaParserParseError(TComponent*, int) {}
};

void RegisterSolverClasses() {
  // The static local runs the registration once per process, so every test can call this function.
  static const bool registered = [] {
    RegisterVXDBTableClasses();
    RegisterParserClasses();
    RegisterClass<TdmSolver, TDataModule>(
        "TdmSolver", {},
        {Method("taFormulasCalcFields", &TdmSolver::taFormulasCalcFields),
         Method("FormulaParserGetVar", &TdmSolver::FormulaParserGetVar),
         Method("FormulaParserParseError", &TdmSolver::FormulaParserParseError)});
    return true;
  }();
  (void)registered;
}

// The text the reader builds the module from. Event properties name the methods registered above,
// and references such as DataSet = taVars resolve by component name.
const char* const kDescription = R"(
object dmMain: TdmSolver
  object dbMain: TVXDBDatabase
    DatabaseName = 'Numeta'
    EngineVersion = '4.19'
    SessionName = 'Default'
    KeepTablesOpen = False
    Directory = '/nowhere/at/design/time/'
  end
  object taVars: TVXDBTable
    AutoDisplayLabels = False
    CopyOnAppend = False
    DatabaseName = 'Numeta'
    EngineVersion = '4.19'
    TableName = 'Vars'
    object taVarsName: TStringField
      DisplayLabel = 'Наименование'
      FieldName = 'Name'
      Origin = 'Vars.Name'
      Required = True
      Size = 30
    end
    object taVarsValue: TFloatField
      DisplayLabel = 'Значение'
      FieldName = 'Value'
      Origin = 'Vars.Value'
    end
  end
  object taFormulas: TVXDBTable
    AutoDisplayLabels = False
    CopyOnAppend = False
    DatabaseName = 'Numeta'
    EngineVersion = '4.19'
    TableName = 'Formulas'
    OnCalcFields = taFormulasCalcFields
    object taFormulasName: TStringField
      DisplayLabel = 'Наименование'
      FieldName = 'Name'
      Origin = 'Formulas.Name'
      Required = True
      Size = 30
    end
    object taFormulasInput: TFloatField
      DisplayLabel = 'Вход'
      FieldName = 'Input'
      Origin = 'Formulas.Input'
    end
    object taFormulasFormula: TStringField
      DisplayLabel = 'Формула'
      FieldName = 'Formula'
      Origin = 'Formulas.Formula'
      Required = True
      Size = 100
    end
    object taFormulasOutput: TFloatField
      DisplayLabel = 'Выход'
      FieldKind = fkCalculated
      FieldName = 'Output'
      DisplayFormat = '0.000'
      Calculated = True
    end
  end
  object dsVars: TDataSource
    DataSet = taVars
  end
  object dsFormulas: TDataSource
    DataSet = taFormulas
  end
  object FormulaParser: TFormulaParser
    OnGetVar = FormulaParserGetVar
    OnParseError = FormulaParserParseError
  end
end
)";

TEST(TableDataModule, TheSolversModuleOpensItsTablesAndComputesOutputs) {
  RegisterSolverClasses();
  TTempDir dir;
  const std::string data = dir / "data";
  // init-solver makes the Vars and Formulas tables, and the inserts feed them through the
  // command-line tool with one JSON record per line.
  ASSERT_EQ(RunVxdb({"init-solver", dir.Path().string()}).ExitCode, 0);
  ASSERT_EQ(RunVxdb({"insert", dir.Path().string(), "Vars"},
                    "{\"Name\": \"a\", \"Value\": 1}\n{\"Name\": \"b\", \"Value\": 2}\n")
                .ExitCode,
            0);
  ASSERT_EQ(RunVxdb({"insert", dir.Path().string(), "Formulas"},
                    "{\"Name\": \"F1\", \"Formula\": \"2+3*4\"}\n"
                    "{\"Name\": \"F2\", \"Formula\": \"missing+1\"}\n"
                    "{\"Name\": \"F3\", \"Formula\": \"A+b\"}\n")
                .ExitCode,
            0);

  TdmSolver module(nullptr);
  TReader(kDescription, "TdmSolver").ReadRootComponent(module);
  TVXDBTable& vars = module.Table("taVars");
  TVXDBTable& formulas = module.Table("taFormulas");
  EXPECT_FALSE(vars.Active());
  auto& database = dynamic_cast<TVXDBDatabase&>(*module.FindComponent("dbMain"));
  // The tables open only after the database points at the temporary directory and connects.
  database.SetDirectory(dir.Path().string() + "/");
  database.SetConnected(true);
  vars.Open();
  formulas.Open();
  EXPECT_EQ(vars.Database(), &database);

  std::vector<std::string> outputs;
  // Each record read runs taFormulasCalcFields, so Output is computed per record, and DisplayText
  // applies "0.000".
  for (formulas.First(); !formulas.Eof(); formulas.Next())
    outputs.push_back(formulas.FieldByName("Output").DisplayText());
  EXPECT_THAT(outputs, ElementsAre("14.000", "0.000", "3.000"));
  // F3 looks up A and then b, so taVars rests on "b".
  EXPECT_EQ(vars.FieldByName("Name").AsString(), "b") << "on the variable looked up last";
  EXPECT_GT(vars.Handle()->IndexLocates(), 0);
  // Index locates counted above zero and scan locates at zero show that each lookup took the index
  // path.
  EXPECT_EQ(vars.Handle()->ScanLocates(), 0) << "the index on Name serves every lookup";
  EXPECT_EQ(formulas.FieldByName("Name").DisplayName(), "Наименование");
}

} // namespace
} // namespace vx::test
