// TVXDBDataSet: Locate and Lookup through the cursor's Locate, and the key buffers of key
// search and ranges (SetKey, GotoKey, SetRange ...).
#include "dataset/DataErrors.h"
#include "dataset/Field.h"
#include "dataset/VXDBDataSet.h"
#include "engine/DataCursor.h"
#include "platform/MessageFormat.h"
#include "storage/EngineError.h"
#include "storage/ErrorCodes.h"
#include "storage/IndexFileLayout.h"
#include "storage/LittleEndian.h"

#include <cstring>

namespace vx {

namespace {

constexpr const char* TooManyLocateFields = "Too many fields for locate";
constexpr const char* NoLocateFields = "No fields specified for locate";
constexpr const char* BlobNotAllowed = "Blob field '%s' not allowed in locate or lookup";
// LocateRecord refuses more key fields than this.
constexpr size_t MaxLocateFields = 128;

// Key buffer header: byte 0 modified, bytes 4-7 the number of key fields set.
constexpr size_t KeyCountOffset = 4;
// KeyRecord skips this header, so a key buffer's record image starts at byte 8.
constexpr size_t KeyHeaderSize = 8;

} // namespace

// ---- Locate and Lookup -----------------------------------------------------------------

bool TVXDBDataSet::LocateRecord(const std::string& keyFields, const TVariant& keyValues,
                                TLocateOptions options) {
  // Finishes pending edits, then builds the search record by assigning each key field in the
  // Filter state. In that state the field access buffer is the zeroed temporary buffer. The
  // cursor's Locate compares the listed engine fields and writes the found record back into the
  // same buffer.
  CheckBrowseMode();
  CursorPosChanged();
  std::vector<TField*> fields;
  GetFieldList(fields, keyFields);
  if (fields.size() > MaxLocateFields) DatabaseError(TooManyLocateFields);
  if (fields.empty()) DatabaseError(NoLocateFields);
  std::vector<uint16_t> numbers;
  numbers.reserve(fields.size());
  TRecordBuffer buffer = TempBuffer();
  std::memset(buffer, 0, bufferSize_);
  uint16_t partialLength = 0;
  {
    filterBuffer_ = buffer;
    filterBufferHasCalcFields_ = true;
    TTempState filling(*this, TDataSetState::Filter);
    for (size_t i = 0; i < fields.size(); ++i) {
      TField& field = *fields[i];
      if (field.IsBlob()) DatabaseError(Format(BlobNotAllowed, {field.FieldName()}), this);
      // A single key field takes keyValues whole; several take one item each, in the order of
      // keyFields.
      const TVariant& value = fields.size() == 1 ? keyValues : keyValues.Items().at(i);
      field.SetAsVariant(value);
      // Only engine field numbers can go to the cursor, so a calculated key field is refused after
      // its assignment.
      if (field.FieldNo() <= 0)
        DatabaseError(Format(msg::FieldNotFound, {field.DisplayName()}), this);
      numbers.push_back(static_cast<uint16_t>(Descriptor(field.FieldNo()).Number()));
    }
    const TField& last = *fields.back();
    // With PartialKey and a non-null text last field, its length within the column is passed as
    // the prefix length. For example, "Sm" in a 20-byte column gives 2; in every other case the
    // length stays 0.
    if (options.PartialKey && last.DataType() == ftString && !last.IsNull()) {
      const TFieldDescriptor& column = Descriptor(last.FieldNo());
      const char* text = reinterpret_cast<const char*>(buffer + column.Offset() + 1);
      partialLength =
          static_cast<uint16_t>(strnlen(text, static_cast<size_t>(column.PhysicalSize())));
    }
  }
  return handle_->Locate(numbers, buffer, partialLength, options.CaseInsensitive, buffer);
}

// BeforeScroll fires even when nothing is found. On a match the window is refilled centred on the
// record, and a VXDB_NOCURRREC from that refill counts as not found, with no AfterScroll.
bool TVXDBDataSet::Locate(const std::string& keyFields, const TVariant& keyValues,
                          TLocateOptions options) {
  DoBeforeScroll();
  if (!LocateRecord(keyFields, keyValues, options)) return false;
  try {
    Resync({.Exact = true, .Center = true});
  } catch (const EVXDBEngineError& error) {
    if (error.ErrorCode() != VXDB_NOCURRREC) throw;
    return false;
  }
  DoAfterScroll();
  return true;
}

// Fires no scroll events and does not refill the window. The result fields are read from the found
// record in the temporary buffer, after its calculated fields are computed, through the Filter
// state. No match gives an empty variant.
TVariant TVXDBDataSet::Lookup(const std::string& keyFields, const TVariant& keyValues,
                              const std::string& resultFields) {
  if (!LocateRecord(keyFields, keyValues, {})) return TVariant();
  TRecordBuffer buffer = TempBuffer();
  GetCalcFields(buffer);
  filterBuffer_ = buffer;
  filterBufferHasCalcFields_ = true;
  TTempState reading(*this, TDataSetState::Filter);
  return FieldValues(resultFields);
}

// ---- Key buffers -----------------------------------------------------------------------

uint8_t* TVXDBDataSet::KeyRecord(TKeyIndex index) {
  return KeyBuffer(index) + KeyHeaderSize;
}

bool TVXDBDataSet::KeyModified(TKeyIndex index) const {
  return KeyBuffer(index)[0] != 0;
}

int TVXDBDataSet::KeyFieldCount(TKeyIndex index) const {
  return GetLE<int32_t>(KeyBuffer(index) + KeyCountOffset);
}

void TVXDBDataSet::SetKeyFieldCount(TKeyIndex index, int count) {
  PutLE<int32_t>(KeyBuffer(index) + KeyCountOffset, count);
}

// The backup is taken after any clearing. Cancel in SetKey restores this point, and Post marks the
// buffer modified only if a field was set meanwhile.
void TVXDBDataSet::SetKeyBuffer(TKeyIndex index, bool clear) {
  CheckBrowseMode();
  keyIndex_ = index;
  if (clear) std::memset(KeyBuffer(index), 0, keyBuffers_[index].size());
  keyBackups_[index] = keyBuffers_[index];
  SetState(TDataSetState::SetKey);
  SetModified(false);
  DataEvent(TDataEvent::DataSetChange);
}

// keyIndex_ points at the target buffer during the writes because SetKey field access addresses
// it, and TRestore puts it back even when an assignment raises. For example, two values on a
// three-field index set the first two fields and a count of 2.
void TVXDBDataSet::SetKeyFields(TKeyIndex index, const std::vector<TVariant>& values) {
  if (values.size() > indexFields_.size()) DatabaseError("Field index out of range");
  const TKeyIndex saved = keyIndex_;
  keyIndex_ = index;
  struct TRestore {
    TKeyIndex& Index;
    TKeyIndex Saved;
    ~TRestore() { Index = Saved; }
  } restore{keyIndex_, saved};
  TTempState filling(*this, TDataSetState::SetKey);
  std::memset(KeyBuffer(index), 0, keyBuffers_[index].size());
  for (size_t i = 0; i < values.size(); ++i) {
    TField* field = FieldOfNumber(indexFields_[i]);
    if (field == nullptr)
      DatabaseError(Format("Cannot access index field '%s'",
                           {std::string(Descriptor(indexFields_[i]).Name())}));
    field->SetAsVariant(values[i]);
  }
  SetKeyFieldCount(index, static_cast<int>(values.size()));
  KeyBuffer(index)[0] = 1;
}

// Searches with the lookup key's set field count. Without nearest, a miss leaves the window
// untouched and returns false; with nearest, the window moves to the record reached even when no
// key was equal.
bool TVXDBDataSet::GotoKeyBuffer(bool nearest) {
  CheckBrowseMode();
  DoBeforeScroll();
  CursorPosChanged();
  const bool found = handle_->FindKeyValues(false, KeyRecord(kiLookup), KeyFieldCount(kiLookup), 0,
                                            nearest, nullptr);
  if (!found && !nearest) return false;
  Resync({.Center = true});
  DoAfterScroll();
  return found;
}

bool TVXDBDataSet::ApplyRangeKeys() {
  CheckBrowseMode();
  if (!SetCursorRange()) return false;
  First();
  return true;
}

bool TVXDBDataSet::SetCursorRange() {
  const bool startSet = KeyModified(kiRangeStart), endSet = KeyModified(kiRangeEnd);
  // The kiCurRange copies record what the cursor last received, so an unchanged range that is
  // still in force is skipped.
  if (keyBuffers_[kiRangeStart] == keyBuffers_[kiCurRangeStart] &&
      keyBuffers_[kiRangeEnd] == keyBuffers_[kiCurRangeEnd] && handle_->RangeActive())
    return false;
  // A buffer with no field count set spans every index field.
  const auto count = [&](TKeyIndex index) {
    const int set = KeyFieldCount(index);
    return set > 0 ? set : static_cast<int>(indexFields_.size());
  };
  // An unmodified start or end buffer is passed as null, leaving that side of the range open.
  handle_->SetRange(false, startSet ? KeyRecord(kiRangeStart) : nullptr, count(kiRangeStart),
                    endSet ? KeyRecord(kiRangeEnd) : nullptr, count(kiRangeEnd));
  keyBuffers_[kiCurRangeStart] = keyBuffers_[kiRangeStart];
  keyBuffers_[kiCurRangeEnd] = keyBuffers_[kiRangeEnd];
  return true;
}

// All four range buffers are cleared even when no range is in force; only an active range is
// cancelled and followed by a move to the first record.
bool TVXDBDataSet::CancelRangeKeys() {
  CheckBrowseMode();
  for (TKeyIndex index : {kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd})
    std::memset(KeyBuffer(index), 0, keyBuffers_[index].size());
  if (!handle_->RangeActive()) return false;
  handle_->CancelRange();
  First();
  return true;
}

// Both key buffers are filled before the range is applied, so a failing start or end value raises
// before the cursor's range changes.
void TVXDBDataSet::SetRangeValues(const std::vector<TVariant>& start,
                                  const std::vector<TVariant>& end) {
  CheckBrowseMode();
  SetKeyFields(kiRangeStart, start);
  SetKeyFields(kiRangeEnd, end);
  ApplyRangeKeys();
}

} // namespace vx
