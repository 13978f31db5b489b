// The record set's field list: lookup by name, binding to the field definitions at open,
// calculated and lookup fields, required fields.
#include "dataset/DataErrors.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "platform/MessageFormat.h"

#include <algorithm>

namespace vx {

namespace {

// Strips spaces only, not other whitespace. A text made of spaces gives an empty string.
std::string Trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return std::string(text.substr(begin, text.find_last_not_of(' ') + 1 - begin));
}

} // namespace

TField* TDataSet::FindField(const std::string& name) const {
  // Names compare with SameText, and the first field that matches wins.
  for (TField* field : fields_)
    if (SameText(field->FieldName(), name)) return field;
  return nullptr;
}

TField& TDataSet::FieldByName(const std::string& name) const {
  TField* field = FindField(name);
  if (field == nullptr) DatabaseError(Format(msg::FieldNotFound, {name}), this);
  return *field;
}

// Splits names at ';', trims each piece and skips empty ones, so "A; B;" yields A then B. The loop
// runs while start <= size so that the piece after the last ';' is read. An unknown name raises
// through FieldByName. Found fields are appended, and list is not cleared.
void TDataSet::GetFieldList(std::vector<TField*>& list, const std::string& names) const {
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string::npos) end = names.size();
    std::string name = Trimmed(std::string_view(names).substr(start, end - start));
    if (!name.empty()) list.push_back(&FieldByName(name));
    start = end + 1;
  }
}

TVariant TDataSet::FieldValues(const std::string& names) const {
  std::vector<TField*> list;
  GetFieldList(list, names);
  // One name gives the field's own value. Several names, or none, give an array.
  if (list.size() == 1) return list[0]->AsVariant();
  std::vector<TVariant> values;
  values.reserve(list.size());
  for (TField* field : list)
    values.push_back(field->AsVariant());
  return TVariant::FromArray(std::move(values));
}

// except lets a field being renamed keep its own name without clashing with itself.
void TDataSet::CheckFieldName(const std::string& name, const TField* except) const {
  if (name.empty()) DatabaseError(msg::FieldNameMissing, this);
  for (TField* field : fields_)
    if (field != except && SameText(field->FieldName(), name))
      DatabaseError(Format(msg::DuplicateFieldName, {name}), this);
}

void TDataSet::AddField(TField* field) {
  // A field read from a description gets its name after it is attached; TField::Loaded
  // checks it then.
  if (!field->IsLoading()) CheckFieldName(field->FieldName(), nullptr);
  fields_.push_back(field);
  field->dataSet_ = this;
  // Field-list events are held back while the record set is being destroyed.
  if (!DestroyingDataSet()) DataEvent(TDataEvent::FieldListChange);
}

void TDataSet::RemoveField(TField* field) {
  std::erase(fields_, field);
  field->dataSet_ = nullptr;
  if (!DestroyingDataSet()) DataEvent(TDataEvent::FieldListChange);
}

int TDataSet::FieldIndex(const TField* field) const {
  auto it = std::find(fields_.begin(), fields_.end(), field);
  return it == fields_.end() ? -1 : static_cast<int>(it - fields_.begin());
}

void TDataSet::SetFieldIndex(TField* field, int index) {
  const int from = FieldIndex(field);
  // The target is clamped into the list. Moving from 1 to 3 in [a,b,c,d] rotates b to the end:
  // [a,c,d,b]. Moving from 3 to 1 gives [a,d,b,c].
  const int to = std::clamp(index, 0, FieldCount() - 1);
  if (from < 0 || from == to) return;
  auto begin = fields_.begin();
  if (from < to)
    std::rotate(begin + from, begin + from + 1, begin + to + 1);
  else
    std::rotate(begin + to, begin + from, begin + from + 1);
  DataEvent(TDataEvent::FieldListChange);
}

void TDataSet::CreateFields() {
  for (const TFieldDef& def : fieldDefs_) {
    // One field is created per definition and handed to the record set as its owner. The raw
    // pointer is taken before the move so the field can still be attached.
    std::unique_ptr<TField> field = def.CreateField();
    if (field == nullptr) continue; // a type without a field class stays out of reach
    TField* created = field.get();
    InsertComponent(std::move(field));
    created->SetDataSet(this);
  }
}

void TDataSet::DestroyFields() {
  // Owned fields are gathered first so that destroying them does not disturb the loop over
  // fields_. Fields with another owner stay in the list.
  std::vector<TField*> owned;
  for (TField* field : fields_)
    if (field->Owner() == this) owned.push_back(field);
  for (TField* field : owned)
    DestroyComponent(field);
}

void TDataSet::BindFields(bool binding) {
  calcFieldsSize_ = 0;
  blobFieldCount_ = 0;
  internalCalcFields_ = false;
  for (TField* field : fields_) {
    // Unbinding only zeroes each field number.
    if (!binding) {
      field->fieldNo_ = 0;
      continue;
    }
    switch (field->FieldKind()) {
    case fkCalculated:
    case fkLookup:
      if (!IsCalcFieldType(field->DataType()))
        DatabaseError(Format(msg::InvalidCalcType, {field->DisplayName()}), this);
      // Calculated and lookup fields get field number -1 and a slot in the calculated area, each
      // taking DataSize() + 1 bytes. Sizes 4 then 8 give offsets 0 and 5, and calcFieldsSize_ ends
      // at 14.
      field->fieldNo_ = -1;
      field->offset_ = calcFieldsSize_;
      calcFieldsSize_ += field->DataSize() + 1;
      break;
    case fkAggregate:
      field->fieldNo_ = -1;
      break;
    default: {
      const int index = fieldDefs_.IndexOf(field->FieldName());
      if (index < 0) DatabaseError(Format(msg::FieldNotFound, {field->DisplayName()}), this);
      const TFieldDef& def = fieldDefs_[index];
      // A data field's number is its definition's index plus one. An internal calculated field
      // takes the definition's own FieldNo.
      field->fieldNo_ = field->FieldKind() == fkInternalCalc ? def.FieldNo : index + 1;
      if (!SameFieldKind(field->DataType(), def.DataType))
        DatabaseError(
            Format(msg::FieldTypeMismatch, {field->DisplayName(), FieldTypeName(field->DataType()),
                                            FieldTypeName(def.DataType)}),
            this);
      if (IsSizedFieldType(field->DataType()) && field->Size() != def.Size)
        DatabaseError(
            Format(msg::FieldSizeMismatch, {field->DisplayName(), field->Size(), def.Size}), this);
      if (def.InternalCalcField) internalCalcFields_ = true;
      if (field->IsBlob()) {
        field->size_ = def.Size;
        // Blob fields are numbered 0, 1, 2… in field order through offset_.
        field->offset_ = blobFieldCount_++;
      }
      break;
    }
    }
  }
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  // Skipped when no calculated or internal calculated fields were bound. Otherwise the fields are
  // computed under the CalcFields state held by calculating.
  if (calcFieldsSize_ == 0 && !internalCalcFields_) return;
  TTempState calculating(*this, TDataSetState::CalcFields, false);
  CalculateFields(buffer);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  calcBuffer_ = buffer;
  // In the InternalCalc state, the buffer is not cleared and lookups are not recalculated; only
  // OnCalcFields runs.
  if (state_ != TDataSetState::InternalCalc) {
    ClearCalcFields(buffer);
    for (TField* field : fields_)
      if (field->FieldKind() == fkLookup) CalculateLookupValue(*field);
  }
  if (OnCalcFields) OnCalcFields(*this);
}

void TDataSet::CalculateLookupValue(TField& field) {
  TDataSet* lookup = field.LookupDataSet();
  // A lookup is left unset when its lookup set is missing or closed, or any of its three names is
  // empty. It is also left unset when any key value is null; composite keys arrive as an array.
  if (lookup == nullptr || !lookup->Active() || field.KeyFields().empty() ||
      field.LookupKeyFields().empty() || field.LookupResultField().empty())
    return;
  const TVariant keys = FieldValues(field.KeyFields());
  if (keys.IsNull()) return;
  if (keys.IsArray())
    for (const TVariant& key : keys.Items())
      if (key.IsNull()) return;
  field.SetAsVariant(lookup->Lookup(field.LookupKeyFields(), keys, field.LookupResultField()));
}

void TDataSet::RefreshInternalCalcFields() {
  for (TField* field : fields_)
    if (field->FieldKind() == fkInternalCalc) field->SetAsVariant(field->AsVariant());
}

void TDataSet::FieldChanged(TField& field) {
  // Only data and internal calculated fields mark the record as modified. While a key is being
  // built, no recalculation or OnChange follows.
  if (field.FieldKind() == fkData || field.FieldKind() == fkInternalCalc) modified_ = true;
  if (state_ == TDataSetState::SetKey) return;
  if (field.FieldKind() == fkData) {
    // Recalculated in the present state, so that OnCalcFields sees the pending values.
    if (internalCalcFields_)
      RefreshInternalCalcFields();
    else if (calcFieldsSize_ > 0 && autoCalcFields_)
      CalculateFields(ActiveBuffer());
  }
  if (field.OnChange) field.OnChange(field);
}

void TDataSet::CheckRequiredFields() {
  for (TField* field : fields_) {
    // The first required, writable data field that is null gets the focus, and an error is raised.
    // Read-only and non-data fields are exempt.
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData &&
        field->IsNull()) {
      field->FocusControl();
      DatabaseError(Format(msg::FieldRequired, {field->DisplayName()}));
    }
  }
}

void TDataSet::CheckFieldWritable(const TField& field) const {
  const TDataSetState state = State();
  // Old values are never writable.
  if (state == TDataSetState::OldValue)
    DatabaseError(Format(msg::FieldReadOnly, {field.DisplayName()}));
  switch (state) {
  case TDataSetState::Edit:
  case TDataSetState::Insert:
  case TDataSetState::SetKey:
  case TDataSetState::CalcFields:
  case TDataSetState::Filter:
  case TDataSetState::NewValue:
  case TDataSetState::InternalCalc:
    break;
  default:
    DatabaseError(msg::TableNotEditing);
  }
  // Fields numbered 0 or below, such as calculated, lookup or aggregate fields, are writable in
  // every state listed above. Data fields are not writable while calculating, and read-only ones
  // only while building a key or a filter.
  if (field.FieldNo() <= 0) return;
  if (state == TDataSetState::CalcFields) DatabaseError(msg::TableNotEditing);
  if (field.ReadOnly() && state != TDataSetState::SetKey && state != TDataSetState::Filter)
    DatabaseError(Format(msg::FieldReadOnly, {field.DisplayName()}));
}

void TDataSet::FreeFieldBuffers() {
  for (TField* field : fields_)
    field->FreeBuffers();
}

} // namespace vx
