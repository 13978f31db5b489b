// Field objects at open and close: default fields, persistent fields, binding, and
// opening a record set whose owner is being read from its description.
#include "Fixture.h"
#include "dataset/BlobFields.h"
#include "dataset/NumericFields.h"

#include <gtest/gtest.h>

namespace vx::test {
namespace {

TEST(Binding, DefaultFieldsLiveWhileTheRecordSetIsOpen) {
  TComponent module(nullptr);
  auto* table = TComponent::Create<TMemoryDataSet>(module);
  table->AddFieldDef("Name", ftString, 30, true);
  table->AddFieldDef("Count", ftInteger);
  table->AddFieldDef("Notes", ftMemo);
  table->Open();
  EXPECT_TRUE(table->DefaultFields());
  ASSERT_EQ(table->FieldCount(), 3);
  TField& name = table->FieldByName("Name");
  EXPECT_EQ(name.Owner(), table);
  EXPECT_EQ(name.Size(), 30);
  EXPECT_TRUE(name.Required());
  EXPECT_EQ(name.DisplayWidth(), 30);
  EXPECT_EQ(table->FieldByName("Count").FieldNo(), 2);
  EXPECT_EQ(table->FieldByName("Count").Alignment(), taRightJustify);
  EXPECT_NE(dynamic_cast<TMemoField*>(&table->FieldByName("Notes")), nullptr);
  table->Close();
  EXPECT_EQ(table->FieldCount(), 0);
  EXPECT_FALSE(table->DefaultFields());
}

TEST(Binding, PersistentFieldsSurviveClosingAndAreBoundAgain) {
  TVars v;
  v.OpenWith(1);
  EXPECT_FALSE(v.table->DefaultFields());
  EXPECT_EQ(v.name->FieldNo(), 1);
  EXPECT_EQ(v.value->FieldNo(), 2);
  EXPECT_EQ(v.output->FieldNo(), -1);
  v.table->Close();
  EXPECT_EQ(v.table->FieldCount(), 3);
  EXPECT_EQ(v.name->FieldNo(), 0);
  v.table->Open();
  EXPECT_EQ(v.name->FieldNo(), 1);
  EXPECT_EQ(v.Current(), "A");
}

TEST(Binding, FieldsAndRecordSetsLetGoOfEachOther) {
  TVars v;
  v.OpenWith(1);
  // Destroying a bound field closes its record set first.
  v.module.DestroyComponent(v.output);
  EXPECT_FALSE(v.table->Active());
  EXPECT_EQ(v.table->FieldCount(), 2);
  // A record set that goes leaves its fields without one, and its data sources empty.
  v.module.DestroyComponent(v.table);
  EXPECT_EQ(v.name->DataSet(), nullptr);
  EXPECT_EQ(v.source->DataSet(), nullptr);
  EXPECT_FALSE(v.link->Active());
}

TEST(Binding, ActiveIsAppliedWhenTheOwnerHasBeenRead) {
  TVars v;
  v.table->SetLoading(true);
  v.table->SetActive(true);
  EXPECT_FALSE(v.table->Active());
  v.table->Loaded();
  EXPECT_TRUE(v.table->Active());
}

TEST(Binding, AFieldReadFromADescriptionIsNamedAfterItIsAttached) {
  TVars v;
  auto* later = TComponent::Create<TIntegerField>(v.module);
  later->SetLoading(true);
  later->SetDataSet(v.table);
  later->SetFieldName("value"); // checked when reading is done
  EXPECT_THROW(later->Loaded(), EDatabaseError);
  later->SetLoading(true);
  later->SetFieldName("Count");
  later->Loaded();
  EXPECT_EQ(v.table->FindField("Count"), later);
}

TEST(Binding, DestroyingTheOwnerFiresNoEventsOfItsComponents) {
  // The events of a module's components are bound to the module, which is going.
  TEventLog log;
  auto module = std::make_unique<TComponent>(nullptr);
  auto* table = TComponent::Create<TMemoryDataSet>(*module);
  table->AddFieldDef("Name", ftString, 10);
  auto* name = TComponent::Create<TStringField>(*module);
  name->SetFieldName("Name");
  name->SetDataSet(table);
  auto* source = TComponent::Create<TDataSource>(*module);
  source->SetDataSet(table);
  TRecordingLink link(log);
  link.SetDataSource(source);
  table->Open();
  log.Watch(*table);
  log.Watch(*source);
  log.Take();
  module.reset();
  // Only the grid, which lives on, hears that the data went.
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"link:UpdateState", "link:ActiveChanged"}));
  EXPECT_EQ(link.DataSource(), nullptr);
}

} // namespace
} // namespace vx::test
