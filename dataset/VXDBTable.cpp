/*
 * Implements a table data set. CreateHandle opens a cursor on the database from OpenDatabase,
 * using the stored table name and the exclusive and read-only flags. It then selects an index,
 * either by IndexName or by finding an index whose field list matches IndexFieldNames. Key
 * searches fill the lookup key buffer and use the base class's goto methods. A master link watches
 * a master data source; when its record or a linked master field changes, the table limits its
 * cursor to records whose leading index fields equal the master values and moves to the first.
 * Verify, repair and Exists borrow the database only when the data set holds none.
 */
#include "dataset/VXDBTable.h"

#include "dataset/DataErrors.h"
#include "dataset/DataSource.h"
#include "dataset/Field.h"
#include "engine/DataCursor.h"
#include "engine/DataDirectory.h"
#include "engine/DataTable.h"
#include "platform/Locale.h"
#include "platform/MessageFormat.h"

#include <algorithm>

namespace vx {

namespace {

constexpr const char* MissingTableName = "Missing table name";
constexpr const char* NoIndexForFields = "No index for fields '%s'";
constexpr const char* FieldIndexOutOfRange = "Field index out of range";
constexpr const char* CannotAccessIndexField = "Cannot access index field '%s'";
constexpr const char* CircularDataLinks = "Circular data links are not allowed";

} // namespace

// ---- Master link -----------------------------------------------------------------------

void TVXDBMasterDataLink::ActiveChanged() {
  // Any activation change on the master side re-applies the range, which MasterChanged ignores
  // unless both sides are active.
  table_.MasterChanged();
}

void TVXDBMasterDataLink::RecordChanged(TField* field) {
  // While the master edits search keys, its field values are not record values, so nothing
  // follows. A null field means the whole record changed.
  if (DataSource() == nullptr || DataSource()->State() == TDataSetState::SetKey) return;
  if (field != nullptr) {
    std::vector<TField*> masters, details;
    table_.MasterFieldPairs(masters, details);
    // A change in a field not named in MasterFields leaves the range alone.
    if (std::find(masters.begin(), masters.end(), field) == masters.end()) return;
  }
  table_.MasterChanged();
}

// ---- The table -------------------------------------------------------------------------

TVXDBTable::TVXDBTable(TComponent* owner) : TVXDBDBDataSet(owner), masterLink_(*this) {}

TVXDBTable::~TVXDBTable() {
  CloseForDestroy();
}

// For example "C:\data\orders" gives DatabaseName "C:/data/" and table "orders", and "db:items"
// gives "db:" and "items". A bare name leaves DatabaseName unchanged.
void TVXDBTable::SetTableName(const std::string& value) {
  CheckInactive();
  std::string name = value;
  std::replace(name.begin(), name.end(), '\\', '/');
  const size_t split = name.find_last_of("/:");
  if (split != std::string::npos) {
    SetDatabaseName(name.substr(0, split + 1));
    name.erase(0, split + 1);
  }
  tableName_ = std::move(name);
  DataEvent(TDataEvent::PropertyChange);
}

void TVXDBTable::SetExclusive(bool value) {
  CheckInactive();
  exclusive_ = value;
}

void TVXDBTable::SetReadOnly(bool value) {
  CheckInactive();
  readOnly_ = value;
}

bool TVXDBTable::Exists() {
  // An open table exists by definition. Otherwise the directory is asked, and a database borrowed
  // here is given back on success and on failure alike.
  if (Active()) return true;
  const bool held = Database() != nullptr;
  TDataDirectory& database = OpenDatabase();
  bool exists = false;
  try {
    exists = database.TableExists(tableName_);
  } catch (...) {
    if (!held) CloseDatabase();
    throw;
  }
  if (!held) CloseDatabase();
  return exists;
}

bool TVXDBTable::VerifyTable() {
  return VerifyOrRepair(true, false);
}

bool TVXDBTable::RepairTable(bool forceIndexRebuild) {
  return VerifyOrRepair(false, forceIndexRebuild);
}

bool TVXDBTable::VerifyOrRepair(bool verifyOnly, bool forceIndexRebuild) {
  CheckInactive();
  if (tableName_.empty()) DatabaseError(MissingTableName);
  // References to the verify or repair events, chosen by mode; unset ones install no callback.
  const TMaintenanceLogEvent& log = verifyOnly ? OnVerifyLog : OnRepairLog;
  const TMaintenanceProgressEvent& progress = verifyOnly ? OnVerifyProgress : OnRepairProgress;
  const bool held = Database() != nullptr;
  bool valid = false;
  try {
    // The cursor goes before the database is handed back.
    TDataCursor cursor(OpenDatabase());
    cursor.SetTableName(tableName_);
    // Maintenance always opens exclusively, whatever Exclusive says.
    cursor.SetExclusive(true);
    if (log) cursor.SetLogCallback([&](const std::string& line) { log(*this, line); });
    if (progress)
      cursor.SetProgressCallback(
          [&](const std::string& phase, int percent) { progress(*this, phase, percent); });
    valid = cursor.VerifyOrRepairTable(verifyOnly, false, forceIndexRebuild);
  } catch (...) {
    if (!held) CloseDatabase();
    throw;
  }
  if (!held) CloseDatabase();
  return valid;
}

std::unique_ptr<TDataCursor> TVXDBTable::CreateHandle() {
  // An empty name fails before any database is opened.
  if (tableName_.empty()) DatabaseError(MissingTableName);
  auto cursor = std::make_unique<TDataCursor>(OpenDatabase());
  cursor->SetTableName(tableName_);
  cursor->SetExclusive(exclusive_);
  cursor->SetReadOnly(readOnly_);
  cursor->Open();
  // A table that can only be read makes the component read-only.
  readOnly_ = cursor->ReadOnly();
  // The index is chosen only after Open, since matching by fields needs the open table's
  // descriptors.
  cursor->SetIndexName(ChosenIndexName(*cursor));
  return cursor;
}

// ---- Indexes ---------------------------------------------------------------------------

std::string TVXDBTable::ChosenIndexName(const TDataCursor& cursor) const {
  // Without a field list, IndexName is passed through as it is.
  if (indexFieldNames_.empty()) return indexName_;
  TDataTable& table = *cursor.Table();
  const TIndexFile& indexes = table.IndexFile();
  const TDataFile& data = table.DataFile();
  // Ascending indexes with fields, with their field lists as "A;B".
  std::vector<std::pair<int, std::string>> lists;
  // Slots run from 0 to SecondaryCount inclusive; slot 0 is selected by an empty name.
  for (int slot = 0; slot <= indexes.SecondaryCount(); ++slot) {
    const TIndexDescriptor& index = indexes.Descriptor(slot);
    bool usable = index.FieldCount > 0;
    std::string list;
    for (int i = 0; usable && i < index.FieldCount; ++i) {
      const TFieldDescriptor* field = data.FindField(index.Fields[static_cast<size_t>(i)]);
      // An index is skipped if any of its fields is unknown, virtual or descending.
      usable = field != nullptr && !field->IsVirtual() && !index.FieldIsDescending(i);
      if (usable) list += (i > 0 ? ";" : "") + data.TextLocale().ToUtf8(field->Name());
    }
    if (usable) lists.emplace_back(slot, std::move(list));
  }
  auto nameOf = [&](int slot) { return slot == 0 ? std::string() : indexes.Descriptor(slot).Name; };
  // Exact list match first, for example "Name;City". Then a prefix match: "Name" selects the first
  // index, in slot order, whose list starts with "Name;".
  for (const auto& [slot, list] : lists)
    if (SameText(list, indexFieldNames_)) return nameOf(slot);
  const std::string prefix = indexFieldNames_ + ";";
  for (const auto& [slot, list] : lists)
    if (list.size() > prefix.size() && SameText(list.substr(0, prefix.size()), prefix))
      return nameOf(slot);
  // With no usable match the call fails, naming the requested fields.
  DatabaseError(Format(NoIndexForFields, {indexFieldNames_}), this);
}

void TVXDBTable::SwitchIndex() {
  // While inactive the setting is only stored, and CreateHandle applies it.
  if (!Active()) return;
  CheckBrowseMode();
  Handle()->SetIndexName(ChosenIndexName(*Handle()));
  ActiveIndexChanged();
}

void TVXDBTable::SetIndexName(const std::string& value) {
  indexName_ = value;
  // IndexName and IndexFieldNames exclude each other: setting one clears the other.
  indexFieldNames_.clear();
  SwitchIndex();
}

void TVXDBTable::SetIndexFieldNames(const std::string& value) {
  indexFieldNames_ = value;
  indexName_.clear();
  SwitchIndex();
}

TField& TVXDBTable::IndexField(int index) const {
  // Valid indexes run from 0 to IndexFieldCount() - 1.
  if (index < 0 || index >= IndexFieldCount()) DatabaseError(FieldIndexOutOfRange);
  const int number = IndexFields()[static_cast<size_t>(index)];
  TField* field = FieldOfNumber(number);
  if (field == nullptr)
    DatabaseError(Format(CannotAccessIndexField, {std::string(Descriptor(number).Name())}));
  return *field;
}

// ---- Key search ------------------------------------------------------------------------

bool TVXDBTable::FindKey(const std::vector<TVariant>& values) {
  CheckBrowseMode();
  // Fills the lookup key buffer. GotoKey reports whether an exact match was found, while
  // FindNearest below just positions.
  SetKeyFields(kiLookup, values);
  return GotoKey();
}

void TVXDBTable::FindNearest(const std::vector<TVariant>& values) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, values);
  GotoNearest();
}

int TVXDBTable::KeyFieldCount() const {
  // Reads 0 while inactive, whereas setting it requires an active table.
  return Active() ? TVXDBDataSet::KeyFieldCount(kiLookup) : 0;
}

void TVXDBTable::SetKeyFieldCount(int value) {
  CheckActive();
  TVXDBDataSet::SetKeyFieldCount(kiLookup, value);
}

// ---- Master and detail -----------------------------------------------------------------

void TVXDBTable::SetMasterSource(TDataSource* value) {
  // Walks up the chain, from each source's data set to that data set's own source. For example, if
  // this table's master is B and B's master is this table, the call fails, and the link is left
  // unchanged.
  for (TDataSource* source = value; source != nullptr;) {
    TDataSet* master = source->DataSet();
    if (master == this) DatabaseError(CircularDataLinks);
    source = master != nullptr ? master->DataSource() : nullptr;
  }
  masterLink_.SetDataSource(value);
  MasterChanged();
}

void TVXDBTable::SetMasterFields(const std::string& value) {
  masterFields_ = value;
  MasterChanged();
}

bool TVXDBTable::MasterActive() const {
  // A master counts only with an active link, nonempty MasterFields and a data set behind the
  // link.
  return masterLink_.Active() && !masterFields_.empty() && masterLink_.DataSet() != nullptr;
}

void TVXDBTable::MasterFieldPairs(std::vector<TField*>& masters,
                                  std::vector<TField*>& details) const {
  masters.clear();
  details.clear();
  if (!MasterActive() || Handle() == nullptr) return;
  // Master field i pairs with index field i. For example MasterFields "CustNo" pairs with the
  // first field of the current index.
  masterLink_.DataSet()->GetFieldList(masters, masterFields_);
  for (size_t i = 0; i < masters.size(); ++i)
    details.push_back(&IndexField(static_cast<int>(i)));
}

void TVXDBTable::ApplyMasterRange() {
  std::vector<TField*> masters, details;
  MasterFieldPairs(masters, details);
  if (masters.empty()) return;
  std::vector<TVariant> values;
  for (TField* field : masters)
    values.push_back(field->AsVariant());
  // The same values as range start and end select the records whose leading index fields equal the
  // master values.
  SetKeyFields(kiRangeStart, values);
  SetKeyFields(kiRangeEnd, values);
  SetCursorRange();
}

void TVXDBTable::MasterChanged() {
  if (!Active() || !MasterActive()) return;
  CheckBrowseMode();
  ApplyMasterRange();
  // The cursor moves to the first record of the new range.
  First();
}

void TVXDBTable::OpenIndexChanged() {
  // A new index changes which detail fields pair with the masters, so the range is rebuilt.
  if (MasterActive()) ApplyMasterRange();
}

void TVXDBTable::InitMasterFields() {
  std::vector<TField*> masters, details;
  MasterFieldPairs(masters, details);
  if (masters.empty()) return;
  // The copies are made under the NewValue state held by filling, for example giving a new detail
  // record its master's CustNo.
  TTempState filling(*this, TDataSetState::NewValue);
  for (size_t i = 0; i < masters.size(); ++i)
    details[i]->SetAsVariant(masters[i]->AsVariant());
}

} // namespace vx
