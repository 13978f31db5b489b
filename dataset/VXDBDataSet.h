// TVXDBBaseDataSet and TVXDBDataSet: the record set over an engine cursor (TDataCursor).
// TVXDBDataSet implements every hook of TDataSet with the cursor: record buffers, reading
// records, field values, editing, bookmarks, record numbers, Locate and Lookup, filters and
// the key buffers of key search. Which table the cursor opens, and on which database, is the
// business of the classes above it (VXDBDBDataSet.h, VXDBTable.h): they create the cursor.
//
// A record buffer is laid out as
//   record image      RecordSize bytes, as the cursor reads and writes it
//   calculated fields CalcFieldsSize bytes: per calculated field a null flag and the value
//   record info       8 bytes: int32 record number (-1 for a new record), bookmark flag
//   bookmark          BookmarkSize bytes, the cursor's bookmark of the record
// The old-record buffer has the same layout and holds the record as it was when the edit
// began. Each key buffer is an 8-byte header (byte 0: modified; bytes 4-7: the number of
// key fields set) followed by a record image.
//
// The implementation is split by purpose: VXDBDataSet.cpp (opening, closing, buffers,
// reading, positions, counts), VXDBDataSetFields.cpp (field values and string
// translation), VXDBDataSetEditing.cpp (new records, edit, post, cancel, delete),
// VXDBDataSetSearch.cpp (Locate, Lookup, key buffers and ranges), VXDBDataSetFilters.cpp
// (the filter properties), VXDBBlobStream.cpp (BLOB streams).
#pragma once

#include "dataset/DataSet.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx {

class TDataCursor;
class TFieldDescriptor;
class TFilter;

// The base of the engine's record sets (the table here; the SQL subsystem's query too).
class TVXDBBaseDataSet : public TDataSet {
public:
  explicit TVXDBBaseDataSet(TComponent* owner = nullptr) : TDataSet(owner) {}

  // The engine version the component was made for; read-only (stored, never changed).
  static constexpr const char* EngineVersionText = "4.19";
  std::string EngineVersion() const { return EngineVersionText; }
  void SetEngineVersion(const std::string&) {}
};

class TVXDBDataSet : public TVXDBBaseDataSet {
public:
  explicit TVXDBDataSet(TComponent* owner = nullptr);
  ~TVXDBDataSet() override;

  // The engine cursor; null while closed.
  TDataCursor* Handle() const { return handle_.get(); }

  // Filter properties: stored while closed, applied at once while open.
  void SetFilter(const std::string& value) override;
  void SetFiltered(bool value) override;
  void SetFilterOptions(TFilterOptions value) override;
  void SetOnFilterRecord(TFilterRecordEvent value) override;

  // TDataSet.
  void Post() override;
  void Cancel() override;
  bool CanModify() const override;
  bool GetFieldData(const TField& field, std::span<uint8_t> buffer) const override;
  void SetFieldData(TField& field, std::span<const uint8_t> value) override;
  std::unique_ptr<TBlobStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;
  void Translate(std::string& value, bool toStored, const TField& field) const override;
  bool Locate(const std::string& keyFields, const TVariant& keyValues,
              TLocateOptions options) override;
  TVariant Lookup(const std::string& keyFields, const TVariant& keyValues,
                  const std::string& resultFields) override;
  int GetRecordCount() const override;
  int RecNo() const override;
  void SetRecNo(int value) override;
  bool IsSequenced() const override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) const override;

protected:
  // The key buffers: the search key, the range being edited, the range applied, and a
  // spare one for a caller that keeps a key.
  enum TKeyIndex { kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave };
  static constexpr int KeyIndexCount = kiSave + 1;

  // What the classes above supply: the open cursor on their table (or a failure), and
  // what they do after the cursor closed (giving back the database).
  virtual std::unique_ptr<TDataCursor> CreateHandle() = 0;
  virtual void DestroyHandle() {}
  // After the buffers are laid out at open, and when the active index changed: a table
  // re-applies its master range here.
  virtual void OpenIndexChanged() {}
  // A new record's image is made: a detail table fills in its master fields here.
  virtual void InitMasterFields() {}
  bool CopyOnAppendFlag() const { return copyOnAppend_; }
  void SetCopyOnAppendFlag(bool value) { copyOnAppend_ = value; }
  bool AutoDisplayLabelsFlag() const { return autoDisplayLabels_; }
  // Takes the engine's field descriptions as display labels (or clears them).
  void ApplyDisplayLabels();
  void SetAutoDisplayLabelsFlag(bool value);

  // TDataSet hooks.
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool check) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return handle_ != nullptr; }
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalGotoBookmark(const uint8_t* bookmark) override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalRefresh() override;
  void PrepareClose() override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) const override;
  void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  TRecordBuffer FieldAccessBuffer() const override;

  // The active index: its key fields as engine field numbers (none for the default
  // primary index and in natural order). Read at open and after the index changed.
  const std::vector<uint16_t>& IndexFields() const { return indexFields_; }
  void ReadIndexFields();
  // After the cursor's active index changed while open: the bookmark size, the buffers
  // and the window follow it.
  void ActiveIndexChanged();
  // The descriptor of an engine field number.
  const TFieldDescriptor& Descriptor(int fieldNo) const;
  // The field object bound to an engine field number; null when there is none.
  TField* FieldOfNumber(int fieldNo) const;

  // Key buffers (VXDBDataSetSearch.cpp).
  uint8_t* KeyRecord(TKeyIndex index);
  bool KeyModified(TKeyIndex index) const;
  int KeyFieldCount(TKeyIndex index) const;
  void SetKeyFieldCount(TKeyIndex index, int count);
  // Enters SetKey on a key buffer (cleared unless editing it further).
  void SetKeyBuffer(TKeyIndex index, bool clear);
  // Fills the key buffer with values for the first index fields, in SetKey.
  void SetKeyFields(TKeyIndex index, const std::vector<TVariant>& values);
  // Searches the active index for the search key; with nearest stands on the first key at
  // or after it. Whether an equal key was found.
  bool GotoKeyBuffer(bool nearest);
  // Hands the range key buffers to the cursor (CancelRangeKeys takes it away); whether the
  // range changed.
  bool ApplyRangeKeys();
  // The same without finishing edits or moving: the cursor's range only.
  bool SetCursorRange();
  bool CancelRangeKeys();
  // Sets a range from start to end values (both on the first index fields).
  void SetRangeValues(const std::vector<TVariant>& start, const std::vector<TVariant>& end);

private:
  class TStream;
  friend class TStream;

  // The engine record buffer a callback filter tests is handed in here.
  bool FilterTest(const uint8_t* record);
  void InstallFilters();
  void RemoveFilters();
  void RefreshFilters();
  // Layout and buffers.
  void LayOutBuffers();
  void ReadFieldDefs();
  // The record number in a buffer's record information (-1 for a new record).
  int32_t RecordNumberOf(TRecordBuffer buffer) const;
  void SetRecordNumber(TRecordBuffer buffer, int32_t number);
  // Raises the engine error of a cursor status.
  [[noreturn]] void RaiseStatus(int status) const;
  // Copies the fields of the record the cursor stands on into a new record image.
  void CopyCurrentRecord(TRecordBuffer buffer);
  // Closes the BLOB handles a buffer's record refers to, dropping their changes.
  void ReleaseBlobs(TRecordBuffer buffer);
  // Locate and Lookup's common search (VXDBDataSetSearch.cpp).
  bool LocateRecord(const std::string& keyFields, const TVariant& keyValues,
                    TLocateOptions options);
  uint8_t* KeyBuffer(TKeyIndex index) { return keyBuffers_[index].data(); }
  const uint8_t* KeyBuffer(TKeyIndex index) const { return keyBuffers_[index].data(); }

  std::unique_ptr<TDataCursor> handle_;
  std::vector<const TFieldDescriptor*> descriptors_; // by engine field number - 1
  size_t recordSize_ = 0;
  size_t calcOffset_ = 0;
  size_t infoOffset_ = 0;
  size_t bookmarkOffset_ = 0;
  size_t bufferSize_ = 0;
  bool canModify_ = false;
  bool copyOnAppend_ = false;
  bool autoDisplayLabels_ = false;
  std::vector<uint8_t> oldBuffer_;
  // The key buffers and their backups, each 8 + RecordSize bytes.
  std::array<std::vector<uint8_t>, KeyIndexCount> keyBuffers_;
  std::array<std::vector<uint8_t>, KeyIndexCount> keyBackups_;
  TKeyIndex keyIndex_ = kiLookup; // the key buffer being edited in SetKey
  std::vector<uint16_t> indexFields_;
  // The buffer Filter state addresses: a record buffer of the window (Locate, Lookup) or
  // only a record image (a callback filter's test).
  const uint8_t* filterBuffer_ = nullptr;
  bool filterBufferHasCalcFields_ = false;
  TFilter* expressionFilter_ = nullptr;
  TFilter* callbackFilter_ = nullptr;
  bool filterActive_ = false;
};

} // namespace vx
