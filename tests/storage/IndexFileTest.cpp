/*
 * Tests TIndexFile. The file has a 512-byte header, 32 descriptor slots of 768 bytes each (slot 0
 * the primary index, slot 31 the full-text index, secondaries between), and then pages. The tests
 * check the layout of a new file and a definitions stamp that changes with every change of the
 * descriptors. They cover the checks made when indexes are added or a new table is defined, index
 * removal, and the checks made on open. They also cover verification and repair of a damaged file,
 * and the encryption of every byte block on disk.
 */
#include "IndexTestSupport.h"
#include "storage/BTree.h"
#include "storage/Crypto.h"
#include "storage/IndexKey.h"
#include "storage/KeyCompare.h"
#include "storage/LittleEndian.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vx {
namespace {

using test::TIndexFileFixture;

// The engine message of the error an action raises, without "VXDB Engine Error # n ".
std::string MessageOf(const std::function<void()>& action) {
  // Skips past "# " and then past the code to the next space, so "VXDB Engine Error # 9729
  // Duplicate key..." yields "Duplicate key...". Other exceptions pass through, and no throw gives
  // "no error".
  try {
    action();
  } catch (const EVXDBEngineError& e) {
    const std::string text = e.what();
    const size_t code = text.find("# ");
    return text.substr(text.find(' ', code + 2) + 1);
  }
  return "no error";
}

TIndexDescriptor Index(const std::string& name, std::initializer_list<int16_t> fields,
                       bool unique = false) {
  // Builds a descriptor on the given field numbers, non-unique unless asked.
  TIndexDescriptor d = TIndexDescriptor::OnFields(name, fields);
  d.Unique = unique;
  return d;
}

TEST(IndexFile, ANewFileHoldsTheDefaultPrimaryIndexAndTheFullTextSlot) {
  TIndexFileFixture table;
  const std::vector<uint8_t> bytes = table.RawBytes();
  // 512 header bytes plus 32 slots of 768 bytes make 25088, so a new file has no pages yet.
  ASSERT_EQ(bytes.size(), 25088u);
  EXPECT_EQ(bytes[8], 6);
  // The signature digest sits in the 16 bytes right after byte 8.
  const TDigest signature = Md5(std::string_view("XGTPWH_JQB"));
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), bytes.begin() + 9));
  EXPECT_EQ(GetLE<int32_t>(&bytes[25]), 0); // no free page
  EXPECT_EQ(GetLE<int32_t>(&bytes[29]), 1); // no page
  const uint8_t* primary = &bytes[512];
  EXPECT_EQ(primary[0], 0);                     // no name
  EXPECT_EQ(GetLE<uint16_t>(primary + 61), 5);  // key size
  EXPECT_EQ(primary[128], 1);                   // unique
  EXPECT_EQ(primary[129], 0);                   // no compression
  EXPECT_EQ(primary[130], 1);                   // one field
  EXPECT_EQ(GetLE<int16_t>(primary + 259), -1); // RecordID
  // Slot 31 starts at 512 + 31 × 768 = 24320 and holds its name as a length byte followed by the
  // text.
  const uint8_t* fullText = &bytes[512 + 31 * 768];
  EXPECT_EQ(std::string(fullText + 1, fullText + 1 + fullText[0]), "Sys Text");
  EXPECT_EQ(GetLE<uint16_t>(fullText + 61), 68);
  EXPECT_EQ(fullText[129], 3);
  EXPECT_EQ(fullText[515], 1); // no subtree counts

  // Rereading gives back the same default descriptors, and the check after open finds nothing.
  table.Reopen();
  EXPECT_TRUE(table.file->Descriptor(0).IsDefaultPrimary());
  EXPECT_EQ(table.file->Descriptor(31), TIndexDescriptor::FullText());
  EXPECT_NO_THROW(table.file->CheckAfterOpen());
}

// A cursor keeps the key layouts it made from the descriptors for as long as the stamp
// stays: every change of the descriptors, made here or read from the disk, gives a new
// one, and no two files share one.
TEST(IndexFile, EveryChangeOfTheDefinitionsGivesANewStamp) {
  // Two separate fixtures, so the stamps of unrelated files can be compared.
  TIndexFileFixture table, other;
  TIndexFile& file = *table.file;
  EXPECT_NE(file.DefinitionsStamp(), other.file->DefinitionsStamp());
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"add", [&] { file.AddSecondaryIndex(Index("ByName", {2})); }},
      {"primary", [&] { file.SetPrimaryIndex(Index("", {1})); }},
      {"full text", [&] { file.SetFullTextIndex(Index("", {2})); }},
      {"remove", [&] { file.RemoveIndex(1, true); }},
      {"read",
       [&] {
         table.Flush();
         // Rereading unchanged definitions from disk still counts as a change.
         file.ReadIndexDefinitions();
       }},
      {"new", [&] { file.CreateNew(); }},
  };
  for (const auto& [name, change] : changes) {
    const uint64_t before = file.DefinitionsStamp();
    change();
    EXPECT_NE(file.DefinitionsStamp(), before) << name;
    EXPECT_NE(file.DefinitionsStamp(), other.file->DefinitionsStamp()) << name;
  }
  const uint64_t stamp = file.DefinitionsStamp();
  // Writing the definitions out and looking one up change no descriptor, so the stamp stays.
  file.WriteIndexDefinitions(true);
  file.FindIndexByName("ByName");
  EXPECT_EQ(file.DefinitionsStamp(), stamp);
}

TEST(IndexFile, IndexDefinitionsAreCheckedWhenAdded) {
  struct Case {
    std::function<void(TIndexFile&)> action;
    std::string message;
  } cases[] = {
      {[](TIndexFile& f) { f.AddSecondaryIndex(Index("  ", {1})); },
       "The secondary index name is missing or not specified for the table 'Table'"},
      {[](TIndexFile& f) { f.AddSecondaryIndex(Index("1st", {1})); },
       "Invalid secondary index name '1st' specified for the table 'Table'"},
      {[](TIndexFile& f) {
         f.AddSecondaryIndex(Index("ByName", {2}));
         // Names are trimmed and compared without regard to case, so " byname " clashes with
         // ByName and is reported trimmed.
         f.AddSecondaryIndex(Index(" byname ", {1}));
       },
       "The secondary index 'byname' already exists for the table 'Table'"},
      {[](TIndexFile& f) {
         f.AddSecondaryIndex(Index("ByNotes", {1, 3}));
       },
       "Invalid field 'Notes' specified for the index 'ByNotes' in the table 'Table'"},
      {[](TIndexFile& f) { f.AddSecondaryIndex(Index("ByNothing", {9})); },
       "Invalid field number '9' specified in the index 'ByNothing' for the table 'Table'"},
      {[](TIndexFile& f) {
         // With slot 0 for the primary and slot 31 for full text, 30 slots remain for secondaries,
         // so the 31st add fails.
         for (int i = 0; i < 31; ++i)
           f.AddSecondaryIndex(Index("I" + std::to_string(i), {1}));
       },
       "Maximum or minimum limits on the index page size, the number of indexes, or the number "
       "of fields in an index exceeded in the table 'Table'"},
      {[](TIndexFile& f) { f.SetPrimaryIndex(Index("", {5})); },
       "Invalid field 'Picture' specified for the index 'Primary' in the table 'Table'"},
      {[](TIndexFile& f) {
         // Once a primary index is defined, setting another is refused.
         f.SetPrimaryIndex(Index("", {1}));
         f.SetPrimaryIndex(Index("", {2}));
       },
       "A primary index is already defined for the table 'Table' and cannot be added again"},
  };
  for (const Case& c : cases) {
    TIndexFileFixture table;
    EXPECT_EQ(MessageOf([&] { c.action(*table.file); }), c.message);
  }

  // A key too long for the page: with 1024-byte pages the key fields take at most 337 bytes.
  std::vector<TFieldDescriptor> fields = test::TestFields();
  fields.push_back(test::Field(6, "Long", etString, estNone, 335, 79)); // 1 + 336 bytes
  TIndexFileFixture wide(1024, fields);
  // The field's 337 bytes are exactly the limit, so this index fits.
  EXPECT_NO_THROW(wide.file->AddSecondaryIndex(Index("Fits", {6})));
  // Adding field 1 pushes the key fields past 337 bytes.
  EXPECT_EQ(MessageOf([&] {
              wide.file->AddSecondaryIndex(Index("TooLong", {6, 1}));
            }),
            "Invalid key size specified in the index 'TooLong' for the table 'Table'");
  // The fitting index's key is its 337 field bytes plus 4 more.
  EXPECT_EQ(wide.file->Descriptor(1).KeySize, 337 + 4);
}

TEST(IndexFile, NewTablesNormaliseTheirIndexes) {
  const std::vector<TFieldDescriptor> fields = test::TestFields();
  TIndexDescriptor primary; // no fields: the default index
  TIndexDescriptor fullText = Index("", {2, 3});
  std::vector<TIndexDescriptor> secondaries{Index("  ByName  ", {2, 1}, true)};
  // CheckNewIndexes rewrites its arguments. An empty primary becomes the default one, names are
  // trimmed, key sizes are filled in, and the full-text index becomes the standard full-text
  // descriptor on its fields.
  CheckNewIndexes(primary, secondaries, fullText, fields, 1024, "Table");
  EXPECT_TRUE(primary.IsDefaultPrimary());
  EXPECT_EQ(secondaries[0].Name, "ByName");
  EXPECT_EQ(secondaries[0].KeySize, 22 + 5);
  EXPECT_EQ(fullText, TIndexDescriptor::FullText(std::vector<int16_t>{2, 3}));

  struct Case {
    TIndexDescriptor primary;
    std::vector<TIndexDescriptor> secondaries;
    TIndexDescriptor fullText;
    std::string message;
  } cases[] = {
      {Index("", {1, 0, 2}),
       {},
       {}, // a gap in the list
       "Invalid field number '2' specified in the index 'Primary' for the table 'Table'"},
      {{},
       {Index("A", {1}), Index("a", {2})},
       {},
       "The secondary index 'a' already exists for the table 'Table'"},
      {{},
       {Index("#x", {1})},
       {},
       "Invalid secondary index name '#x' specified for the table 'Table'"},
      {{},
       {},
       Index("", {4}),
       "Invalid field 'Price' specified for the index 'Sys Text' in the table 'Table'"},
      {{},
       {},
       Index("", {5}),
       "Invalid field 'Picture' specified for the index 'Sys Text' in the table 'Table'"},
      {{},
       {},
       Index("", {-1}),
       "Invalid field number '-1' specified in the index 'Sys Text' for the table 'Table'"},
  };
  // Each case fails for one reason. A 0 in the middle of the field list makes the number after it
  // invalid.
  for (Case& c : cases) {
    EXPECT_EQ(MessageOf([&] {
                CheckNewIndexes(c.primary, c.secondaries, c.fullText, fields, 1024, "Table");
              }),
              c.message);
  }
}

TEST(IndexFile, RemovingAnIndexMovesTheLaterOnesDown) {
  TIndexFileFixture table;
  for (const char* name : {"A", "B", "C"})
    table.file->AddSecondaryIndex(Index(name, {1}));
  // The roots set on slots 2 and 3 follow their indexes down to slots 1 and 2.
  table.file->SetRoot(2, 7);
  table.file->SetRoot(3, 9);
  table.file->RemoveIndex(1, true);
  EXPECT_EQ(table.file->SecondaryCount(), 2);
  EXPECT_EQ(table.file->Descriptor(1).Name, "B");
  EXPECT_EQ(table.file->Descriptor(2).Name, "C");
  EXPECT_EQ(table.file->Root(1), 7);
  EXPECT_EQ(table.file->Root(2), 9);
  // The vacated last secondary slot is cleared.
  EXPECT_EQ(table.file->Descriptor(3), TIndexDescriptor{});
  EXPECT_EQ(table.file->FindIndexByName("c"), 2);
  // An empty name finds the primary in slot 0, and a removed name gives -1.
  EXPECT_EQ(table.file->FindIndexByName(""), 0);
  EXPECT_EQ(table.file->FindIndexByName("A"), -1);

  table.file->SetPrimaryIndex(Index("", {1}));
  table.file->SetRoot(0, 5);
  // Removing the primary restores the default primary and resets its root to 0.
  table.file->RemoveIndex(0, false);
  EXPECT_TRUE(table.file->Descriptor(0).IsDefaultPrimary());
  EXPECT_EQ(table.file->Root(0), 0);
}

TEST(IndexFile, OpeningChecksVersionSignatureAndIndexCount) {
  struct Case {
    size_t offset;
    uint8_t value;
    std::string message;
  } cases[] = {
      {8, 5, "The table 'Table' is not the correct version"},
      {8, 7, "The table or backup file 'Table' is not valid"},
      {9, 0, "The table or backup file 'Table' is not valid"},
      {33, 31, "Header information corrupt in the table 'Table'"},
  };
  for (const Case& c : cases) {
    // Each case overwrites one header byte of a flushed file. The reopen must fail with the case's
    // message and leave the file closed.
    TIndexFileFixture table;
    table.Flush();
    table.file->Seek(TSeekOrigin::Beginning, static_cast<int64_t>(c.offset));
    table.file->WriteBytes(&c.value, 1);
    EXPECT_EQ(MessageOf([&] { table.Reopen(); }), c.message);
    EXPECT_FALSE(table.file->IsOpen());
  }
  // A file with the default signature opens under an engine with another one; a page size
  // outside the limits (from a damaged data file header) is refused.
  TIndexFileFixture table;
  table.Flush();
  table.file->Close();
  table.file = table.MakeFile(12, test::TestFields(), "table.idx");
  EXPECT_EQ(MessageOf([&] { table.file->Open(); }),
            "Header information corrupt in the table 'Table'");
  // An engine with another signature still opens a file written with the default one.
  table.engine.SetSignature("OTHER");
  table.file = table.MakeFile(1024, test::TestFields(), "table.idx");
  EXPECT_NO_THROW(table.file->Open());
}

// A file with every kind of finding the checks make.
class IndexFileRepair : public ::testing::Test {
protected:
  void SetUp() override {
    TIndexFile& file = *table.file;
    file.AddSecondaryIndex(Index("ByName", {2}));
    file.AddSecondaryIndex(Index("ById", {1}));
    file.AddSecondaryIndex(Index("ByPrice", {4}));
    table.Flush();
    // Corrupt it behind the file's back.
    auto put = [&](size_t offset, std::vector<uint8_t> bytes) {
      file.Seek(TSeekOrigin::Beginning, static_cast<int64_t>(offset));
      file.WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    };
    auto slot = [](int s) { return size_t{512} + 768 * static_cast<size_t>(s); };
    put(25, {9, 0, 0, 0});                           // first free page beyond the file
    put(34 + 4 * 1, {3, 0, 0, 0});                   // root of slot 1 beyond the file
    put(slot(2), {6, 'b', 'y', 'n', 'a', 'm', 'e'}); // slot 2 named like slot 1
    put(slot(3) + 259, {77, 0});                     // a field that does not exist
    put(slot(3) + 61, {99, 0});                      // and a wrong key size
    put(slot(31) + 129, {0});                        // the full-text slot uncompressed
    // Reopening accepts the damaged header and slots; the findings surface only in the later
    // checks.
    table.Reopen();
  }

  // Collects every finding sent to the reporter. The damage exists before the call, so
  // VerifyOrRepair returns false in both modes.
  std::vector<std::string> Run(bool verifyOnly) {
    std::vector<std::string> messages;
    table.file->SetFindingReporter([&](const std::string& m) { messages.push_back(m); });
    EXPECT_FALSE(table.file->VerifyOrRepair(nullptr, verifyOnly));
    return messages;
  }

  TIndexFileFixture table;
};

TEST_F(IndexFileRepair, VerificationReportsEveryFindingAndChangesNothing) {
  // The quick check after open stops with one generic header error.
  EXPECT_EQ(MessageOf([&] { table.file->CheckAfterOpen(); }),
            "Header information corrupt in the table 'Table'");
  // Header findings come first, then slots by number; slot 3 gives two findings.
  EXPECT_EQ(Run(true), (std::vector<std::string>{
                           "Invalid free index page pointer",
                           "Invalid root page pointer for index 1",
                           "Duplicate index name for index 2",
                           "Invalid field number 77 in index 3",
                           "Invalid key size of 99 for index 3",
                           "Invalid index definition for index 31",
                       }));
  EXPECT_EQ(table.file->SecondaryCount(), 3);
  // Verify-only leaves the index count and the header untouched.
  EXPECT_FALSE(table.file->HeaderDirty());
}

TEST_F(IndexFileRepair, RepairMendsEveryFinding) {
  std::vector<std::string> messages = Run(false);
  ASSERT_EQ(messages.size(), 6u);
  for (const std::string& m : messages)
    EXPECT_TRUE(m.ends_with(", error fixed")) << m;
  TIndexFile& file = *table.file;
  EXPECT_EQ(file.FirstFree(), 0);
  EXPECT_EQ(file.Root(1), 0);
  // The duplicate is renamed to an underscore and its slot number in front of the name as stored.
  EXPECT_EQ(file.Descriptor(2).Name, "_2byname");
  // Slot 3, with its bad field and bad key size, is dropped rather than mended, leaving two
  // secondaries.
  EXPECT_EQ(file.SecondaryCount(), 2); // the index with the bad key size is gone
  EXPECT_EQ(file.Descriptor(31), TIndexDescriptor::FullText());
  table.Reopen();
  EXPECT_NO_THROW(table.file->CheckAfterOpen());
  table.file->SetFindingReporter([](const std::string& m) { ADD_FAILURE() << m; });
  // After reopening, verification finds nothing; any report would fail the test.
  EXPECT_TRUE(table.file->VerifyOrRepair(nullptr, true));
}

TEST(IndexFile, AnEncryptedFileIsEncipheredOnDiskAndReadsBackIdentically) {
  TIndexFileFixture table;
  TEngineServices& services = table.engine.Services();
  const TDigest key = Md5(std::string_view("secret"));
  // Both fixtures get the same index and the same 500 records, but only one enciphers, with a key
  // derived from a password.
  std::unique_ptr<TCipherContext> cipher = services.SetUpCipher(key);
  TIndexFileFixture plain(1024, test::TestFields(), "plain.idx");
  table.file->SetCipher(cipher.get());

  std::vector<test::TModelEntry> expected;
  for (TIndexFileFixture* t : {&plain, &table}) {
    TIndexFile& file = *t->file;
    file.AddSecondaryIndex(Index("ByName", {2}));
    const TKeyLayout layout = TKeyLayout::ForIndex(file.Descriptor(1), file.TableFields(), 0);
    const TKeyComparator comparator(layout);
    TBTree tree(file, 1, comparator);
    std::vector<uint8_t> record(52, 0);
    expected.clear();
    for (int32_t n = 1; n <= 500; ++n) {
      // 919 and 1000 share no factor, so n × 7919 mod 1000 differs for each n from 1 to 500, and
      // every name is distinct.
      const std::string name = "name" + std::to_string(n * 7919 % 1000);
      record[30] = 1;
      std::fill(record.begin() + 31, record.end(), uint8_t{0});
      std::copy(name.begin(), name.end(), record.begin() + 31);
      std::vector<uint8_t> k(layout.KeySize());
      layout.BuildKey(record.data(), n, k.data());
      tree.Insert(k.data(), n);
      expected.push_back({k, n});
    }
  }
  // Sorting by key bytes gives the expected contents for the tree check below.
  std::sort(expected.begin(), expected.end(),
            [](const auto& a, const auto& b) { return a.Key < b.Key; });
  const std::vector<uint8_t> clear = plain.RawBytes();
  const std::vector<uint8_t> enciphered = table.RawBytes();
  ASSERT_EQ(clear.size(), enciphered.size());
  // Beyond the header and descriptor area, the file has at least one page.
  ASSERT_GT(clear.size(), 25088u + 1024);
  // Header, descriptor area and every page differ in every 8-byte block that holds data.
  auto differs = [&](size_t from, size_t length) {
    // Fails only when an 8-byte block matches in both files and holds a nonzero byte; blocks that
    // are all zeros may match.
    for (size_t at = from; at + 8 <= from + length; at += 8)
      if (std::equal(clear.begin() + at, clear.begin() + at + 8, enciphered.begin() + at) &&
          std::any_of(clear.begin() + at, clear.begin() + at + 8, [](uint8_t b) { return b; }))
        return false;
    return true;
  };
  EXPECT_TRUE(differs(0, 512));
  EXPECT_TRUE(differs(512, 24576));
  for (size_t page = 25088; page < clear.size(); page += 1024)
    EXPECT_TRUE(differs(page, 1024)) << "page at " << page;
  // The full-text slot's name must not appear in clear anywhere in the enciphered bytes.
  EXPECT_EQ(std::search(enciphered.begin(), enciphered.end(), std::begin("Sys Text"),
                        std::end("Sys Text") - 1),
            enciphered.end());

  table.Reopen();
  test::TTreeChecker checker(*table.file, 1);
  // Reopened with the cipher still set, the tree reads back the 500 keys.
  ASSERT_NO_FATAL_FAILURE(checker.Check(expected));
  // Without the password the file is not recognised.
  table.Flush();
  table.file->Close();
  table.file = table.MakeFile(1024, test::TestFields(), "table.idx");
  EXPECT_THROW(table.file->Open(), EVXDBEngineError);
}

} // namespace
} // namespace vx
