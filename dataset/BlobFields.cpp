/*
 * Reads and writes BLOB values whole through the stream that the record set's CreateBlobStream
 * returns. Reading rewinds to position 0 and takes Size bytes. Writing truncates, writes and
 * closes. When Translated is true, the text passes through the record set's Translate, with true
 * going in and false coming out.
 */
#include "dataset/BlobFields.h"

#include "dataset/BlobStream.h"
#include "dataset/DataErrors.h"
#include "dataset/DataSet.h"
#include "platform/MessageFormat.h"

#include <cctype>

namespace vx {

std::string TBlobStream::ReadAll() {
  SetPosition(0);
  std::string value(static_cast<size_t>(Size()), '\0');
  // Shrinks to the count Read returned, in case the stream yields fewer bytes than Size reported.
  value.resize(Read(value.data(), value.size()));
  return value;
}

TBlobField::TBlobField(TComponent* owner) : TField(owner) {
  SetDataType(ftBlob);
}

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner) {
  SetDataType(ftMemo);
}

TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner) {
  SetDataType(ftGraphic);
}

void TBlobField::SetBlobType(TFieldType value) {
  if (IsBlobType(value)) SetDataType(value);
}

void TBlobField::CheckTypeSize(int value) const {
  if (value < 0) DatabaseError(msg::InvalidFieldSize);
}

std::string TBlobField::AsString() const {
  if (DataSet() == nullptr) DatabaseError(Format(msg::DataSetMissing, {DisplayName()}));
  auto stream = DataSet()->CreateBlobStream(const_cast<TBlobField&>(*this), TBlobStreamMode::Read);
  if (stream == nullptr) AccessError("String");
  std::string value = stream->ReadAll();
  stream->Close();
  if (Translated() && !value.empty()) DataSet()->Translate(value, false, *this);
  return value;
}

void TBlobField::SetAsString(const std::string& value) {
  if (DataSet() == nullptr) DatabaseError(Format(msg::DataSetMissing, {DisplayName()}));
  std::string stored = value;
  if (Translated()) DataSet()->Translate(stored, true, *this);
  auto stream = DataSet()->CreateBlobStream(*this, TBlobStreamMode::Write);
  if (stream == nullptr) AccessError("String");
  // Truncate at the new stream's position drops the old value, so a shorter value leaves no old
  // tail; Close is the step that tells the record set of the change.
  stream->Truncate();
  stream->Write(stored.data(), stored.size());
  stream->Close();
}

void TBlobField::Clear() {
  // Writing an empty value is how the field becomes null.
  SetAsString(std::string());
}

void TBlobField::GetText(std::string& text, bool) const {
  text = "(" + std::string(FieldTypeName(DataType())) + ")";
  if (!IsNull())
    for (char& c : text)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void TMemoField::GetText(std::string& text, bool displayText) const {
  if (displayText)
    TBlobField::GetText(text, true);
  else
    text = AsString();
}

} // namespace vx
