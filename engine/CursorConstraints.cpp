// The values of fields as their descriptors rule them: the defaults a new record image
// starts with, and the checks a record passes before it is written (required fields,
// minimum and maximum values, and unique keys). Values are compared in their key form (IndexKey.h),
// the one byte order the indexes use, so every type compares as its index sorts it and strings by
// the table's collation.
#include "engine/CursorFrame.h"
#include "platform/DateTime.h"
#include "storage/DataFileLayout.h"
#include "storage/EngineError.h"
#include "storage/ErrorCodes.h"
#include "storage/FieldTypes.h"
#include "storage/LittleEndian.h"
#include "storage/Record.h"
#include "storage/ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vx {

namespace {

// The value a CURRENT_* keyword stands for now, in the field's stored encoding; false for
// a keyword that is no bound (CURRENT_GUID).
bool CurrentValue(const TFieldDescriptor& field, TValueKeyword keyword, uint8_t* value) {
  const TTimeStamp now = DateTimeToTimeStamp(Now());
  switch (keyword) {
  case TValueKeyword::CurrentDate:
    if (field.Type() == etTimestamp)
      PutLE<double>(value, static_cast<double>(now.Date) * MSecsPerDay);
    else
      PutLE<int32_t>(value, now.Date);
    return true;
  case TValueKeyword::CurrentTime:
    if (field.Type() == etTimestamp)
      PutLE<double>(value, static_cast<double>(DateDelta) * MSecsPerDay + now.Time);
    else
      PutLE<int32_t>(value, now.Time);
    return true;
  case TValueKeyword::CurrentTimestamp:
    PutLE<double>(value, TimeStampToMSecs(now));
    return true;
  case TValueKeyword::CurrentGuid:
  case TValueKeyword::None:
    break;
  }
  return false;
}

} // namespace

void TDataCursor::InitRecord(uint8_t* record) const {
  TDataFile& data = table_->DataFile();
  std::memset(record, 0, static_cast<size_t>(recordSize_));
  uint8_t value[kMaxStringSize * 2 + 2];
  for (const TFieldDescriptor& field : data.Fields()) {
    const std::string_view text = field.DefaultValue();
    if (text.empty() || field.IsBlob() || field.Computed()) continue;
    const TValueKeyword keyword = ValueKeywordOf(field.Type(), text);
    bool present;
    if (keyword == TValueKeyword::CurrentGuid) {
      const std::string guid = NewGuidText();
      present = TextToFieldValue(field, guid, value);
    } else if (keyword != TValueKeyword::None) {
      std::memset(value, 0, sizeof value);
      present = CurrentValue(field, keyword, value);
    } else {
      present = TextToFieldValue(field, text, value);
    }
    if (present) data.PutFieldValue(record, field, value);
  }
}

void TDataCursor::CheckConstraints(const uint8_t* record) {
  TDataFile& data = table_->DataFile();
  if (!constraintsReady_) {
    constraints_.clear();
    size_t keySize = 0;
    for (const TFieldDescriptor& field : data.Fields()) {
      const bool bounded =
          !field.IsBlob() && (!field.MinValue().empty() || !field.MaxValue().empty());
      if (!field.Required() && !bounded) continue;
      TConstraint& constraint = constraints_.emplace_back();
      constraint.Field = field;
      if (!bounded) continue;
      const TKeyFieldSource source{.Type = field.Type(),
                                   .Subtype = field.Subtype(),
                                   .Size = static_cast<uint16_t>(field.Size()),
                                   .RecordOffset = static_cast<uint16_t>(field.Offset())};
      constraint.Layout = TKeyLayout(std::span(&source, 1),
                                     {.Unique = true, .Locale = static_cast<TLCID>(data.Locale())});
      constraint.Comparator = TKeyComparator(constraint.Layout);
      constraint.Min = field.MinValue();
      constraint.Max = field.MaxValue();
      keySize = std::max<size_t>(keySize, constraint.Layout.KeySize());
    }
    boundRecord_.assign(workRecord_.size(), 0);
    boundKey_.assign(keySize, 0);
    valueKey_.assign(keySize, 0);
    constraintsReady_ = true;
  }
  for (TConstraint& constraint : constraints_) {
    const TFieldDescriptor& field = constraint.Field;
    const bool null = FieldIsNull(record, field);
    if (null && field.Required())
      RaiseEngineError(VXDB_REQDERR,
                       {.TableName = tableName_, .FieldName = std::string(field.Name())});
    if (constraint.Layout.KeySize() == 0) continue;
    // A NULL string is the empty string, below any minimum; other NULLs have no value.
    if (null && field.Type() != etString) continue;
    constraint.Layout.BuildKey(record, 0, valueKey_.data());
    valueKey_[0] = 1;
    auto beyond = [&](const std::string& text) {
      // The bound in record form, then in key form.
      std::fill(boundRecord_.begin(), boundRecord_.end(), 0);
      uint8_t* value = &boundRecord_[static_cast<size_t>(field.Offset()) + 1];
      const TValueKeyword keyword = ValueKeywordOf(field.Type(), text);
      const bool read = keyword != TValueKeyword::None ? CurrentValue(field, keyword, value)
                                                       : TextToFieldValue(field, text, value);
      if (!read) return 0; // a text that is no value of the type bounds nothing
      boundRecord_[static_cast<size_t>(field.Offset())] = 1;
      constraint.Layout.BuildKey(boundRecord_.data(), 0, boundKey_.data());
      return constraint.Comparator.Compare(valueKey_.data(), boundKey_.data());
    };
    if (!constraint.Min.empty() && beyond(constraint.Min) < 0)
      RaiseEngineError(VXDB_MINVALERR,
                       {.TableName = tableName_, .FieldName = std::string(field.Name())});
    if (!constraint.Max.empty() && beyond(constraint.Max) > 0)
      RaiseEngineError(VXDB_MAXVALERR,
                       {.TableName = tableName_, .FieldName = std::string(field.Name())});
  }
}

void TDataCursor::CheckUniqueKeys(const uint8_t* record, int32_t recordID, const uint8_t* old,
                                  int32_t oldRecordID) {
  for (size_t slot = 0; slot < static_cast<size_t>(indexCount_); ++slot) {
    const TIndexKeys& index = IndexKeys(static_cast<int>(slot));
    if (!index.Descriptor.Unique) continue;
    // A new record's RecordID beyond the last one given out is in no key of an index on
    // RecordID alone (the primary index unless the table defines another).
    if (old == nullptr && index.Descriptor.IsDefaultPrimary() &&
        recordID > table_->DataFile().LastRecordID())
      continue;
    const uint16_t size = index.Layout.KeySize();
    index.Layout.BuildKey(record, recordID, newKey_.data());
    if (old != nullptr) {
      index.Layout.BuildKey(old, oldRecordID, oldKey_.data());
      if (index.Comparator.Compare(newKey_.data(), oldKey_.data()) == 0) continue;
    }
    TTreePosition at;
    if (IndexTree(slot).Seek(newKey_.data(), size, at) == TSeekResult::Equal)
      RaiseEngineError(VXDB_KEYVIOL,
                       {.TableName = tableName_,
                        .IndexName = IndexDisplayName(static_cast<int>(slot), index.Descriptor)});
  }
}

} // namespace vx
