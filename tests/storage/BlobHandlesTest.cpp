/*
 * Exercises TBlobHandles, which keeps BLOB values open on behalf of record images. Opening a field
 * replaces its reference in the record with a negative handle identity and keeps the null byte.
 * Reads, writes, truncation and size then go through that handle, and the last close restores the
 * stored reference. PostBlobHandles writes one record's changed values to the BLOB file under
 * counters drawn from a callback, puts the new first block and counter into the record, and drops
 * transient handles. The helpers lay out each field as a null byte, a 4-byte first block and a
 * 4-byte counter at the field's offset.
 */
#include "storage/BlobBuffer.h"
#include "storage/BlobFileFixture.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

using namespace test;

// Record images with two BLOB fields, as the cursor hands them over.
class BlobHandlesTest : public BlobFileFixture {
protected:
  // Large enough for both fields: memo spans bytes 25 to 33 and graphic bytes 34 to 42.
  static constexpr size_t RecordSize = 48;
  const TBlobField memo{.Number = 1, .Offset = 25};
  const TBlobField graphic{.Number = 2, .Offset = 34};

  void SetUp() override {
    BlobFileFixture::SetUp();
    handles = std::make_unique<TBlobHandles>(*file);
  }

  // A record whose field holds a stored value (or none).
  static TBytes Record(const TBlobField& field, int32_t firstBlock, int32_t counter) {
    TBytes record(RecordSize);
    SetField(record, field, firstBlock, counter);
    return record;
  }
  static void SetField(TBytes& record, const TBlobField& field, int32_t firstBlock,
                       int32_t counter) {
    // The null byte is 1 only when the field refers to a stored chain.
    record[field.Offset] = firstBlock != 0 ? 1 : 0;
    PutLE<int32_t>(&record[field.Offset + 1], firstBlock);
    PutLE<int32_t>(&record[field.Offset + 5], counter);
  }
  static int32_t Reference(const TBytes& record, const TBlobField& field) {
    return GetLE<int32_t>(&record[field.Offset + 1]);
  }
  static int32_t Counter(const TBytes& record, const TBlobField& field) {
    return GetLE<int32_t>(&record[field.Offset + 5]);
  }
  TBytes ReadAll(const TBlobField& field, const TBytes& record) {
    // Sizes the buffer from the open handle, so the field must already be open.
    TBytes value(static_cast<size_t>(handles->GetBlobHandleSize(field, record.data())));
    handles->ReadBlobHandle(field, record.data(), 0, static_cast<uint32_t>(value.size()),
                            value.data());
    return value;
  }
  void Write(const TBlobField& field, TBytes& record, uint32_t offset, const TBytes& bytes) {
    handles->WriteBlobHandle(field, record.data(), offset, static_cast<uint32_t>(bytes.size()),
                             bytes.data());
  }

  std::unique_ptr<TBlobHandles> handles;
};

TEST_F(BlobHandlesTest, AnOpenValueStandsInTheRecordUntilItsLastClose) {
  const TBytes value = Pattern(1000);
  const int32_t first = Store(value, 5);
  TBytes record = Record(memo, first, 5);
  // Opening returns the value's size and swaps in a negative handle reference, while the null byte
  // stays 1.
  EXPECT_EQ(handles->OpenBlobHandle(memo, record.data(), TBlobMode::Read, false), 1000);
  EXPECT_LT(Reference(record, memo), 0);
  EXPECT_EQ(record[memo.Offset], 1);
  // A second open of the same record field reuses the handle and raises its open count.
  EXPECT_EQ(handles->OpenBlobHandle(memo, record.data(), TBlobMode::Read, false), 1000);
  ASSERT_EQ(handles->Handles().size(), 1u);
  EXPECT_EQ(handles->Handles()[0]->OpenCount, 2);
  EXPECT_EQ(ReadAll(memo, record), value);

  struct Slice {
    uint32_t offset, count, copied;
  } slices[] = {{0, 10, 10}, {990, 20, 10}, {1000, 5, 0}, {5000, 1, 0}};
  // Reads are clipped at the value's end. Offset 990 with count 20 reaches 10 bytes past 1000, so
  // 10 are copied, and nothing is copied at or beyond the end.
  for (const Slice& s : slices) {
    TBytes out(s.count);
    EXPECT_EQ(handles->ReadBlobHandle(memo, record.data(), s.offset, s.count, out.data()),
              s.copied);
  }

  // The first close leaves one user, so the handle reference stays in place; the second close
  // restores the record byte for byte.
  handles->CloseBlobHandle(memo, record.data());
  EXPECT_LT(Reference(record, memo), 0);
  handles->CloseBlobHandle(memo, record.data());
  EXPECT_EQ(record, Record(memo, first, 5));
  EXPECT_TRUE(handles->Handles().empty());
}

TEST_F(BlobHandlesTest, WritingNeedsAReadWriteHandleAndSetsTheNullByte) {
  TBytes record = Record(memo, 0, 0);
  // A field without a value opens with size 0 and null byte 0.
  EXPECT_EQ(handles->OpenBlobHandle(memo, record.data(), TBlobMode::Read, false), 0);
  EXPECT_EQ(record[memo.Offset], 0);
  Write(memo, record, 0, Pattern(5));
  // In read mode the write is dropped, so the handle stays unmodified.
  EXPECT_EQ(handles->GetBlobHandleSize(memo, record.data()), 0); // ignored in read mode
  EXPECT_FALSE(handles->Handles()[0]->Modified);

  // Opened again for writing by the record set: the same handle, now writable, no new user.
  handles->OpenBlobHandle(memo, record.data(), TBlobMode::ReadWrite, false);
  EXPECT_EQ(handles->Handles()[0]->OpenCount, 1);
  // Writing at offset 3 of an empty value fills the gap with zeros: three zero bytes, then the
  // four written.
  Write(memo, record, 3, Pattern(4));
  EXPECT_TRUE(handles->Handles()[0]->Modified);
  EXPECT_EQ(record[memo.Offset], 1);
  TBytes expected = {0, 0, 0};
  for (uint8_t b : Pattern(4))
    expected.push_back(b);
  EXPECT_EQ(ReadAll(memo, record), expected);
  handles->TruncateBlobHandle(memo, record.data(), 2);
  EXPECT_EQ(handles->GetBlobHandleSize(memo, record.data()), 2);
  // Truncating to 0 makes the field null again.
  handles->TruncateBlobHandle(memo, record.data(), 0);
  EXPECT_EQ(record[memo.Offset], 0);
}

TEST_F(BlobHandlesTest, AWriteOpenTakesOverATransientHandle) {
  TBytes record = Record(memo, Store(Pattern(10), 1), 1);
  handles->OpenBlobHandle(memo, record.data(), TBlobMode::ReadWrite, true);
  // A normal read-write open after a transient one converts the handle: it is no longer transient
  // and still has one user.
  handles->OpenBlobHandle(memo, record.data(), TBlobMode::ReadWrite, false);
  const TBlobBuffer& handle = *handles->Handles()[0];
  EXPECT_FALSE(handle.Transient);
  EXPECT_EQ(handle.OpenCount, 1);
  handles->OpenBlobHandle(memo, record.data(), TBlobMode::ReadWrite, true);
  // A later transient open on the converted handle does count as a user.
  EXPECT_EQ(handle.OpenCount, 2);
}

TEST_F(BlobHandlesTest, LimitsAndBadReferencesHaveTheirMessages) {
  const std::string badHandle =
      "VXDB Engine Error # 10030 Invalid BLOB handle for the table 'Notes' specified";
  TBytes stored = Record(memo, Store(Pattern(10), 1), 1);
  // A negative reference that no open handle carries.
  TBytes stray = Record(memo, -12345, 0);
  uint8_t byte = 0;
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string error;
  } cases[] = {
      {"open of a reference to no handle",
       [&] { handles->OpenBlobHandle(memo, stray.data(), TBlobMode::Read, false); },
       "VXDB Engine Error # 9998 Invalid BLOB offset into the table 'Notes' specified"},
      {"read", [&] { handles->ReadBlobHandle(memo, stray.data(), 0, 1, &byte); }, badHandle},
      {"write", [&] { handles->WriteBlobHandle(memo, stored.data(), 0, 1, &byte); }, badHandle},
      {"truncate", [&] { handles->TruncateBlobHandle(memo, stored.data(), 0); }, badHandle},
      {"size", [&] { handles->GetBlobHandleSize(memo, stray.data()); }, badHandle},
      {"close", [&] { handles->CloseBlobHandle(memo, stored.data()); }, badHandle},
  };
  // Opening a reference that matches no handle fails with an offset error. The other calls fail
  // with 10030, whether the reference is unknown or is a real first block that was never opened.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EngineErrorOf(c.call), c.error);
  }

  std::vector<TBytes> records(TBlobHandles::MaxHandles + 1, Record(memo, 0, 0));
  // MaxHandles opens succeed, and one more is refused with 9494.
  for (size_t i = 0; i < TBlobHandles::MaxHandles; ++i)
    handles->OpenBlobHandle(memo, records[i].data(), TBlobMode::Read, false);
  EXPECT_EQ(EngineErrorOf([&] {
              handles->OpenBlobHandle(memo, records.back().data(), TBlobMode::Read, false);
            }),
            "VXDB Engine Error # 9494 Too many BLOBs opened in the table 'Notes'");
  // One field's handle is not another's.
  PutLE<int32_t>(&records[0][graphic.Offset + 1], Reference(records[0], memo));
  EXPECT_EQ(EngineErrorOf([&] { handles->GetBlobHandleSize(graphic, records[0].data()); }),
            badHandle);
  // A freed handle's identity is not given again, so its stale reference stays invalid.
  TBytes stale = records[1];
  handles->CloseBlobHandle(memo, records[1].data());
  // This open succeeds now, which shows that the close made room.
  handles->OpenBlobHandle(memo, records.back().data(), TBlobMode::Read, false);
  EXPECT_EQ(EngineErrorOf([&] { handles->GetBlobHandleSize(memo, stale.data()); }), badHandle);
}

TEST_F(BlobHandlesTest, PostingStoresChangedValuesUnderNewCountersAndFreesTransientHandles) {
  const int32_t graphicFirst = Store(Pattern(600, 7), 3);
  TBytes record = Record(memo, 0, 0);
  SetField(record, graphic, graphicFirst, 3);
  handles->OpenBlobHandle(memo, record.data(), TBlobMode::ReadWrite, false);
  Write(memo, record, 0, Pattern(1200, 8));
  // The graphic is opened transient and left unchanged.
  handles->OpenBlobHandle(graphic, record.data(), TBlobMode::ReadWrite, true); // unchanged
  int32_t counter = 40;
  // The callback is asked for a counter only for values that changed.
  handles->PostBlobHandles(record.data(), [&] { return ++counter; });
  EXPECT_EQ(counter, 41); // one new counter, for the changed value only
  EXPECT_EQ(Counter(record, memo), 41);
  EXPECT_EQ(record[memo.Offset], 1);
  EXPECT_EQ(Load(Reference(record, memo), 41), Pattern(1200, 8));
  // The unchanged graphic keeps its reference and counter.
  EXPECT_EQ(Reference(record, graphic), graphicFirst);
  EXPECT_EQ(Counter(record, graphic), 3);
  ASSERT_EQ(handles->Handles().size(), 1u); // the transient one is gone
  // The kept memo handle now refers to the newly stored chain.
  EXPECT_EQ(handles->Handles()[0]->FirstBlock, Reference(record, memo));

  // Deleting: each value is opened transient, truncated, and posting frees its chain.
  const int32_t memoFirst = Reference(record, memo);
  TBytes deleted = record;
  // FreeAll drops every handle, so the copied record is opened fresh from its stored reference.
  handles->FreeAll();
  handles->OpenBlobHandle(memo, deleted.data(), TBlobMode::ReadWrite, true);
  handles->TruncateBlobHandle(memo, deleted.data(), 0);
  // Posting a value truncated to nothing frees its chain and writes reference 0, null byte 0 and a
  // new counter, 42.
  handles->PostBlobHandles(deleted.data(), [&] { return ++counter; });
  TBytes cleared = Record(memo, 0, 42);
  SetField(cleared, graphic, graphicFirst, 3);
  EXPECT_EQ(deleted, cleared);
  EXPECT_TRUE(handles->Handles().empty());
  // 1200 bytes took three blocks (2 × 494 = 988 < 1200), so the free chain starts at memoFirst +
  // 2.
  EXPECT_EQ(file->FirstFreeBlock(), memoFirst + 2); // the chain's three blocks, last freed first
}

TEST_F(BlobHandlesTest, PostingARecordLeavesOtherRecordsHandlesAlone) {
  TBytes first = Record(memo, 0, 0);
  TBytes second = Record(memo, 0, 0);
  handles->OpenBlobHandle(memo, first.data(), TBlobMode::ReadWrite, false);
  handles->OpenBlobHandle(memo, second.data(), TBlobMode::ReadWrite, false);
  Write(memo, first, 0, Pattern(10, 1));
  Write(memo, second, 0, Pattern(10, 2));
  // Only the posted record's handles are stored: the second record keeps its negative reference,
  // its value lives only in its handle, and the file holds one block.
  handles->PostBlobHandles(first.data(), [] { return 9; });
  EXPECT_EQ(Load(Reference(first, memo), 9), Pattern(10, 1));
  EXPECT_LT(Reference(second, memo), 0);
  EXPECT_EQ(ReadAll(memo, second), Pattern(10, 2));
  EXPECT_EQ(Blocks(), 1);
}

TEST_F(BlobHandlesTest, AFullTextIndexedValueIsKeptAsOpened) {
  const TBlobField text{.Number = 1, .Offset = 25, .FullTextIndexed = true};
  const TBytes old = Pattern(50);
  TBytes record = Record(text, Store(old, 2), 2);
  handles->OpenBlobHandle(text, record.data(), TBlobMode::ReadWrite, false);
  Write(text, record, 0, Pattern(80, 3));
  const TBlobBuffer& handle = *handles->Handles()[0];
  // For a full-text indexed field, the value as it was at open is kept in SavedValue once it is
  // written; a plain field keeps none.
  ASSERT_TRUE(handle.SavedValue.has_value());
  EXPECT_EQ(*handle.SavedValue, old);
  handles->OpenBlobHandle(memo, Record(memo, 0, 0).data(), TBlobMode::Read, false);
  EXPECT_FALSE(handles->Handles()[1]->SavedValue.has_value());
}

TEST_F(BlobHandlesTest, CompressedFieldsAreStoredCompressedAndOpenUncompressed) {
  const TBlobField packed{.Number = 1, .Offset = 25, .CompressionLevel = 9};
  const TBytes value(20000, 'x');
  TBytes record = Record(packed, 0, 0);
  handles->OpenBlobHandle(packed, record.data(), TBlobMode::ReadWrite, false);
  Write(packed, record, 0, value);
  handles->PostBlobHandles(record.data(), [] { return 1; });
  // 20000 identical bytes compress into a single block.
  EXPECT_EQ(Blocks(), 1);
  handles->FreeAll();
  // Reopening reports the uncompressed size, 20000.
  EXPECT_EQ(handles->OpenBlobHandle(packed, record.data(), TBlobMode::Read, false), 20000);
  EXPECT_EQ(ReadAll(packed, record), value);
}

} // namespace
} // namespace vx
