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
// (leaf page, entry, ordinal), which the stateless tree operations take and return.
#pragma once

#include "engine/EngineHooks.h"
#include "engine/RecordsBitmap.h"
#include "engine/SafeObject.h"
#include "storage/BTree.h"
#include "storage/BlobBuffer.h"
#include "storage/CacheClients.h"
#include "storage/IndexKey.h"
#include "storage/KeyCompare.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class TDataDirectory;
class TDataTable;
class TWordSplitter;

class TDataCursor final : public TSafeObject, public TFileCursor {
public:
  // ActiveIndex of natural order.
  static constexpr uint8_t NaturalOrder = 255;

  explicit TDataCursor(TDataDirectory& database);
  // Closes the cursor, ignoring failures.
  ~TDataCursor() override;

  TDataDirectory& Directory() const { return directory_; }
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
  // releaseMode goes unchanged to the release of the shared table.
  void Close(bool releaseMode = true);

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
  // The ordinal of the current key in the active index; 0 in natural order.
  int32_t LogicalPosition() const { return atBOF_ && atEOF_ ? 0 : leaf_.Ordinal; }
  int32_t PhysicalRecord() const { return physicalRecord_; }

  // Record numbers: the ordinal within the active index from the range start (0 in
  // natural order). SetRecNo(n) is true when GetRecNo is n afterwards; in natural order
  // it goes to the n-th visible record and is true when that exists.
  int32_t GetRecNo() const;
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

  int32_t RecordSize() const { return recordSize_; }
  int32_t ReadAheadCalls() const { return readAheadCalls_; }
  int32_t ReadAheadRecords() const { return readAheadRecords_; }

  // TFileCursor: consecutive records this cursor visits next from the current one.
  uint32_t ReadAheadCount(const TBufferedFile& file, TReadDirection direction,
                          uint32_t limit) override;

private:
  class TOperationFrame;
  // Thrown by a read that found the table changed: the operation starts again.
  struct TRestart {};
  // What a restart puts back before resynchronising.
  struct TPosition {
    int32_t PhysicalRecord = 0;
    TTreePosition Leaf;
    bool AtBOF = true;
    bool AtEOF = true;
  };

  // Runs body in an operation frame, restarting it once after a revealed change.
  template <class F> auto InOperation(F&& body) -> decltype(body());

  // Frame steps (CursorFrame.cpp).
  bool StampsDiffer() const;
  void StoreStamps();
  void Resynchronise();
  void RecomputeVisible();
  // Reads record n of the data file into CurrentRecord (zeros for 0).
  void ReadRecord(int32_t n, TReadDirection direction);
  void ReadCurrent(TReadDirection direction) { ReadRecord(CurrentNumber(), direction); }
  int32_t CurrentNumber();
  void NoCurrentRecord();
  [[noreturn]] void Raise(uint16_t code) const;

  // Positioning (CursorNavigation.cpp); false when no record is visible.
  bool PositionFirst();
  bool PositionLast();
  void PositionNearest();
  void Step(int32_t n);
  int Fetched(int status, TReadDirection direction, uint8_t* buffer);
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
  // Writes the change through (an exclusive cursor only marks the headers); with
  // storeStamps the cursor takes the new change counters as seen.
  void WriteThrough(bool blobsChanged, bool storeStamps);
  // After a change: stands on CurrentRecord again (deleted: on what followed it).
  void Reposition(int32_t number, bool deleted);
  void ResynchroniseQuietly();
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
  void AddKeys(const uint8_t* record, int32_t recordID, int32_t number);
  void ChangeKeys(const uint8_t* record, int32_t recordID, const uint8_t* old, int32_t oldRecordID,
                  int32_t number);
  void RemoveKeys(const uint8_t* record, int32_t recordID);
  // The words of the full-text fields: of `record` added, of `old` removed; both given,
  // what changed between them.
  void UpdateWords(const uint8_t* record, int32_t recordID, const uint8_t* old, int32_t oldRecordID,
                   int32_t number);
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
  // Takes over the index in `slot`: its name, key layout and comparator.
  void ActivateIndex(int slot);
  bool IndexFirst();
  bool IndexLast();
  void IndexStep(int32_t n);
  // Goes to the first key not less than `key` (the last one, in the crack after it, when
  // every key is less), keeping the crack the cursor stood in while its key still leads
  // or ends the order; whether the key found equals `key`.
  bool FindNearestKey(const uint8_t* key);
  // Repositions on the current record by its key in the active index.
  void IndexReposition();

  TDataDirectory& directory_;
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
  int32_t physicalRecord_ = 0;
  TTreePosition leaf_; // index order: the current key's leaf page, entry and ordinal
  std::string indexName_;
  TKeyLayout keyLayout_;
  TKeyComparator comparator_;
  std::vector<uint8_t> key_; // work key of the active index
  uint8_t activeIndex_ = NaturalOrder;
  bool atBOF_ = true;
  bool atEOF_ = true;
  int32_t filteredCount_ = 0;
  // The record slots navigation may visit: those in use.
  TRecordsBitmap visibleRecords_;
  int32_t recordSize_ = 0;
  int32_t fieldCount_ = 0;
  int32_t scanFrom_ = 0; // while the visible set is built: the slot being read
  int32_t readAheadCalls_ = 0;
  int32_t readAheadRecords_ = 0;

  // Record changes.
  std::vector<uint8_t> workRecord_; // the image being written
  int32_t editLock_ = 0;            // the record locked when the edit began (pessimistic)
  int32_t changeNumber_ = 0;        // the record the change in progress is about
  // One index of the table as the changes see it: its definition, key layout and order.
  struct TIndexUpkeep {
    TIndexDescriptor Descriptor;
    TKeyLayout Layout;
    TKeyComparator Comparator;
  };
  std::vector<TIndexUpkeep> indexes_; // slot 0 and the secondary indexes
  TIndexUpkeep fullText_;             // slot 31
  std::vector<int16_t> fullTextFields_;
  std::unique_ptr<TWordSplitter> splitter_; // made when first needed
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
};

} // namespace vx
