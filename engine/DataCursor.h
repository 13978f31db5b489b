// TDataCursor: the engine object through which one record set reads one table. It shares
// the session's TDataTable (files, caches, locks) with every other cursor on the table and
// owns only its position, its choice of order and its record buffers.
//
// Every operation that reads the table runs in an operation frame (CursorFrame.cpp): the
// begin step notices changes made by other processes, sessions or cursors and
// resynchronises; a read that finds the table changed on a cache miss restarts the
// operation once from its first step; the end step gives back the table read lock.
//
// Position states: on a record (both flags clear), in the crack before the first record
// (AtBOF, the position on the first record), in the crack after the last (AtEOF, on the
// last), or no current record (both flags set, PhysicalRecord 0).
//
// Natural order: the position is PhysicalRecord, stepping searches VisibleRecords, the
// record slots in use. Index order (the primary index after Open, any index through
// SetIndexName): the position is the current key's place in the active index's B-tree
// (leaf page, entry, ordinal), which the stateless tree operations take and return. After a
// locate through another index it may be only the record itself, whose place is looked up
// when the position is first used (pendingRecord_).
//
// A range restricts index order to the keys between two bounds; filters restrict either
// order to the records that pass them all. While any filter is active (and always in
// natural order) navigation consults VisibleRecords; when few records are visible it
// walks a sorted list of their keys instead of the index (CursorFilters.cpp).
//
// Invariant: a position in index order is always on a key inside the range whose record
// is visible; stepping never leaves that set, it stops at its ends.
#pragma once

#include "engine/EngineHooks.h"
#include "engine/KeyList.h"
#include "engine/RecordsBitmap.h"
#include "engine/SafeObject.h"
#include "engine/filters/Filter.h"
#include "storage/BTree.h"
#include "storage/BlobBuffer.h"
#include "storage/BufferedFile.h"
#include "storage/CacheClients.h"
#include "storage/IndexKey.h"
#include "storage/KeyCompare.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class TDataDirectory;
class TDataTable;
class TWordSplitter;
struct TKeyRange;
struct TTextIndexParams;

class TDataCursor final : public TSafeObject, public TFileCursor {
public:
  // ActiveIndex of natural order.
  static constexpr uint8_t NaturalOrder = 255;

  // The cursor registers with its database, which closes and detaches it when the
  // database goes first (its last close, or a forced one).
  explicit TDataCursor(TDataDirectory& database);
  // Closes the cursor, ignoring failures.
  ~TDataCursor() override;

  // Whether the database is still there; a detached cursor is closed and cannot open
  // again ("Cannot perform this operation on a closed database").
  bool Attached() const { return directory_ != nullptr; }
  // Only while attached.
  TDataDirectory& Directory() const { return *directory_; }
  const std::string& TableName() const { return tableName_; }
  // Refused on an open cursor. Keeps the file name part without the data extension.
  void SetTableName(std::string_view name);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value) { exclusive_ = value; }
  // Read back after Open: the table can force it on.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  bool NoLocking() const { return noLocking_; }
  bool IsOpen() const { return isOpen_; }
  TDataTable* Table() const { return table_; }

  void Open();
  // releaseMode goes unchanged to the release of the shared table. Full-text parameters
  // that a repair replaced are written to the index file first.
  void Close(bool releaseMode = true);

  // Verification and repair of the whole table (TableVerify.cpp). The cursor is set up
  // (name, Exclusive) but closed; the run opens it in maintenance mode, checks the files,
  // every record against the indexes and the BLOB file, the trees and the header counters,
  // reports each finding to the log callback (repair mends it, rebuilding the indexes when
  // they do not match the records) and closes it again. Whether nothing was found.
  bool VerifyOrRepairTable(bool verifyOnly, bool adoptBlobCounters = false,
                           bool forceIndexRebuild = false);
  // Receives the phase message and the percent done (0 to 100) of each phase.
  using TProgressCallback = std::function<void(const std::string& phase, int percent)>;
  // Receives each finding of a verification or repair, one line of at most 255 characters
  // (the files' own checks report through the same callback).
  void SetLogCallback(TBufferedFile::TFindingReporter callback) {
    logCallback_ = std::move(callback);
  }
  void SetProgressCallback(TProgressCallback callback) { progressCallback_ = std::move(callback); }
  // Set while a verification or repair has the cursor open: opening checks nothing and
  // leaves the cursor in natural order without a position.
  bool MaintenanceMode() const { return maintenanceMode_; }

  // Navigation. First and Last leave the cursor in a crack.
  void First();
  void Last();
  void MoveBy(int32_t n);
  // 0, VXDB_EOF / VXDB_BOF at the ends (buffer zeroed). buffer may be null.
  int GetNextRecord(uint8_t* buffer = nullptr);
  int GetPriorRecord(uint8_t* buffer = nullptr);
  // 0, VXDB_BOF, VXDB_EOF or VXDB_NOCURRREC (buffer zeroed). With forEdit, `buffer`
  // holds the record as the caller last saw it: the edit starts only when the record is
  // still the same (under pessimistic locking it is locked first), else "Record has been
  // changed or deleted ..." is raised and the cursor keeps its position.
  int GetCurrentRecord(uint8_t* buffer, bool forEdit = false);
  bool AtBOF() const { return atBOF_; }
  bool AtEOF() const { return atEOF_; }
  uint8_t ActiveIndex() const { return activeIndex_; }
  // Makes the named index active (case-insensitive; "Primary" or an empty name for the
  // primary index) and keeps the cursor on its record. Nothing when it is active already.
  void SetIndexName(std::string_view name);
  // Natural order, which the SQL engine asks for; keeps the cursor on its record.
  void UseNaturalOrder();
  const std::string& IndexName() const { return indexName_; }
  // The ordinal of the current key in the active index; 0 in natural order. After a
  // locate through another index this looks the key up first (see pendingRecord_).
  int32_t LogicalPosition();
  int32_t PhysicalRecord() const { return physicalRecord_; }

  // Record numbers: the ordinal within the active index from the range start (0 in
  // natural order). SetRecNo(n) is true when GetRecNo is n afterwards; in natural order
  // it goes to the n-th visible record and is true when that exists.
  int32_t GetRecNo();
  bool SetRecNo(int32_t n);
  int32_t GetRecordCount();
  int32_t GetTotalRecordCount();

  // Bookmarks: the record number in natural order, the current key in index order.
  uint16_t GetBookmarkSize() const;
  void GetBookmark(uint8_t* bookmark);
  // Goes to the bookmarked record or its nearest visible successor; true with keepCrack,
  // else whether the cursor stands on exactly the bookmarked record.
  bool GotoBookmark(const uint8_t* bookmark, bool keepCrack, bool inOperation = false);
  int CompareBookmarks(const uint8_t* a, const uint8_t* b) const;

  // The begin and end step as under strict change detection, whatever the setting.
  void CheckForChanges();

  // Record changes (CursorWrite.cpp). Each takes the table write lock (unless exclusive or
  // unlocked) and a record lock, checks constraints and unique keys before anything is
  // written, maintains every index, the full-text index and the BLOB values, and writes
  // the change through (or only marks the headers, for an exclusive cursor or inside a
  // transaction). A read-only cursor is refused with "Access denied ...". A failure goes to
  // the engine's error hook, which may have the whole change run again or abort it.
  //
  // InsertRecord adds `record` (RecordSize bytes) and, with resync, stands on it.
  void InsertRecord(const uint8_t* record, bool resync = true, bool hash = true,
                    bool skipDuplicateCheck = false, bool keepAutoInc = false,
                    bool keepNextFree = false);
  // Replaces the current record, which must be unchanged since the edit began.
  void ModifyRecord(const uint8_t* record, bool releaseLock = true, bool resync = true,
                    bool skipDuplicateCheck = false);
  // Deletes the current record; `record` is the image as the caller last saw it. With
  // resync the cursor goes on to the record that followed it.
  void DeleteRecord(const uint8_t* record, bool resync = true);
  // Ends an edit without a change: gives back the record lock it took.
  void CancelEdit();
  // Makes `record` (RecordSize bytes) a new record image: zeroed, then, in field order,
  // every field but a BLOB whose default text is not empty takes that default (CURRENT_*
  // keywords resolved now, CURRENT_GUID as a new GUID's text).
  void InitRecord(uint8_t* record) const;

  // BLOB values of the current (or caller's) record image, by 1-based field number
  // (CursorBlobs.cpp). The record refers to an open value while a handle is open on it.
  int32_t OpenBlobHandle(uint16_t fieldNumber, uint8_t* record, TBlobMode mode);
  uint32_t ReadBlobHandle(uint16_t fieldNumber, const uint8_t* record, uint32_t offset,
                          uint32_t count, uint8_t* buffer);
  void WriteBlobHandle(uint16_t fieldNumber, uint8_t* record, uint32_t offset, uint32_t count,
                       const uint8_t* buffer);
  void TruncateBlobHandle(uint16_t fieldNumber, uint8_t* record, uint32_t newSize);
  int32_t GetBlobHandleSize(uint16_t fieldNumber, const uint8_t* record);
  void CloseBlobHandle(uint16_t fieldNumber, uint8_t* record);

  // Keys of the active index. A key is KeySize bytes: per key field a null byte and the
  // value in key form, then the RecordID of a non-unique index.
  uint16_t KeySize() const;
  void BuildKey(const uint8_t* record, uint8_t* key);
  // Fill the key from byte `length` on with what sorts first (last) in the index's order.
  void PadKeyLow(uint8_t* key, uint16_t length);
  void PadKeyHigh(uint8_t* key, uint16_t length);
  // Positions on `key` in the active index; with nearest, when there is no equal visible
  // key, on the first visible key after it (in the crack after the last one when none
  // follows). keepCrack keeps the crack the cursor stood in while its record still leads
  // (ends) the set. Whether an equal key was found.
  bool FindKey(const uint8_t* key, bool nearest, bool keepCrack);
  // Restricts index order to the keys from start to end, inclusive. Without keysBuilt the
  // bounds are record images whose keys are built. A bound on fewer than all key fields (a
  // count from 1 to the key field count - 1; any count on a non-unique index) covers every
  // key that begins with those fields; a missing bound leaves that end open.
  void SetRange(bool keysBuilt, const uint8_t* start, int32_t startFieldCount, const uint8_t* end,
                int32_t endFieldCount);
  void CancelRange();
  bool RangeActive() const { return rangeActive_; }
  // Ordinals of the first and last key inside the range (1 and the record count without).
  int32_t RangeFirst() const { return rangeFirst_; }
  int32_t RangeLast() const { return rangeLast_; }
  // Searches the active index for the first fieldCount fields of the key (0: all), the last
  // of them compared over its first partialLength characters when that is not 0 and the
  // field is a string, and copies the record found into result (when given).
  bool FindKeyValues(bool keyBuilt, const uint8_t* key, int32_t fieldCount, uint16_t partialLength,
                     bool nearest, uint8_t* result);
  // Finds the first record whose fields (1-based numbers) equal those of `values`: through
  // an index whose leading fields are these fields, else by testing every record. On
  // success the cursor stands on it and `result` receives it; otherwise the cursor keeps
  // its record.
  bool Locate(std::span<const uint16_t> fieldNumbers, const uint8_t* values, uint16_t partialLength,
              bool caseInsensitive, uint8_t* result);

  // Filters, at most MaxFilters. A new filter is inactive and takes a prepared expression
  // (columns resolved, comparison modes set). A narrowFirst filter is computed only over
  // the records that passed the filters before it, and stays after all the others.
  // Activation, deactivation and removal recompute the visible records and keep the cursor
  // on its record while it is visible; a null filter stands for every filter.
  static constexpr size_t MaxFilters = 64;
  TFilter& AddFilter(std::unique_ptr<TExpToken> expression, bool narrowFirst = false);
  // A filter from the text of an expression, which is parsed, checked against the table's
  // fields and prepared with the two options: ignoreCase compares strings without regard
  // to case, noPartialCompare takes trailing asterisks as characters. A faulty text raises
  // the filter error with the line and column of its fault.
  TFilter& AddFilter(std::string_view expressionText, bool ignoreCase, bool noPartialCompare);
  // A callback filter (a record set's filter event), computed after all the others.
  TFilter& AddFilter(TFilterCallback callback);
  void ActivateFilter(TFilter* filter);
  void DeactivateFilter(TFilter* filter);
  void RemoveFilter(TFilter* filter);
  size_t FilterCount() const { return filters_.size(); }
  // Navigation consults VisibleRecords: a filter is active, or natural order.
  bool UseVisibleSet() const { return useVisibleSet_; }
  // Navigation walks the sorted keys of the visible records.
  bool KeyListActive() const { return KeyListMode(); }
  // Seconds the last recomputation of the filter sets took.
  double LastFilterSeconds() const { return lastFilterSeconds_; }
  // The records of the table for which a node of a filter's expression holds, computed as
  // the filter computes it (for query plans).
  int32_t CountFilterRecords(TFilter& filter, TExpToken& node);

  // Searches Locate answered through an index, and by testing records.
  int32_t IndexLocates() const { return indexLocates_; }
  int32_t ScanLocates() const { return scanLocates_; }

  int32_t RecordSize() const { return recordSize_; }
  int32_t ReadAheadCalls() const { return readAheadCalls_; }
  int32_t ReadAheadRecords() const { return readAheadRecords_; }

  // TFileCursor: consecutive records this cursor visits next from the current one.
  uint32_t ReadAheadCount(const TBufferedFile& file, TReadDirection direction,
                          uint32_t limit) override;

private:
  friend class TDataDirectory;
  class TOperationFrame;
  class TVerification;

  // Closes the cursor and leaves its database.
  void Detach();
  void CheckAttached() const;
  // Thrown by a read that found the table changed: the operation starts again.
  struct TRestart {};
  // A position as saved and put back: by a restart before resynchronising, by a failed locate.
  struct TPosition {
    int32_t PhysicalRecord = 0;
    TTreePosition Leaf;
    int32_t PendingRecord = 0;
    bool AtBOF = true;
    bool AtEOF = true;
  };
  TPosition SavePosition() const {
    return {physicalRecord_, leaf_, pendingRecord_, atBOF_, atEOF_};
  }
  void RestorePosition(const TPosition& position);

  // Runs body in an operation frame, restarting it once after a revealed change.
  template <class F> auto InOperation(F&& body) -> decltype(body());

  // One index of the table as the cursor sees it: its definition, key layout and order.
  // Made when the index is first needed, and taken anew (in place, so that references stay
  // valid) when the definitions in the index file change.
  struct TIndexKeys {
    TIndexDescriptor Descriptor;
    TKeyLayout Layout;
    TKeyComparator Comparator;
  };

  // Frame steps (CursorFrame.cpp).
  bool StampsDiffer() const;
  void StoreStamps();
  void Resynchronise();
  // Puts the cursor back on its record after the visible set or the order changed.
  void Reposition();
  // Reads record n of the data file into CurrentRecord (zeros for 0), and into `copy` too
  // (RecordSize bytes) when given.
  void ReadRecord(int32_t n, TReadDirection direction, uint8_t* copy = nullptr);
  void ReadCurrent(TReadDirection direction, uint8_t* copy = nullptr) {
    ReadRecord(CurrentNumber(), direction, copy);
  }
  int32_t CurrentNumber();
  void NoCurrentRecord();
  // Index order: the cursor stands on the key at `at` (which ends a pending record).
  void SetLeaf(const TTreePosition& at) {
    leaf_ = at;
    pendingRecord_ = 0;
  }
  // The cursor stands on record `number`, in CurrentRecord, whose key is looked up in the
  // active index only when the position is used (see pendingRecord_).
  void StandOnPendingRecord(int32_t number);
  // Looks up the key of a pending record, inside an operation; nothing when none is.
  void PlacePendingRecord();
  // GetRecNo of a placed position.
  int32_t PlacedRecNo() const;
  [[noreturn]] void Raise(uint16_t code) const;

  // Positioning (CursorNavigation.cpp); false when no record is visible.
  bool PositionFirst();
  bool PositionLast();
  void PositionNearest();
  void Step(int32_t n);
  int Fetched(int status, TReadDirection direction, uint8_t* buffer);
  // After a record read along an index had to go to the disk: reads the records of the
  // next entries along the index too, while the operation holds the read lock.
  void PrefetchAlongLeaf(TReadDirection direction);
  // The checks that start an edit of the current record.
  void VerifyForEdit(const uint8_t* buffer);

  // Record changes (CursorWrite.cpp).
  class TWriteFrame;
  template <class F> void Changing(TChangeKind kind, const uint8_t* record, F&& attempt);
  void CheckWritable() const;
  void Trigger(TTriggerKind kind, const uint8_t* newRecord, const uint8_t* oldRecord,
               int32_t number);
  void Insert(const uint8_t* record, bool resync, bool hash, bool skipDuplicateCheck,
              bool keepAutoInc, bool keepNextFree);
  void Modify(const uint8_t* record, bool releaseLock, bool resync, bool skipDuplicateCheck);
  void Delete(const uint8_t* record, bool resync);
  // Before an update or delete: the before-trigger with the current record's number.
  void TriggerBeforeChangeOfCurrent(TTriggerKind kind, const uint8_t* newRecord,
                                    const uint8_t* oldRecord);
  // Inside the write frame: the number of the current record, which the change is about;
  // "No current record" in a crack.
  int32_t BeginChangeOfCurrent();
  // Writes the change through (an exclusive cursor only marks the headers); with
  // storeStamps the cursor takes the new change counters as seen.
  void WriteThrough(bool blobsChanged, bool storeStamps);
  // After a change: stands on CurrentRecord again (deleted: on what followed it). An
  // insertion passes where its key entered the active index, which spares a search.
  void Reposition(int32_t number, bool deleted, const TTreePosition* inserted = nullptr);
  void ResynchroniseQuietly();
  // A change that failed after it began writing: one written through is undone on the files
  // and in the caches (TDataTable::AbandonChange); an exclusive cursor's or a transaction's
  // is left as far as it got, for close, commit or rollback.
  void AbandonFailedChange();
  // Whether a locking cursor must take record locks itself.
  bool Locking() const { return !exclusive_ && !noLocking_; }

  // Constraints and unique keys (CursorConstraints.cpp); nothing is written before these.
  void CheckConstraints(const uint8_t* record);
  // Unique indexes holding the key of `record` already (skipping those where `old` has
  // the same key, when given) raise "Duplicate key found ...".
  void CheckUniqueKeys(const uint8_t* record, int32_t recordID, const uint8_t* old,
                       int32_t oldRecordID);

  // Index and full-text maintenance (CursorIndexUpkeep.cpp).
  // The layouts of every index of the table, taken anew when the definitions changed.
  void PrepareIndexes();
  TBTree IndexTree(size_t slot);
  // Adds the keys of a new record; `activeAt` receives where it entered the active index.
  void AddKeys(const uint8_t* record, int32_t recordID, int32_t number, TTreePosition& activeAt);
  void ChangeKeys(const uint8_t* record, int32_t recordID, const uint8_t* old, int32_t oldRecordID,
                  int32_t number);
  void RemoveKeys(const uint8_t* record, int32_t recordID);
  // The words of the full-text fields: of `record` added, of `old` removed; both given,
  // what changed between them.
  void UpdateWords(const uint8_t* record, int32_t recordID, const uint8_t* old, int32_t oldRecordID,
                   int32_t number);
  // The table's full-text parameters, read when first needed inside an operation.
  const TWordSplitter& Words();
  // Rebuilds a lost index file's primary index from the records (at open).
  void RebuildIndexes();

  // BLOB handles (CursorBlobs.cpp; the fields are taken at open, CursorOpen.cpp).
  void PrepareBlobFields();
  const TBlobField& BlobField(uint16_t fieldNumber) const;
  TBlobHandles& Blobs();
  // Writes the changed values the record refers to and frees the transient handles;
  // whether any value was written.
  bool PostBlobs(uint8_t* record);
  // Opens every stored value of the record as a transient handle emptied for a delete.
  void EmptyBlobs(uint8_t* record);
  // Closes once the handles the edit's copy of the record refers to.
  void ReleaseEditBlobs();

  // Index order (CursorIndexOrder.cpp).
  bool IndexOrder() const { return activeIndex_ != NaturalOrder; }
  TBTree Tree();
  const TIndexKeys& IndexKeys(int slot);
  void TakeIndex(TIndexKeys& keys, int slot);
  // Takes over the index in `slot`: its name, key layout and comparator.
  void ActivateIndex(int slot);
  // Records navigation can reach: visible ones, or those of the range, or all.
  int32_t VisibleCount() const;
  // The first (1) or last (-1) visible key inside the range; false: no current record.
  bool IndexEnd(int direction);
  bool IndexFirst() { return IndexEnd(1); }
  bool IndexLast() { return IndexEnd(-1); }
  void IndexStep(int32_t n);
  // Goes to the key whose record number is n, or the next visible one; in a crack when n
  // lies before the first or after the last visible record.
  void IndexSeekRecNo(int32_t n);
  // -1, 0 or 1 as the key at `at` lies before, inside or after the range.
  int RangeSide(TBTree& tree, const TTreePosition& at);
  bool Visible(TBTree& tree, const TTreePosition& at);
  // Moves `at` to the next (direction 1) or prior (-1) visible key inside the range;
  // false, `at` unchanged, when the set ends there.
  bool StepVisible(TBTree& tree, TTreePosition& at, int direction);
  // Repositions on the current record by its key in the active index.
  void IndexReposition();
  // Key list navigation: lands on entry i by a descent for its key.
  bool KeyListMode() const {
    return IndexOrder() && keyListIndex_ == activeIndex_ && !keyList_.Empty();
  }
  bool LandOnKeyList(int32_t i);

  // Keys (CursorKeys.cpp).
  // The bytes a search on the first fieldCount key fields (0: all) compares, the last one
  // over partialLength characters when it is a string and partialLength is not 0.
  uint16_t PrefixLength(int32_t fieldCount, uint16_t partialLength) const;
  void PadKey(uint8_t* key, uint16_t length, bool high) const;
  // Where a search left the cursor, when it stands where the tree's search ended: the key
  // there (into Key) and its record number, from the search's own look at the leaf, so that
  // the caller need not fetch the leaf again. Record stays 0 when the cursor stands elsewhere.
  struct TLanding {
    uint8_t* Key = nullptr;
    int32_t Record = 0;
  };
  // FindKey inside an operation; false, position unchanged, when nothing equal is found
  // and not nearest.
  bool FindKeyIn(const uint8_t* key, bool nearest, bool keepCrack, TLanding* landing = nullptr);
  bool SeekKey(const uint8_t* key, bool nearest, bool& equal, TLanding* landing = nullptr);
  // The search of FindKeyValues on a built key (which it pads); whether it matched, and then
  // the record number of the key it stands on when `record` is given.
  bool SearchKeyValues(uint8_t* key, int32_t fieldCount, uint16_t partialLength, bool nearest,
                       int32_t* record = nullptr);

  // Ranges (CursorRange.cpp).
  void StoreRangeKey(std::vector<uint8_t>& bound, bool keysBuilt, const uint8_t* source,
                     int32_t fieldCount, bool high);
  void ClearRange();
  void RecomputeRangeBounds();
  // RangeRecords: the records whose keys lie in the range, leaf by leaf.
  void BuildRangeRecords(int32_t slots);

  // Filters and the visible set (CursorFilters.cpp).
  bool AnyFilterActive() const;
  std::vector<std::unique_ptr<TFilter>>::iterator FindFilter(const TFilter* filter);
  // Recomputes range bounds, filter sets and the visible set, and repositions.
  void VisibleSetChanged();
  // Every active filter's records, VisibleRecords, FilteredCount and the key list.
  void RecomputeVisible();
  void ScanSlotsInUse(int32_t slots);
  void ComputeFilterRecords(TFilter& filter, int32_t slots, bool ranged);
  void BuildKeyList(int32_t slots);
  TExpContext FilterContext();

  // A filter's record set (CursorFilterSets.cpp).
  class TIndexAdvice;
  // Rates an expression against the indexes and reorders its AND chains; whether the order
  // changed.
  bool OptimizeFilter(TExpToken& expression);
  // Rates it again against the indexes as they are now (inside an operation).
  void RateFilter(TExpToken& expression);
  // The index that answers an indexable condition, or -1.
  int FilterIndexFor(const TExpToken& condition);
  // The records an index-answered condition selects, counted in the index.
  int32_t CountIndexed(const TExpToken& condition, int index);
  // Narrows `set`, the candidates, to the records for which `node` holds.
  void FilterRecords(TFilter& filter, TExpToken& node, TRecordsBitmap& set);
  void IndexRecords(const TExpToken& condition, TRecordsBitmap& set);
  void TestRecords(TFilter& filter, TExpToken& node, TRecordsBitmap& set);
  // The first and last key of a range in a tree; false when no key lies in it.
  bool FindRange(TBTree& tree, const TKeyComparator& comparator, const TKeyRange& range,
                 TTreePosition& first, TTreePosition& last);
  void IncludeKeys(TBTree& tree, const TTreePosition& first, const TTreePosition& last,
                   TRecordsBitmap& set);
  int32_t CountKeys(TBTree& tree, const TTreePosition& first, const TTreePosition& last);
  // The records in use, taken from the primary index once per computation of the sets.
  const TRecordsBitmap& LiveRecords();

  // Locate (CursorLocate.cpp).
  int ChooseLocateIndex(std::span<const uint16_t> fieldNumbers, bool caseInsensitive) const;
  bool LocateByIndex(int slot, std::span<const uint16_t> fieldNumbers, const uint8_t* values,
                     uint16_t partialLength, uint8_t* result);
  bool LocateByScan(std::span<const uint16_t> fieldNumbers, const uint8_t* values,
                    uint16_t partialLength, bool caseInsensitive, uint8_t* result);
  void SaveBookmark(std::vector<uint8_t>& bookmark);
  void ReturnToBookmark(const TPosition& start, const uint8_t* bookmark);

  TDataDirectory* directory_; // null once detached
  TDataTable* table_ = nullptr;
  std::string tableName_;
  uint32_t changeStamps_[3] = {};
  bool isOpen_ = false;
  bool exclusive_ = false;
  bool readOnly_ = false;
  bool noLocking_ = false;
  bool strict_ = false; // the session's StrictChangeDetection, taken per operation
  std::vector<uint8_t> currentRecord_;
  std::vector<uint8_t> lockCopy_;
  std::vector<int32_t> prefetch_; // record numbers PrefetchAlongLeaf gathers
  // How many entries the next gathering looks at: it doubles along a walk and starts small
  // again at First and Last, so that a walk through a few records reads a few hundred.
  size_t gatherSize_ = 0;
  TReadDirection gatherDirection_ = TReadDirection::None;
  int32_t physicalRecord_ = 0;
  TTreePosition leaf_; // index order: the current key's leaf page, entry and ordinal
  // Index order, after a locate through another index: the record the cursor stands on
  // (0: none). Its key's place in the active index (leaf_, and keyListPosition_ in key list
  // mode) is not looked up until the position is used: a caller that only reads the record,
  // or locates again, never pays for that descent. While it is set, leaf_ is empty,
  // CurrentRecord holds the record and the record is visible; every positioning clears it.
  int32_t pendingRecord_ = 0;
  std::string indexName_;
  std::array<std::unique_ptr<TIndexKeys>, IndexLayout::SlotCount> indexKeys_;
  const TIndexKeys* keys_ = nullptr; // of the active index (the last one in natural order)
  // Work keys: the key being positioned on, and one read from a leaf.
  std::vector<uint8_t> key_;
  std::vector<uint8_t> probeKey_;
  uint8_t activeIndex_ = NaturalOrder;
  bool atBOF_ = true;
  bool atEOF_ = true;
  // The table locale's character order: entry 0 sorts first, entry 255 last.
  const std::array<unsigned char, 256>* characterOrder_ = nullptr;

  bool rangeActive_ = false;
  int32_t rangeFirst_ = 1;
  int32_t rangeLast_ = 0;
  std::vector<uint8_t> rangeStartKey_;
  std::vector<uint8_t> rangeEndKey_;
  TRecordsBitmap rangeRecords_; // computed only while filters are active

  std::vector<std::unique_ptr<TFilter>> filters_;
  bool useVisibleSet_ = false;
  int32_t filteredCount_ = 0;
  // The records navigation may visit: without filters the slots in use (natural order),
  // else those that pass every active filter (and lie in the range).
  TRecordsBitmap visibleRecords_;
  TKeyList keyList_;
  uint8_t keyListIndex_ = NaturalOrder;
  int32_t keyListPosition_ = 0;
  double lastFilterSeconds_ = 0;
  TRecordsBitmap liveRecords_;
  bool liveKnown_ = false;

  int32_t recordSize_ = 0;
  int32_t fieldCount_ = 0;
  // While records are read one after another to build a set: the record being read, and
  // the records that will be read (all slots when null).
  int32_t scanFrom_ = 0;
  const TRecordsBitmap* scanSet_ = nullptr;
  int32_t readAheadCalls_ = 0;
  int32_t readAheadRecords_ = 0;
  int32_t indexLocates_ = 0;
  int32_t scanLocates_ = 0;

  // Record changes.
  std::vector<uint8_t> workRecord_; // the image being written
  int32_t editLock_ = 0;            // the record locked when the edit began (pessimistic)
  int32_t changeNumber_ = 0;        // the record the change in progress is about
  int indexCount_ = 0;      // slot 0 and the secondary indexes, as PrepareIndexes last saw them
  uint64_t indexStamp_ = 0; // the index file's definitions stamp PrepareIndexes last saw
  std::vector<int16_t> fullTextFields_;
  std::unique_ptr<TWordSplitter> splitter_; // made when first needed
  std::vector<uint8_t> memoRecord_;         // a record whose memo a filter reads
  std::vector<uint8_t> newKey_;
  std::vector<uint8_t> oldKey_;
  // A field that is required or has a minimum or maximum.
  struct TConstraint {
    TFieldDescriptor Field;
    TKeyLayout Layout; // the field alone, to compare values in their byte order
    TKeyComparator Comparator;
    std::string Min; // texts as the descriptor holds them; empty: no bound
    std::string Max;
  };
  std::vector<TConstraint> constraints_;
  bool constraintsReady_ = false;
  std::vector<uint8_t> boundRecord_; // a value text put in record form
  std::vector<uint8_t> boundKey_;
  std::vector<uint8_t> valueKey_;
  std::vector<TBlobField> blobFields_;
  std::unique_ptr<TBlobHandles> blobs_;

  // Verification and repair.
  bool maintenanceMode_ = false;
  bool verifyOnlyOpen_ = false; // a verification: a lost index file is not made again
  TBufferedFile::TFindingReporter logCallback_;
  TProgressCallback progressCallback_;
  // Full-text parameters a repair replaced, written to the index file at close.
  std::unique_ptr<TTextIndexParams> changedTextParams_;
};

} // namespace vx
