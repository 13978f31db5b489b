// Calculated fields: when they are computed, what the handler sees, and how they are kept.
#include "Fixture.h"

#include <gtest/gtest.h>

namespace vx::test {
namespace {

// Output = Value * 10, left unset when Value is null; every call is counted with the Name
// of the record being computed.
struct TCalc {
  explicit TCalc(TVars& v) : v_(v) {
    v.table->OnCalcFields = [this](TDataSet&) {
      seen.push_back(v_.name->AsString());
      if (!v_.value->IsNull()) v_.output->SetAsFloat(v_.value->AsFloat() * 10);
    };
  }
  std::vector<std::string> seen;

private:
  TVars& v_;
};

TEST(CalcFields, ComputedOnceForEveryRecordReadIntoABuffer) {
  TVars v;
  TRecordingLink grid(v.log, "grid");
  grid.SetBufferCount(3);
  grid.SetDataSource(v.source);
  TCalc calc(v);
  v.OpenWith(5);
  calc.seen.clear();

  v.table->First();
  EXPECT_EQ(calc.seen, (std::vector<std::string>{"A", "B", "C"}));
  calc.seen.clear();
  v.table->MoveBy(2); // within the window
  EXPECT_TRUE(calc.seen.empty());
  v.table->Next(); // fetches D
  EXPECT_EQ(calc.seen, (std::vector<std::string>{"D"}));

  // Each buffer keeps its own values; the handler read the record being fetched, not the
  // active one.
  for (int row = 0; row < 3; ++row) {
    grid.SetActiveRecord(row);
    EXPECT_EQ(v.output->AsFloat(), (row + 2) * 10.0) << row;
  }
}

TEST(CalcFields, UnsetCalculatedFieldIsNull) {
  TVars v;
  TCalc calc(v);
  v.OpenWith(1);
  v.table->Append();
  v.name->SetAsString("N");
  v.table->Post();
  EXPECT_TRUE(v.output->IsNull());
  EXPECT_EQ(v.output->DisplayText(), "");
  v.table->First();
  EXPECT_EQ(v.output->DisplayText(), "10.000");
}

TEST(CalcFields, RecomputedOnEditAndAfterEachDataFieldChange) {
  TVars v;
  TCalc calc(v);
  v.OpenWith(2);
  calc.seen.clear();

  v.table->Edit();
  EXPECT_EQ(calc.seen.size(), 1u);
  EXPECT_FALSE(v.table->Modified()); // writing Output marks nothing
  v.value->SetAsFloat(4);
  EXPECT_EQ(calc.seen.size(), 2u);
  EXPECT_EQ(v.output->AsFloat(), 40); // the pending value
  EXPECT_TRUE(v.table->Modified());
  v.table->Cancel();

  v.table->SetAutoCalcFields(false);
  v.table->Edit();
  calc.seen.clear();
  v.value->SetAsFloat(5);
  EXPECT_TRUE(calc.seen.empty());
}

TEST(CalcFields, OnlyCalculatedFieldsCanBeWrittenWhileCalculating) {
  TVars v;
  std::string failure;
  v.table->OnCalcFields = [&](TDataSet& dataSet) {
    // (After a field change the handler runs in Edit or Insert, where it could write.)
    if (dataSet.State() != TDataSetState::CalcFields) return;
    try {
      v.value->SetAsFloat(1);
    } catch (const EDatabaseError& e) {
      failure = e.what();
    }
  };
  v.OpenWith(1);
  EXPECT_EQ(failure, "Table is not in edit or insert mode");
  // Outside the handler a calculated field cannot be written while browsing either.
  try {
    v.output->SetAsFloat(1);
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Table is not in edit or insert mode");
  }
}

TEST(CalcFields, TheCalculatedAreaHoldsANullFlagAndTheValue) {
  struct TProbe : TMemoryDataSet {
    using TDataSet::CalcFieldsSize;
    using TMemoryDataSet::TMemoryDataSet;
  };
  TComponent module(nullptr);
  auto* table = TComponent::Create<TProbe>(module);
  table->AddFieldDef("Value", ftFloat);
  auto* output = TComponent::Create<TFloatField>(module);
  output->SetFieldName("Output");
  output->SetCalculated(true);
  output->SetDataSet(table);
  table->Open();
  EXPECT_EQ(table->CalcFieldsSize(), 9);
  EXPECT_EQ(output->FieldNo(), -1);
  EXPECT_TRUE(table->DefaultFields() == false);
}

TEST(CalcFields, LookupFieldTakesItsValueFromAnotherRecordSet) {
  TVars vars;
  vars.OpenWith(3);
  TComponent module(nullptr);
  auto* formulas = TComponent::Create<TMemoryDataSet>(module);
  formulas->AddFieldDef("VarName", ftString, 30);
  auto* varName = TComponent::Create<TStringField>(module);
  varName->SetFieldName("VarName");
  varName->SetSize(30);
  varName->SetDataSet(formulas);
  auto* varValue = TComponent::Create<TFloatField>(module);
  varValue->SetFieldName("VarValue");
  varValue->SetFieldKind(fkLookup);
  varValue->SetLookupDataSet(vars.table);
  varValue->SetKeyFields("VarName");
  varValue->SetLookupKeyFields("Name");
  varValue->SetLookupResultField("Value");
  varValue->SetDataSet(formulas);
  formulas->Open();
  formulas->AppendRecord({"B"});
  formulas->AppendRecord({"Q"});
  formulas->First();
  EXPECT_EQ(varValue->AsFloat(), 2);
  formulas->Next();
  EXPECT_TRUE(varValue->IsNull());
  // The other record set did not move.
  EXPECT_EQ(vars.Current(), "A");
}

} // namespace
} // namespace vx::test
