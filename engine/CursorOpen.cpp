// Creating, naming, opening and closing a cursor.
#include "engine/CursorFrame.h"
#include "engine/DataDirectory.h"
#include "engine/DataEngine.h"
#include "engine/DataSession.h"
#include "platform/Exceptions.h"
#include "storage/EngineError.h"
#include "storage/ErrorCodes.h"
#include "storage/FullText.h"
#include "storage/IndexFileLayout.h"

#include <algorithm>
#include <exception>

namespace vx {

TDataCursor::TDataCursor(TDataDirectory& database) : directory_(&database) {
  database.RegisterCursor(*this);
}

TDataCursor::~TDataCursor() {
  Detach();
}

void TDataCursor::Detach() {
  if (directory_ == nullptr) return;
  try {
    Close(true);
  } catch (...) {
    // The database frees the table with everything else it holds.
  }
  directory_->UnregisterCursor(*this);
  directory_ = nullptr;
}

void TDataCursor::CheckAttached() const {
  if (directory_ == nullptr)
    RaiseDatabaseError("Cannot perform this operation on a closed database");
}

void TDataCursor::SetTableName(std::string_view name) {
  if (isOpen_) Raise(VXDB_TABLEOPEN);
  CheckAttached();
  tableName_ = directory_->ResolveTableName(name);
}

void TDataCursor::Open() {
  if (isOpen_) return;
  CheckAttached();
  activeIndex_ = NaturalOrder;
  // A verification changes no file: a lost index file stays lost.
  table_ =
      &directory_->OpenTable(tableName_, exclusive_, false, !(maintenanceMode_ && verifyOnlyOpen_));
  isOpen_ = true;
  try {
    TDataTable& table = *table_;
    if (table.ReadOnly()) readOnly_ = true;
    noLocking_ = table.NoLocking();
    if (noLocking_) readOnly_ = true;
    TDataFile& data = table.DataFile();
    fieldCount_ = data.FieldCount();
    recordSize_ = data.RecordSize();
    StoreStamps();
    if (table.OpenCount() == 1 && !maintenanceMode_) {
      // The first user of the table in this process checks the files' consistency.
      struct TEnd {
        TDataTable& Table;
        ~TEnd() { Table.EndOperation(); }
      } end{table};
      table.ReadLockAndDetectChanges();
      data.CheckAfterOpen();
      table.IndexFile().CheckAfterOpen();
      if (table.HasBlobFields()) table.BlobFile().CheckAfterOpen();
    }
    currentRecord_.assign(static_cast<size_t>(recordSize_), 0);
    lockCopy_.assign(static_cast<size_t>(recordSize_), 0);
    workRecord_.assign(static_cast<size_t>(recordSize_), 0);
    // Work and range keys take the longest key any index can have.
    constexpr size_t longestKey = IndexLayout::MaxKeyLength + IndexLayout::RecordIDSuffixSize;
    for (std::vector<uint8_t>* key : {&key_, &probeKey_, &rangeStartKey_, &rangeEndKey_})
      key->assign(longestKey, 0);
    characterOrder_ = &directory_->Engine().CharacterOrder(static_cast<TLCID>(data.Locale()));
    physicalRecord_ = 0;
    atBOF_ = atEOF_ = true;
    ClearRange();
    PrepareBlobFields();
    // Maintenance checks and mends what the checks would refuse; it reads in natural order.
    if (maintenanceMode_) return;
    // A lost index file was made anew, empty: its first user gives it the records' keys.
    if (table.IndexMissing() && table.OpenCount() == 1 && !readOnly_) RebuildIndexes();
    ActivateIndex(0);
    RecomputeVisible();
    First();
  } catch (...) {
    Close(true);
    throw;
  }
}

// The BLOB fields as the handles see them, and the list of handles.
void TDataCursor::PrepareBlobFields() {
  blobFields_.clear();
  blobs_.reset();
  TDataTable& table = *table_;
  if (!table.HasBlobFields()) return;
  const TIndexDescriptor& fullText = table.IndexFile().Descriptor(IndexLayout::FullTextSlot);
  const auto* fullTextEnd = fullText.Fields.begin() + fullText.FieldCount;
  for (const TFieldDescriptor& field : table.DataFile().Fields()) {
    if (!field.IsBlob()) continue;
    const bool indexed = IsFullTextField(field) && std::find(fullText.Fields.begin(), fullTextEnd,
                                                             field.Number()) != fullTextEnd;
    blobFields_.push_back({.Number = field.Number(),
                           .Offset = static_cast<uint32_t>(field.Offset()),
                           .CompressionLevel = static_cast<uint8_t>(field.CompressionLevel()),
                           .FullTextIndexed = indexed});
  }
  blobs_ = std::make_unique<TBlobHandles>(table.BlobFile());
}

void TDataCursor::Close(bool /*releaseMode*/) {
  if (!isOpen_) return;
  std::exception_ptr failure;
  if (changedTextParams_) {
    std::unique_ptr<TTextIndexParams> params = std::move(changedTextParams_);
    try {
      if (!readOnly_ && table_->IndexFile().IsOpen())
        WriteTextIndexParams(table_->IndexFile(), *params, this);
    } catch (...) {
      failure = std::current_exception(); // the cursor closes all the same
    }
  }
  if (editLock_ != 0 && Locking()) {
    try {
      table_->Locks().UnlockRecord(editLock_);
    } catch (const std::exception&) {
      // The table gives back every lock when its last user goes.
    }
  }
  editLock_ = 0;
  blobs_.reset();
  blobFields_.clear();
  indexCount_ = 0;
  fullTextFields_.clear();
  splitter_.reset();
  constraints_.clear();
  constraintsReady_ = false;
  filters_.clear();
  useVisibleSet_ = false;
  keyList_.Clear();
  keyListIndex_ = NaturalOrder;
  keyListPosition_ = 0;
  rangeActive_ = false;
  rangeFirst_ = rangeLast_ = 0;
  rangeRecords_.SetCapacity(0);
  currentRecord_.clear();
  lockCopy_.clear();
  workRecord_.clear();
  visibleRecords_.SetCapacity(0);
  physicalRecord_ = filteredCount_ = 0;
  SetLeaf({});
  activeIndex_ = NaturalOrder;
  indexName_.clear();
  keys_ = nullptr;
  for (auto& keys : indexKeys_)
    keys.reset();
  characterOrder_ = nullptr;
  atBOF_ = atEOF_ = false;
  TDataTable* table = table_;
  table_ = nullptr;
  fieldCount_ = recordSize_ = 0;
  isOpen_ = false;
  directory_->CloseTable(*table);
  if (failure) std::rethrow_exception(failure);
}

} // namespace vx
