/*
 * Implements what every field shares: binding to a record set, property setters, typed value
 * access and the route of the native value. Setters of display properties report to clients
 * through PropertyChanged, while structural setters first demand a closed record set through
 * CheckInactive. The typed accessors here all raise the access error and are overridden per type.
 * Native bytes are read and written through the record set's GetFieldData and SetFieldData, except
 * that while OnValidate runs, reads see the value being written.
 */
#include "dataset/Field.h"

#include "dataset/DataErrors.h"
#include "dataset/DataSet.h"
#include "platform/MessageFormat.h"

#include <algorithm>
#include <cstring>

namespace vx {

TField::TField(TComponent* owner) : TComponent(owner) {}

TField::~TField() {
  if (dataSet_ == nullptr) return;
  // A bound field cannot go while its record set is open.
  if (dataSet_->Active() && !dataSet_->DestroyingDataSet()) dataSet_->Close();
  dataSet_->RemoveField(this);
}

void TField::Notification(TComponent* component, bool removing) {
  TComponent::Notification(component, removing);
  // Forgets a lookup record set that is being destroyed, so no dangling pointer is kept.
  if (removing && component == lookupDataSet_) lookupDataSet_ = nullptr;
}

void TField::Loaded() {
  TComponent::Loaded();
  // SetFieldName skips the name check while loading, so the check is made here once the whole
  // description has been read.
  if (dataSet_ != nullptr) dataSet_->CheckFieldName(fieldName_, this);
}

void TField::SetParentComponent(TComponent* parent) {
  if (auto* dataSet = dynamic_cast<TDataSet*>(parent)) SetDataSet(dataSet);
}

void TField::CheckInactive() const {
  if (dataSet_ != nullptr) dataSet_->CheckInactive();
}

void TField::PropertyChanged(bool layoutAffected) {
  // Label, width and visibility pass true and raise LayoutChange; alignment, read-only and a
  // date-time display format raise DataSetChange.
  if (dataSet_ != nullptr && dataSet_->Active())
    dataSet_->DataEvent(layoutAffected ? TDataEvent::LayoutChange : TDataEvent::DataSetChange);
}

// ---- Properties -----------------------------------------------------------------------

void TField::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  PropertyChanged(false);
}

void TField::SetDisplayLabel(const std::string& value) {
  if (displayLabel_ == value) return;
  displayLabel_ = value;
  PropertyChanged(true);
}

void TField::SetDisplayWidth(int value) {
  if (displayWidth_ == value) return;
  displayWidth_ = value;
  PropertyChanged(true);
}

void TField::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  PropertyChanged(true);
}

void TField::SetReadOnly(bool value) {
  if (readOnly_ == value) return;
  readOnly_ = value;
  PropertyChanged(false);
}

void TField::SetFieldKind(TFieldKind value) {
  // An unchanged kind returns before CheckInactive, so it passes even while the record set is
  // open.
  if (fieldKind_ == value) return;
  CheckInactive();
  fieldKind_ = value;
}

void TField::SetFieldName(const std::string& value) {
  if (dataSet_ != nullptr && !IsLoading()) {
    CheckInactive();
    dataSet_->CheckFieldName(value, this);
  }
  fieldName_ = value;
}

void TField::SetLookupDataSet(TDataSet* value) {
  CheckInactive();
  lookupDataSet_ = value;
}

void TField::SetLookupKeyFields(const std::string& value) {
  CheckInactive();
  lookupKeyFields_ = value;
}

void TField::SetLookupResultField(const std::string& value) {
  CheckInactive();
  lookupResultField_ = value;
}

void TField::SetKeyFields(const std::string& value) {
  CheckInactive();
  keyFields_ = value;
}

int TField::Index() const {
  return dataSet_ != nullptr ? dataSet_->FieldIndex(this) : -1;
}

void TField::SetIndex(int value) {
  if (dataSet_ != nullptr) dataSet_->SetFieldIndex(this, value);
}

void TField::SetDataSet(TDataSet* value) {
  if (value == dataSet_) return;
  // Both record sets are checked before any detaching, so a failure leaves the field where it was;
  // this method never assigns dataSet_ itself.
  if (dataSet_ != nullptr) dataSet_->CheckInactive();
  if (value != nullptr) value->CheckInactive();
  if (dataSet_ != nullptr) dataSet_->RemoveField(this);
  if (value != nullptr) value->AddField(this);
}

void TField::SetSize(int value) {
  CheckInactive();
  CheckTypeSize(value);
  size_ = value;
}

void TField::CheckTypeSize(int value) const {
  // Size 0 always passes; a nonzero size passes only for BLOB types, unless a derived class
  // overrides this check.
  if (value != 0 && !IsBlob()) DatabaseError(msg::InvalidFieldSize);
}

bool TField::CanModify() const {
  // fieldNo_ is 0 while unbound and -1 for calculated and lookup fields, so only bound data fields
  // can be written.
  if (dataSet_ == nullptr || fieldNo_ <= 0) return false;
  return !readOnly_ && dataSet_->CanModify();
}

bool TField::IsValidChar(char32_t) const {
  return true;
}

// ---- Values ---------------------------------------------------------------------------

void TField::AccessError(const char* typeName) const {
  DatabaseError(Format(msg::FieldAccessError, {DisplayName(), typeName}));
}

// AccessError never returns, so these accessors end without a return statement.
std::string TField::AsString() const {
  AccessError("String");
}
void TField::SetAsString(const std::string&) {
  AccessError("String");
}
double TField::AsFloat() const {
  AccessError("Float");
}
void TField::SetAsFloat(double) {
  AccessError("Float");
}
int32_t TField::AsInteger() const {
  AccessError("Integer");
}
void TField::SetAsInteger(int32_t) {
  AccessError("Integer");
}
bool TField::AsBoolean() const {
  AccessError("Boolean");
}
void TField::SetAsBoolean(bool) {
  AccessError("Boolean");
}
TDateTime TField::AsDateTime() const {
  AccessError("DateTime");
}
void TField::SetAsDateTime(TDateTime) {
  AccessError("DateTime");
}
TVariant TField::VariantValue() const {
  AccessError("Variant");
}
void TField::SetVariantValue(const TVariant&) {
  AccessError("Variant");
}

TVariant TField::AsVariant() const {
  if (IsNull()) return TVariant();
  return VariantValue();
}

void TField::SetAsVariant(const TVariant& value) {
  if (value.IsNull()) {
    Clear();
    return;
  }
  try {
    SetVariantValue(value);
  } catch (const EVariantError&) {
    // A variant that cannot be converted surfaces as the field's own value error, naming the
    // field.
    DatabaseError(Format(msg::FieldValueError, {DisplayName()}));
  }
}

bool TField::IsNull() const {
  return !GetData({});
}

void TField::Clear() {
  SetData({});
}

void TField::GetText(std::string& text, bool) const {
  text = AsString();
}

std::string TField::Text() const {
  std::string text;
  // OnGetText replaces the class's text entirely; the handler is not given the class's text first.
  if (OnGetText)
    OnGetText(*this, text, false);
  else
    GetText(text, false);
  return text;
}

std::string TField::DisplayText() const {
  std::string text;
  if (OnGetText)
    OnGetText(*this, text, true);
  else
    GetText(text, true);
  return text;
}

void TField::SetText(const std::string& value) {
  if (OnSetText)
    OnSetText(*this, value);
  else
    SetAsString(value);
}

void TField::FocusControl() {
  if (dataSet_ == nullptr || !dataSet_->Active()) return;
  TDataEventInfo info;
  info.Field = this;
  dataSet_->DataEvent(TDataEvent::FocusControl, info);
}

// ---- Native values --------------------------------------------------------------------

bool TField::GetData(std::span<uint8_t> buffer) const {
  if (dataSet_ == nullptr) DatabaseError(Format(msg::DataSetMissing, {DisplayName()}));
  if (validating_) {
    // A null pending pointer means null is being written.
    if (valueBuffer_ == nullptr) return false;
    if (!buffer.empty())
      std::memcpy(buffer.data(), valueBuffer_, std::min(buffer.size(), valueSize_));
    return true;
  }
  return dataSet_->GetFieldData(*this, buffer);
}

void TField::SetData(std::span<const uint8_t> value) {
  if (dataSet_ == nullptr) DatabaseError(Format(msg::DataSetMissing, {DisplayName()}));
  // The pending value stays recorded for the whole write hook and is restored on return or on a
  // throw.
  PendingValue pending(*this, value);
  dataSet_->SetFieldData(*this, value);
}

void TField::Validate(std::span<const uint8_t> value) {
  if (!OnValidate) return;
  PendingValue pending(*this, value);
  validating_ = true;
  try {
    OnValidate(*this);
  } catch (...) {
    // The flag is reset before rethrowing, so a rejected value does not leave reads redirected;
    // PendingValue's destructor restores the buffer.
    validating_ = false;
    throw;
  }
  validating_ = false;
}

TField::PendingValue::PendingValue(TField& field, std::span<const uint8_t> value)
    : field_(field), savedBuffer_(field.valueBuffer_), savedSize_(field.valueSize_) {
  field_.valueBuffer_ = value.data();
  field_.valueSize_ = value.size();
}

TField::PendingValue::~PendingValue() {
  field_.valueBuffer_ = savedBuffer_;
  field_.valueSize_ = savedSize_;
}

} // namespace vx
