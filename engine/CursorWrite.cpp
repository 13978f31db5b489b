// The cursor's record changes: inserting, changing and deleting a record, and cancelling an
// edit. Each change runs in a write frame (the table write lock, with a resynchronisation
// when taking it shows another writer's change) and holds a record lock while it writes.
// Every check comes before the first write, so a refused change leaves the table as it was.
// A change that is written goes through to the files at once, unless the cursor is
// exclusive or a transaction is open: then only the headers are marked, to be written at
// close or commit.
#include "engine/CursorFrame.h"
#include "engine/DataDirectory.h"
#include "engine/DataEngine.h"
#include "engine/DataSession.h"
#include "platform/Exceptions.h"
#include "storage/EngineError.h"
#include "storage/ErrorCodes.h"
#include "storage/FieldTypes.h"
#include "storage/LittleEndian.h"
#include "storage/Record.h"

#include <algorithm>
#include <cstring>

namespace vx {

namespace {

// Marks the session as running a hook for as long as it lives.
class THookScope {
public:
  explicit THookScope(TDataSession& session) : session_(session), was_(session.InHook()) {
    session_.SetInHook(true);
  }
  ~THookScope() { session_.SetInHook(was_); }
  THookScope(const THookScope&) = delete;
  THookScope& operator=(const THookScope&) = delete;

private:
  TDataSession& session_;
  bool was_;
};

int32_t RecordIDOf(const uint8_t* record) {
  return GetLE<int32_t>(record + RecordLayout::RecordID);
}

} // namespace

TDataCursor::TWriteFrame::TWriteFrame(TDataCursor& cursor)
    : cursor_(cursor), locking_(cursor.Locking()) {
  const bool changed = locking_ && cursor.table_->Locks().WriteLock();
  try {
    if (changed || cursor.StampsDiffer()) cursor.Resynchronise();
  } catch (...) {
    End();
    throw;
  }
}

TDataCursor::TWriteFrame::~TWriteFrame() {
  End();
}

void TDataCursor::TWriteFrame::End() {
  if (!locking_) return;
  locking_ = false;
  try {
    cursor_.table_->Locks().WriteUnlock();
  } catch (const std::exception&) {
    // The change's own outcome is what the caller hears of.
  }
}

namespace {

// A record lock held for the length of one change, unless the cursor takes no locks. With
// `adopt` the record is locked already (an edit of this cursor locked it) and the change
// takes that lock over; `added` is a record the change adds at the end of the table. Release
// gives it back; a change that fails gives it back quietly.
class TChangeLock {
public:
  enum TKind { Lock, Adopt, Added };

  TChangeLock(TRecordLocks& locks, bool locking, int32_t number, TKind kind, bool& changed)
      : locks_(locks) {
    changed = false;
    if (!locking) return;
    if (kind == Lock) changed = locks.LockRecord(number);
    if (kind == Added) changed = locks.LockAddedRecord(number);
    number_ = number;
  }
  ~TChangeLock() {
    try {
      Release();
    } catch (const std::exception&) {
      // The change's own failure is the one to report.
    }
  }
  TChangeLock(const TChangeLock&) = delete;
  TChangeLock& operator=(const TChangeLock&) = delete;

  void Release() {
    const int32_t number = number_;
    number_ = 0;
    if (number != 0) locks_.UnlockRecord(number);
  }

private:
  TRecordLocks& locks_;
  int32_t number_ = 0;
};

// A record of the data file pinned for the length of a change.
class TRecordPin {
public:
  explicit TRecordPin(TDataFile& data) : data_(data) {}
  ~TRecordPin() { data_.ReleaseBuffer(record_); }
  TRecordPin(const TRecordPin&) = delete;
  TRecordPin& operator=(const TRecordPin&) = delete;
  TRecord*& Slot() { return record_; }
  // Pins record `number` for `cursor`. A read that reveals another process's change is
  // asked once more: the read lock it took is held by then.
  void Fetch(TFileCursor* cursor, int32_t number) {
    TBuffer* buffer = nullptr;
    if (!data_.GetBuffer(cursor, 0, buffer, TReadDirection::None, false, number) &&
        !data_.GetBuffer(cursor, 0, buffer, TReadDirection::None, false, number))
      data_.RaiseBuffersCorrupt();
    record_ = static_cast<TRecord*>(buffer);
  }
  TRecord* operator->() const { return record_; }

private:
  TDataFile& data_;
  TRecord* record_ = nullptr;
};

} // namespace

void TDataCursor::CheckWritable() const {
  if (!isOpen_) Raise(VXDB_NOCURRREC);
  if (readOnly_) Raise(VXDB_OSEACCES);
}

void TDataCursor::Trigger(TTriggerKind kind, const uint8_t* newRecord, const uint8_t* oldRecord,
                          int32_t number) {
  TDataEngine& engine = directory_->Engine();
  if (!engine.TriggerHook) return;
  THookScope scope(directory_->Session());
  engine.TriggerHook(kind, directory_->Session(), newRecord, oldRecord, number, *this, *directory_);
}

// Runs one change, and again for as long as the error hook answers daRetry.
template <class F>
void TDataCursor::Changing(TChangeKind kind, const uint8_t* record, F&& attempt) {
  for (;;) {
    try {
      attempt();
      return;
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception& error) {
      TDataEngine& engine = directory_->Engine();
      if (!engine.ErrorHook) throw;
      TDataAction action = daFail;
      {
        THookScope scope(directory_->Session());
        engine.ErrorHook(kind, directory_->Session(), action, error, record, changeNumber_, *this,
                         *directory_);
      }
      if (action == daRetry) continue;
      if (action == daAbort) throw EAbort();
      throw;
    }
  }
}

void TDataCursor::InsertRecord(const uint8_t* record, bool resync, bool hash,
                               bool skipDuplicateCheck, bool keepAutoInc, bool keepNextFree) {
  CheckWritable();
  Changing(TChangeKind::Insert, record,
           [&] { Insert(record, resync, hash, skipDuplicateCheck, keepAutoInc, keepNextFree); });
}

void TDataCursor::ModifyRecord(const uint8_t* record, bool releaseLock, bool resync,
                               bool skipDuplicateCheck) {
  CheckWritable();
  try {
    Changing(TChangeKind::Update, record,
             [&] { Modify(record, releaseLock, resync, skipDuplicateCheck); });
  } catch (...) {
    ReleaseEditBlobs();
    throw;
  }
}

void TDataCursor::DeleteRecord(const uint8_t* record, bool resync) {
  CheckWritable();
  try {
    Changing(TChangeKind::Delete, record, [&] { Delete(record, resync); });
  } catch (...) {
    ReleaseEditBlobs();
    throw;
  }
}

void TDataCursor::CancelEdit() {
  if (editLock_ != 0 && isOpen_ && Locking()) {
    const int32_t number = editLock_;
    editLock_ = 0;
    table_->Locks().UnlockRecord(number);
  }
  editLock_ = 0;
  std::fill(lockCopy_.begin(), lockCopy_.end(), 0);
}

void TDataCursor::Insert(const uint8_t* record, bool resync, bool hash, bool skipDuplicateCheck,
                         bool keepAutoInc, bool keepNextFree) {
  std::fill(lockCopy_.begin(), lockCopy_.end(), 0);
  changeNumber_ = 0;
  Trigger(TTriggerKind::BeforeInsert, record, nullptr, 0);
  {
    TWriteFrame frame(*this);
    TDataTable& table = *table_;
    TDataFile& data = table.DataFile();
    PrepareIndexes();
    // The head of the free chain, else a new record at the end.
    const bool added = data.FirstFree() == 0;
    const int32_t number = data.GetFirstFreeOrNext();
    changeNumber_ = number;
    bool changed = false;
    TChangeLock lock(table.Locks(), Locking(), number,
                     added ? TChangeLock::Added : TChangeLock::Lock, changed);
    if (changed || StampsDiffer()) Resynchronise();
    bool writing = false;
    try {
      uint8_t* work = workRecord_.data();
      std::memcpy(work, record, workRecord_.size());
      // A record in use is never marked deleted, whatever the image said.
      if (work[RecordLayout::Status] == RecordLayout::Deleted) work[RecordLayout::Status] = 0;
      if (!keepNextFree) PutLE<int32_t>(work + RecordLayout::NextFree, 0);
      bool hasAutoInc = false;
      for (const TFieldDescriptor& field : data.Fields()) {
        if (!field.IsAutoInc()) continue;
        hasAutoInc = true;
        if (keepAutoInc || !FieldIsNull(work, field)) continue;
        data.CheckCanIssue(data.LastAutoInc());
        const int32_t next = data.LastAutoInc() + 1;
        data.PutFieldValue(work, field, &next);
      }
      CheckConstraints(work);
      data.CheckCanIssue(data.LastRecordID());
      const int32_t recordID = data.LastRecordID() + 1;
      PutLE<int32_t>(work + RecordLayout::RecordID, recordID);
      if (hash) {
        const TDigest digest = data.RecordHash(work);
        std::memcpy(work + RecordLayout::RecordHash, digest.data(), digest.size());
      }
      if (!skipDuplicateCheck) CheckUniqueKeys(work, recordID, nullptr, 0);

      // Writing starts here.
      writing = true;
      bool blobsChanged = false;
      TTreePosition inserted;
      {
        TRecordPin taken(data);
        if (!data.TakeRecord(this, taken.Slot()) && !data.TakeRecord(this, taken.Slot()))
          data.RaiseBuffersCorrupt();
        if (taken->Number() != number) data.RaiseBuffersCorrupt();
        data.IncrementRecordCount();
        if (hasAutoInc) {
          for (const TFieldDescriptor& field : data.Fields()) {
            int32_t value = 0;
            if (field.IsAutoInc() && GetFieldValue(work, field, &value) &&
                value > data.LastAutoInc())
              data.SetLastAutoInc(value);
          }
        }
        if (recordID > data.LastRecordID()) data.SetLastRecordID(recordID);
        AddKeys(work, recordID, number, inserted);
        UpdateWords(work, recordID, nullptr, 0, number);
        blobsChanged = table.HasBlobFields() && PostBlobs(work);
        taken->SetData(work);
      }
      std::memcpy(currentRecord_.data(), work, currentRecord_.size());
      WriteThrough(blobsChanged, resync);
      lock.Release();
      if (resync) Reposition(number, false, &inserted);
    } catch (...) {
      if (writing) AbandonFailedChange();
      if (resync) ResynchroniseQuietly();
      throw;
    }
  }
  Trigger(TTriggerKind::AfterInsert, currentRecord_.data(), nullptr, changeNumber_);
  std::fill(lockCopy_.begin(), lockCopy_.end(), 0);
}

void TDataCursor::TriggerBeforeChangeOfCurrent(TTriggerKind kind, const uint8_t* newRecord,
                                               const uint8_t* oldRecord) {
  if (!directory_->Engine().TriggerHook) return;
  changeNumber_ = InOperation([&] { return atBOF_ || atEOF_ ? 0 : CurrentNumber(); });
  Trigger(kind, newRecord, oldRecord, changeNumber_);
}

int32_t TDataCursor::BeginChangeOfCurrent() {
  const int32_t number = atBOF_ || atEOF_ ? 0 : CurrentNumber();
  if (number == 0) Raise(VXDB_NOCURRREC);
  changeNumber_ = number;
  PrepareIndexes();
  return number;
}

void TDataCursor::Modify(const uint8_t* record, bool releaseLock, bool resync,
                         bool skipDuplicateCheck) {
  changeNumber_ = 0;
  TriggerBeforeChangeOfCurrent(TTriggerKind::BeforeUpdate, record, currentRecord_.data());
  {
    TWriteFrame frame(*this);
    TDataTable& table = *table_;
    TDataFile& data = table.DataFile();
    const int32_t number = BeginChangeOfCurrent();
    // An edit under the pessimistic protocol locked and checked the record as it began;
    // otherwise the record must still be the one the edit began with.
    const bool editLocked =
        editLock_ == number && Locking() && table.Locks().LockedRecords().Contains(number);
    if (!editLocked && !exclusive_ &&
        (currentRecord_[RecordLayout::Status] == RecordLayout::Deleted ||
         data.RecordHash(lockCopy_.data()) != data.RecordHash(currentRecord_.data())))
      Raise(VXDB_KEYORRECDELETED);
    bool changed = false;
    TChangeLock lock(table.Locks(), Locking() && !editLocked, number, TChangeLock::Lock, changed);
    if (changed || StampsDiffer()) Resynchronise();
    bool writing = false;
    try {
      uint8_t* work = workRecord_.data();
      std::memcpy(work, record, workRecord_.size());
      work[RecordLayout::Status] = currentRecord_[RecordLayout::Status];
      PutLE<int32_t>(work + RecordLayout::NextFree, 0);
      CheckConstraints(work);
      const int32_t recordID = RecordIDOf(currentRecord_.data());
      PutLE<int32_t>(work + RecordLayout::RecordID, recordID);
      const TDigest digest = data.RecordHash(work);
      std::memcpy(work + RecordLayout::RecordHash, digest.data(), digest.size());
      if (!skipDuplicateCheck) CheckUniqueKeys(work, recordID, currentRecord_.data(), recordID);

      // Writing starts here.
      writing = true;
      bool blobsChanged = false;
      {
        TRecordPin stored(data);
        stored.Fetch(this, number);
        if (recordID > data.LastRecordID()) data.SetLastRecordID(recordID);
        ChangeKeys(work, recordID, currentRecord_.data(), recordID, number);
        UpdateWords(work, recordID, currentRecord_.data(), recordID, number);
        blobsChanged = table.HasBlobFields() && PostBlobs(work);
        stored->SetData(work);
      }
      std::memcpy(currentRecord_.data(), work, currentRecord_.size());
      WriteThrough(blobsChanged, resync);
      lock.Release();
      if (editLocked && releaseLock) {
        editLock_ = 0;
        table.Locks().UnlockRecord(number);
      }
      if (resync) Reposition(number, false);
    } catch (...) {
      if (writing) AbandonFailedChange();
      if (resync) ResynchroniseQuietly();
      throw;
    }
  }
  Trigger(TTriggerKind::AfterUpdate, currentRecord_.data(), lockCopy_.data(), changeNumber_);
  ReleaseEditBlobs();
  std::fill(lockCopy_.begin(), lockCopy_.end(), 0);
}

void TDataCursor::Delete(const uint8_t* record, bool resync) {
  changeNumber_ = 0;
  lockCopy_ = currentRecord_;
  TriggerBeforeChangeOfCurrent(TTriggerKind::BeforeDelete, nullptr, lockCopy_.data());
  {
    TWriteFrame frame(*this);
    TDataTable& table = *table_;
    TDataFile& data = table.DataFile();
    const int32_t number = BeginChangeOfCurrent();
    if (!exclusive_ && (currentRecord_[RecordLayout::Status] == RecordLayout::Deleted ||
                        data.RecordHash(record) != data.RecordHash(currentRecord_.data())))
      Raise(VXDB_KEYORRECDELETED);
    // A record this cursor locked for an edit is deleted under that lock.
    const bool editLocked = editLock_ == number;
    editLock_ = 0;
    bool changed = false;
    TChangeLock lock(table.Locks(), Locking(), number,
                     editLocked ? TChangeLock::Adopt : TChangeLock::Lock, changed);
    if (changed || StampsDiffer()) Resynchronise();
    bool writing = false;
    try {
      uint8_t* work = workRecord_.data();
      std::memcpy(work, currentRecord_.data(), workRecord_.size());
      const int32_t recordID = RecordIDOf(work);

      // Writing starts here.
      writing = true;
      bool blobsChanged = false;
      {
        TRecordPin stored(data);
        stored.Fetch(this, number);
        RemoveKeys(work, recordID);
        data.DecrementRecordCount();
        // The stored values are emptied through transient handles, which keep the old
        // texts for the full-text index; posting them frees their chains.
        if (table.HasBlobFields()) EmptyBlobs(work);
        UpdateWords(nullptr, 0, work, recordID, number);
        if (table.HasBlobFields()) blobsChanged = PostBlobs(work);
        stored->SetData(work);
        data.FreeRecord(*stored.operator->());
      }
      std::memcpy(currentRecord_.data(), work, currentRecord_.size());
      currentRecord_[RecordLayout::Status] = RecordLayout::Deleted;
      WriteThrough(blobsChanged, resync);
      lock.Release();
      if (resync) Reposition(number, true);
    } catch (...) {
      if (writing) AbandonFailedChange();
      if (resync) ResynchroniseQuietly();
      throw;
    }
  }
  Trigger(TTriggerKind::AfterDelete, nullptr, lockCopy_.data(), changeNumber_);
  ReleaseEditBlobs();
  std::fill(lockCopy_.begin(), lockCopy_.end(), 0);
  std::fill(workRecord_.begin(), workRecord_.end(), 0);
}

void TDataCursor::WriteThrough(bool blobsChanged, bool storeStamps) {
  TDataTable& table = *table_;
  if (exclusive_)
    table.MarkHeadersChanged(blobsChanged);
  else
    table.Flush(blobsChanged);
  // Without a resynchronisation the position may be stale: the next operation sees the
  // changed stamps and repositions on CurrentRecord.
  if (storeStamps) StoreStamps();
}

// Stands on the record just written, or on what followed the one just deleted.
void TDataCursor::Reposition(int32_t number, bool deleted, const TTreePosition* inserted) {
  // The change moved keys into, out of or ahead of the range: its bounds, and with them
  // the record numbers, are found again. Under filters the changed record may now pass or
  // fail them: the filter sets are computed again.
  if ((rangeActive_ && IndexOrder()) || AnyFilterActive()) {
    if (!IndexOrder()) physicalRecord_ = number;
    atBOF_ = atEOF_ = false;
    VisibleSetChanged();
    return;
  }
  if (IndexOrder()) {
    atBOF_ = atEOF_ = false;
    // With every key visible, the new record stands where its key went in.
    if (inserted != nullptr && inserted->Page != 0 && !useVisibleSet_ && !KeyListMode()) {
      SetLeaf(*inserted);
      return;
    }
    IndexReposition();
    if (deleted) ReadCurrent(TReadDirection::None);
    return;
  }
  if (deleted) {
    if (visibleRecords_.Contains(number)) {
      visibleRecords_.Exclude(number);
      --filteredCount_;
    }
    physicalRecord_ = number;
    atBOF_ = atEOF_ = false;
    PositionNearest();
    ReadCurrent(TReadDirection::None);
    return;
  }
  if (number > visibleRecords_.RecordCapacity()) visibleRecords_.SetCapacity(number);
  if (!visibleRecords_.Contains(number)) {
    visibleRecords_.Include(number);
    ++filteredCount_;
  }
  physicalRecord_ = number;
  atBOF_ = atEOF_ = false;
}

void TDataCursor::AbandonFailedChange() {
  if (!exclusive_ && !table_->InTransaction()) table_->AbandonChange();
}

void TDataCursor::ResynchroniseQuietly() {
  try {
    Resynchronise();
  } catch (const std::exception&) {
    // The change's failure is the one to report.
  }
}

} // namespace vx
