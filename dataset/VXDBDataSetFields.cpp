// TVXDBDataSet: field values in the buffer each state addresses, the checks of a field
// write, and the translation of text between UTF-8 and the table's code page.
#include "dataset/DataErrors.h"
#include "dataset/Field.h"
#include "dataset/VXDBDataSet.h"
#include "engine/DataCursor.h"
#include "engine/DataTable.h"
#include "platform/Locale.h"
#include "platform/MessageFormat.h"
#include "storage/FieldTypes.h"
#include "storage/Record.h"

#include <algorithm>
#include <cstring>

namespace vx {

namespace {

// Raised by SetFieldData in SetKey when the field is calculated or, while the active index has key
// fields, is not one of them.
constexpr const char* FieldNotInIndex = "Field '%s' is not in the current index";
constexpr const char* CharacterNotStorable =
    "Field '%s' cannot store the text: it has a character that the table's code page %d "
    "cannot hold";

// The largest value area of a field in a record (a wide string of the largest size).
constexpr size_t MaxValueSize = 2 * kMaxWideStringSize + 1 > kMaxStringSize + 1
                                    ? 2 * kMaxWideStringSize + 1
                                    : kMaxStringSize + 1;

// These are the states whose buffer has a calculated-field area that can be read. In every other
// state, including SetKey and OldValue, GetFieldData reports a calculated field as null.
bool CalcFieldsReadable(TDataSetState state) {
  switch (state) {
  case TDataSetState::Browse:
  case TDataSetState::Edit:
  case TDataSetState::Insert:
  case TDataSetState::CalcFields:
  case TDataSetState::BlockRead:
  case TDataSetState::Filter:
    return true;
  default:
    return false;
  }
}

} // namespace

// In SetKey the buffer is the record image after the 8-byte header of the key buffer being edited.
// In Filter it is the buffer set by LocateRecord, Lookup or FilterTest. In OldValue it is the copy
// made when the edit or insert began. Any other state uses the base class's choice.
TRecordBuffer TVXDBDataSet::FieldAccessBuffer() const {
  switch (State()) {
  case TDataSetState::SetKey:
    return const_cast<uint8_t*>(KeyBuffer(keyIndex_)) + 8;
  case TDataSetState::Filter:
    return const_cast<uint8_t*>(filterBuffer_);
  case TDataSetState::OldValue:
    return const_cast<uint8_t*>(oldBuffer_.data());
  default:
    return TDataSet::FieldAccessBuffer();
  }
}

// Returns false for null: no buffer, an engine field whose null flag is set, or an unset
// calculated slot. A data field is copied from the byte after its offset, up to PhysicalSize
// bytes, and a longer buffer is zero-padded. For example, a 4-byte field read into an 8-byte
// buffer leaves bytes 4-7 zero.
bool TVXDBDataSet::GetFieldData(const TField& field, std::span<uint8_t> buffer) const {
  const uint8_t* record = FieldAccessBuffer();
  if (record == nullptr) return false;
  // A positive FieldNo is an engine field in the record image; zero or less is a calculated field
  // in this data set's own area.
  if (field.FieldNo() > 0) {
    const TFieldDescriptor& column = Descriptor(field.FieldNo());
    if (FieldIsNull(record, column)) return false;
    if (!buffer.empty()) {
      const size_t size = static_cast<size_t>(column.PhysicalSize());
      const uint8_t* value = record + column.Offset() + 1;
      const size_t n = std::min(size, buffer.size());
      std::memcpy(buffer.data(), value, n);
      if (n < buffer.size()) std::memset(buffer.data() + n, 0, buffer.size() - n);
    }
    return true;
  }
  // A calculated field: its slot in the calculated-field area, where the state has one.
  const TDataSetState state = State();
  if (!CalcFieldsReadable(state)) return false;
  // A callback filter's test hands in only a record image, with no calculated-field area behind
  // it.
  if (state == TDataSetState::Filter && !filterBufferHasCalcFields_) return false;
  const uint8_t* slot = record + calcOffset_ + static_cast<size_t>(field.Offset());
  // Byte 0 of a slot is its null flag, where 0 means null.
  if (slot[0] == 0) return false;
  if (!buffer.empty())
    std::memcpy(buffer.data(), slot + 1,
                std::min(static_cast<size_t>(field.DataSize()), buffer.size()));
  return true;
}

// In SetKey the field's position among the index fields raises the key buffer's field count. For
// example, setting the second key field makes the count at least 2, so later searches use both
// fields.
void TVXDBDataSet::SetFieldData(TField& field, std::span<const uint8_t> value) {
  CheckFieldWritable(field);
  const TDataSetState state = State();
  int keyPosition = -1;
  if (state == TDataSetState::SetKey) {
    const auto at = std::find(indexFields_.begin(), indexFields_.end(), field.FieldNo());
    // With no index fields read (the default primary index or natural order), every data field is
    // accepted and its position comes out as 0.
    if (field.FieldNo() <= 0 || (!indexFields_.empty() && at == indexFields_.end()))
      DatabaseError(Format(FieldNotInIndex, {field.DisplayName()}));
    keyPosition = static_cast<int>(at - indexFields_.begin());
  }
  uint8_t* record = FieldAccessBuffer();
  // The slot is cleared first, then marked set and filled only when a value pointer is given, so a
  // null pointer leaves the field null.
  if (field.FieldNo() <= 0) {
    const size_t size = static_cast<size_t>(field.DataSize());
    uint8_t* slot = record + calcOffset_ + static_cast<size_t>(field.Offset());
    std::memset(slot, 0, size + 1);
    if (value.data() != nullptr) {
      slot[0] = 1;
      std::memcpy(slot + 1, value.data(), std::min(size, value.size()));
    }
  } else {
    field.Validate(value);
    // An internal calculated field is validated but nothing is stored in the record image.
    if (field.FieldKind() != fkInternalCalc) {
      const TFieldDescriptor& column = Descriptor(field.FieldNo());
      const TDataFile& data = handle_->Table()->DataFile();
      if (value.data() == nullptr) {
        data.PutFieldValue(record, column, nullptr);
      } else if (column.Type() == etString) {
        // Text arrives zero-terminated; the engine drops trailing blanks and stores an
        // empty text as null.
        data.PutFieldValue(record, column, value.data());
      } else {
        // The value is copied into a zeroed area, at most the column's physical size, so a shorter
        // value reaches the engine padded with zeros.
        uint8_t stored[MaxValueSize] = {};
        std::memcpy(
            stored, value.data(),
            std::min({value.size(), sizeof stored, static_cast<size_t>(column.PhysicalSize())}));
        data.PutFieldValue(record, column, stored);
      }
    }
    if (keyPosition >= 0 && keyPosition + 1 > KeyFieldCount(keyIndex_))
      SetKeyFieldCount(keyIndex_, keyPosition + 1);
  }
  // Computing calculated fields, filter tests and NewValue writes send no FieldChange event.
  if (state != TDataSetState::CalcFields && state != TDataSetState::Filter &&
      state != TDataSetState::NewValue) {
    TDataEventInfo info;
    info.Field = &field;
    DataEvent(TDataEvent::FieldChange, info);
  }
}

// Empty text, or text with no cursor open, stays as it is. Reading converts stored text to UTF-8.
// Storing converts UTF-8 to the table's code page and raises an error naming the field and code
// page when a character has no place there.
void TVXDBDataSet::Translate(std::string& value, bool toStored, const TField& field) const {
  if (!handle_ || value.empty()) return;
  const TTextLocale& locale = handle_->Table()->DataFile().TextLocale();
  if (!toStored) {
    value = locale.ToUtf8(value);
    return;
  }
  std::optional<std::string> stored = locale.FromUtf8(value);
  if (!stored)
    DatabaseError(Format(CharacterNotStorable, {field.DisplayName(), locale.CodePage()}));
  value = std::move(*stored);
}

} // namespace vx
