/*
 * Tests the data file through the fixture: field slot layout and record size limits, the free
 * chain of deleted records, the header counters and properties across reopening, the format,
 * signature and password checks on open, the record hash, encryption and read-ahead. Most tests
 * create a table, insert records, close or reopen it, then compare the file's getters or its raw
 * bytes with expected values. Damage tests patch the raw bytes and expect Reopen or CheckAfterOpen
 * to raise an engine error, matched by message text through EngineErrorOf. Each Create replaces
 * the fixture's open file, so one test can build several tables in turn.
 */
#include "DataFileFixture.h"
#include "storage/LittleEndian.h"
#include "storage/ShortString.h"
#include "storage/TableFileHeader.h"

#include <cstring>

namespace vx {
namespace {

using test::Field;

class DataFileTest : public test::DataFileFixture {};

TEST_F(DataFileTest, FieldSlotsFollowTheRecordHeaderAndTheRecordSizeIsRoundedToEight) {
  EXPECT_EQ(Create({Field(1, "N", etInteger)}).RecordSize(), 32); // 25 + 1 + 4 = 30

  // Each slot is one byte longer than its field's physical size: String 21 takes 22, Date 5, BCD
  // 34 takes 35, the wide String 22, and the Memo 9.
  Create({Field(1, "S", etString, estNone, 20), Field(2, "D", etDate), Field(3, "B", etBCD),
          Field(4, "W", etString, estWideString, 10), Field(5, "M", etBlob, estMemo)});
  const auto& fields = file->Fields();
  EXPECT_EQ(fields[0].Offset(), 25);
  EXPECT_EQ(fields[0].PhysicalSize(), 21); // 20 characters and the terminator
  EXPECT_EQ(fields[1].Offset(), 25 + 22);  // the String slot takes 22 bytes
  EXPECT_EQ(fields[2].Offset(), 47 + 5);
  EXPECT_EQ(fields[2].PhysicalSize(), 34);
  EXPECT_EQ(fields[3].PhysicalSize(), 21); // wide: 2 x 10 + 1
  EXPECT_EQ(fields[4].Offset(), 52 + 35 + 22);
  EXPECT_EQ(file->RecordSize(), 120); // 109 + 9 = 118, rounded up
  EXPECT_EQ(file->BlobFieldCount(), 1);
  // Records start after a base of 512 bytes plus 768 for each of the 5 field descriptors, at 4352.
  EXPECT_EQ(file->GetFirstBufferOffset(), 512u + 5 * 768);
}

TEST_F(DataFileTest, ARecordMayTakeAtMost32768Bytes) {
  // 63 slots of 513 bytes after the record header end at 32344.
  std::vector<TFieldDescriptor> fields;
  for (int i = 1; i <= 63; ++i)
    fields.push_back(Field(i, "F" + std::to_string(i), etBytes, estNone, 512));
  // The final slot holds 423 bytes plus its extra byte, 424 in all: 32344 + 424 = 32768, already a
  // multiple of eight.
  fields.push_back(Field(64, "Last", etBytes, estNone, 423)); // ends at 32768
  EXPECT_EQ(Create(fields).RecordSize(), 32768);

  // One more byte makes the record end at 32769, so Create raises an error instead of returning.
  fields.back().SetSize(424); // ends at 32769
  EXPECT_EQ(test::EngineErrorOf([&] { Create(fields); }),
            "Maximum record size exceeded in the table 'T'");
}

TEST_F(DataFileTest, A129thBlobFieldIsRefused) {
  std::vector<TFieldDescriptor> fields;
  for (int i = 1; i <= 129; ++i)
    fields.push_back(Field(i, "B" + std::to_string(i), etBlob));
  // The error is raised by Create itself, before any record exists.
  EXPECT_EQ(test::EngineErrorOf([&] { Create(fields); }),
            "Too many BLOB fields or invalid BLOB block size specified for the table 'T'");
}

// The byte budget bounds what the cached records really take, objects included, not their
// data alone: a cache of small records would otherwise take several times its budget.
TEST_F(DataFileTest, TheCachedRecordsTakeNoMoreThanTheCachesByteBudget) {
  // Two budgets of 64 KiB and 1 MiB, so the bound is checked at more than one scale.
  for (const uint32_t budget : {64u << 10, 1u << 20}) {
    engine.Settings().MaxTableDataBufferSize = budget;
    Create({Field(1, "Name", etString, estNone, 30), Field(2, "Value", etFloat)});
    file->ResetCache();
    // Each cached record costs its TRecord object as well as its data buffer; counting the data
    // alone would let small records overrun the budget.
    const uint64_t recordBytes = sizeof(TRecord) + file->GetBufferDataSize();
    EXPECT_LE(file->Capacity() * recordBytes, budget);
    // The lower bound, half the budget, keeps the cache from meeting the upper bound by holding
    // too few records.
    EXPECT_GE(file->Capacity() * recordBytes, budget / 2) << "the budget is used";
  }
}

TEST_F(DataFileTest, DeletedRecordsFormTheFreeChainThatInsertsReuse) {
  Create({Field(1, "N", etInteger)});
  for (int i = 0; i < 6; ++i)
    Insert();
  // Each deleted record becomes the head of the chain: after 3 and then 5 are deleted, the chain
  // runs 5 -> 3 -> 0.
  Delete(3);
  Delete(5);
  // Reopening shows that the chain and the count of 4 (6 inserted less 2 deleted) are stored in
  // the file.
  Reopen();
  // 5 -> 3 -> end.
  EXPECT_EQ(file->FirstFree(), 5);
  TRecord* five = Fetch(5);
  EXPECT_TRUE(five->Deleted());
  EXPECT_EQ(five->GetNextFree(), 3);
  file->ReleaseBuffer(five);
  TRecord* three = Fetch(3);
  EXPECT_EQ(three->GetNextFree(), 0);
  file->ReleaseBuffer(three);
  EXPECT_EQ(file->RecordCount(), 4);

  // Inserts take the head of the chain first (5, then 3); once it is empty they append at the next
  // record number, 7.
  EXPECT_EQ(Insert(), 5);
  EXPECT_EQ(file->FirstFree(), 3);
  EXPECT_EQ(Insert(), 3);
  EXPECT_EQ(file->FirstFree(), 0);
  EXPECT_EQ(Insert(), 7);
  EXPECT_EQ(file->NextRecordNumber(), 8);
  TRecord* reused = Fetch(5);
  EXPECT_FALSE(reused->Deleted());
  // A reused record has its next-free slot cleared to 0.
  EXPECT_EQ(GetLE<int32_t>(reused->Data() + RecordLayout::NextFree), 0); // in use: 0
  file->ReleaseBuffer(reused);
}

TEST_F(DataFileTest, AFreeChainThatLeadsToARecordInUseIsNotFollowed) {
  Create({Field(1, "N", etInteger)});
  Insert();
  Insert();
  // Points the chain head at record 2, which holds data, so the next insert would overwrite it.
  file->SetFirstFree(2); // record 2 is in use
  // The error is raised inside TakeRecord, and the chain head stays as it was.
  EXPECT_EQ(test::EngineErrorOf([&] { Insert(); }), "Data record buffers corrupt in the table 'T'");
  EXPECT_EQ(file->FirstFree(), 2);
}

TEST_F(DataFileTest, CountersAdvanceAndTheHeaderSurvivesReopening) {
  TTableProperties properties;
  properties.Locale = 0;
  properties.UserMajorVersion = 3;
  properties.UserMinorVersion = 14;
  properties.Description = "Named variables";
  properties.IndexPageSize = 8192;
  properties.BlobBlockSize = 1024;
  properties.LastAutoInc = 41;
  Create({Field(1, "N", etInteger)}, properties);
  // LastAutoInc 41 gives 42, and 42 becomes the stored last value.
  EXPECT_EQ(file->NextAutoInc(), 42);
  // The BLOB counter of a new table yields 1, then 2.
  EXPECT_EQ(file->NextBlobCounter(), 1);
  EXPECT_EQ(file->NextBlobCounter(), 2);
  Insert();
  Insert();
  Reopen();
  // Each Insert stamps NextRecordID, so two inserts leave 2 as the last record ID.
  EXPECT_EQ(file->LastRecordID(), 2);
  EXPECT_EQ(file->LastAutoInc(), 42);
  EXPECT_EQ(file->LastBlobCounter(), 2);
  EXPECT_EQ(file->RecordCount(), 2);
  EXPECT_EQ(file->UserMajorVersion(), 3);
  EXPECT_EQ(file->UserMinorVersion(), 14);
  EXPECT_EQ(file->Description(), "Named variables");
  EXPECT_EQ(file->IndexPageSize(), 8192);
  EXPECT_EQ(file->BlobBlockSize(), 1024);
  EXPECT_EQ(file->Version(), TableFormatVersion);
  EXPECT_FALSE(file->Encrypted());
  // Reopening reads the header without marking it changed.
  EXPECT_FALSE(file->HeaderIsChanged());
  EXPECT_NO_THROW(file->CheckAfterOpen());
  // The last-updated time is the local time in days less 693594: a negative day count.
  EXPECT_LT(file->LastUpdated(), -693594 + 200 * 366);
}

TEST_F(DataFileTest, EachHeaderWriteAdvancesTheChangeCounterThatAnotherWriterSees) {
  Create({Field(1, "N", etInteger)});
  Close();
  // Two objects open the same file, one writing and one only watching the header.
  auto reader = NewFile();
  reader->Open();
  auto writer = NewFile();
  writer->Open();
  const int32_t before = reader->ChangeCount();
  EXPECT_FALSE(reader->HeaderChanged());
  // With nothing changed, WriteHeader(false) writes nothing and returns false.
  EXPECT_FALSE(writer->WriteHeader(false)); // nothing changed
  // The forced write advances the stored change counter by one.
  EXPECT_TRUE(writer->WriteHeader(true));
  EXPECT_EQ(writer->ChangeCount(), before + 1);
  // The reader notices that the counter on disk differs from its own and takes up the new value.
  EXPECT_TRUE(reader->HeaderChanged());
  EXPECT_EQ(reader->ChangeCount(), before + 1);
}

TEST_F(DataFileTest, EmptyingCutsTheRecordsAndResetsTheCounters) {
  Create({Field(1, "N", etInteger)});
  for (int i = 0; i < 3; ++i)
    Insert();
  // Deleting record 2 and advancing the auto-increment value, then flushing, puts nonzero counters
  // on disk for Empty to clear.
  Delete(2);
  file->NextAutoInc();
  Flush();
  file->Empty();
  // The file is cut back to where records begin, with no records left.
  EXPECT_EQ(file->GetPhysicalSize(), file->GetFirstBufferOffset());
  EXPECT_EQ(file->ChangeCount(), 0);
  EXPECT_EQ(file->FirstFree(), 0);
  EXPECT_EQ(file->NextRecordNumber(), 1);
  EXPECT_EQ(file->LastRecordID(), 0);
  EXPECT_EQ(file->LastAutoInc(), 0);
  EXPECT_EQ(file->RecordCount(), 0);
  // Numbering starts again at 1.
  EXPECT_EQ(Insert(), 1);
}

TEST_F(DataFileTest, FilesOfTheDefaultSignatureOpenUnderAnyEngine) {
  Create({Field(1, "N", etInteger)});
  Close();
  engine.SetSignature("OTHER_ENGINE");
  // A file bearing the default signature opens even though the engine now has another one.
  EXPECT_NO_THROW(Reopen()); // stamped with "XGTPWH_JQB"

  // This table bears the engine's current signature, so only an engine with that signature may
  // open it.
  Create({Field(1, "N", etInteger)}); // stamped with "OTHER_ENGINE"
  Close();
  engine.SetSignature("THIRD_ENGINE");
  EXPECT_EQ(test::EngineErrorOf([&] { Reopen(); }), "The table or backup file 'T' is not valid");
  // A failed open leaves the file closed.
  EXPECT_FALSE(file->IsOpen());
  engine.SetSignature(DefaultEngineSignature);
  // Even the default signature does not open a file that bears another signature.
  EXPECT_EQ(test::EngineErrorOf([&] { Reopen(); }), "The table or backup file 'T' is not valid");
}

TEST_F(DataFileTest, EarlierFormatsAreNotTheCorrectVersionAndLaterOnesAreNotValid) {
  Create({Field(1, "N", etInteger)});
  Close();
  std::vector<uint8_t> bytes = FileBytes();
  // A version of 5 is reported as the wrong version, while 7 is reported as an invalid file.
  bytes[DataHeader::Version] = 5;
  WriteFileBytes(bytes);
  EXPECT_EQ(test::EngineErrorOf([&] { Reopen(); }), "The table 'T' is not the correct version");
  bytes[DataHeader::Version] = 7;
  WriteFileBytes(bytes);
  EXPECT_EQ(test::EngineErrorOf([&] { Reopen(); }), "The table or backup file 'T' is not valid");
  bytes[DataHeader::Version] = 6;
  // Version 6 passes the version check, so the field count of 1025 is what fails the open.
  PutLE<uint16_t>(&bytes[DataHeader::FieldCount], 1025);
  WriteFileBytes(bytes);
  EXPECT_EQ(test::EngineErrorOf([&] { Reopen(); }), "Header information corrupt in the table 'T'");
}

TEST_F(DataFileTest, AHalfRecordAtTheEndFailsTheChecksAfterOpening) {
  Create({Field(1, "N", etInteger)});
  Insert();
  Insert();
  Close();
  std::vector<uint8_t> bytes = FileBytes();
  // Sixteen stray bytes follow two records of 32, so the file ends inside a third record.
  bytes.resize(bytes.size() + 16);
  WriteFileBytes(bytes);
  // The open itself succeeds; only CheckAfterOpen notices the stray bytes.
  Reopen();
  EXPECT_EQ(test::EngineErrorOf([&] { file->CheckAfterOpen(); }),
            "Header information corrupt in the table 'T'");

  std::vector<std::string> findings;
  file->SetFindingReporter([&](const std::string& line) { findings.push_back(line); });
  EXPECT_FALSE(file->VerifyOrRepair(nullptr, false));
  EXPECT_EQ(findings,
            std::vector<std::string>{
                "Physical records not aligned on even record size boundaries, error fixed"});
  // Repair cuts the file back to the two whole records, and the result is still false because a
  // finding was made.
  EXPECT_EQ(file->GetPhysicalSize(), file->GetFirstBufferOffset() + 2 * 32);
  Reopen();
  EXPECT_NO_THROW(file->CheckAfterOpen());
}

TEST_F(DataFileTest, TheChecksAfterOpeningFindBrokenCountersAndDescriptors) {
  struct TCase {
    const char* what;
    void (*damage)(std::vector<uint8_t>& bytes);
  };
  auto descriptor = [](std::vector<uint8_t>& bytes, int field) {
    return &bytes[DescriptorAreaOffset +
                  static_cast<size_t>(field - 1) * FieldDesc::DescriptorSize];
  };
  // The case lambdas have no captures, so that they can convert to function pointers; they reach
  // this helper through a static copy instead.
  static decltype(descriptor) at = descriptor;
  // With N in a 5-byte slot at 25 and S in a 10-byte slot at 30, the sound values are: next record
  // 3, record size 40, S's offset 30 and S's number 2.
  const TCase cases[] = {
      {"next record", [](auto& b) { PutLE<int32_t>(&b[DataHeader::NextRecord], 5); }},
      {"first free", [](auto& b) { PutLE<int32_t>(&b[DataHeader::FirstFree], 4); }},
      {"record size", [](auto& b) { PutLE<uint16_t>(&b[DataHeader::RecordSize], 48); }},
      {"name", [](auto& b) { PutShortString(at(b, 2) + FieldDesc::Name, 61, "9lives"); }},
      {"duplicate", [](auto& b) { PutShortString(at(b, 2) + FieldDesc::Name, 61, "n"); }},
      {"number", [](auto& b) { PutLE<uint16_t>(at(b, 2) + FieldDesc::Number, 1); }},
      {"type", [](auto& b) { at(b, 2)[FieldDesc::Type] = 0; }},
      {"size", [](auto& b) { PutLE<uint16_t>(at(b, 2) + FieldDesc::Size, 513); }},
      {"decimals", [](auto& b) { at(b, 1)[FieldDesc::Decimals] = 2; }},
      {"offset", [](auto& b) { PutLE<uint16_t>(at(b, 2) + FieldDesc::Offset, 31); }},
      {"default", [](auto& b) { PutShortString(at(b, 1) + FieldDesc::DefaultValue, 101, "x"); }},
  };
  Create({Field(1, "N", etInteger), Field(2, "S", etString, estNone, 8)});
  Insert();
  Insert();
  Close();
  const std::vector<uint8_t> sound = FileBytes();
  for (const TCase& c : cases) {
    std::vector<uint8_t> bytes = sound;
    c.damage(bytes);
    WriteFileBytes(bytes);
    Reopen();
    EXPECT_EQ(test::EngineErrorOf([&] { file->CheckAfterOpen(); }),
              "Header information corrupt in the table 'T'")
        << c.what;
    // The file is closed directly rather than through the fixture, which would write its header
    // and descriptors back first.
    file->Close();
  }
}

TEST_F(DataFileTest, RecordIDAndRecordHashAreVirtualFieldsOfEveryTable) {
  Create({Field(1, "Name", etString, estNone, 10)});
  // Lookup by name ignores case, and the virtual fields RecordID and RecordHash are found although
  // they are not among the table's fields.
  const TFieldDescriptor* id = file->FindFieldByName("recordid");
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->Number(), kRecordIDField);
  EXPECT_EQ(file->FindField(kRecordHashField), file->FindFieldByName("RECORDHASH"));
  EXPECT_EQ(file->FindFieldByName("name"), &file->Fields()[0]);
  EXPECT_EQ(file->FindField(1), &file->Fields()[0]);
  // Only one real field exists, so number 2 finds nothing.
  EXPECT_EQ(file->FindField(2), nullptr);

  // The fill computes the hash over the filled image and stores it in the record header, as a
  // cursor would before writing.
  const int32_t number = Insert([&](uint8_t* record) {
    PutFieldValue(record, file->Fields()[0], "Ada", nullptr);
    const TDigest hash = file->RecordHash(record);
    std::memcpy(record + RecordLayout::RecordHash, hash.data(), hash.size());
  });
  TRecord* record = Fetch(number);
  int32_t recordID = 0;
  ASSERT_TRUE(GetFieldValue(record->Data(), *id, &recordID));
  // Insert stamps NextRecordID, and this is the table's first record, so its ID is 1.
  EXPECT_EQ(recordID, 1);
  TDigest hash{};
  ASSERT_TRUE(GetFieldValue(record->Data(), *file->FindField(kRecordHashField), hash.data()));
  // The stored digest is MD5 over everything after the first 25 bytes of the record.
  EXPECT_EQ(hash, Md5(std::span<const uint8_t>(record->Data() + 25, record->Size() - 25)));
  file->ReleaseBuffer(record);
}

// Record of 48 bytes: N at 25, the Memo's 9-byte slot at 30, S's slot at 39 ending at 45, then 3
// bytes of padding.
TEST_F(DataFileTest, TheRecordHashOfATableWithBlobFieldsIgnoresTheirSlots) {
  Create({Field(1, "N", etInteger), Field(2, "Notes", etBlob, estMemo),
          Field(3, "S", etString, estNone, 4)});
  const auto& fields = file->Fields();
  std::vector<uint8_t> record(file->RecordSize());
  const int32_t one = 1;
  PutFieldValue(record.data(), fields[0], &one, nullptr);
  PutFieldValue(record.data(), fields[2], "ab", nullptr);
  const TDigest hash = file->RecordHash(record.data());

  // The digest is that of the record with the BLOB slot and the padding zero.
  std::vector<uint8_t> expected = record;
  PutBlobReference(record.data(), fields[1], 77, false);
  // A change counter is written 5 bytes into the BLOB slot, after the reference.
  PutLE<int32_t>(&record[fields[1].Offset() + 5], 9); // the BLOB change counter
  record.back() = 0xEE;                               // padding
  // Neither the BLOB slot nor the padding changes the digest.
  EXPECT_EQ(file->RecordHash(record.data()), hash);
  EXPECT_EQ(hash, Md5(std::span<const uint8_t>(expected.data() + 25, expected.size() - 25)));

  const int32_t two = 2;
  PutFieldValue(record.data(), fields[0], &two, nullptr);
  // A change in a real field does change it.
  EXPECT_NE(file->RecordHash(record.data()), hash);
}

TEST_F(DataFileTest, AnEncryptedTableKeepsOnlyItsHeaderInClear) {
  password = std::make_unique<TDataPassword>(engine.Services(), "s3cret");
  TTableProperties properties;
  properties.Password = password.get();
  properties.Description = "Private";
  Create({Field(1, "Name", etString, estNone, 20), Field(2, "N", etInteger)}, properties);
  // Both records get the same ID, 7, as well as the same fields, so their plaintexts are byte for
  // byte equal.
  auto fill = [this](uint8_t* record) {
    PutLE<int32_t>(record + RecordLayout::RecordID, 7); // two records alike to the byte
    PutFieldValue(record, file->Fields()[0], "Ada Lovelace", nullptr);
    const int32_t born = 1815;
    PutFieldValue(record, file->Fields()[1], &born, nullptr);
  };
  Insert(fill);
  Insert(fill);
  Close();

  const std::vector<uint8_t> bytes = FileBytes();
  // Records of a table with 2 fields begin here; everything between the header and this point is
  // the field descriptors.
  const size_t records = RecordAreaOffset(2);
  // The header is in clear: description, field count, record size, the check value.
  EXPECT_EQ(GetShortString(&bytes[DataHeader::Description], 101), "Private");
  EXPECT_EQ(GetLE<uint16_t>(&bytes[DataHeader::FieldCount]), 2);
  EXPECT_EQ(GetLE<uint16_t>(&bytes[DataHeader::RecordSize]), 56);
  EXPECT_EQ(bytes[DataHeader::Encrypted], 1);
  // The stored check value is derived from the MD5 of the password, not from the password text.
  const TDigest checkValue = engine.Services().PasswordCheckValue(Md5("s3cret"));
  EXPECT_TRUE(std::equal(checkValue.begin(), checkValue.end(), &bytes[DataHeader::PasswordCheck]));
  // Descriptors and records are not.
  auto contains = [&](size_t from, size_t to, std::string_view text) {
    return std::search(bytes.begin() + from, bytes.begin() + to, text.begin(), text.end()) !=
           bytes.begin() + to;
  };
  // A field name does not appear in the descriptors, nor a value in the records.
  EXPECT_FALSE(contains(DataHeader::Size, records, "Name"));
  EXPECT_FALSE(contains(records, bytes.size(), "Ada"));
  // Each record is enciphered on its own: equal records give equal images.
  EXPECT_TRUE(std::equal(bytes.begin() + records, bytes.begin() + records + 56,
                         bytes.begin() + records + 56));

  Reopen();
  EXPECT_EQ(file->Fields()[0].Name(), "Name");
  TRecord* record = Fetch(2);
  char name[21] = {};
  ASSERT_TRUE(GetFieldValue(record->Data(), file->Fields()[0], name));
  EXPECT_STREQ(name, "Ada Lovelace");
  EXPECT_EQ(record->GetRecordID(), 7);
  file->ReleaseBuffer(record);

  // The fixture's password search returns whatever `password` holds at the time, so swapping it
  // here changes what Reopen offers.
  password = std::make_unique<TDataPassword>(engine.Services(), "wrong");
  EXPECT_EQ(test::EngineErrorOf([&] { Reopen(); }),
            "Insufficient rights to the table 'T', a password is required");
  password.reset();
  // A wrong password and no password are refused with the same message.
  EXPECT_EQ(test::EngineErrorOf([&] { Reopen(); }),
            "Insufficient rights to the table 'T', a password is required");
}

TEST_F(DataFileTest, ATableWhoseLocaleIsMissingFailsTheChecksAfterOpening) {
  TTableProperties properties;
  properties.Locale = 1033;
  Create({Field(1, "N", etInteger)}, properties);
  Close();
  std::vector<uint8_t> bytes = FileBytes();
  // The locale is patched to an identifier the engine cannot supply.
  PutLE<uint32_t>(&bytes[DataHeader::Locale], 0x7FFF0000);
  WriteFileBytes(bytes);
  // The open itself succeeds; only CheckAfterOpen refuses the locale.
  Reopen();
  EXPECT_EQ(test::EngineErrorOf([&] { file->CheckAfterOpen(); }),
            "The locale support for the table 'T' is not available or installed");
}

// Reads as far ahead as the cursor says it goes.
struct TScanningCursor : TFileCursor {
  // Records the limit it was offered, and always answers 4 records.
  uint32_t limitSeen = 0;
  uint32_t ReadAheadCount(const TBufferedFile&, TReadDirection, uint32_t limit) override {
    limitSeen = limit;
    return 4;
  }
};

TEST_F(DataFileTest, ScanningReadsAheadAsFarAsTheCursorGoes) {
  Create({Field(1, "N", etInteger)});
  for (int i = 0; i < 10; ++i)
    Insert();
  Reopen();
  TScanningCursor cursor;
  TBuffer* record = nullptr;
  // The request starts at record 3 and reads forward; its fifth argument is true.
  ASSERT_TRUE(file->GetBuffer(&cursor, 0, record, TReadDirection::Forward, true, 3));
  file->ReleaseBuffer(record);
  // The cursor is offered half the cache's capacity as its limit.
  EXPECT_EQ(cursor.limitSeen, file->Capacity() / 2);
  EXPECT_EQ(file->Reads(), 1u);
  // One read brings in records 3 to 6, since the cursor asked for 4.
  EXPECT_EQ(file->CachedCount(), 4u); // records 3 to 6 in one read
  EXPECT_EQ(static_cast<TRecord*>(record)->GetRecordID(), 3);
}

} // namespace
} // namespace vx
