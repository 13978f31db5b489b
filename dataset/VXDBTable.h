// TVXDBTable: the record set of one engine table. It names the table, chooses the index
// (by name or by its fields), asks for exclusive or read-only use, offers key search and
// ranges on the active index, and follows a master data source: while the master is
// active, the detail shows the records whose leading index fields equal the master's
// MasterFields, and a new detail record starts with those values.
#pragma once

#include "dataset/DataLink.h"
#include "dataset/VXDBDBDataSet.h"

#include <functional>
#include <string>
#include <vector>

namespace vx {

class TVXDBTable;

// The detail table's link to its master data source.
class TVXDBMasterDataLink : public TDataLink {
public:
  explicit TVXDBMasterDataLink(TVXDBTable& table) : table_(table) {}

protected:
  void ActiveChanged() override;
  void RecordChanged(TField* field) override;

private:
  TVXDBTable& table_;
};

class TVXDBTable : public TVXDBDBDataSet {
public:
  explicit TVXDBTable(TComponent* owner = nullptr);
  ~TVXDBTable() override;

  // Published properties.
  // Requires a closed record set. "\" is stored as "/"; a value with a delimiter or ":"
  // sets DatabaseName to its directory part (with its delimiter) and keeps the file name.
  const std::string& TableName() const { return tableName_; }
  void SetTableName(const std::string& value);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value);
  // Set at open when the table can only be read.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  bool CopyOnAppend() const { return CopyOnAppendFlag(); }
  void SetCopyOnAppend(bool value) { SetCopyOnAppendFlag(value); }
  bool AutoDisplayLabels() const { return AutoDisplayLabelsFlag(); }
  void SetAutoDisplayLabels(bool value) { SetAutoDisplayLabelsFlag(value); }
  bool StoreDefs() const { return storeDefs_; }
  void SetStoreDefs(bool value) { storeDefs_ = value; }
  // Setting one clears the other; empty IndexName is the primary index.
  const std::string& IndexName() const { return indexName_; }
  void SetIndexName(const std::string& value);
  const std::string& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const std::string& value);
  TDataSource* MasterSource() const { return masterLink_.DataSource(); }
  void SetMasterSource(TDataSource* value);
  const std::string& MasterFields() const { return masterFields_; }
  void SetMasterFields(const std::string& value);

  TDataSource* DataSource() const override { return MasterSource(); }

  // Whether the table exists (connecting its database for the test).
  bool Exists();

  // Table maintenance on the closed table (connecting its database while it runs): checks
  // the files, every record against the indexes and BLOB values, the trees and the header
  // counters; the repair mends what it finds and rebuilds indexes that do not match the
  // records. Findings go to the log event, each phase's percent done to the progress event.
  // Whether the table was found valid.
  using TMaintenanceProgressEvent =
      std::function<void(TVXDBTable& table, const std::string& phase, int percent)>;
  using TMaintenanceLogEvent = std::function<void(TVXDBTable& table, const std::string& line)>;
  bool VerifyTable();
  bool RepairTable(bool forceIndexRebuild = false);
  TMaintenanceProgressEvent OnVerifyProgress, OnRepairProgress;
  TMaintenanceLogEvent OnVerifyLog, OnRepairLog;
  // The fields of the active index.
  int IndexFieldCount() const { return static_cast<int>(IndexFields().size()); }
  // "Field index out of range" outside 0 .. IndexFieldCount - 1; "Cannot access index
  // field '%s'" for a key field without a field object.
  TField& IndexField(int index) const;

  // Key search on the active index. SetKey and EditKey enter SetKey on the search key
  // (cleared or as it was); GotoKey goes to the record with that key, GotoNearest to the
  // first at or after it. FindKey and FindNearest do both with values for the leading
  // index fields.
  void SetKey() { SetKeyBuffer(kiLookup, true); }
  void EditKey() { SetKeyBuffer(kiLookup, false); }
  bool GotoKey() { return GotoKeyBuffer(false); }
  void GotoNearest() { GotoKeyBuffer(true); }
  bool FindKey(const std::vector<TVariant>& values);
  void FindNearest(const std::vector<TVariant>& values);
  // The number of leading key fields the search key holds (0: as many as were set).
  int KeyFieldCount() const;
  void SetKeyFieldCount(int value);

  // Ranges on the active index, built in SetKey on the range key buffers.
  void SetRangeStart() { SetKeyBuffer(kiRangeStart, true); }
  void SetRangeEnd() { SetKeyBuffer(kiRangeEnd, true); }
  void EditRangeStart() { SetKeyBuffer(kiRangeStart, false); }
  void EditRangeEnd() { SetKeyBuffer(kiRangeEnd, false); }
  void ApplyRange() { ApplyRangeKeys(); }
  void CancelRange() { CancelRangeKeys(); }
  void SetRange(const std::vector<TVariant>& start, const std::vector<TVariant>& end) {
    SetRangeValues(start, end);
  }

protected:
  std::unique_ptr<TDataCursor> CreateHandle() override;
  void OpenIndexChanged() override;
  void InitMasterFields() override;

private:
  friend class TVXDBMasterDataLink;

  // The index the properties name, as the cursor's SetIndexName takes it.
  std::string ChosenIndexName(const TDataCursor& cursor) const;
  void SwitchIndex();
  bool VerifyOrRepair(bool verifyOnly, bool forceIndexRebuild);
  // The master's fields and this table's fields they fill (the leading index fields).
  void MasterFieldPairs(std::vector<TField*>& masters, std::vector<TField*>& details) const;
  bool MasterActive() const;
  // Sets the range to the master record's values and goes to the first record.
  void MasterChanged();
  void ApplyMasterRange();

  std::string tableName_;
  bool exclusive_ = false;
  bool readOnly_ = false;
  bool storeDefs_ = false;
  std::string indexName_;
  std::string indexFieldNames_;
  std::string masterFields_;
  TVXDBMasterDataLink masterLink_;
};

} // namespace vx
