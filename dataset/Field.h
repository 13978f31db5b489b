// TField: one column of a record set as a component. A field reads and writes its value in
// the record buffer its record set addresses in the present state, through the record
// set's field data hooks, and converts it to and from text and the other types. The
// classes of the single types derive from it (StringFields.h, NumericFields.h, ...).
#pragma once

#include "dataset/FieldTypes.h"
#include "dataset/Variant.h"
#include "framework/Component.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace vx {

class TDataSet;

class TField : public TComponent {
public:
  explicit TField(TComponent* owner = nullptr);
  ~TField() override;

  // Published properties.
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  const std::string& CustomConstraint() const { return customConstraint_; }
  void SetCustomConstraint(const std::string& value) { customConstraint_ = value; }
  const std::string& ConstraintErrorMessage() const { return constraintErrorMessage_; }
  void SetConstraintErrorMessage(const std::string& value) { constraintErrorMessage_ = value; }
  const std::string& DefaultExpression() const { return defaultExpression_; }
  void SetDefaultExpression(const std::string& value) { defaultExpression_ = value; }
  const std::string& DisplayLabel() const { return displayLabel_; }
  void SetDisplayLabel(const std::string& value);
  // DisplayWidth when it is 1 or more, else the class's default width.
  int DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : DefaultDisplayWidth(); }
  void SetDisplayWidth(int value);
  TFieldKind FieldKind() const { return fieldKind_; }
  void SetFieldKind(TFieldKind value);
  // A stored Calculated = True makes the field fkCalculated.
  bool Calculated() const { return fieldKind_ == fkCalculated; }
  void SetCalculated(bool value) { SetFieldKind(value ? fkCalculated : fkData); }
  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& value);
  bool HasConstraints() const { return hasConstraints_; }
  void SetHasConstraints(bool value) { hasConstraints_ = value; }
  // Position in the record set's field list; -1 without a record set.
  int Index() const;
  void SetIndex(int value);
  const std::string& ImportedConstraint() const { return importedConstraint_; }
  void SetImportedConstraint(const std::string& value) { importedConstraint_ = value; }
  TDataSet* LookupDataSet() const { return lookupDataSet_; }
  void SetLookupDataSet(TDataSet* value);
  const std::string& LookupKeyFields() const { return lookupKeyFields_; }
  void SetLookupKeyFields(const std::string& value);
  const std::string& LookupResultField() const { return lookupResultField_; }
  void SetLookupResultField(const std::string& value);
  const std::string& KeyFields() const { return keyFields_; }
  void SetKeyFields(const std::string& value);
  bool LookupCache() const { return lookupCache_; }
  void SetLookupCache(bool value) { lookupCache_ = value; }
  const std::string& Origin() const { return origin_; }
  void SetOrigin(const std::string& value) { origin_ = value; }
  TProviderFlags ProviderFlags() const { return providerFlags_; }
  void SetProviderFlags(TProviderFlags value) { providerFlags_ = value; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  bool Required() const { return required_; }
  void SetRequired(bool value) { required_ = value; }
  bool Visible() const { return visible_; }
  void SetVisible(bool value);

  // Events.
  std::function<void(TField& sender)> OnChange;
  // text is filled in; displayText tells display text from edit text.
  std::function<void(const TField& sender, std::string& text, bool displayText)> OnGetText;
  std::function<void(TField& sender, const std::string& text)> OnSetText;
  // Runs before a new value is stored; reading the field yields the new value meanwhile.
  std::function<void(TField& sender)> OnValidate;

  // Further state.
  TDataSet* DataSet() const { return dataSet_; }
  // Attaches the field to a record set (both must be closed) as its last field.
  void SetDataSet(TDataSet* value);
  TFieldType DataType() const { return dataType_; }
  int Size() const { return size_; }
  void SetSize(int value);
  // Engine field number, 1-based; -1 for calculated and lookup fields; 0 while unbound.
  int FieldNo() const { return fieldNo_; }
  // A calculated field's slot in the calculated-field area, or a BLOB field's ordinal.
  int Offset() const { return offset_; }
  // DisplayLabel when it is not empty, else FieldName: every message names a field so.
  const std::string& DisplayName() const {
    return displayLabel_.empty() ? fieldName_ : displayLabel_;
  }
  // Bytes of the native value (FieldTypes.h).
  virtual int DataSize() const { return FieldTypeDataSize(dataType_, size_); }
  bool IsBlob() const { return IsBlobType(dataType_); }
  // Whether a value may be written now: a bound data field, not read-only, of a record set
  // that can be modified.
  bool CanModify() const;
  // Whether an edit control accepts the character for this field.
  virtual bool IsValidChar(char32_t c) const;
  bool Validating() const { return validating_; }

  // Values. A conversion the class does not offer fails with "Cannot access field '%s' as
  // type %s"; null reads as an empty string, 0 or False.
  virtual std::string AsString() const;
  virtual void SetAsString(const std::string& value);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double value);
  virtual int32_t AsInteger() const;
  virtual void SetAsInteger(int32_t value);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool value);
  virtual TDateTime AsDateTime() const;
  virtual void SetAsDateTime(TDateTime value);
  // Null for a null value; a value that cannot be stored fails with "Invalid value for
  // field '%s'".
  TVariant AsVariant() const;
  void SetAsVariant(const TVariant& value);
  bool IsNull() const;
  virtual void Clear();
  // Edit text: through OnGetText / OnSetText when assigned.
  std::string Text() const;
  void SetText(const std::string& value);
  std::string DisplayText() const;
  // Asks the control bound to this field to take the focus.
  void FocusControl();

  // The native value (FieldTypes.h). GetData with an empty buffer only tests for a value.
  // SetData writes through the record set, which validates and stores it; a value whose
  // data() is null is no value (null).
  bool GetData(std::span<uint8_t> buffer) const;
  void SetData(std::span<const uint8_t> value);
  // Runs OnValidate with the pending value visible; called by the record set's write hook.
  void Validate(std::span<const uint8_t> value);

  // Checks the name given while the field was being read.
  void Loaded() override;
  // A field nested in a record set's block of a description is attached to that record
  // set; while the field is loading its name is checked by Loaded().
  void SetParentComponent(TComponent* parent) override;

protected:
  void SetDataType(TFieldType value) { dataType_ = value; }
  [[noreturn]] void AccessError(const char* typeName) const;
  // The class's text of the value (null is empty) for display or editing.
  virtual void GetText(std::string& text, bool displayText) const;
  // The non-null value as a variant, and storing a non-null variant; the base raises the
  // access error.
  virtual TVariant VariantValue() const;
  virtual void SetVariantValue(const TVariant& value);
  virtual int DefaultDisplayWidth() const { return 10; }
  // Rejects a size the class cannot have.
  virtual void CheckTypeSize(int value) const;
  // Drops values a field keeps for the record being edited.
  virtual void FreeBuffers() {}
  // Tells clients of an open record set that a display property changed.
  void PropertyChanged(bool layoutAffected);
  // Fails when the field's record set is open.
  void CheckInactive() const;
  void Notification(TComponent* component, bool removing) override;

private:
  friend class TDataSet;

  // Makes a value being written the one OnValidate reads, for a scope.
  class PendingValue {
  public:
    PendingValue(TField& field, std::span<const uint8_t> value);
    ~PendingValue();
    PendingValue(const PendingValue&) = delete;
    PendingValue& operator=(const PendingValue&) = delete;

  private:
    TField& field_;
    const uint8_t* savedBuffer_;
    size_t savedSize_;
  };

  TAlignment alignment_ = taLeftJustify;
  std::string customConstraint_;
  std::string constraintErrorMessage_;
  std::string defaultExpression_;
  std::string displayLabel_;
  int displayWidth_ = 0;
  TFieldKind fieldKind_ = fkData;
  std::string fieldName_;
  bool hasConstraints_ = false;
  std::string importedConstraint_;
  TDataSet* lookupDataSet_ = nullptr;
  std::string lookupKeyFields_;
  std::string lookupResultField_;
  std::string keyFields_;
  bool lookupCache_ = false;
  std::string origin_;
  TProviderFlags providerFlags_ = 1 << pfInUpdate | 1 << pfInWhere;
  bool readOnly_ = false;
  bool required_ = false;
  bool visible_ = true;

  TDataSet* dataSet_ = nullptr;
  TFieldType dataType_ = ftUnknown;
  int size_ = 0;
  int fieldNo_ = 0;
  int offset_ = 0;
  bool validating_ = false;
  // The value being written, visible to OnValidate.
  const uint8_t* valueBuffer_ = nullptr;
  size_t valueSize_ = 0;
};

} // namespace vx
