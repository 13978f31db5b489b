#include "storage/BufferedFile.h"

#include "storage/EngineError.h"
#include "storage/Journal.h"
#include "storage/LittleEndian.h"
#include "storage/StorageEngine.h"
#include "support/TempDir.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <random>

namespace vx {
namespace {

constexpr uint32_t BufferSize = 8;
constexpr uint64_t HeaderSize = 16;

struct TFakeTable : TBufferedTable {
  bool inTransaction = false;
  bool modified = false;
  bool strict = false;
  bool changed = false; // another process changed the table
  int detections = 0;

  bool InTransaction() const override { return inTransaction; }
  bool ModifiedByThisProcess() const override { return modified; }
  void MarkModified() override { modified = true; }
  bool StrictChangeDetection() const override { return strict; }
  bool DetectChanges() override {
    ++detections;
    return changed;
  }
};

struct TFakeCursor : TFileCursor {
  uint32_t wanted = 1;
  uint32_t ReadAheadCount(const TBufferedFile&, TReadDirection, uint32_t limit) override {
    return std::min(wanted, limit);
  }
};

// A buffer that, when its value is even, uses only the front half of its image (as a B-tree
// leaf of few entries uses the front of its page); the rest of its data is then zero.
struct THalfUsedBuffer : TBuffer {
  using TBuffer::TBuffer;
  uint32_t DiskBytesUsed(const uint8_t* raw) const override {
    return GetLE<int32_t>(raw) % 2 == 0 ? BufferSize / 2 : BufferSize;
  }
  void LoadFromDisk(const uint8_t* raw) override {
    std::fill(Data(), Data() + Size(), uint8_t{0});
    std::copy(raw, raw + DiskBytesUsed(raw), Data());
    SetDirty(false);
  }
};

// A file of 8-byte buffers behind a 16-byte header, in memory; buffer n holds n in its
// first bytes. Counts the writes that reach the file.
class TTestFile : public TBufferedFile {
public:
  using TBufferedFile::TBufferedFile;

  int32_t count = 0;
  uint32_t maxBuffers = 4;
  bool halfUsed = false; // buffers are THalfUsedBuffer
  struct TWrite {
    uint64_t offset;
    uint32_t length;
  };
  std::vector<TWrite> writes;

  std::unique_ptr<TBuffer> NewBuffer() override {
    if (halfUsed) return std::make_unique<THalfUsedBuffer>(*this);
    return std::make_unique<TBuffer>(*this);
  }
  [[noreturn]] void RaiseBuffersCorrupt() override {
    RaiseEngineError(VXDB_FILECORRUPT, {.TableName = "T"});
  }
  void CheckCanAppend() override {}
  void BufferAppended() override { ++count; }
  uint32_t GetMaxBuffers() override { return maxBuffers; }
  uint32_t GetReadAheadLimit() override { return 16; }
  uint32_t GetDiskBufferSize() override { return BufferSize; }
  uint32_t GetBufferDataSize() override { return BufferSize; }
  uint64_t GetFirstBufferOffset() override { return HeaderSize; }
  int32_t GetBufferCount() override { return count; }
  int32_t GetChangeCount() override { return 0; }
  uint32_t GetRecentProbeDepth() override { return 2; }
  uint32_t GetGrowStep() override { return 4; }
  uint32_t GetReadAheadCount(TFileCursor* cursor, TReadDirection direction) override {
    return cursor->ReadAheadCount(*this, direction, ReadAheadLimit());
  }
  void ReadHeader() override {}
  bool WriteHeader(bool) override { return false; }
  void MarkHeaderChanged() override {}
  void CheckAfterOpen() override {}
  bool VerifyOrRepair(TFileCursor*, bool) override { return true; }
  bool HeaderChanged() override { return false; }

  int reads = 0; // reads of the file, whoever makes them
  uint32_t ReadBytes(void* buffer, uint32_t count, bool allowShort = false) override {
    ++reads;
    return TBufferedFile::ReadBytes(buffer, count, allowShort);
  }

  int failingWrites = 0; // the next writes of buffers that fail
  void WriteBytes(const void* buffer, uint32_t length) override {
    if (length > 0 && failingWrites > 0) {
      --failingWrites;
      RaiseEngineError(VXDB_WRITEERR, {.TableName = "T"});
    }
    if (length > 0) writes.push_back({Seek(TSeekOrigin::Current, 0), length});
    TBufferedFile::WriteBytes(buffer, length);
  }

  using TBufferedFile::MaxBuffersFor;
};

// A cursor's scan step as the cursor makes it: from the read run when it holds the buffer,
// else through GetScanned; the buffer's value.
int32_t ScanStep(TBufferedFile& file, TFakeCursor& cursor, int32_t n, TReadDirection direction,
                 uint32_t ahead) {
  cursor.wanted = ahead;
  const uint8_t* image = file.RunImage(n);
  TBuffer* buffer = nullptr;
  if (image == nullptr && !file.GetScanned(&cursor, 0, direction, n, buffer, image)) {
    ADD_FAILURE() << "no change was made by another process";
    return INT32_MIN;
  }
  if (image != nullptr) return GetLE<int32_t>(image);
  const int32_t value = GetLE<int32_t>(buffer->Data());
  file.ReleaseBuffer(buffer);
  return value;
}

// Writes a file of `count` buffers at `name`, buffer n holding the number n.
void WriteNumberedFile(TStorageEngine& engine, const std::string& name, int32_t count,
                       bool inMemory) {
  TEngineFile raw(engine);
  raw.SetFileName(name);
  raw.SetInMemory(inMemory);
  raw.CreateNew();
  std::vector<uint8_t> image(HeaderSize + static_cast<size_t>(count) * BufferSize);
  for (int32_t n = 1; n <= count; ++n)
    PutLE<int32_t>(&image[HeaderSize + static_cast<size_t>(n - 1) * BufferSize], n);
  raw.WriteBytes(image.data(), static_cast<uint32_t>(image.size()));
  raw.Close();
}

class BufferedFileTest : public ::testing::Test {
protected:
  static constexpr int32_t Buffers = 10;

  void SetUp() override { MakeFile(Buffers); }
  // The file with `buffers` buffers, opened anew.
  void MakeFile(int32_t buffers) {
    if (file) file->Close();
    WriteNumberedFile(engine, "cache.dat", buffers, true);
    file = std::make_unique<TTestFile>(engine, &table);
    file->SetFileName("cache.dat");
    file->SetInMemory(true);
    file->Open();
    file->count = buffers;
  }

  static size_t Offset(int32_t n) { return HeaderSize + static_cast<size_t>(n - 1) * BufferSize; }

  // The scene of the gathering tests: 3 000 buffers behind a cache of 64, buffer 5 cached and
  // changed to 555 (never to be read again nor gathered). Gives the reads made so far.
  uint32_t MakeGatheringScene() {
    MakeFile(3000);
    file->maxBuffers = 64;
    file->ResetCache();
    TBuffer* changed = Get(5);
    Change(changed, 555);
    file->ReleaseBuffer(changed);
    return file->Reads();
  }

  // Fetches a buffer, pinned.
  TBuffer* Get(int32_t n, TReadDirection direction = TReadDirection::None, uint32_t ahead = 1) {
    cursor.wanted = ahead;
    TBuffer* buffer = nullptr;
    EXPECT_TRUE(file->GetBuffer(&cursor, 0, buffer, direction, ahead > 1, n));
    return buffer;
  }
  static int32_t Value(const TBuffer* buffer) { return GetLE<int32_t>(buffer->Data()); }
  static void Change(TBuffer* buffer, int32_t value) {
    uint8_t data[BufferSize] = {};
    PutLE<int32_t>(data, value);
    buffer->SetData(data);
  }
  // Writes buffer n's value straight into the file, behind the cache.
  void ChangeOnDisk(int32_t n, int32_t value) {
    TEngineFile other(engine);
    other.SetFileName("cache.dat");
    other.SetInMemory(true);
    other.Open();
    other.Seek(TSeekOrigin::Beginning, static_cast<int64_t>(Offset(n)));
    uint8_t bytes[4];
    PutLE<int32_t>(bytes, value);
    other.WriteBytes(bytes, 4);
  }
  // How many whole buffers from `from` on, up to `to`, the file knows without reading;
  // what it knows must be what the disk holds.
  int32_t KnownBuffers(int32_t from, int32_t to) {
    std::vector<uint8_t> bytes(static_cast<size_t>(to - from + 1) * BufferSize);
    const uint32_t got =
        file->KnownBytes(Offset(from), bytes.data(), static_cast<uint32_t>(bytes.size()));
    for (uint32_t at = 0; at + 4 <= got; at += BufferSize)
      EXPECT_EQ(GetLE<int32_t>(&bytes[at]),
                ValueOnDisk(from + static_cast<int32_t>(at / BufferSize)));
    return static_cast<int32_t>(got / BufferSize);
  }
  int32_t ValueOnDisk(int32_t n) {
    file->Seek(TSeekOrigin::Beginning, static_cast<int64_t>(Offset(n)));
    uint8_t bytes[4];
    file->ReadBytes(bytes, 4);
    return GetLE<int32_t>(bytes);
  }

  TStorageEngine engine;
  TFakeTable table;
  TFakeCursor cursor;
  std::unique_ptr<TTestFile> file;
  // The journal of the tests that journal the file (AttachJournal), gone before the file.
  test::TTempDir journalFolder;
  std::unique_ptr<TJournal> attachedJournal;

  // A journal over the file, as the file's only one.
  TJournal& AttachJournal() {
    attachedJournal = std::make_unique<TJournal>("T");
    attachedJournal->SetPath(journalFolder / "T.jnl");
    attachedJournal->Attach(0, *file);
    return *attachedJournal;
  }
};

TEST_F(BufferedFileTest, ReadAheadStopsAtTheEndsAndReturnsTheBufferAskedFor) {
  TBuffer* seventh = Get(7, TReadDirection::Forward, 8); // 7 .. 10, not beyond
  EXPECT_EQ(seventh->Number(), 7);
  EXPECT_EQ(Value(seventh), 7);
  EXPECT_EQ(file->Reads(), 1u);
  EXPECT_EQ(file->BytesRead(), 4 * BufferSize);
  for (int32_t n : {8, 9, 10})
    EXPECT_EQ(Value(Get(n)), n);
  EXPECT_EQ(file->Reads(), 1u);

  file->maxBuffers = 16;
  file->DiscardBuffers();
  file->ResetCache();
  TBuffer* third = Get(3, TReadDirection::Backward, 8); // 1 .. 3, not before the first
  EXPECT_EQ(Value(third), 3);
  EXPECT_EQ(file->BytesRead(), 3 * BufferSize);
  EXPECT_EQ(file->CachedCount(), 3u);

  // A cache smaller than the read still ends with the buffer asked for.
  file->maxBuffers = 2;
  file->DiscardBuffers();
  file->ResetCache();
  TBuffer* fifth = Get(5, TReadDirection::Forward, 5);
  EXPECT_EQ(Value(fifth), 5);
  EXPECT_EQ(fifth->PinCount(), 1);
  EXPECT_EQ(file->CachedCount(), 2u);
}

TEST_F(BufferedFileTest, ReadAheadRefreshesOnlyCleanUnpinnedBuffers) {
  file->maxBuffers = 8;
  file->ResetCache();
  Get(2, TReadDirection::Forward, 3); // caches 2, 3, 4
  TBuffer* dirty = Get(2);
  Change(dirty, 222);
  file->ReleaseBuffer(dirty);
  TBuffer* pinned = Get(3);
  for (int32_t n = 1; n <= 4; ++n)
    ChangeOnDisk(n, 100 + n); // another writer
  EXPECT_EQ(Value(Get(1, TReadDirection::Forward, 4)), 101);
  EXPECT_EQ(Value(Get(2)), 222); // dirty: kept
  EXPECT_EQ(Value(pinned), 3);   // pinned: kept
  EXPECT_EQ(Value(Get(4)), 104); // clean and unpinned: refreshed
}

// Buffers asked for in any order come in ascending file order, those close together in
// one read; a buffer the cache holds is not read again, nor one that does not exist, and
// only what was asked for is kept.
TEST_F(BufferedFileTest, PrefetchReadsWhatIsMissingInAsFewReadsAsThePlacesAllow) {
  const uint32_t reads = MakeGatheringScene();
  constexpr int32_t Joined = TBufferedFile::PrefetchGapBytes / BufferSize + 1; // farthest apart
  std::vector<int32_t> numbers = {2000, 10, 12, 2000 - Joined, 10, 2900, 5, 0, 3001};
  ASSERT_TRUE(file->Prefetch(0, numbers));
  EXPECT_EQ(file->Reads() - reads, 3u); // 10 and 12; 2000 - Joined and 2000; 2900
  EXPECT_EQ(numbers, (std::vector<int32_t>{10, 12, 2000 - Joined, 2000, 2900}));
  EXPECT_EQ(file->CachedCount(), 6u);
  for (int32_t n : {10, 12, 2000 - Joined, 2000, 2900}) {
    TBuffer* b = Get(n);
    EXPECT_EQ(Value(b), n);
    EXPECT_EQ(b->PinCount(), 1); // none stayed pinned
    file->ReleaseBuffer(b);
  }
  EXPECT_EQ(Value(Get(5)), 555); // cached and changed: not read again
  EXPECT_EQ(file->Reads() - reads, 3u);

  numbers = {100, 101 + Joined};
  ASSERT_TRUE(file->Prefetch(0, numbers));
  EXPECT_EQ(file->Reads() - reads, 5u); // one buffer too far apart: two reads

  // Another process's change: nothing is read, the operation starts again.
  table.changed = true;
  numbers = {40, 41};
  EXPECT_FALSE(file->Prefetch(0, numbers));
  EXPECT_EQ(file->Reads() - reads, 5u);

  // Numbers close together (put in order without a sort), duplicates among them.
  table.changed = false;
  numbers = {53, 50, 53, 51, 50};
  ASSERT_TRUE(file->Prefetch(0, numbers));
  EXPECT_EQ(numbers, (std::vector<int32_t>{50, 51, 53}));
  EXPECT_EQ(file->Reads() - reads, 6u);
}

// A scan along an index gathers the buffers of its next entries into the read run: as few
// reads as for the cache, nothing cached, each buffer found whatever the order it is asked
// for in, writes over them shown, a cut dropping those past it. A second scan meanwhile
// gathers into the cache.
TEST_F(BufferedFileTest, AScanAlongAnIndexGathersIntoTheRunAndCachesNothing) {
  const uint32_t reads = MakeGatheringScene();
  constexpr int32_t Joined = TBufferedFile::PrefetchGapBytes / BufferSize + 1; // farthest apart
  std::vector<int32_t> numbers = {2000, 10, 12, 2000 - Joined, 13, 2900, 5, 0, 3001, 11};
  ASSERT_TRUE(file->Gather(&cursor, 0, numbers));
  EXPECT_EQ(file->Reads() - reads, 3u); // 10 .. 13; 2000 - Joined and 2000; 2900
  EXPECT_EQ(numbers, (std::vector<int32_t>{10, 11, 12, 13, 2000 - Joined, 2000, 2900}));
  EXPECT_EQ(file->CachedCount(), 1u);
  EXPECT_EQ(file->RunCount(), 7u);
  for (int32_t n : {2000, 10, 12, 12, 2000 - Joined, 13, 2900, 11, 10})
    EXPECT_EQ(GetLE<int32_t>(file->RunImage(n)), n);
  for (int32_t n : {5, 14, 1999, 3000})
    EXPECT_EQ(file->RunImage(n), nullptr);
  EXPECT_EQ(Value(Get(5)), 555); // cached and changed: served from the cache

  // Over the end of 11 and the front of 12.
  uint8_t bytes[8] = {};
  PutLE<int32_t>(bytes + 4, 1200);
  file->Seek(TSeekOrigin::Beginning, static_cast<int64_t>(Offset(11) + 4));
  file->WriteBytes(bytes, sizeof bytes);
  EXPECT_EQ(GetLE<int32_t>(file->RunImage(12)), 1200);
  EXPECT_EQ(GetLE<int32_t>(file->RunImage(11)), 11);
  file->Seek(TSeekOrigin::Beginning, static_cast<int64_t>(Offset(2000) + 2));
  file->WriteBytes(nullptr, 0);
  EXPECT_NE(file->RunImage(2000 - Joined), nullptr);
  EXPECT_EQ(file->RunImage(2000), nullptr);
  EXPECT_EQ(file->RunImage(2900), nullptr);
  file->count = 1999;

  TFakeCursor other;
  numbers = {100, 50};
  ASSERT_TRUE(file->Gather(&other, 0, numbers));
  EXPECT_EQ(file->RunCount(), 5u) << "the run stays with its scan";
  EXPECT_EQ(file->CachedCount(), 3u);
  file->DiscardBuffers();
  EXPECT_EQ(file->RunImage(10), nullptr);
}

TEST_F(BufferedFileTest, AFullCacheOfChangedBuffersGrowsInsideATransaction) {
  table.inTransaction = true;
  for (int32_t n = 1; n <= 4; ++n) {
    TBuffer* b = Get(n);
    Change(b, -n);
    file->ReleaseBuffer(b);
  }
  EXPECT_EQ(Value(Get(5)), 5);
  EXPECT_EQ(file->Capacity(), 8u); // grown by the step
  EXPECT_TRUE(file->writes.empty());
  for (int32_t n = 1; n <= 4; ++n)
    EXPECT_EQ(ValueOnDisk(n), n); // nothing reached the file

  // Outside a transaction the changed buffers are written, in one run, to make room.
  table.inTransaction = false;
  file->DiscardBuffers();
  file->ResetCache();
  for (int32_t n = 1; n <= 4; ++n) {
    TBuffer* b = Get(n);
    Change(b, -n);
    file->ReleaseBuffer(b);
  }
  EXPECT_EQ(Value(Get(5)), 5);
  EXPECT_EQ(file->Capacity(), 4u);
  ASSERT_EQ(file->writes.size(), 1u);
  EXPECT_EQ(file->writes[0].length, 4 * BufferSize);
  for (int32_t n = 1; n <= 4; ++n)
    EXPECT_EQ(ValueOnDisk(n), -n);

  // Pinned buffers cannot make room either: the cache grows.
  file->DiscardBuffers();
  file->ResetCache();
  for (int32_t n = 1; n <= 4; ++n)
    Get(n);
  Get(5);
  EXPECT_EQ(file->Capacity(), 8u);
}

TEST_F(BufferedFileTest, WriteBackCoalescesConsecutiveBuffersIntoOneWriteEach) {
  file->maxBuffers = 10;
  file->ResetCache();
  TBuffer* pinned = nullptr;
  for (int32_t n : {9, 1, 3, 2, 5, 6, 7}) {
    TBuffer* b = Get(n);
    Change(b, 10 * n);
    if (n == 7)
      pinned = b; // still in use: not written
    else
      file->ReleaseBuffer(b);
  }
  EXPECT_TRUE(file->WriteBack());
  ASSERT_EQ(file->writes.size(), 3u); // 1-3, 5-6, 9
  EXPECT_EQ(file->writes[0].offset, Offset(1));
  EXPECT_EQ(file->writes[0].length, 3 * BufferSize);
  EXPECT_EQ(file->writes[1].offset, Offset(5));
  EXPECT_EQ(file->writes[1].length, 2 * BufferSize);
  EXPECT_EQ(file->writes[2].offset, Offset(9));
  EXPECT_EQ(file->writes[2].length, BufferSize);
  EXPECT_EQ(file->Writes(), 3u);
  EXPECT_TRUE(table.modified);
  for (int32_t n : {1, 2, 3, 5, 6, 9})
    EXPECT_EQ(ValueOnDisk(n), 10 * n);
  EXPECT_EQ(ValueOnDisk(7), 7);
  EXPECT_TRUE(pinned->Dirty());
  EXPECT_FALSE(file->WriteBack()); // nothing left but the pinned one
  file->ReleaseBuffer(pinned);
  EXPECT_TRUE(file->WriteBack());
  EXPECT_EQ(ValueOnDisk(7), 70);
}

TEST_F(BufferedFileTest, ALongRunIsWrittenInPiecesOfBoundedSize) {
  constexpr int32_t PerWrite = TBufferedFile::WritePieceBytes / BufferSize;
  constexpr int32_t Added = PerWrite + 100; // one piece and 100 more
  table.inTransaction = true;               // all of them stay in the cache
  for (int32_t n = Buffers + 1; n <= Buffers + Added; ++n) {
    TBuffer* b = Get(n);
    Change(b, n);
    file->ReleaseBuffer(b);
  }
  table.inTransaction = false;
  EXPECT_TRUE(file->WriteBack());
  ASSERT_EQ(file->writes.size(), 2u);
  EXPECT_EQ(file->writes[0].offset, Offset(Buffers + 1));
  EXPECT_EQ(file->writes[0].length, TBufferedFile::WritePieceBytes);
  EXPECT_EQ(file->writes[1].offset, Offset(Buffers + 1) + TBufferedFile::WritePieceBytes);
  EXPECT_EQ(file->writes[1].length, 100 * BufferSize);
  for (int32_t n : {Buffers + 1, Buffers + PerWrite, Buffers + PerWrite + 1, Buffers + Added})
    EXPECT_EQ(ValueOnDisk(n), n) << n;
}

TEST_F(BufferedFileTest, AFailedWriteBackKeepsEveryChangeNotWritten) {
  file->maxBuffers = 10;
  file->ResetCache();
  for (int32_t n : {8, 1, 2, 5}) {
    TBuffer* b = Get(n);
    Change(b, 10 * n);
    file->ReleaseBuffer(b);
  }
  file->failingWrites = 1; // the first run, 1-2, fails; 5 and 8 are not tried
  EXPECT_THROW(file->WriteBack(), EVXDBEngineError);
  for (int32_t n : {1, 2, 5, 8}) {
    TBuffer* b = Get(n);
    EXPECT_TRUE(b->Dirty()) << n;
    file->ReleaseBuffer(b);
  }
  EXPECT_TRUE(file->writes.empty());
  file->failingWrites = 0;
  EXPECT_TRUE(file->WriteBack());
  ASSERT_EQ(file->writes.size(), 3u);
  for (int32_t n : {1, 2, 5, 8})
    EXPECT_EQ(ValueOnDisk(n), 10 * n);
  EXPECT_FALSE(file->WriteBack());
}

TEST_F(BufferedFileTest, AppendingAddsAClearedBufferBeyondTheLast) {
  TBuffer* appended = Get(Buffers + 1);
  EXPECT_EQ(file->count, Buffers + 1);
  EXPECT_EQ(Value(appended), 0);
  EXPECT_EQ(file->Reads(), 0u);
  Change(appended, 11);
  file->ReleaseBuffer(appended);
  file->WriteBack();
  EXPECT_EQ(file->GetPhysicalSize(), file->GetEndOffset());
  EXPECT_EQ(ValueOnDisk(Buffers + 1), 11);
  try {
    Get(0);
    FAIL() << "buffer 0 fetched";
  } catch (const EVXDBEngineError& e) {
    EXPECT_STREQ(e.what(), "VXDB Engine Error # 8962 Data record buffers corrupt in the table 'T'");
  }
}

TEST_F(BufferedFileTest, AMissBeyondWhatIsOnDiskIsShortOnlyForThisProcessesOwnAppends) {
  file->maxBuffers = 16;
  file->ResetCache();
  TBuffer* appended = Get(Buffers + 1); // in the cache only
  file->ReleaseBuffer(appended);
  EXPECT_THROW(Get(Buffers - 1, TReadDirection::Forward, 3), EVXDBEngineError);
  file->SetExclusive(true); // reopened exclusively by a writer
  table.modified = true;
  EXPECT_EQ(Value(Get(Buffers - 1, TReadDirection::Forward, 3)), Buffers - 1);
  EXPECT_EQ(Value(Get(Buffers)), Buffers);
}

TEST_F(BufferedFileTest, AMissFirstAsksWhetherAnotherProcessChangedTheTable) {
  Get(1);
  EXPECT_EQ(table.detections, 1);
  Get(1); // a hit asks nothing
  EXPECT_EQ(table.detections, 1);
  table.changed = true;
  TBuffer* buffer = nullptr;
  EXPECT_FALSE(file->GetBuffer(&cursor, 0, buffer, TReadDirection::None, false, 2));
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(file->Reads(), 1u);
  table.strict = true; // checked before each lock instead
  EXPECT_EQ(Value(Get(2)), 2);
  EXPECT_EQ(table.detections, 2);
}

TEST_F(BufferedFileTest, TrimmingAndDiscardingFreeBuffers) {
  table.inTransaction = true;
  for (int32_t n = 1; n <= 6; ++n) {
    TBuffer* b = Get(n);
    Change(b, -n);
    file->ReleaseBuffer(b);
  }
  EXPECT_EQ(file->CachedCount(), 6u);
  table.inTransaction = false;
  file->TrimBuffers(); // writes back to be able to free
  EXPECT_EQ(file->CachedCount(), 4u);
  EXPECT_EQ(file->Capacity(), 4u);
  for (int32_t n = 1; n <= 6; ++n)
    EXPECT_EQ(ValueOnDisk(n), -n);

  // A buffer discarded while pinned stays usable until released.
  TBuffer* held = Get(8);
  file->DiscardBuffers();
  EXPECT_EQ(file->CachedCount(), 0u);
  EXPECT_EQ(Value(held), 8);
  file->ReleaseBuffer(held);
}

// What a journalled file claims to know of its disk image is exactly what the disk holds,
// whatever wrote the disk since.
TEST_F(BufferedFileTest, AJournalledFileKnowsExactlyTheImagesItWroteLast) {
  TJournal& journal = AttachJournal();
  file->maxBuffers = 10;
  file->ResetCache();
  auto known = [&](int32_t from, int32_t to) { return KnownBuffers(from, to); };
  auto change = [&](std::initializer_list<int32_t> numbers, int32_t by) {
    for (int32_t n : numbers) {
      TBuffer* b = Get(n);
      Change(b, Value(b) + by);
      file->ReleaseBuffer(b);
    }
    file->WriteBack();
  };

  EXPECT_EQ(known(1, 4), 0);
  change({1, 2, 3, 4, 5}, 100);
  EXPECT_EQ(known(1, 5), 0); // written once: perhaps never again
  journal.Commit();
  change({1, 2, 3, 4, 5}, 100); // written again: they keep what they wrote from now on
  EXPECT_EQ(known(1, 5), 5);
  journal.Commit();
  change({2, 3}, 100); // a third change's journal took the second change's images
  EXPECT_EQ(known(1, 5), 5);
  journal.Commit();

  // A write from elsewhere drops what it covers: buffer 3.
  file->Seek(TSeekOrigin::Beginning, static_cast<int64_t>(Offset(3)) + 2);
  const uint8_t two[2] = {7, 7};
  file->WriteBytes(two, 2);
  EXPECT_EQ(known(1, 5), 2);
  EXPECT_EQ(known(4, 5), 2);
  // A read refreshing a clean buffer: buffer 4.
  file->DiscardBuffers();
  change({1, 2, 4, 5}, 1);
  journal.Commit();
  change({1, 2, 4, 5}, 1);
  ASSERT_EQ(known(4, 5), 2);
  TBuffer* first = Get(3, TReadDirection::Forward, 3); // reads 3 to 5 again
  file->ReleaseBuffer(first);
  EXPECT_EQ(known(4, 5), 0);
  // A rollback puts the originals back over the images: none are known afterwards.
  EXPECT_EQ(known(1, 2), 2);
  journal.RollBack();
  EXPECT_EQ(known(1, 2), 0);
  EXPECT_EQ(ValueOnDisk(1), 202); // as the change before left it
  // A cut drops all beyond it.
  change({1, 2}, 1);
  journal.Commit();
  change({1, 2}, 1);
  journal.Commit();
  file->Seek(TSeekOrigin::Beginning, static_cast<int64_t>(Offset(2)));
  file->WriteBytes(nullptr, 0);
  EXPECT_EQ(known(1, 2), 1);
  journal.Commit();
  file->SetJournal(nullptr, 0);
}

// A written image leaves out the zeros it ends with (an index page's unused end) and still
// knows them: the journal takes the originals of a change over them from the image, without a
// read, and a rollback puts every byte back.
TEST_F(BufferedFileTest, AWrittenImageKnowsTheZerosItEndsWithWithoutHoldingThem) {
  TJournal& journal = AttachJournal();
  file->maxBuffers = 10;
  file->halfUsed = true; // an even value uses the front half: the zeros behind it are left out
  file->ResetCache();
  using TImage = std::array<uint8_t, BufferSize>;
  auto write = [&](int32_t n, TImage data) {
    TBuffer* b = Get(n);
    b->SetData(data.data());
    file->ReleaseBuffer(b);
    file->WriteBack();
  };
  for (uint8_t round : {1, 2}) { // kept from the second write on
    write(2, {round, 2, 0, 0, 0, 0, 0, 0});
    write(3, {round, 0, 0, 0, 0, 0, 0, 3});
    journal.Commit();
  }

  std::array<uint8_t, 2 * BufferSize> known;
  known.fill(0xEE);
  ASSERT_EQ(file->KnownBytes(Offset(2), known.data(), 2 * BufferSize), 2 * BufferSize);
  EXPECT_EQ(known, (std::array<uint8_t, 2 * BufferSize>{2, 2, 0, 0, 0, 0, 0, 0, //
                                                        2, 0, 0, 0, 0, 0, 0, 3}));
  EXPECT_NE(file->KnownView(Offset(2), 2), nullptr);
  EXPECT_EQ(file->KnownView(Offset(2), BufferSize), nullptr); // the zeros are not held

  file->reads = 0;
  write(2, {9, 9, 9, 9, 9, 9, 9, 9});
  EXPECT_EQ(file->reads, 0);
  journal.RollBack();
  file->Seek(TSeekOrigin::Beginning, static_cast<int64_t>(Offset(2)));
  TImage disk{};
  file->ReadBytes(disk.data(), BufferSize);
  EXPECT_EQ(disk, (TImage{2, 2, 0, 0, 0, 0, 0, 0}));
  file->SetJournal(nullptr, 0);
}

// A buffer changed right after its miss (a B-tree leaf, a record to delete) is not read again
// for the journal: the last few buffers read keep the image they were read with, until their
// first write; older ones, and the rest of a read ahead, keep none, so the cache costs no more.
TEST_F(BufferedFileTest, TheLastBuffersReadKeepTheImageTheyWereReadWithUntilWritten) {
  TJournal& journal = AttachJournal();
  file->maxBuffers = Buffers;
  file->ResetCache();
  for (int32_t n = 1; n <= Buffers; ++n)
    file->ReleaseBuffer(Get(n));
  EXPECT_EQ(KnownBuffers(1, 2), 0); // read before the last eight
  EXPECT_EQ(KnownBuffers(3, Buffers), 8);
  file->DiscardBuffers();
  file->ReleaseBuffer(Get(4, TReadDirection::Forward, 3)); // reads 4 to 6
  EXPECT_EQ(KnownBuffers(4, 6), 1);

  // The journal takes the original from the image: the rollback puts it back.
  TBuffer* b = Get(4);
  Change(b, 104);
  file->ReleaseBuffer(b);
  file->WriteBack();
  EXPECT_EQ(ValueOnDisk(4), 104);
  EXPECT_EQ(KnownBuffers(4, 4), 0); // written once: perhaps never again
  journal.RollBack();
  EXPECT_EQ(ValueOnDisk(4), 4);
  file->SetJournal(nullptr, 0);
}

// A miss told how much of a buffer is in use reads only that much, and the rest when the
// buffer uses more. The part read is all the file knows of the buffer's disk image: the
// journal reads the rest from the file, so that a rollback puts back every byte.
TEST_F(BufferedFileTest, AMissToldHowMuchIsInUseReadsThatMuchAndTheRestWhenNeeded) {
  // The back halves of buffers 2 and 3 on disk hold bytes of their own.
  for (int32_t n : {2, 3}) {
    file->Seek(TSeekOrigin::Beginning, static_cast<int64_t>(Offset(n) + 4));
    const uint8_t tail[4] = {0xAB, 0xCD, 0xEF, static_cast<uint8_t>(n)};
    file->WriteBytes(tail, 4);
  }
  TJournal& journal = AttachJournal();
  file->halfUsed = true;
  auto get = [&](int32_t n, uint32_t readBytes) {
    TBuffer* buffer = nullptr;
    EXPECT_TRUE(file->GetBuffer(&cursor, 0, buffer, TReadDirection::None, false, n, readBytes));
    return buffer;
  };
  const uint64_t before = file->BytesRead();
  file->ReleaseBuffer(get(2, 4)); // even: the half read is enough
  EXPECT_EQ(file->BytesRead() - before, 4u);
  TBuffer* odd = get(3, 4); // odd: the rest follows
  EXPECT_EQ(file->BytesRead() - before, 12u);
  EXPECT_EQ(Value(odd), 3);
  EXPECT_EQ(odd->Data()[7], 3);
  file->ReleaseBuffer(odd);
  file->ReleaseBuffer(get(4, 0)); // the whole image
  EXPECT_EQ(file->BytesRead() - before, 20u);
  uint8_t known[BufferSize];
  EXPECT_EQ(file->KnownBytes(Offset(2), known, BufferSize), 4u);
  EXPECT_EQ(file->KnownView(Offset(2), BufferSize), nullptr);
  EXPECT_EQ(file->KnownBytes(Offset(3), known, BufferSize), BufferSize);

  // Written back after a change, the buffer known in its front half only: with zeros behind
  // the part known, only that part is written (the disk keeps the bytes behind it, and the
  // journal needs none of them); with bytes there, the whole image, its back half journalled
  // from a read. Either way the rollback puts back every byte.
  const uint8_t original[BufferSize] = {2, 0, 0, 0, 0xAB, 0xCD, 0xEF, 2};
  struct TCase {
    uint8_t image[BufferSize];
    uint32_t written;
    uint8_t onDisk[BufferSize];
  };
  const TCase cases[] = {
      {{102, 0, 0, 0, 0, 0, 0, 0}, 4, {102, 0, 0, 0, 0xAB, 0xCD, 0xEF, 2}},
      {{104, 0, 0, 0, 0, 0, 9, 0}, 8, {104, 0, 0, 0, 0, 0, 9, 0}},
  };
  auto disk = [&] {
    std::array<uint8_t, BufferSize> bytes{};
    file->Seek(TSeekOrigin::Beginning, static_cast<int64_t>(Offset(2)));
    file->ReadBytes(bytes.data(), BufferSize);
    return bytes;
  };
  for (const TCase& c : cases) {
    file->DiscardBuffers();
    TBuffer* b = get(2, 4);
    b->SetData(c.image);
    file->ReleaseBuffer(b);
    file->writes.clear();
    file->WriteBack();
    ASSERT_EQ(file->writes.size(), 1u);
    EXPECT_EQ(file->writes[0].offset, Offset(2));
    EXPECT_EQ(file->writes[0].length, c.written);
    EXPECT_TRUE(std::ranges::equal(disk(), c.onDisk));
    journal.RollBack();
    EXPECT_TRUE(std::ranges::equal(disk(), original));
  }
  file->SetJournal(nullptr, 0);
}

// A file on disk of numbered buffers, opened through a cache that, in a transaction, spills
// its changes as soon as it is full of them.
class BufferedFileSpill : public ::testing::Test {
protected:
  void OpenFile(int32_t count, uint32_t maxBuffers) {
    WriteNumberedFile(engine, folder / "t.dat", count, false);
    file.SetFileName(folder / "t.dat");
    file.Open();
    file.count = count;
    file.maxBuffers = maxBuffers;
    file.ResetCache();
    file.SetTransactionCacheBytes(0);
  }

  // What a random test does around its reads, `action` (0 to 999) choosing it: a change of
  // buffer `near` (action < 150) or of buffer `anywhere` (< 300), a write-back, a dropped
  // cache, or a transaction begun, committed or rolled back. `expected` follows each buffer's
  // value, `committed` the values of the last commit; `spilled` keeps the most spilled.
  void RandomEvent(uint32_t action, int step, int32_t near, int32_t anywhere,
                   std::vector<int32_t>& expected, std::vector<int32_t>& committed,
                   uint32_t& spilled) {
    if (action < 300) {
      const int32_t m = action < 150 ? near : anywhere;
      TBuffer* b = nullptr;
      ASSERT_TRUE(file.GetBuffer(&cursor, 0, b, TReadDirection::None, false, m));
      uint8_t data[BufferSize] = {};
      expected[m] = step * 1000 + m;
      PutLE<int32_t>(data, expected[m]);
      b->SetData(data);
      file.ReleaseBuffer(b);
    } else if (action < 310 && !table.inTransaction) {
      file.WriteBack();
    } else if (action < 315 && !table.inTransaction) {
      file.WriteBack();
      file.DiscardBuffers(); // as change detection does
    } else if (action < 318) {
      if (!table.inTransaction) {
        file.WriteBack();
        table.inTransaction = true;
      } else {
        spilled = std::max(spilled, file.SpilledCount());
        table.inTransaction = false;
        if (step % 2 == 0) {
          file.WriteBack(); // the commit
        } else {
          file.DiscardBuffers(); // the rollback
          expected = committed;
        }
      }
      committed = expected;
    }
  }

  test::TTempDir folder;
  TStorageEngine engine;
  TFakeTable table;
  TFakeCursor cursor;
  TTestFile file{engine, &table};
};

// A transaction that changes more than the cache holds: the changes spill to a file of their
// own instead of growing the cache, read back from there, and reach the file only at the
// commit's write-back; a rollback (discarding) drops them.
TEST_F(BufferedFileSpill, ATransactionLargerThanTheCacheSpillsItsChanges) {
  constexpr int32_t Count = 40;
  OpenFile(Count, 4);
  auto get = [&](int32_t n, uint32_t ahead = 1) {
    cursor.wanted = ahead;
    TBuffer* buffer = nullptr;
    EXPECT_TRUE(file.GetBuffer(&cursor, 0, buffer, TReadDirection::Forward, ahead > 1, n));
    return buffer;
  };
  auto onDisk = [&](int32_t n) {
    file.Seek(TSeekOrigin::Beginning,
              static_cast<int64_t>(HeaderSize + static_cast<size_t>(n - 1) * BufferSize));
    uint8_t bytes[4];
    file.ReadBytes(bytes, 4);
    return GetLE<int32_t>(bytes);
  };
  auto setAll = [&](int32_t base) {
    for (int32_t n = 1; n <= Count; ++n) {
      TBuffer* b = get(n);
      uint8_t data[BufferSize] = {};
      PutLE<int32_t>(data, base + n);
      b->SetData(data);
      file.ReleaseBuffer(b);
    }
  };
  auto valuesRead = [&](uint32_t ahead) {
    std::vector<int32_t> values;
    for (int32_t n = 1; n <= Count; ++n) {
      TBuffer* b = get(n, ahead);
      values.push_back(GetLE<int32_t>(b->Data()));
      file.ReleaseBuffer(b);
    }
    return values;
  };
  auto expected = [&](int32_t base) {
    std::vector<int32_t> values;
    for (int32_t n = 1; n <= Count; ++n)
      values.push_back(base + n);
    return values;
  };

  table.inTransaction = true;
  setAll(1000);
  EXPECT_EQ(file.Capacity(), 4u);
  EXPECT_GT(file.SpilledCount(), 30u);
  EXPECT_EQ(file.DirtyCount(), static_cast<size_t>(Count)); // spilled or cached, all to write
  EXPECT_TRUE(file.writes.empty());
  EXPECT_EQ(onDisk(1), 1);
  // Read back, one at a time and with read-ahead over spilled and unspilled buffers alike.
  EXPECT_EQ(valuesRead(1), expected(1000));
  EXPECT_EQ(valuesRead(8), expected(1000));

  // Rolled back: the spilled changes are gone.
  file.DiscardBuffers();
  EXPECT_EQ(file.SpilledCount(), 0u);
  EXPECT_EQ(valuesRead(8), expected(0));

  setAll(2000);
  TBuffer* last = get(Count); // a spilled buffer changed again after it went
  uint8_t data[BufferSize] = {};
  PutLE<int32_t>(data, -1);
  last->SetData(data);
  file.ReleaseBuffer(last);
  table.inTransaction = false; // the commit
  EXPECT_TRUE(file.WriteBack());
  EXPECT_EQ(file.SpilledCount(), 0u);
  std::vector<int32_t> want = expected(2000);
  want.back() = -1;
  std::vector<int32_t> stored;
  for (int32_t n = 1; n <= Count; ++n)
    stored.push_back(onDisk(n));
  EXPECT_EQ(stored, want);
  file.DiscardBuffers();
  EXPECT_EQ(valuesRead(8), want);
}

// Buffers changed, spilled, read back and changed again, many times over: every read gives
// the last change, the spill file reuses its room instead of growing with every spill, and
// the commit stores the last changes.
TEST_F(BufferedFileSpill, ChangesSpilledOverAndOverKeepTheirLastImageInABoundedFile) {
  constexpr int32_t Count = 200;
  OpenFile(Count, 16);
  auto get = [&](int32_t n) {
    TBuffer* buffer = nullptr;
    EXPECT_TRUE(file.GetBuffer(&cursor, 0, buffer, TReadDirection::Forward, true, n));
    return buffer;
  };
  std::vector<int32_t> expected(Count + 1);
  for (int32_t n = 1; n <= Count; ++n)
    expected[n] = n;
  std::mt19937 random(7);
  table.inTransaction = true;
  constexpr int Rounds = 60;
  for (int round = 1; round <= Rounds; ++round) {
    for (int i = 0; i < 50; ++i) {
      const auto n = static_cast<int32_t>(1 + random() % (round % 2 ? Count : 20));
      TBuffer* b = get(n);
      ASSERT_EQ(GetLE<int32_t>(b->Data()), expected[n]) << "round " << round << " buffer " << n;
      uint8_t data[BufferSize] = {};
      expected[n] = round * 1000 + n;
      PutLE<int32_t>(data, expected[n]);
      b->SetData(data);
      file.ReleaseBuffer(b);
    }
  }
  EXPECT_EQ(file.Capacity(), 16u);
  // A buffer spilled again takes its own slot again: the file never outgrows the buffers.
  EXPECT_LE(file.SpillSlots(), static_cast<uint32_t>(Count)) << "room reused, not " << Rounds * 50;
  for (int32_t n = 1; n <= Count; ++n) {
    TBuffer* b = get(n);
    EXPECT_EQ(GetLE<int32_t>(b->Data()), expected[n]) << n;
    file.ReleaseBuffer(b);
  }
  EXPECT_TRUE(file.writes.empty());

  table.inTransaction = false; // the commit
  EXPECT_TRUE(file.WriteBack());
  EXPECT_EQ(file.SpillSlots(), 0u);
  file.DiscardBuffers();
  for (int32_t n = 1; n <= Count; ++n) {
    TBuffer* b = get(n);
    EXPECT_EQ(GetLE<int32_t>(b->Data()), expected[n]) << n;
    file.ReleaseBuffer(b);
  }
}

// A spilled buffer read back for a caller that knows how much of it is in use (a B-tree
// leaf, from its parent's count) reads that much of its slot, and the rest only when the
// image uses more; either way it comes back whole.
TEST_F(BufferedFileSpill, ABufferReadBackToldHowMuchIsInUseReadsThatMuchAndTheRestWhenNeeded) {
  constexpr int32_t Count = 12;
  file.halfUsed = true;
  OpenFile(Count, 2);
  auto get = [&](int32_t n, uint32_t readBytes) {
    TBuffer* buffer = nullptr;
    EXPECT_TRUE(file.GetBuffer(&cursor, 0, buffer, TReadDirection::None, false, n, readBytes));
    return buffer;
  };
  table.inTransaction = true;
  for (int32_t n = 1; n <= Count; ++n) { // even values use half their image
    TBuffer* b = get(n, 0);
    const uint8_t data[BufferSize] = {static_cast<uint8_t>(100 + n),
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      static_cast<uint8_t>(n % 2 == 0 ? 0 : 50 + n)};
    b->SetData(data);
    file.ReleaseBuffer(b);
  }
  // The first ones changed went to the spill file long ago.
  ASSERT_GE(file.SpilledCount(), static_cast<uint32_t>(Count - 2));
  ASSERT_TRUE(file.writes.empty());
  for (int32_t n : {2, 1}) {
    const uint64_t before = file.BytesRead();
    const uint32_t reads = file.Reads();
    TBuffer* b = get(n, BufferSize / 2);
    EXPECT_EQ(file.BytesRead() - before, n % 2 == 0 ? BufferSize / 2 : BufferSize) << n;
    EXPECT_EQ(file.Reads() - reads, 1u) << n;
    EXPECT_EQ(b->Data()[0], 100 + n);
    EXPECT_EQ(b->Data()[7], n % 2 == 0 ? 0 : 50 + n);
    file.ReleaseBuffer(b);
  }
  file.DiscardBuffers();
}

// Two scans, one each way, through the read run, among changes, write-backs, transactions
// that spill their changes and commit or roll back, and dropped caches: every step sees the
// last change of its buffer.
TEST_F(BufferedFileSpill, ScansThroughTheRunAlwaysSeeTheLastChange) {
  constexpr int32_t Count = 300;
  OpenFile(Count, 32);
  TFakeCursor backward;
  std::vector<int32_t> expected(Count + 1);
  for (int32_t n = 1; n <= Count; ++n)
    expected[n] = n;
  std::vector<int32_t> committed = expected;
  std::mt19937 random(23);
  int32_t at[2] = {1, Count};
  uint32_t spilled = 0;
  for (int i = 0; i < 30000; ++i) {
    const bool back = random() % 2 == 1;
    const int32_t n = at[back];
    ASSERT_EQ(ScanStep(file, back ? backward : cursor, n,
                       back ? TReadDirection::Backward : TReadDirection::Forward,
                       1 + random() % 24),
              expected[n])
        << "step " << i;
    at[back] = back ? (n == 1 ? Count : n - 1) : (n == Count ? 1 : n + 1);
    // A change near one of the scans or anywhere, or another event.
    const int32_t near = std::clamp(n + static_cast<int32_t>(random() % 21) - 10, 1, Count);
    const int32_t anywhere = 1 + static_cast<int32_t>(random() % Count);
    ASSERT_NO_FATAL_FAILURE(
        RandomEvent(random() % 1000, i, near, anywhere, expected, committed, spilled));
  }
  EXPECT_GT(spilled, 0u) << "some transaction spilled";
}

// A scan along an index (here a fixed shuffle of the numbers) that gathers each time it
// misses, among changes, write-backs, dropped caches and transactions that spill and commit or
// roll back: every step sees the last change.
TEST_F(BufferedFileSpill, GatheredRunsAlwaysSeeTheLastChange) {
  constexpr int32_t Count = 600;
  OpenFile(Count, 32);
  std::mt19937 random(29);
  std::vector<int32_t> order(Count);
  std::iota(order.begin(), order.end(), 1);
  std::shuffle(order.begin(), order.end(), random);
  std::vector<int32_t> expected(Count + 1);
  for (int32_t n = 1; n <= Count; ++n)
    expected[n] = n;
  std::vector<int32_t> committed = expected;
  uint32_t spilled = 0;
  uint32_t gathered = 0;
  for (int i = 0; i < 30000; ++i) {
    const size_t at = static_cast<size_t>(i) % Count;
    const int32_t n = order[at];
    int32_t value = 0;
    if (const uint8_t* image = file.RunImage(n)) {
      value = GetLE<int32_t>(image);
    } else {
      TBuffer* b = nullptr;
      ASSERT_TRUE(file.GetBuffer(&cursor, 0, b, TReadDirection::None, false, n));
      value = GetLE<int32_t>(b->Data());
      file.ReleaseBuffer(b);
      std::vector<int32_t> next(
          order.begin() + static_cast<ptrdiff_t>(at + 1),
          order.begin() + static_cast<ptrdiff_t>(std::min<size_t>(Count, at + 2 + random() % 80)));
      ASSERT_TRUE(file.Gather(&cursor, 0, next));
      gathered += file.RunCount();
    }
    ASSERT_EQ(value, expected[n]) << "step " << i;
    // A change of one gathered perhaps, or anywhere, or another event.
    const int32_t near = order[(at + 1 + random() % 40) % Count];
    const int32_t anywhere = 1 + static_cast<int32_t>(random() % Count);
    ASSERT_NO_FATAL_FAILURE(
        RandomEvent(random() % 1000, i, near, anywhere, expected, committed, spilled));
  }
  EXPECT_GT(spilled, 0u) << "some transaction spilled";
  EXPECT_GT(gathered, 10000u) << "most steps were served from the run";
}

// Many buffers coming and going through a cache much smaller than the file, in random order
// and in read-ahead runs both ways: every request finds the buffer of its number, changed
// ones keep their changes, and the cache never holds more than its capacity.
TEST_F(BufferedFileTest, ARandomWorkloadAlwaysFindsTheRightBuffer) {
  constexpr int32_t Many = 3000;
  MakeFile(Many);
  file->maxBuffers = 200;
  file->ResetCache();
  std::mt19937 random(16);
  std::vector<int32_t> expected(Many + 1);
  for (int32_t n = 1; n <= Many; ++n)
    expected[n] = n;
  for (int i = 0; i < 20000; ++i) {
    // Clustered numbers as well as scattered ones, so that neighbours collide in the index.
    const int32_t n = i % 3 == 0 ? 1 + static_cast<int32_t>(random() % Many)
                                 : 1 + static_cast<int32_t>((i * 7 + random() % 50) % Many);
    const auto direction = static_cast<TReadDirection>(random() % 3);
    TBuffer* b = Get(n, direction, 1 + random() % 8);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Number(), n);
    ASSERT_EQ(Value(b), expected[n]) << "request " << i;
    if (random() % 10 == 0) {
      expected[n] = -n - i;
      Change(b, expected[n]);
    }
    file->ReleaseBuffer(b);
    ASSERT_LE(file->CachedCount(), file->Capacity());
    if (i % 7 == 0) { // gathered reads among the single ones
      std::vector<int32_t> numbers;
      for (int k = 0; k < 12; ++k)
        numbers.push_back(1 + static_cast<int32_t>((n + random() % 400) % Many));
      ASSERT_TRUE(file->Prefetch(0, numbers));
    }
    if (i % 1000 == 999) file->WriteBack();
    if (i % 5000 == 4999) file->DiscardBuffers(); // what was written back is read again
  }
  file->WriteBack();
  for (int32_t n = 1; n <= Many; n += 37)
    EXPECT_EQ(ValueOnDisk(n), expected[n]);
}

// A scan's next buffer is looked for beside the last one served. Between requests the
// buffers there are renumbered by other reads, freed by trimming or discarded: every request
// still gets the buffer of its number.
TEST_F(BufferedFileTest, ScansBothWaysFindEachBufferWhateverBecameOfItsNeighbours) {
  MakeFile(1000);
  file->maxBuffers = 64;
  file->ResetCache();
  std::mt19937 random(5);
  for (int pass = 0; pass < 40; ++pass) {
    const bool forward = pass % 2 == 0;
    for (int32_t i = 0; i < 300; ++i) {
      const int32_t n = forward ? 1 + i : 300 - i;
      TBuffer* b = Get(n, forward ? TReadDirection::Forward : TReadDirection::Backward, 16);
      ASSERT_EQ(b->Number(), n);
      ASSERT_EQ(Value(b), n);
      file->ReleaseBuffer(b);
      switch (random() % 40) {
      case 0:
        file->ReleaseBuffer(Get(1 + static_cast<int32_t>(random() % 1000))); // takes a victim
        break;
      case 1:
        file->maxBuffers = 8;
        file->TrimBuffers();
        file->maxBuffers = 64;
        file->ResetCache();
        break;
      case 2:
        file->DiscardBuffers();
        break;
      }
    }
  }
}

// A scan passes each buffer once: the buffers it passed go before all others, the last one
// passed first. Passes in the same order over more buffers than the cache holds then read
// little more than the excess again each time (least recently used first would read every
// buffer), and the buffers other requests use stay cached through a scan.
TEST_F(BufferedFileTest, ScansKeepMostOfATableLargerThanTheCacheAndLeaveTheRestCached) {
  constexpr int32_t Many = 100;
  MakeFile(Many);
  file->maxBuffers = 64;
  file->ResetCache();
  for (int32_t n = 1; n <= 8; ++n) // used by other requests
    file->ReleaseBuffer(Get(n));
  auto scan = [&](bool forward) {
    const uint64_t before = file->BytesRead();
    for (int32_t i = 0; i < Many - 8; ++i) {
      const int32_t n = forward ? 9 + i : Many - i;
      TBuffer* b = Get(n, forward ? TReadDirection::Forward : TReadDirection::Backward, 16);
      EXPECT_EQ(Value(b), n);
      file->ReleaseBuffer(b);
    }
    return static_cast<int32_t>((file->BytesRead() - before) / BufferSize);
  };
  EXPECT_EQ(scan(true), Many - 8);
  for (int pass = 0; pass < 4; ++pass)
    EXPECT_LE(scan(pass % 2 == 0), 2 * (Many - 64)) << "pass " << pass;
  const uint32_t reads = file->Reads();
  for (int32_t n = 1; n <= 8; ++n)
    file->ReleaseBuffer(Get(n));
  EXPECT_EQ(file->Reads(), reads);
}

// A cursor's scan reads ahead into the read run: a read per run, either way, and the
// buffers it passes take no room in the cache.
TEST_F(BufferedFileTest, AScanReadsAheadIntoTheRunAndCachesNothing) {
  MakeFile(100);
  for (const bool forward : {true, false}) {
    file->DiscardBuffers();
    const uint32_t reads = file->Reads();
    for (int32_t i = 0; i < 100; ++i) {
      const int32_t n = forward ? 1 + i : 100 - i;
      ASSERT_EQ(ScanStep(*file, cursor, n,
                         forward ? TReadDirection::Forward : TReadDirection::Backward, 16),
                n);
    }
    EXPECT_EQ(file->Reads() - reads, 7u); // runs of 16
    EXPECT_EQ(file->CachedCount(), 0u);
  }
}

// The run is the file as this process sees it, like a clean cached buffer: a buffer changed
// in the cache is served from there, what is written over the run shows in it, a cut drops
// what it cuts off, and another process's change shows once change detection drops the
// cache.
TEST_F(BufferedFileTest, TheRunFollowsThisProcessesChangesAndDropsWithTheCache) {
  MakeFile(40);
  auto scan = [&](int32_t n) { return ScanStep(*file, cursor, n, TReadDirection::Forward, 16); };
  ASSERT_EQ(scan(1), 1); // the run holds 1 .. 16
  TBuffer* five = Get(5);
  Change(five, 500);
  file->ReleaseBuffer(five);
  EXPECT_EQ(file->RunImage(5), nullptr);
  EXPECT_EQ(scan(5), 500);
  EXPECT_TRUE(file->WriteBack());
  ASSERT_NE(file->RunImage(5), nullptr);
  EXPECT_EQ(GetLE<int32_t>(file->RunImage(5)), 500);

  // A write that passes the cache by (as the journal's restore does), over one buffer and
  // the front of the next.
  uint8_t bytes[BufferSize + 4] = {};
  PutLE<int32_t>(bytes, 600);
  PutLE<int32_t>(bytes + BufferSize, 700);
  file->Seek(TSeekOrigin::Beginning, static_cast<int64_t>(Offset(6)));
  file->WriteBytes(bytes, sizeof bytes);
  EXPECT_EQ(scan(6), 600);
  EXPECT_EQ(scan(7), 700);

  ChangeOnDisk(3, 300);
  EXPECT_EQ(scan(3), 3) << "as current as the cache, no more";
  file->DiscardBuffers();
  EXPECT_EQ(scan(3), 300);
  EXPECT_EQ(scan(6), 600);

  file->Seek(TSeekOrigin::Beginning, static_cast<int64_t>(Offset(10) + 2));
  file->WriteBytes(nullptr, 0);
  EXPECT_NE(file->RunImage(9), nullptr);
  EXPECT_EQ(file->RunImage(10), nullptr);
}

// Two scans taking turns: the run stays with the scan that read it while it uses it, and the
// other reads ahead into the cache, so that neither reads the other's run away at every
// step. Once the first stops, the second takes the run.
TEST_F(BufferedFileTest, TwoScansTakingTurnsEachReadAheadOncePerRun) {
  MakeFile(400);
  file->maxBuffers = 64;
  file->ResetCache();
  TFakeCursor other;
  for (int32_t i = 0; i < 160; ++i) {
    ASSERT_EQ(ScanStep(*file, cursor, 1 + i, TReadDirection::Forward, 16), 1 + i);
    ASSERT_EQ(ScanStep(*file, other, 201 + i, TReadDirection::Forward, 16), 201 + i);
  }
  EXPECT_EQ(file->Reads(), 2u * 160 / 16);
  for (int32_t n = 361; n <= 400; ++n)
    ASSERT_EQ(ScanStep(*file, other, n, TReadDirection::Forward, 16), n);
  EXPECT_EQ(file->Reads(), 2u * 160 / 16 + 3);
  EXPECT_NE(file->RunImage(400), nullptr);
}

TEST(BufferedFile, MaximumBuffersFollowTheByteBudget) {
  struct Case {
    uint32_t budget, count, dataSize, overhead, buffers;
  } cases[] = {
      {32768, 8192, 100, 36, 240},
      {32768, 10, 100, 36, 10},
      {100, 8192, 1000, 56, 1},
      {32768, 8192, 0, 36, 8192},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TTestFile::MaxBuffersFor(c.budget, c.count, c.dataSize, c.overhead), c.buffers);
}

} // namespace
} // namespace vx
