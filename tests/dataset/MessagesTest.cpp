// Every failure of the record-set layer, with the component named in front where the
// message belongs to a record set or a data source.
#include "Fixture.h"
#include "dataset/BinaryFields.h"
#include "dataset/BlobFields.h"
#include "dataset/NumericFields.h"

#include <gtest/gtest.h>

namespace vx::test {
namespace {

// One row of the table: the exact text expected from EDatabaseError and the action meant to throw
// it against a fresh TVars.
struct MessageCase {
  const char* expected;
  std::function<void(TVars&)> action;
};

// A closed record set "taT" in the fixture's module with one column.
TMemoryDataSet& Other(TVars& v, TFieldType type, int size = 0) {
  // Left closed, so a test can attach a persistent field named Code before opening and see it
  // checked against the single definition.
  auto* t = TComponent::Create<TMemoryDataSet>(v.module);
  t->SetName("taT");
  t->AddFieldDef("Code", type, size);
  return *t;
}

// Creates an unattached field under the module; the caller decides whether it joins a record set.
template <class T> T& NewField(TVars& v, const char* name) {
  auto* field = TComponent::Create<T>(v.module);
  field->SetFieldName(name);
  return *field;
}

TEST(Messages, FailureTable) {
  const MessageCase cases[] = {
      {"taVars: Cannot perform this operation on a closed dataset",
       [](TVars& v) {
         v.table->Close();
         v.table->Next();
       }},
      {"taVars: Cannot perform this operation on an open dataset",
       [](TVars& v) { v.name->SetSize(10); }},
      {"taVars: Dataset not in edit or insert mode", [](TVars& v) { v.table->Post(); }},
      {"taVars: Cannot perform this operation on an empty dataset",
       [](TVars& v) {
         // OpenWith(2) leaves two records, so it is the third Delete that meets an empty record
         // set.
         v.table->Delete();
         v.table->Delete();
         v.table->Delete();
       }},
      {"taVars: Cannot modify a read-only dataset",
       [](TVars& v) {
         v.table->SetReadOnly(true);
         v.table->Edit();
       }},
      {"taVars: Record not found",
       [](TVars& v) {
         // The bookmark outlives its record once that record is deleted, so going back to it
         // fails.
         const TBookmark first = v.table->GetBookmark();
         v.table->Delete();
         v.table->GotoBookmark(first);
       }},
      {"taVars: Field 'Nope' not found", [](TVars& v) { v.table->FieldByName("Nope"); }},
      {"taVars: Field 'Nope' not found",
       [](TVars& v) {
         std::vector<TField*> list;
         v.table->GetFieldList(list, "Name;Nope");
       }},
      {"Field 'Наименование' must have a value",
       [](TVars& v) {
         // Name is required and the appended record leaves it blank. The message uses the display
         // label and, being about a field, carries no component prefix.
         v.table->Append();
         v.table->Post();
       }},
      {"taVars: Field 'Notes' cannot be a calculated or lookup field",
       [](TVars& v) {
         // Fields change only on a closed record set, hence the Close before a calculated memo
         // field is attached.
         v.table->Close();
         auto& notes = NewField<TMemoField>(v, "Notes");
         notes.SetCalculated(true);
         notes.SetDataSet(v.table);
         v.table->Open();
       }},
      {"taT: Type mismatch for field 'Code', expecting: Integer actual: String",
       [](TVars& v) {
         TMemoryDataSet& t = Other(v, ftString, 10);
         NewField<TIntegerField>(v, "Code").SetDataSet(&t);
         t.Open();
       }},
      {"taT: Size mismatch for field 'Code', expecting: 4 actual: 8",
       [](TVars& v) {
         TMemoryDataSet& t = Other(v, ftBytes, 8);
         auto& code = NewField<TBytesField>(v, "Code");
         // The field asks for 4 bytes while the definition has 8, and opening reports the
         // difference.
         code.SetSize(4);
         code.SetDataSet(&t);
         t.Open();
       }},
      {"taT: Field 'Missing' not found",
       [](TVars& v) {
         TMemoryDataSet& t = Other(v, ftFloat);
         NewField<TFloatField>(v, "Missing").SetDataSet(&t);
         t.Open();
       }},
      {"Field 'Loose' has no dataset",
       [](TVars& v) { NewField<TFloatField>(v, "Loose").AsFloat(); }},
      {"Cannot access field 'Value' as type Boolean", [](TVars& v) { v.value->AsBoolean(); }},
      {"'x' is not a valid floating point value for field 'Value'",
       [](TVars& v) {
         v.table->Edit();
         v.value->SetAsString("x");
       }},
      {"5 is not a valid value for field 'Value'. The allowed range is 1 to 2",
       [](TVars& v) {
         // With the range 1 to 2, setting 5 is refused with both limits in the message.
         v.value->SetMinValue(1);
         v.value->SetMaxValue(2);
         v.table->Edit();
         v.value->SetAsFloat(5);
       }},
      {"Invalid value for field 'Value'",
       [](TVars& v) {
         v.table->Edit();
         v.value->SetAsVariant(TVariant::FromArray({1}));
       }},
      {"Invalid field size",
       [](TVars& v) {
         v.table->Close();
         // A size of -1 is refused by the field itself, so no component name leads the message.
         v.name->SetSize(-1);
       }},
      {"taVars: Duplicate field name 'NAME'",
       [](TVars& v) {
         v.table->Close();
         // Field names compare without case, so "NAME" clashes with the existing Name.
         NewField<TStringField>(v, "NAME").SetDataSet(v.table);
       }},
      {"taVars: Field name missing",
       [](TVars& v) {
         v.table->Close();
         NewField<TStringField>(v, "").SetDataSet(v.table);
       }},
      {"dsVars: Circular datalinks are not allowed",
       [](TVars& v) {
         TMemoryDataSet& detail = Other(v, ftString, 10);
         // detail already follows v.source, so pointing v.source at detail would make the two feed
         // each other.
         detail.SetMasterSource(v.source);
         v.source->SetDataSet(&detail);
       }},
      {"Cannot perform this operation on a closed dataset",
       [](TVars& v) {
         // With the name emptied, the same closed-dataset message comes without a prefix.
         v.table->SetName("");
         v.table->Close();
         v.table->First();
       }},
  };
  // Each case gets its own fixture with two open records, so no case sees another's changes. An
  // action that throws nothing is a failure, and an exception of any other type escapes the loop
  // and fails the test.
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.expected);
    TVars v;
    v.OpenWith(2);
    try {
      c.action(v);
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), c.expected);
    }
  }
}

} // namespace
} // namespace vx::test
