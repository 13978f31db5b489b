/*
 * Turns record-set and data-source events into text entries of one shared log, and builds the
 * variables module that the record-set tests start from. Watch replaces each event handler with a
 * lambda that appends a fixed name. TRecordingLink formats every data event it receives, with its
 * distance or field, before passing it on to the base link. TVars wires a memory table, three
 * persistent fields, a data source and a recording link into one module. OpenWith fills the table
 * and then empties the log, so a test sees only the entries its own actions cause.
 */
#include "Fixture.h"

#include "dataset/Field.h"

namespace vx::test {

// Maps each data event to the name used in log entries. A value outside the listed cases yields
// "?" rather than a null pointer.
const char* EventName(TDataEvent event) {
  switch (event) {
  case TDataEvent::FieldChange:
    return "FieldChange";
  case TDataEvent::RecordChange:
    return "RecordChange";
  case TDataEvent::DataSetChange:
    return "DataSetChange";
  case TDataEvent::DataSetScroll:
    return "DataSetScroll";
  case TDataEvent::LayoutChange:
    return "LayoutChange";
  case TDataEvent::UpdateRecord:
    return "UpdateRecord";
  case TDataEvent::UpdateState:
    return "UpdateState";
  case TDataEvent::CheckBrowseMode:
    return "CheckBrowseMode";
  case TDataEvent::PropertyChange:
    return "PropertyChange";
  case TDataEvent::FieldListChange:
    return "FieldListChange";
  case TDataEvent::FocusControl:
    return "FocusControl";
  case TDataEvent::ParentScroll:
    return "ParentScroll";
  case TDataEvent::DisabledStateChange:
    return "DisabledStateChange";
  }
  return "?";
}

void TEventLog::Watch(TDataSet& dataSet) {
  // The inner lambda captures the name pointer, not a copy; every name passed below is a string
  // literal, so it lives as long as the handler. The handlers capture this, so the log must
  // outlive any record set it watches.
  auto add = [this](const char* name) { return [this, name](TDataSet&) { Add(name); }; };
  // Assigning replaces any handler the record set had, so Watch and a test's own handler on the
  // same event exclude each other.
  dataSet.BeforeOpen = add("BeforeOpen");
  dataSet.AfterOpen = add("AfterOpen");
  dataSet.BeforeClose = add("BeforeClose");
  dataSet.AfterClose = add("AfterClose");
  dataSet.BeforeInsert = add("BeforeInsert");
  dataSet.AfterInsert = add("AfterInsert");
  dataSet.BeforeEdit = add("BeforeEdit");
  dataSet.AfterEdit = add("AfterEdit");
  dataSet.BeforePost = add("BeforePost");
  dataSet.AfterPost = add("AfterPost");
  dataSet.BeforeCancel = add("BeforeCancel");
  dataSet.AfterCancel = add("AfterCancel");
  dataSet.BeforeDelete = add("BeforeDelete");
  dataSet.AfterDelete = add("AfterDelete");
  dataSet.BeforeScroll = add("BeforeScroll");
  dataSet.AfterScroll = add("AfterScroll");
  dataSet.BeforeRefresh = add("BeforeRefresh");
  dataSet.AfterRefresh = add("AfterRefresh");
  dataSet.OnNewRecord = add("OnNewRecord");
}

void TEventLog::Watch(TDataSource& dataSource) {
  dataSource.OnStateChange = [this](TDataSource&) { Add("ds:OnStateChange"); };
  dataSource.OnDataChange = [this](TDataSource&, TField* field) {
    Add(std::string("ds:OnDataChange ") + (field != nullptr ? field->FieldName() : "-"));
  };
  dataSource.OnUpdateData = [this](TDataSource&) { Add("ds:OnUpdateData"); };
}

void TRecordingLink::DataEvent(TDataEvent event, TDataEventInfo& info) {
  std::string entry = name_ + ":" + EventName(event);
  // Only scroll entries carry the distance; a scroll of 0 logs "link:DataSetScroll 0". Field and
  // focus entries append the field name when a field is given.
  if (event == TDataEvent::DataSetScroll) entry += " " + std::to_string(info.Distance);
  if ((event == TDataEvent::FieldChange || event == TDataEvent::FocusControl) &&
      info.Field != nullptr)
    entry += " " + info.Field->FieldName();
  log_.Add(entry);
  // The entry is logged before the base link handles the event, so anything the base handling adds
  // to the log follows it.
  TDataLink::DataEvent(event, info);
}

// The link claims focus only when TakesFocus is set and a field is offered; it does so by nulling
// the caller's field pointer through the reference.
void TRecordingLink::FocusControl(TField*& field) {
  if (!TakesFocus || field == nullptr) return;
  log_.Add(name_ + ":takes focus");
  field = nullptr;
}

TVars::TVars() {
  // Every component is created under module; the link is held apart by the unique_ptr.
  table = TComponent::Create<TMemoryDataSet>(module);
  table->SetName("taVars");
  // The field definitions describe the stored columns, and the persistent fields below bind to
  // them by name. Output has no definition because it is calculated.
  table->AddFieldDef("Name", ftString, 30, true);
  table->AddFieldDef("Value", ftFloat);

  name = TComponent::Create<TStringField>(module);
  name->SetFieldName("Name");
  name->SetSize(30);
  name->SetRequired(true);
  name->SetDisplayLabel("Наименование");
  name->SetDataSet(table);

  value = TComponent::Create<TFloatField>(module);
  value->SetFieldName("Value");
  value->SetDataSet(table);

  output = TComponent::Create<TFloatField>(module);
  output->SetFieldName("Output");
  // A calculated field has no stored column; the display format "0.000" shows 1.5 as "1.500".
  output->SetFieldKind(fkCalculated);
  output->SetDisplayFormat("0.000");
  output->SetDataSet(table);

  source = TComponent::Create<TDataSource>(module);
  source->SetName("dsVars");
  source->SetDataSet(table);
  // The link writes into the fixture's own log, and its destructor detaches it from the source.
  link = std::make_unique<TRecordingLink>(log);
  link->SetDataSource(source);
}

void TVars::OpenWith(int count) {
  table->Open();
  // Record i gets the name 'A'+i and the value i+1, so a count of 2 gives ("A", 1) and ("B", 2).
  // Counts past 26 run beyond 'Z' into other characters.
  for (int i = 0; i < count; ++i)
    table->AppendRecord({std::string(1, static_cast<char>('A' + i)), static_cast<double>(i + 1)});
  // First leaves the cursor on "A". Take then drops the entries from opening and appending, so
  // each test's log starts empty.
  table->First();
  log.Take();
}

} // namespace vx::test
