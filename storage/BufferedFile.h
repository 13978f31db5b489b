// TBufferedFile: a table file (data, index or BLOB file) seen as a header followed by
// fixed-size buffers numbered from 1, with a cache of those buffers. Buffer n lies at
// GetFirstBufferOffset() + (n - 1) * GetDiskBufferSize().
//
// The cache: a recency list (most recent first), probed a few deep before the index by
// number (a hash table, so that large caches cost no more per buffer than small ones; see
// BufferIndex.h) is searched; pins that keep a buffer in place while it is used; replacement of
// the least recently used buffer that is neither dirty nor pinned, where the buffers the kind
// calls transient (B-tree leaves, each wanted only by the searches for its own keys) make up the
// least recent end of the list, most recent first among themselves, so that they go before any
// other (the upper pages of the trees, which every search passes, stay), and where a buffer a
// scan has just passed goes to the least recent end (see Serve); read-ahead of
// consecutive buffers in one disk transfer, which for a cursor's scan goes to the read run
// instead (see ReadRun.h and GetScanned); write-back of dirty buffers in runs of
// consecutive numbers, each run one write (a long one in pieces, see WritePieceBytes), in
// ascending file order.
// Inside a transaction changed buffers are never written to the file. A cache full of them grows
// while its buffers take less than the transaction budget (TransactionCacheBytes), so that an
// ordinary transaction runs at the cache's speed; past the budget it spills them instead.
//
// The spill: the least recently used changes (a quarter of the cache, at most 64 KiB:
// the buffers least likely to be wanted again, since every search passes the B-tree's
// upper pages) go to a private spill file and may then leave the cache. The spill file mirrors
// the file's buffers: buffer n has slot n - 1, so a set of bits by number is all its map, a
// buffer spilled again overwrites its own slot (the file never holds more than the buffers it
// mirrors, and never needs packing), a spill writes each run of consecutive numbers at once,
// and the commit's write-back reads each run of spilled buffers in one read and writes it in
// one write, before the cached ones. A spill writes an image only as far as its buffer uses it
// (a B-tree page's entries) and zeros over what its slot held beyond that (SpillExtent), and what
// it leaves out reads as zeros. The file is sparse: a transaction that changes a few
// buffers of a large file costs their slots alone. So a long transaction costs at most the
// budget in memory, whatever it changes, and a spilled buffer one read to get back. (A file in
// memory keeps the old rule: the cache grows.)
//
// The cache keeps the list of its dirty buffers and the count of those it cannot evict
// (dirty or pinned), so that writing back costs what there is to write and a cache full
// of changes (a long transaction) grows without searching for a victim it cannot have.
//
// A journalled file knows its disk image where it wrote it last (KnownBytes): each buffer
// keeps the image it wrote (the last few read keep the one they were read with), and the
// file the header as last read or written, so that the journal need not read back the
// original bytes of a region it is about to overwrite. A write that does not come from here
// drops what it covers; another process's change drops the buffers themselves (change
// detection), so an image never outlives its truth.
//
// Change detection without reading the file: the kinds note the first bytes of their header
// (the change counter, as stored, encrypted or not) each time they read or write it, and
// HeaderUnchangedOnDisk compares those bytes with the file's own, seen through a shared
// mapping of its head. Equal bytes mean an equal stored counter, so the header is as this
// process last saw it; any difference, or no mapping, leaves the answer to a read of the
// header. Table files never shrink below their header, which keeps the mapping valid.
//
// The kinds (TDataFile, TIndexFile, TBlobFile) give their parameters and header handling
// through the abstract operations. The cache takes no lock of its own: the open table
// serialises its users.
#pragma once

#include "platform/File.h"
#include "storage/Buffer.h"
#include "storage/BufferIndex.h"
#include "storage/CacheClients.h"
#include "storage/EngineFile.h"
#include "storage/Journal.h"
#include "storage/ReadRun.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vx {

class TBufferedFile : public TEngineFile {
public:
  // `table` may be null: a file that belongs to no open table.
  TBufferedFile(TStorageEngine& engine, TBufferedTable* table);
  ~TBufferedFile() override;

  // Opens only when not open yet, then resets the cache.
  void Open() override;
  // Discards every buffer without writing it (callers write back first), then closes.
  void Close() override;
  void CreateNew() override;

  // The kind's parameters and header handling.
  virtual std::unique_ptr<TBuffer> NewBuffer() = 0;
  [[noreturn]] virtual void RaiseBuffersCorrupt() = 0;
  // Raises "The table '%s' is full and cannot contain any more data" when one more buffer
  // may not be added.
  virtual void CheckCanAppend() = 0;
  // Next number + 1, header changed.
  virtual void BufferAppended() = 0;
  virtual uint32_t GetMaxBuffers() = 0;
  virtual uint32_t GetReadAheadLimit() = 0;
  virtual uint32_t GetDiskBufferSize() = 0;
  virtual uint32_t GetBufferDataSize() = 0;
  virtual uint64_t GetFirstBufferOffset() = 0;
  virtual int32_t GetBufferCount() = 0;
  // The change counter of the file header.
  virtual int32_t GetChangeCount() = 0;
  virtual uint32_t GetRecentProbeDepth() = 0;
  virtual uint32_t GetGrowStep() = 0;
  // How many consecutive buffers to read for one miss; 1 unless the kind asks the cursor.
  virtual uint32_t GetReadAheadCount(TFileCursor* cursor, TReadDirection direction);
  // Zeroes the counters, sizes the cache to GetMaxBuffers and takes the read-ahead limit.
  virtual void ResetCache();
  virtual void ReadHeader() = 0;
  // When forced or the header changed: change counter + 1, write the header.
  virtual bool WriteHeader(bool force) = 0;
  // Change counter + 1, header changed, table modified (inside transactions).
  virtual void MarkHeaderChanged() = 0;
  // Cuts the file back to its first buffer and drops the cache; kinds then reset their
  // header counters.
  virtual void Empty();
  virtual void CheckAfterOpen() = 0;
  // Checks the file and, unless verifyOnly, mends it; each finding goes to the finding
  // reporter. Whether nothing was found.
  virtual bool VerifyOrRepair(TFileCursor* cursor, bool verifyOnly) = 0;
  // Where VerifyOrRepair sends its findings, one message each; none when unset.
  using TFindingReporter = std::function<void(const std::string& message)>;
  const TFindingReporter& FindingReporter() const { return reporter_; }
  void SetFindingReporter(TFindingReporter reporter) { reporter_ = std::move(reporter); }
  // Re-reads the header; whether its change counter differs from the one cached.
  virtual bool HeaderChanged() = 0;

  // TEngineFile: the header as last read or written and the images the cached buffers
  // wrote; writes drop the images of what they overwrite.
  uint32_t KnownBytes(uint64_t offset, uint8_t* out, uint32_t count) override;
  const uint8_t* KnownView(uint64_t offset, uint32_t count) override;
  void WriteBytes(const void* buffer, uint32_t count) override;

  // Fetches buffer `number`, pinned; the caller gives it back with ReleaseBuffer. Number
  // GetBufferCount() + 1 appends a new buffer cleared with `mode`. A miss may read ahead in
  // the direction. False (and no buffer) when change detection found the table changed by
  // another process: the caller starts its operation again. A caller that knows how much of
  // the buffer's disk image is in use may give that as `readBytes`: a miss without read-ahead
  // then reads only so much, and the rest when the buffer finds it was not enough (0: the
  // whole image).
  bool GetBuffer(TFileCursor* cursor, int mode, TBuffer*& buffer, TReadDirection direction,
                 bool readAhead, int32_t number, uint32_t readBytes = 0);
  void ReleaseBuffer(TBuffer* buffer);
  // A cursor's scan step: GetBuffer with read-ahead in `direction`, except that a miss that
  // reads more than one buffer, when the scan may take the read run (TakesRun), reads them
  // into the run, not the cache, and gives buffer `number`'s disk image as `image` (valid
  // until the next call to this file) in place of `buffer`. Exactly one of the two is set on
  // success.
  bool GetScanned(TFileCursor* cursor, int mode, TReadDirection direction, int32_t number,
                  TBuffer*& buffer, const uint8_t*& image);
  // Buffer `number`'s disk image from the read run, as current as a clean cached buffer, or
  // null: the run does not hold it, or the cache has it changed (dirty, or spilled). Counts
  // as a request.
  const uint8_t* RunImage(int32_t number) {
    const uint8_t* image = run_.Image(number);
    if (image == nullptr || ((!dirtyList_.empty() || spilledCount_ > 0) && ChangedHere(number)))
      return nullptr;
    run_.SetUsed(true);
    ++requests_;
    return image;
  }
  // Reads into the cache those of `numbers` (buffers of the file, in any order) that it does
  // not hold, unpinned, in as few reads as their places allow: in ascending order, each
  // group of buffers lying within PrefetchGapBytes of one another in one read (of at most
  // PrefetchReadBytes), of which only the buffers asked for are kept. Afterwards `numbers`
  // holds the buffers read, in ascending order. False (nothing read) when change detection
  // found the table changed by another process.
  bool Prefetch(int mode, std::vector<int32_t>& numbers);
  // Prefetch for the scan of `scan` along an index: when the scan may take the read run
  // (TakesRun), the buffers go into the run, not the cache; else into the cache.
  bool Gather(const TFileCursor* scan, int mode, std::vector<int32_t>& numbers);
  // A gap this small costs less to read through than a call of its own.
  static constexpr uint32_t PrefetchGapBytes = 4096;
  static constexpr uint32_t PrefetchReadBytes = 256 * 1024;
  // Writes every dirty, unpinned buffer; whether anything was written.
  bool WriteBack();
  // A run of consecutive buffers longer than this is written in pieces, each the fewest whole
  // buffers that make this many bytes, so that writing back a long transaction's changes needs
  // no second copy of them all at once. The journal makes a write this long at once from these
  // bytes, where it would copy a shorter one to wait with the change's others. Writes this long
  // already cost little more per byte than longer ones.
  static constexpr uint32_t WritePieceBytes = TJournal::MaxPiece;
  // Dirty buffers, cached or spilled: what WriteBack is about to write. Walks the dirty list.
  size_t DirtyCount() const;
  uint32_t SpilledCount() const { return spilledCount_; }
  // The size of the spill file in buffers, used or not: the highest number spilled.
  uint32_t SpillSlots() const { return spillSlots_; }
  // Frees every cached buffer without writing it.
  void DiscardBuffers();
  // After a change that failed: what this file noted of its header on disk may never have
  // got there, so the next change check reads the header again.
  void ForgetHeaderOnDisk() {
    headNoted_ = false;
    headerImage_.clear();
  }
  // Frees least recently used buffers down to GetMaxBuffers.
  void TrimBuffers();
  uint64_t GetEndOffset();

  TBufferedTable* Table() const { return table_; }
  uint32_t Capacity() const { return capacity_; }
  // The bytes of buffers (on disk) a transaction may keep in this cache before it spills
  // (the default, which kinds may lower). Enough for the whole index of a table of a hundred
  // thousand records, which a transaction's inserts then never read back. An index many
  // times larger misses on most inserts whatever the budget: into a 40 MB index, 16 MiB
  // inserted no faster than 1 MiB, and took 20 MB more.
  static constexpr uint64_t DefaultTransactionCacheBytes = uint64_t{8} << 20;
  void SetTransactionCacheBytes(uint64_t bytes) { transactionCacheBytes_ = bytes; }
  uint32_t CachedCount() const { return static_cast<uint32_t>(byNumber_.size()); }
  // The buffers the read run holds.
  uint32_t RunCount() const { return run_.Count(); }
  uint32_t ReadAheadLimit() const { return readAheadLimit_; }
  uint32_t Requests() const { return requests_; }
  uint32_t Reads() const { return reads_; }
  uint32_t ReadsDone() const { return readsDone_; }
  uint64_t BytesRead() const { return bytesRead_; }
  uint32_t Writes() const { return writes_; }

protected:
  TFindingReporter reporter_;
  // The kinds read and write their header, at the start of the file, through these, which
  // keep its disk image (see KnownBytes).
  void ReadHeaderImage(uint8_t* raw, uint32_t size);
  void WriteHeaderImage(const uint8_t* raw, uint32_t size);
  // The bytes of the header that hold its change counter, as stored.
  static constexpr size_t HeadStampSize = 8;
  // Told by the kinds when they have read or written the header: its first HeadStampSize
  // bytes as stored and the change counter they hold.
  void NoteHeaderOnDisk(const uint8_t* stored, int32_t changeCount);
  // Whether the header on disk is surely the one last noted, whose counter is still the
  // one in memory: then nobody has written it since. False when that cannot be told
  // without reading it.
  bool HeaderUnchangedOnDisk();
  // max(1, min(byteBudget / (dataSize + overhead), countLimit)); the count limit alone when
  // the data size is 0. The overhead stands for the bookkeeping of one buffer.
  static uint32_t MaxBuffersFor(uint32_t byteBudget, uint32_t countLimit, uint32_t dataSize,
                                uint32_t overhead);

private:
  friend class TBuffer;

  // A buffer that cannot be evicted now.
  static bool Busy(const TBuffer& buffer) { return buffer.dirty_ || buffer.pinCount_ > 0; }
  // Sets a buffer's dirty flag, keeping the busy count and the dirty list.
  void SetDirtyFlag(TBuffer& buffer, bool dirty);
  void ListDirty(TBuffer& buffer);
  TBuffer* Lookup(int32_t number) const;
  // Whether the cache holds buffer `number` changed from the file: dirty, or spilled.
  bool ChangedHere(int32_t number) const;
  // GetBuffer, and GetScanned when `runImage` is given.
  bool Fetch(TFileCursor* cursor, int mode, TBuffer*& buffer, TReadDirection direction,
             bool readAhead, int32_t number, uint32_t readBytes, const uint8_t** runImage);
  // Whether the read-ahead of `cursor`'s scan may replace the read run: when the run is
  // empty, or the cursor's own, or not used since another scan was last refused it.
  bool TakesRun(const TFileCursor* cursor);
  // Caches buffer `number`, which the read run holds, from its image there.
  void LoadFromRun(int mode, int32_t number);
  // Reads `count` buffers from `number` on (backward: up to it) into the read run, for
  // `cursor`'s scan.
  void ReadRun(const TFileCursor* cursor, int32_t number, uint32_t count, TReadDirection direction);
  // The cached buffer `number`, or null: the request's search, which leaves the list as it is.
  TBuffer* Cached(int32_t number) const;
  void NoteNeighbours(TBuffer& served) { neighbours_ = {served.next_, served.prev_, &served}; }
  void Adopt(std::unique_ptr<TBuffer> buffer);
  std::unique_ptr<TBuffer> Release(TBuffer* buffer);
  TBuffer* ObtainSlot(int mode, int32_t number);
  void Drop(TBuffer* buffer);
  TBuffer* FindVictim() const;
  // Reads `count` buffers from `number` on (backward: up to it) and caches them, or, when
  // `only` is given (ascending numbers within the read), only those. The cached buffer
  // `number` when the read brought it, else null (a spilled one comes from the spill file
  // and is looked up).
  TBuffer* ReadFromDisk(int mode, int32_t number, uint32_t count, TReadDirection direction,
                        std::span<const int32_t> only = {});
  // Reads the first `bytes` of buffer `number`'s disk image, and the rest when the buffer
  // uses more (TBuffer::DiskBytesUsed), and caches it; the buffer. Null, with nothing cached,
  // when the file ends within the buffer: the whole read then tells what to make of that.
  TBuffer* ReadLeading(int mode, int32_t number, uint32_t bytes);
  bool AllowShortRead() const;
  // Reads `length` bytes at `offset` into `into` under the file's lock and counts the bytes
  // that came (BytesRead); the caller counts the read itself. Gives how many came.
  uint32_t ReadFrom(uint64_t offset, uint8_t* into, uint32_t length, bool allowShort);
  // Sorts the numbers (all at least 1) and drops duplicates.
  void SortUnique(std::vector<int32_t>& numbers);
  bool InTransaction() const { return table_ != nullptr && table_->InTransaction(); }
  bool OverTransactionBudget() {
    return uint64_t{capacity_} * GetDiskBufferSize() >= transactionCacheBytes_;
  }
  void Pin(TBuffer* buffer, TBuffer*& out);

  // Gives `buffer`, just read from the file, the image it was read with, for the journal's
  // comparison when the buffer is written back: a buffer changed right after a miss (a
  // B-tree leaf, a record to delete) is then not read a second time. Only the last
  // ReadImageCount buffers read keep such an image, so that the cache costs no more.
  void KeepReadImage(TBuffer& buffer, const uint8_t* raw, uint32_t bytes);
  // The same in two steps, for a read made straight into the image: storage for the next
  // image (a whole buffer's disk size), then the image given to its buffer.
  std::unique_ptr<uint8_t[]> TakeReadImageStorage();
  void KeepReadImage(TBuffer& buffer, std::unique_ptr<uint8_t[]> image, uint32_t bytes);
  // Drops the images of the header and the cached buffers that a write of `count` bytes at
  // `offset` (0: a cut there) overwrites.
  void ForgetImages(uint64_t offset, uint32_t count);
  // Whether buffer `number` lies in the region of the read in progress.
  bool InReadInProgress(int32_t number);
  // Writes the dirty, unpinned buffers not being read to the file, in runs; whether anything
  // was written.
  bool WriteRuns();
  // Inside a transaction: the least recently used changes go to the spill file, so that they
  // can leave the cache; false when nothing could go (a file in memory never spills).
  bool Spill();
  // Whether buffer `number` is in the spill file.
  bool IsSpilled(int32_t number) const {
    const auto bit = static_cast<uint32_t>(number - 1);
    return spilledCount_ > 0 && bit / 64 < spillBits_.size() &&
           (spillBits_[bit / 64] >> (bit % 64) & 1) != 0;
  }
  // How many leading bytes of buffer `number`'s slot may differ from zeros: a spill writes a
  // buffer's image only as far as the buffer uses it (rounded up to a sixteenth of the buffer)
  // and the slot held before, so that the zeros of the image clear what a fuller image left.
  uint32_t SpillExtent(int32_t number);
  void NoteSpillExtent(int32_t number, uint32_t bytes);
  // Reads `length` bytes of the spill file at `offset`; what lies past its end is zeros (the
  // end of a slot that a spill left out).
  void ReadSlots(uint64_t offset, uint8_t* into, uint64_t length);
  // Marks the buffers of writeList_ spilled.
  void MarkSpilled();
  // Creates the spill file, which has no name in the temporary folder.
  void CreateSpillFile();
  // Reads buffer `number` back from its slot: the first `readBytes` (0: the whole image),
  // then the rest only when the buffer uses more (TBuffer::DiskBytesUsed).
  void ReadSpilled(int mode, int32_t number, uint32_t readBytes);
  // Copies the spilled buffers into the file (the commit), and forgets them.
  void WriteSpilled();
  // Forgets the spilled buffers and empties the spill file.
  void DropSpilled();
  [[noreturn]] void RaiseSpillError(int code);

  // Puts a buffer at the most recent end of its part of the list: the whole list's, or the
  // transient part's when the buffer is transient.
  void LinkMostRecent(TBuffer* buffer);
  // Puts a buffer at the least recent end of the list: the first one to go.
  void LinkLeastRecent(TBuffer* buffer);
  void LinkBefore(TBuffer* buffer, TBuffer* next);
  // Moves a buffer just found for a request to its place in the list: a scan's step to the
  // least recent end (`passing`), any other request to the most recent end of its part.
  void Serve(TBuffer* buffer, bool passing);
  void Unlink(TBuffer* buffer);

  TBufferedTable* table_;
  TBufferIndex byNumber_; // the cache index, which owns the cached buffers
  uint32_t capacity_ = 0; // most buffers the index may hold
  uint64_t transactionCacheBytes_ = DefaultTransactionCacheBytes;
  std::vector<std::unique_ptr<TBuffer>> discarded_; // discarded while pinned
  TBuffer* mostRecent_ = nullptr;
  TBuffer* leastRecent_ = nullptr;
  // The neighbours in the list of the last buffer served (where it was before it moved), or
  // null, and that buffer itself. Always cached buffers (renumbered perhaps, which their
  // numbers show): whatever takes a buffer out of the cache clears them.
  std::array<TBuffer*, 3> neighbours_{};
  uint32_t recentProbeDepth_ = 1; // GetRecentProbeDepth, taken with the read-ahead limit
  // The first buffer of the list's transient part, which runs from it to leastRecent_; null
  // when the part is empty. The part is where the buffers were linked, not what they hold now:
  // a page that became transient since it was linked moves there when it is used next.
  TBuffer* transientHead_ = nullptr;
  // Invariant: every cached dirty buffer is listed; a listed buffer is cached (it may have
  // become clean since).
  std::vector<TBuffer*> dirtyList_;
  uint32_t busy_ = 0; // cached buffers that are dirty or pinned
  std::vector<TBuffer*> writeList_;
  std::vector<uint8_t> readBuffer_;
  TReadRun run_;                   // what a cursor's scan read ahead last
  std::vector<uint64_t> sortBits_; // SortUnique's work area
  std::vector<uint8_t> writeBuffer_;
  std::vector<uint8_t> headerImage_; // empty when not known
  // The buffers last given a read image (KeepReadImage), by number and the image's address:
  // an entry whose buffer has left, or whose image is another, is stale and skipped.
  struct TReadImage {
    int32_t Number = 0;
    const uint8_t* Bytes = nullptr;
  };
  static constexpr size_t ReadImageCount = 8;
  std::array<TReadImage, ReadImageCount> readImages_{};
  size_t nextReadImage_ = 0;
  // The image storage of the last few buffers that left the cache holding one (at most as
  // many as there are read images), all of spareImageBytes_ (a whole buffer's disk size when
  // they were kept): the next read images', so that a cache turning over faster than the
  // read images allocates none.
  std::array<std::unique_ptr<uint8_t[]>, ReadImageCount> spareImages_;
  size_t spareCount_ = 0;
  uint32_t spareImageBytes_ = 0;
  bool writingBack_ = false; // WriteBack keeps the images of what it writes itself
  // The spill file (made at the first spill), the spilled buffers (bit n - 1 for buffer n),
  // how many there are, and the file's size in slots.
  TOsFile spillFile_;
  std::vector<uint64_t> spillBits_;
  uint32_t spilledCount_ = 0;
  uint32_t spillSlots_ = 0;
  // SpillExtent by slot, in sixteenths of a buffer (rounded up; SpillExtentWhole: all of it);
  // empty while every spill wrote whole images.
  std::vector<uint8_t> spillExtents_;
  static constexpr uint8_t SpillExtentWhole = UINT8_MAX;
  uint32_t readLength_ = 0; // the read in progress, if any
  uint64_t readOffset_ = 0;
  uint32_t readAheadLimit_ = 1;
  uint32_t requests_ = 0;
  uint32_t reads_ = 0;
  uint32_t readsDone_ = 0;
  uint64_t bytesRead_ = 0;
  uint32_t writes_ = 0;
  // The header watch (see above): the mapping of the file's head, once had, and the stamp.
  const uint8_t* headView_ = nullptr;
  std::array<uint8_t, HeadStampSize> headStamp_{};
  int32_t headStampCount_ = 0;
  bool headNoted_ = false;
};

} // namespace vx
