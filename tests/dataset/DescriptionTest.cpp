// A data module read from its stored description: the record set's persistent fields are
// created with their properties, attached to the record set they are nested in, and its
// events are bound to the module's published methods by name; a second, inherited read
// changes properties of the same objects in place.
#include "dataset/DataSetClasses.h"
#include "dataset/DataSource.h"
#include "dataset/FloatFields.h"
#include "dataset/StringFields.h"
#include "framework/ClassRegistry.h"
#include "framework/DataModule.h"
#include "framework/Reader.h"
#include "support/MemoryDataSet.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// A memory record set shaped like the solver's variables table.
class TVarsTable : public TMemoryDataSet {
public:
  // The constructor gives the table two stored columns, Name with size 30 and Value as a float.
  // Output in the description has no definition here, which is why the first test expects its
  // FieldNo to be -1.
  explicit TVarsTable(TComponent* owner) : TMemoryDataSet(owner) {
    AddFieldDef("Name", ftString, 30, true);
    AddFieldDef("Value", ftFloat);
  }
};

class TdmVars : public TDataModule {
public:
  using TDataModule::TDataModule;

  // The reader binds this method by name from OnCalcFields. The counter lets a test see that the
  // binding worked. It writes Output as twice Value, so a Value of 2.5 gives 5, shown as "5.000"
  // through the field's DisplayFormat.
  void taVarsCalcFields(TDataSet& dataSet) {
    ++calculations;
    dataSet.FieldByName("Output").SetAsFloat(dataSet.FieldByName("Value").AsFloat() * 2);
  }

  int calculations = 0;
};

void RegisterTestClasses() {
  // A function-local static set by a lambda runs the registrations once. Every test and SetUp can
  // call this function again without registering a class twice.
  static const bool registered = [] {
    RegisterDataSetClasses();
    RegisterClass<TMemoryDataSet, TDataSet>("TMemoryDataSet");
    RegisterClass<TVarsTable, TMemoryDataSet>("TVarsTable");
    // The method list is what lets the text "taVarsCalcFields" resolve to the member function
    // while reading.
    RegisterClass<TdmVars, TDataModule>("TdmVars", {},
                                        {Method("taVarsCalcFields", &TdmVars::taVarsCalcFields)});
    return true;
  }();
  (void)registered;
}

// Objects nested inside taVars become that record set's persistent fields. dsVars names taVars as
// its DataSet, and the reader resolves that name to the component it created.
const char* const kDescription = R"(
object dmVars: TdmVars
  object taVars: TVarsTable
    Active = True
    OnCalcFields = taVarsCalcFields
    object taVarsName: TStringField
      DisplayLabel = 'Наименование'
      FieldName = 'Name'
      Required = True
      Size = 30
    end
    object taVarsValue: TFloatField
      DisplayLabel = 'Значение'
      FieldName = 'Value'
      MinValue = -100
      MaxValue = 100
    end
    object taVarsOutput: TFloatField
      FieldName = 'Output'
      Calculated = True
      DisplayFormat = '0.000'
      Alignment = taCenter
    end
  end
  object dsVars: TDataSource
    DataSet = taVars
    AutoEdit = False
  end
end
)";

class DescriptionTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterTestClasses();
    // The reader fills an existing module object, so the components it creates are found
    // afterwards by their object names.
    TReader(kDescription, "TdmVars").ReadRootComponent(module_);
    // The cast yields null if taVars is missing or is not a memory record set, and the ASSERT then
    // ends SetUp.
    table_ = dynamic_cast<TMemoryDataSet*>(module_.FindComponent("taVars"));
    ASSERT_NE(table_, nullptr);
  }

  // The fixture holds the module by value, with no owner.
  TdmVars module_{nullptr};
  TMemoryDataSet* table_ = nullptr;
};

TEST_F(DescriptionTest, CreatesPersistentFieldsWithTheirPropertiesAndBindsEvents) {
  ASSERT_TRUE(table_->Active()); // remembered while loading, opened by Loaded()
  // Because the fields come from the text, the record set does not build default fields from its
  // definitions.
  EXPECT_FALSE(table_->DefaultFields());
  ASSERT_EQ(table_->FieldCount(), 3);

  auto& name = dynamic_cast<TStringField&>(table_->FieldByName("Name"));
  EXPECT_EQ(&name, module_.FindComponent("taVarsName"));
  EXPECT_EQ(name.DisplayName(), "Наименование");
  EXPECT_TRUE(name.Required());
  EXPECT_EQ(name.Size(), 30);
  // Name is the first definition, so its FieldNo is 1.
  EXPECT_EQ(name.FieldNo(), 1);

  auto& value = dynamic_cast<TFloatField&>(table_->FieldByName("Value"));
  EXPECT_EQ(value.MinValue(), -100);
  EXPECT_EQ(value.MaxValue(), 100);

  auto& output = dynamic_cast<TFloatField&>(table_->FieldByName("Output"));
  EXPECT_EQ(output.FieldKind(), fkCalculated);
  EXPECT_EQ(output.FieldNo(), -1);
  EXPECT_EQ(output.Alignment(), taCenter);

  auto* source = dynamic_cast<TDataSource*>(module_.FindComponent("dsVars"));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->DataSet(), table_);
  EXPECT_FALSE(source->AutoEdit());

  table_->AppendRecord({std::string("A"), 2.5});
  // Only "at least once" is checked, because the number of OnCalcFields calls per append is not
  // fixed here.
  EXPECT_GT(module_.calculations, 0);
  EXPECT_EQ(output.DisplayText(), "5.000");
  EXPECT_THROW(value.SetAsFloat(101), EDatabaseError); // the range read from the text
}

TEST_F(DescriptionTest, AnInheritedReadUpdatesTheSameObjectsInPlace) {
  // The address is taken before the second read, so pointer equality afterwards proves the field
  // was changed and not replaced.
  TField* name = &table_->FieldByName("Name");
  // Each "inherited" entry names an object that already exists, and the read sets only the
  // properties listed.
  TAsInheritedReader(R"(
inherited dmVars: TdmVars
  inherited taVars: TVarsTable
    inherited taVarsName: TStringField
      DisplayLabel = 'Name'
    end
  end
end
)",
                     "TdmVars")
      .ReadRootComponent(module_);
  EXPECT_EQ(&table_->FieldByName("Name"), name);
  EXPECT_EQ(name->DisplayName(), "Name");
  EXPECT_EQ(table_->FieldCount(), 3);
  EXPECT_TRUE(table_->Active());
  EXPECT_TRUE(name->Required()); // what the second text does not name stays
}

// "Name" and "name" count as the same field name because field names compare without regard to
// case.
TEST(DescriptionErrors, TwoFieldsOfOneNameInARecordSetFailTheRead) {
  RegisterTestClasses();
  TdmVars module(nullptr);
  EXPECT_THROW(TReader(R"(
object dmVars: TdmVars
  object taVars: TVarsTable
    object f1: TStringField
      FieldName = 'Name'
    end
    object f2: TStringField
      FieldName = 'name'
    end
  end
end
)",
                       "TdmVars")
                   .ReadRootComponent(module),
               EDatabaseError);
}

} // namespace
} // namespace vx
