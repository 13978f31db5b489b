/*
 * Registers the record-set, data-source and field classes with the class registry, each under its
 * name and base class, listing the properties it publishes (as getter and setter pairs) and its
 * events. The identifier tables give the text name of each enumeration value; they are passed to
 * the enumeration and set properties that use them. RegisterDataSetClasses is the only entry
 * point: it runs both registration functions once, however often it is called.
 */
#include "dataset/DataSetClasses.h"

#include "dataset/BinaryFields.h"
#include "dataset/BlobFields.h"
#include "dataset/BooleanField.h"
#include "dataset/DataSet.h"
#include "dataset/DataSource.h"
#include "dataset/DateTimeFields.h"
#include "dataset/FloatFields.h"
#include "dataset/NumericFields.h"
#include "dataset/StringFields.h"
#include "framework/ClassRegistry.h"

namespace vx {
namespace {

// Pairs each alignment value with its identifier for the Alignment property of TField below.
const TEnumIdents<TAlignment> kAlignmentIdents = {
    {taLeftJustify, "taLeftJustify"}, {taRightJustify, "taRightJustify"}, {taCenter, "taCenter"}};

// Identifiers for the FieldKind property; the five kinds listed are the ones the property can be
// given by name.
const TEnumIdents<TFieldKind> kFieldKindIdents = {{fkData, "fkData"},
                                                  {fkCalculated, "fkCalculated"},
                                                  {fkLookup, "fkLookup"},
                                                  {fkInternalCalc, "fkInternalCalc"},
                                                  {fkAggregate, "fkAggregate"}};

// Used with SetProperty, so ProviderFlags is treated as a set of these flags rather than a single
// value.
const TEnumIdents<TProviderFlag> kProviderFlagIdents = {{pfInUpdate, "pfInUpdate"},
                                                        {pfInWhere, "pfInWhere"},
                                                        {pfInKey, "pfInKey"},
                                                        {pfHidden, "pfHidden"}};

// Used with SetProperty for the record set's FilterOptions, so both options can be set together.
const TEnumIdents<TFilterOption> kFilterOptionIdents = {{foCaseInsensitive, "foCaseInsensitive"},
                                                        {foNoPartialCompare, "foNoPartialCompare"}};

// The BLOB types a BLOB field can be of.
const TEnumIdents<TFieldType> kBlobTypeIdents = {{ftBlob, "ftBlob"},
                                                 {ftMemo, "ftMemo"},
                                                 {ftGraphic, "ftGraphic"},
                                                 {ftFmtMemo, "ftFmtMemo"},
                                                 {ftParadoxOle, "ftParadoxOle"},
                                                 {ftDBaseOle, "ftDBaseOle"},
                                                 {ftTypedBinary, "ftTypedBinary"},
                                                 {ftOraBlob, "ftOraBlob"},
                                                 {ftOraClob, "ftOraClob"}};

// The filter setters are virtual, so the member pointers stored here dispatch to a concrete record
// set's overrides. OnFilterRecord is bound to the virtual SetOnFilterRecord rather than to a
// public member, unlike every other event here, so an override sees each assignment. Setting
// Active through this registry while the owner is loading only records the value; TDataSet::Loaded
// opens the record set afterwards.
void RegisterDataSets() {
  RegisterClass<TDataSet, TComponent>(
      "TDataSet",
      {
          Property("Active", &TDataSet::Active, &TDataSet::SetActive),
          Property("AutoCalcFields", &TDataSet::AutoCalcFields, &TDataSet::SetAutoCalcFields),
          Property("Filter", &TDataSet::Filter, &TDataSet::SetFilter),
          Property("Filtered", &TDataSet::Filtered, &TDataSet::SetFiltered),
          SetProperty("FilterOptions", &TDataSet::FilterOptions, &TDataSet::SetFilterOptions,
                      kFilterOptionIdents),
          Event("BeforeOpen", &TDataSet::BeforeOpen),
          Event("AfterOpen", &TDataSet::AfterOpen),
          Event("BeforeClose", &TDataSet::BeforeClose),
          Event("AfterClose", &TDataSet::AfterClose),
          Event("BeforeInsert", &TDataSet::BeforeInsert),
          Event("AfterInsert", &TDataSet::AfterInsert),
          Event("BeforeEdit", &TDataSet::BeforeEdit),
          Event("AfterEdit", &TDataSet::AfterEdit),
          Event("BeforePost", &TDataSet::BeforePost),
          Event("AfterPost", &TDataSet::AfterPost),
          Event("BeforeCancel", &TDataSet::BeforeCancel),
          Event("AfterCancel", &TDataSet::AfterCancel),
          Event("BeforeDelete", &TDataSet::BeforeDelete),
          Event("AfterDelete", &TDataSet::AfterDelete),
          Event("BeforeScroll", &TDataSet::BeforeScroll),
          Event("AfterScroll", &TDataSet::AfterScroll),
          Event("BeforeRefresh", &TDataSet::BeforeRefresh),
          Event("AfterRefresh", &TDataSet::AfterRefresh),
          Event("OnCalcFields", &TDataSet::OnCalcFields),
          Event("OnNewRecord", &TDataSet::OnNewRecord),
          Event("OnEditError", &TDataSet::OnEditError),
          Event("OnPostError", &TDataSet::OnPostError),
          Event("OnDeleteError", &TDataSet::OnDeleteError),
          Event("OnFilterRecord", &TDataSet::SetOnFilterRecord),
      });
  // A data source publishes its record set, Enabled and AutoEdit, and three events.
  RegisterClass<TDataSource, TComponent>(
      "TDataSource", {
                         Property("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet),
                         Property("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled),
                         Property("AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit),
                         Event("OnStateChange", &TDataSource::OnStateChange),
                         Event("OnDataChange", &TDataSource::OnDataChange),
                         Event("OnUpdateData", &TDataSource::OnUpdateData),
                     });
}

// Fields are registered after record sets, each subclass naming its base. Classes registered with
// only a name publish nothing of their own.
void RegisterFields() {
  RegisterClass<TField, TComponent>(
      "TField",
      {
          Property("Alignment", &TField::Alignment, &TField::SetAlignment, kAlignmentIdents),
          Property("CustomConstraint", &TField::CustomConstraint, &TField::SetCustomConstraint),
          Property("ConstraintErrorMessage", &TField::ConstraintErrorMessage,
                   &TField::SetConstraintErrorMessage),
          Property("DefaultExpression", &TField::DefaultExpression, &TField::SetDefaultExpression),
          Property("DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel),
          Property("DisplayWidth", &TField::DisplayWidth, &TField::SetDisplayWidth),
          Property("FieldKind", &TField::FieldKind, &TField::SetFieldKind, kFieldKindIdents),
          Property("Calculated", &TField::Calculated, &TField::SetCalculated),
          Property("FieldName", &TField::FieldName, &TField::SetFieldName),
          Property("HasConstraints", &TField::HasConstraints, &TField::SetHasConstraints),
          Property("Index", &TField::Index, &TField::SetIndex),
          Property("ImportedConstraint", &TField::ImportedConstraint,
                   &TField::SetImportedConstraint),
          Property("LookupDataSet", &TField::LookupDataSet, &TField::SetLookupDataSet),
          Property("LookupKeyFields", &TField::LookupKeyFields, &TField::SetLookupKeyFields),
          Property("LookupResultField", &TField::LookupResultField, &TField::SetLookupResultField),
          Property("KeyFields", &TField::KeyFields, &TField::SetKeyFields),
          Property("LookupCache", &TField::LookupCache, &TField::SetLookupCache),
          Property("Origin", &TField::Origin, &TField::SetOrigin),
          SetProperty("ProviderFlags", &TField::ProviderFlags, &TField::SetProviderFlags,
                      kProviderFlagIdents),
          Property("ReadOnly", &TField::ReadOnly, &TField::SetReadOnly),
          Property("Required", &TField::Required, &TField::SetRequired),
          Property("Visible", &TField::Visible, &TField::SetVisible),
          Event("OnChange", &TField::OnChange),
          Event("OnGetText", &TField::OnGetText),
          Event("OnSetText", &TField::OnSetText),
          Event("OnValidate", &TField::OnValidate),
      });
  // Built once and listed in each class that publishes Size: string, BCD, binary and BLOB fields.
  // Numeric, integer, float, boolean and date-time fields do not list it.
  const TPropertyInfo size = Property("Size", &TField::Size, &TField::SetSize);

  // TStringField adds Size, FixedChar, Transliterate and EditMask to TField's list.
  RegisterClass<TStringField, TField>(
      "TStringField",
      {
          size,
          Property("FixedChar", &TStringField::FixedChar, &TStringField::SetFixedChar),
          Property("Transliterate", &TStringField::Transliterate, &TStringField::SetTransliterate),
          Property("EditMask", &TStringField::EditMask, &TStringField::SetEditMask),
      });
  // Both string variants are registered under TStringField with no properties of their own.
  RegisterClass<TWideStringField, TStringField>("TWideStringField");
  RegisterClass<TGuidField, TStringField>("TGuidField");

  // DisplayFormat and EditFormat are published here, once, for every numeric class registered
  // below it.
  RegisterClass<TNumericField, TField>(
      "TNumericField",
      {
          Property("DisplayFormat", &TNumericField::DisplayFormat,
                   &TNumericField::SetDisplayFormat),
          Property("EditFormat", &TNumericField::EditFormat, &TNumericField::SetEditFormat),
      });
  // TIntegerField adds its own MinValue and MaxValue. The four classes that follow sit under it
  // and add nothing.
  RegisterClass<TIntegerField, TNumericField>(
      "TIntegerField",
      {
          Property("MinValue", &TIntegerField::MinValue, &TIntegerField::SetMinValue),
          Property("MaxValue", &TIntegerField::MaxValue, &TIntegerField::SetMaxValue),
      });
  RegisterClass<TSmallintField, TIntegerField>("TSmallintField");
  RegisterClass<TWordField, TIntegerField>("TWordField");
  RegisterClass<TAutoIncField, TIntegerField>("TAutoIncField");
  RegisterClass<TLargeintField, TIntegerField>("TLargeintField");
  // TFloatField has its own MinValue and MaxValue, separate from TIntegerField's, plus Precision
  // and Currency. TCurrencyField is registered under it.
  RegisterClass<TFloatField, TNumericField>(
      "TFloatField", {
                         Property("Precision", &TFloatField::Precision, &TFloatField::SetPrecision),
                         Property("Currency", &TFloatField::Currency, &TFloatField::SetCurrency),
                         Property("MinValue", &TFloatField::MinValue, &TFloatField::SetMinValue),
                         Property("MaxValue", &TFloatField::MaxValue, &TFloatField::SetMaxValue),
                     });
  RegisterClass<TCurrencyField, TFloatField>("TCurrencyField");
  // TBCDField sits under TNumericField, not TFloatField: it publishes Size, Precision and
  // Currency, but no MinValue or MaxValue.
  RegisterClass<TBCDField, TNumericField>(
      "TBCDField", {
                       size,
                       Property("Precision", &TBCDField::Precision, &TBCDField::SetPrecision),
                       Property("Currency", &TBCDField::Currency, &TBCDField::SetCurrency),
                   });

  RegisterClass<TBooleanField, TField>("TBooleanField",
                                       {
                                           Property("DisplayValues", &TBooleanField::DisplayValues,
                                                    &TBooleanField::SetDisplayValues),
                                       });
  // TDateTimeField publishes its own DisplayFormat, separate from TNumericField's. TDateField and
  // TTimeField sit under it with nothing added.
  RegisterClass<TDateTimeField, TField>(
      "TDateTimeField", {
                            Property("DisplayFormat", &TDateTimeField::DisplayFormat,
                                     &TDateTimeField::SetDisplayFormat),
                        });
  RegisterClass<TDateField, TDateTimeField>("TDateField");
  RegisterClass<TTimeField, TDateTimeField>("TTimeField");

  // Both binary subclasses inherit their registration from TBinaryField and add nothing.
  RegisterClass<TBinaryField, TField>("TBinaryField", {size});
  RegisterClass<TBytesField, TBinaryField>("TBytesField");
  RegisterClass<TVarBytesField, TBinaryField>("TVarBytesField");
  // BlobType is given kBlobTypeIdents, so only the nine BLOB types listed there have identifiers.
  RegisterClass<TBlobField, TField>(
      "TBlobField",
      {
          size,
          Property("BlobType", &TBlobField::BlobType, &TBlobField::SetBlobType, kBlobTypeIdents),
      });
  // TMemoField publishes its own Transliterate, since it does not derive from TStringField.
  RegisterClass<TMemoField, TBlobField>(
      "TMemoField",
      {
          Property("Transliterate", &TMemoField::Transliterate, &TMemoField::SetTransliterate),
      });
  RegisterClass<TGraphicField, TBlobField>("TGraphicField");
}

} // namespace

// The lambda initialises a function-local static, so the registration runs on the first call only,
// even if several threads make that call at once. Later calls do nothing. If a registration
// throws, the static stays uninitialised and the next call runs the lambda again.
void RegisterDataSetClasses() {
  static const bool registered = [] {
    RegisterDataSets();
    RegisterFields();
    return true;
  }();
  (void)registered;
}

} // namespace vx
