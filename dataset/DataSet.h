// TDataSet: the record set. It keeps a window of record buffers around its current record,
// a state, a list of field objects and a list of data sources through which data links
// hear of every change, and it fixes the order of events around every operation.
//
// TDataSet is abstract: fetching records, bookmarks, the layout of a record buffer and the
// storage of field values are the hooks of a concrete record set (the protected pure
// virtual functions below). A concrete record set closes itself in its destructor
// (CloseForDestroy), since hooks cannot run from this class's destructor.
//
// The window: Buffers holds BufferCount + 1 buffers; the first RecordCount hold records
// and the one at index RecordCount is where the next record is fetched before it joins the
// window. ActiveRecord is the current record's index, CurrentRecord the buffer on which the
// cursor stands (-1: unknown).
//
// The implementation is split by purpose: DataSet.cpp (opening, closing, state and
// notification), DataSetFields.cpp (field list, binding, calculated fields),
// DataSetNavigation.cpp (the window, navigation, bookmarks), DataSetEditing.cpp (edit,
// insert, post, cancel, delete and the error protocol).
#pragma once

#include "dataset/DataSetTypes.h"
#include "dataset/FieldDefs.h"
#include "dataset/Variant.h"
#include "framework/Component.h"
#include "platform/Exceptions.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vx {

class TBlobStream;
class TDataSource;
class TField;
enum class TBlobStreamMode : uint8_t;

class TDataSet : public TComponent {
public:
  using TDataSetNotifyEvent = std::function<void(TDataSet& dataSet)>;
  using TDataSetErrorEvent =
      std::function<void(TDataSet& dataSet, EDatabaseError& error, TDataAction& action)>;
  using TFilterRecordEvent = std::function<void(TDataSet& dataSet, bool& accept)>;

  explicit TDataSet(TComponent* owner = nullptr);
  ~TDataSet() override;

  // Published properties.
  bool Active() const {
    return state_ != TDataSetState::Inactive && state_ != TDataSetState::Opening;
  }
  // While the owner is being read from its description the value is only remembered;
  // Loaded() opens.
  void SetActive(bool value);
  bool AutoCalcFields() const { return autoCalcFields_; }
  void SetAutoCalcFields(bool value) { autoCalcFields_ = value; }
  // What the filter properties do is the concrete record set's.
  const std::string& Filter() const { return filter_; }
  virtual void SetFilter(const std::string& value) { filter_ = value; }
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool value) { filtered_ = value; }
  TFilterOptions FilterOptions() const { return filterOptions_; }
  virtual void SetFilterOptions(TFilterOptions value) { filterOptions_ = value; }
  const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
  virtual void SetOnFilterRecord(TFilterRecordEvent value) { onFilterRecord_ = std::move(value); }

  // Events, each receiving the record set.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh, OnCalcFields, OnNewRecord;
  // Called when the concrete edit, post or delete step fails with an EDatabaseError;
  // the action (daFail on entry) says whether to re-raise, abort silently or retry.
  TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

  // State.
  TDataSetState State() const { return state_; }
  bool Modified() const { return modified_; }
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return activeRecord_ >= recordCount_; }
  bool ControlsDisabled() const { return disableCount_ != 0; }
  // The field objects were made from the field definitions at open.
  bool DefaultFields() const { return defaultFields_; }

  // Opens when Active was set while the owner was being read.
  void Loaded() override;

  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  // Navigation. Each finishes a pending edit first.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Rows moved, negative backwards.
  int MoveBy(int distance);
  void Refresh();

  // Editing.
  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  // Finishes any pending edit: posts when modified, else cancels.
  void CheckBrowseMode();
  // Makes clients push their pending edits into the fields.
  void UpdateRecord();

  // Fields.
  const std::vector<TField*>& Fields() const { return fields_; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  // By FieldName, without regard to case; null when none.
  TField* FindField(const std::string& name) const;
  // As FindField, failing with "Field '%s' not found".
  TField& FieldByName(const std::string& name) const;
  // The fields named in a list separated by ';' (names trimmed of blanks).
  void GetFieldList(std::vector<TField*>& list, const std::string& names) const;
  // The values of the named fields: one value, or an array for several names.
  TVariant FieldValues(const std::string& names) const;
  TFieldDefs& FieldDefs() { return fieldDefs_; }
  const TFieldDefs& FieldDefs() const { return fieldDefs_; }

  // Locate makes the first record whose key fields hold the values current and returns
  // whether there was one; Lookup returns the result fields of that record without moving.
  // Here the record set has no way to search: not found, and null.
  virtual bool Locate(const std::string& keyFields, const TVariant& keyValues,
                      TLocateOptions options);
  virtual TVariant Lookup(const std::string& keyFields, const TVariant& keyValues,
                          const std::string& resultFields);

  // Bookmarks of the active record (empty when it has none).
  TBookmark GetBookmark() const;
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& bookmark);
  // -1, 0 or 1 by position; an empty bookmark sorts after any other.
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;

  // Records of the whole set and the active record's number (1-based); -1 when unknown.
  virtual int GetRecordCount() const { return -1; }
  virtual int RecNo() const { return -1; }
  virtual void SetRecNo(int) {}
  // Whether RecNo and GetRecordCount fit a scroll bar.
  virtual bool IsSequenced() const { return false; }

  // Suspend and resume notification of data sources and links; calls nest.
  void DisableControls();
  void EnableControls();

  // Whether the record set may be changed.
  virtual bool CanModify() const { return true; }
  // The data source of a master record set this one follows; none here.
  virtual TDataSource* DataSource() const { return nullptr; }
  // A stream on a BLOB field's value in the buffer the state addresses; none here.
  virtual std::unique_ptr<TBlobStream> CreateBlobStream(TField& field, TBlobStreamMode mode);
  // Converts a string value of `field` between this layer's UTF-8 and the stored character
  // set, in place (toStored: towards the store); a value the store cannot hold fails, naming
  // the field. Copies unchanged unless a record set needs more.
  virtual void Translate(std::string& value, bool toStored, const TField& field) const;

  // The window, as data links see it. Setting ActiveRecord only moves the index: a link
  // sets it to read the fields of another buffer in the window and restores it.
  int BufferCount() const { return bufferCount_; }
  int RecordCount() const { return recordCount_; }
  int ActiveRecord() const { return activeRecord_; }
  void SetActiveRecord(int value) { activeRecord_ = value; }

  // Field data hooks: read the native value (FieldTypes.h) of a field from the buffer the
  // state addresses (false: null; an empty buffer only asks whether there is a value), and
  // write one (validating it with the field and sending FieldChange as the concrete record
  // set's rules say; a value with null data() clears the field).
  virtual bool GetFieldData(const TField& field, std::span<uint8_t> buffer) const = 0;
  virtual void SetFieldData(TField& field, std::span<const uint8_t> value) = 0;

  // Sends a data event: the record set's own bookkeeping, then (unless notification is
  // disabled) every data source in the order they were attached.
  void DataEvent(TDataEvent event, TDataEventInfo info = {});

  // "Cannot perform this operation on a closed dataset" / "... on an open dataset".
  void CheckActive() const;
  void CheckInactive() const;

protected:
  // Hooks of the concrete record set.
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer buffer) = 0;
  // Reads the current, next or prior record into the buffer (computing its calculated
  // fields with GetCalcFields); with check set an error is raised instead of returned.
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool check) = 0;
  // Opens the cursor, reads the field definitions, creates default fields when
  // DefaultFields() and binds the fields; InternalClose undoes it (unbinding the fields and
  // destroying default ones).
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  // Runs first when an open record set closes, also while it is destroyed: a concrete
  // record set discards pending changes here.
  virtual void PrepareClose() {}
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  // A blank record image for a new record.
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  // Positions the cursor on the record of a buffer.
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual void InternalGotoBookmark(const uint8_t* bookmark) = 0;
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  // Checks the required fields; a concrete record set then writes the record.
  virtual void InternalPost();
  virtual void InternalCancel() {}
  virtual void InternalDelete() = 0;
  virtual void InternalRefresh() = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
  virtual void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) const = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) = 0;
  // Sets every calculated field of the buffer to null.
  virtual void ClearCalcFields(TRecordBuffer buffer) = 0;
  // The buffer field access addresses in the present state: the active buffer in Browse
  // (none when empty), Edit, Insert and NewValue; CalcBuffer in CalcFields; none otherwise.
  // A record set that keeps key, filter or old-value buffers adds them.
  virtual TRecordBuffer FieldAccessBuffer() const;

  // For concrete record sets.
  int BookmarkSize() const { return bookmarkSize_; }
  void SetBookmarkSize(int value) { bookmarkSize_ = value; }
  TRecordBuffer ActiveBuffer() const { return buffers_[static_cast<size_t>(activeRecord_)]; }
  // The buffer past the window's records, free for a fetch, a locate or a lookup.
  TRecordBuffer TempBuffer() const { return buffers_[static_cast<size_t>(recordCount_)]; }
  TRecordBuffer CalcBuffer() const { return calcBuffer_; }
  int CalcFieldsSize() const { return calcFieldsSize_; }
  bool InternalCalcFields() const { return internalCalcFields_; }
  int BlobFieldCount() const { return blobFieldCount_; }
  // Creates a field object for every definition, owned by the record set.
  void CreateFields();
  // Destroys the field objects the record set owns.
  void DestroyFields();
  // Binds the fields to the definitions (or unbinds them).
  void BindFields(bool binding);
  // Computes the calculated fields of a buffer just read (in the CalcFields state).
  void GetCalcFields(TRecordBuffer buffer);
  // "Field '%s' must have a value" for the first required data field that is null.
  void CheckRequiredFields();
  // The checks before a field is written in the present state: nothing in OldValue ("Field
  // '%s' cannot be modified"), only in the states that write a buffer ("Table is not in
  // edit or insert mode"), and a data field neither in CalcFields nor, outside SetKey and
  // Filter, when it is read-only.
  void CheckFieldWritable(const TField& field) const;
  // The cursor's position must be established again before the next fetch.
  void CursorPosChanged() { currentRecord_ = -1; }
  // Positions the cursor on the active record.
  void UpdateCursorPos();
  // Rebuilds the window around the cursor's record.
  void Resync(TResyncMode mode);
  // Frees every record buffer and allocates as many again, after the buffer size changed;
  // the window is empty afterwards, for the caller to resynchronise.
  void ReallocateBuffers();
  void SetState(TDataSetState value);
  void SetModified(bool value) { modified_ = value; }
  void DoBeforeScroll();
  void DoAfterScroll();
  // Marks the record set as being destroyed and closes it (no BeforeClose, AfterClose).
  void CloseForDestroy();
  // Also while the owner destroys its components: their events may be bound to it.
  bool DestroyingDataSet() const {
    return destroying_ || IsDestroying() || (Owner() != nullptr && Owner()->IsDestroying());
  }

  // A temporary state for the duration of one step, restored also on an exception. With
  // quiet set (locate, lookup, filter tests) notification is suspended meanwhile and
  // Modified is cleared on entry and on exit.
  class TTempState {
  public:
    TTempState(TDataSet& dataSet, TDataSetState state, bool quiet = true);
    ~TTempState();
    TTempState(const TTempState&) = delete;
    TTempState& operator=(const TTempState&) = delete;

  private:
    TDataSet& dataSet_;
    TDataSetState saved_;
    bool quiet_;
  };

private:
  friend class TDataLink;
  friend class TDataSource;
  friend class TField;

  // DataSet.cpp
  void OpenCursor();
  void CloseCursor();
  void AddDataSource(TDataSource* dataSource);
  void RemoveDataSource(TDataSource* dataSource);
  // DataSetFields.cpp
  void AddField(TField* field);
  void RemoveField(TField* field);
  void CheckFieldName(const std::string& name, const TField* except) const;
  int FieldIndex(const TField* field) const;
  void SetFieldIndex(TField* field, int index);
  void CalculateFields(TRecordBuffer buffer);
  void CalculateLookupValue(TField& field);
  void RefreshInternalCalcFields();
  void FieldChanged(TField& field);
  void FreeFieldBuffers();
  // DataSetNavigation.cpp
  void UpdateBufferCount();
  void SetBufferCount(int value);
  void SetBufferListSize(int size);
  void MoveBuffer(int from, int to);
  void SetCurrentRecord(int index);
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  void ActivateBuffers();
  void ClearBuffers();
  void MoveLinksFirstRecord(int delta);
  // DataSetEditing.cpp
  void CheckCanModify() const;
  void BeginInsertAppend();
  void InitRecord(TRecordBuffer buffer);
  void EndInsertAppend();
  void CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& onError);

  TDataSetState state_ = TDataSetState::Inactive;
  std::vector<TRecordBuffer> buffers_;
  int bufferCount_ = 0;
  int recordCount_ = 0;
  int activeRecord_ = 0;
  int currentRecord_ = -1;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  int calcFieldsSize_ = 0;
  TRecordBuffer calcBuffer_ = nullptr;
  bool internalCalcFields_ = false;
  int blobFieldCount_ = 0;
  int bookmarkSize_ = 0;
  int disableCount_ = 0;
  TDataSetState disableState_ = TDataSetState::Inactive;
  TDataEvent enableEvent_ = TDataEvent::DataSetChange;
  std::vector<TDataSource*> dataSources_;
  std::vector<TField*> fields_;
  TFieldDefs fieldDefs_;
  bool defaultFields_ = false;
  bool internalOpenComplete_ = false;
  bool streamedActive_ = false;
  bool destroying_ = false;
  bool autoCalcFields_ = true;
  std::string filter_;
  bool filtered_ = false;
  TFilterOptions filterOptions_ = 0;
  TFilterRecordEvent onFilterRecord_;
};

} // namespace vx
