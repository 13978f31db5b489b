/*
 * Turns column definitions into field objects and keeps the ordered list of definitions. NewField
 * picks the field class for a data type, and CreateField copies the definition's name, size,
 * precision and required flag onto the new field. TFieldDefs numbers definitions as they are added
 * and finds them by name.
 */
#include "dataset/FieldDefs.h"

#include "dataset/BinaryFields.h"
#include "dataset/BlobFields.h"
#include "dataset/BooleanField.h"
#include "dataset/DateTimeFields.h"
#include "dataset/FloatFields.h"
#include "dataset/NumericFields.h"
#include "dataset/StringFields.h"
#include "framework/Component.h"

namespace vx {

namespace {

// The field class of each type a column can have.
std::unique_ptr<TField> NewField(TFieldType type) {
  // Types without a field class return null, which CreateField passes on.
  switch (type) {
  case ftString:
    return std::make_unique<TStringField>();
  case ftFixedChar: {
    auto field = std::make_unique<TStringField>();
    // Fixed-width strings share the string class and are told apart by the FixedChar flag.
    field->SetFixedChar(true);
    return field;
  }
  case ftWideString:
    return std::make_unique<TWideStringField>();
  case ftGuid:
    return std::make_unique<TGuidField>();
  case ftSmallint:
    return std::make_unique<TSmallintField>();
  case ftInteger:
    return std::make_unique<TIntegerField>();
  case ftWord:
    return std::make_unique<TWordField>();
  case ftAutoInc:
    return std::make_unique<TAutoIncField>();
  case ftLargeint:
    return std::make_unique<TLargeintField>();
  case ftBoolean:
    return std::make_unique<TBooleanField>();
  case ftFloat:
    return std::make_unique<TFloatField>();
  case ftCurrency:
    return std::make_unique<TCurrencyField>();
  case ftBCD:
    return std::make_unique<TBCDField>();
  case ftDate:
    return std::make_unique<TDateField>();
  case ftTime:
    return std::make_unique<TTimeField>();
  case ftDateTime:
    return std::make_unique<TDateTimeField>();
  case ftBytes:
    return std::make_unique<TBytesField>();
  case ftVarBytes:
    return std::make_unique<TVarBytesField>();
  case ftMemo:
  case ftFmtMemo: {
    auto field = std::make_unique<TMemoField>();
    // Classes shared by several types keep the column's type as their BLOB type.
    field->SetBlobType(type);
    return field;
  }
  case ftGraphic:
    return std::make_unique<TGraphicField>();
  case ftBlob:
  case ftParadoxOle:
  case ftDBaseOle:
  case ftTypedBinary: {
    auto field = std::make_unique<TBlobField>();
    field->SetBlobType(type);
    return field;
  }
  default:
    return nullptr;
  }
}

} // namespace

std::unique_ptr<TField> TFieldDef::CreateField() const {
  std::unique_ptr<TField> field = NewField(DataType);
  if (field == nullptr) return nullptr;
  field->SetFieldName(Name);
  // A size of 0 is not passed on, leaving the class's default size.
  if (Size != 0) field->SetSize(Size);
  // Only BCD fields take the precision.
  if (auto* bcd = dynamic_cast<TBCDField*>(field.get())) bcd->SetPrecision(Precision);
  field->SetRequired(Required);
  return field;
}

void TFieldDefs::Add(TFieldDef def) {
  // An unnumbered definition gets the next position: with three definitions present it becomes 4.
  if (def.FieldNo == 0) def.FieldNo = Count() + 1;
  items_.push_back(std::move(def));
}

int TFieldDefs::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

} // namespace vx
