// TDataLink: a client's connection to a data source. A client (the grid, a control bound
// to one field) derives from it and overrides the handlers it needs; the link keeps the
// client's view of the record set's window: how many records it shows (BufferCount) and
// where the first of them lies in the window (FirstRecord).
#pragma once

#include "dataset/DataSetTypes.h"

namespace vx {

class TDataSet;
class TDataSource;
class TField;

class TDataLink {
public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* value);
  // Leaves the data source as the client goes. The record set then fits its window to the
  // links left, which may read records; a record that cannot be read (its calculated
  // fields fail) fails that reading, not the client's end, so the failure stops here.
  void ReleaseDataSource() noexcept;
  TDataSet* DataSet() const;

  // The data source's state is not Inactive.
  bool Active() const { return active_; }
  // The state is Edit, Insert or SetKey and the link is not read-only.
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  // Set while the link pushes its pending edits into fields.
  bool Updating() const { return updating_; }

  // How many records the client shows at once.
  int BufferCount() const { return bufferCount_; }
  void SetBufferCount(int value);
  // Index in the record set's window of the client's first record.
  int FirstRecord() const { return firstRecord_; }
  // The record set's ActiveRecord relative to FirstRecord (0 in SetKey); setting it moves
  // the record set's ActiveRecord (ignored in SetKey).
  int ActiveRecord() const;
  void SetActiveRecord(int value);
  // The records the client can show: the smaller of BufferCount and the window's records
  // (1 in SetKey). An inactive link shows none, at both ends.
  int RecordCount() const;
  bool Bof() const;
  bool Eof() const;

  // Asks for the Edit state (through the data source's AutoEdit); returns Editing.
  bool Edit();
  // Pushes the client's pending edit into its field, with Updating set.
  void UpdateRecord();

  // Links of controls bound to one field are told of events after the other links.
  bool SingleField() const { return singleField_; }
  void SetSingleField(bool value) { singleField_ = value; }

  // Receives the data events of the data source.
  virtual void DataEvent(TDataEvent event, TDataEventInfo& info);

protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  // The window moved by `distance` positions relative to the client's first record.
  virtual void DataSetScrolled(int distance) {
    (void)distance;
    DataSetChanged();
  }
  virtual void EditingChanged() {}
  // A link whose control takes the focus clears `field`.
  virtual void FocusControl(TField*& field) { (void)field; }
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* field) { (void)field; }
  virtual void UpdateData() {}

private:
  friend class TDataSet;
  friend class TDataSource;

  void UpdateState();
  bool InSetKey() const;
  void SetActive(bool value);
  void SetEditing(bool value);
  // Fits FirstRecord to the window so that the active record is among the shown ones.
  void UpdateRange();
  // Moves FirstRecord by `distance` and so that it shows the active record; the shift.
  int MoveFirstRecord(int distance);

  TDataSource* dataSource_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
  bool readOnly_ = false;
  bool updating_ = false;
  bool singleField_ = false;
  int bufferCount_ = 1;
  int firstRecord_ = 0;
};

} // namespace vx
