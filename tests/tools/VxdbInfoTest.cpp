// vxdb info run as a program on tables made through the storage layer: the header, fields,
// indexes with their roots and key counts, the BLOB and lock files, in text and as JSON
// lines; encrypted tables; missing files reported, not created; the errors. Every run must
// leave the directory byte for byte as it was.
#include "VxdbRun.h"
#include "engine/LockFile.h"
#include "platform/CodePage.h"
#include "storage/BTree.h"
#include "storage/BlobFile.h"
#include "storage/DataFile.h"
#include "storage/DataPassword.h"
#include "storage/IndexFile.h"
#include "storage/IndexKey.h"
#include "storage/Journal.h"
#include "storage/KeyCompare.h"
#include "storage/LittleEndian.h"
#include "storage/Record.h"
#include "storage/StorageEngine.h"
#include "storage/ValueText.h"
#include "support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vx {
namespace {

using test::RunVxdb;
using test::TRun;
using ::testing::HasSubstr;

// The test's literals are UTF-8, while the table stores field names and password bytes in
// windows-1251, so Cyrillic text is converted here before it reaches the storage layer.
std::string Cp1251(std::string_view utf8) {
  return TCodePage::Get(1251).FromUtf8(utf8).value();
}

// Splits on '\n' with getline. A trailing newline adds no empty last element, so "a\nb\n" gives
// two lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The first line holding `part`; empty when none does.
std::string LineWith(const std::string& text, std::string_view part) {
  // The match is by bytes, so a UTF-8 part such as "Цена" is found as its byte sequence.
  for (const std::string& line : Lines(text))
    if (line.find(part) != std::string::npos) return line;
  return {};
}

// The position of `part` in a line, counted in characters.
size_t CharColumn(const std::string& line, std::string_view part) {
  // Counts the bytes before the match that are not UTF-8 continuation bytes (10xxxxxx), which
  // gives the column in code points. "Цена" takes 8 bytes but counts as 4 characters.
  const size_t at = line.find(part);
  if (at == std::string::npos) return std::string::npos;
  return static_cast<size_t>(std::count_if(line.begin(), line.begin() + static_cast<long>(at),
                                           [](char c) { return (c & 0xC0) != 0x80; }));
}

// What the test table's files hold where the tree shapes decide it.
struct TTableShape {
  // Pages in the index file once all the inserts are done.
  int32_t PageCount = 0;
  int32_t Roots[3] = {}; // primary, ByName, full text
  // The BLOB file's buffer count, which info is expected to print as blockCount.
  int32_t BlockCount = 0;
};

// Each test gets its own temporary directory. CreateTable writes the files there, Info runs "vxdb
// info" on that directory, and Snapshot lets a test check that the run changed no byte.
class VxdbInfoTest : public ::testing::Test {
protected:
  // With 300 distinct words, the full-text tree spreads over several leaves, and the tests expect
  // a keyCount of 300 for it.
  static constexpr int TextWords = 300;

  // Makes a table as the engine's table creation and three inserts would: six fields of
  // several types, the primary index on RecordID, a secondary index ByName (case-insensitive,
  // compressed, Id descending), the full-text index on the memo Notes, whose text in record
  // 1 holds TextWords distinct words, and a BLOB file with that memo and one freed block.
  TTableShape CreateTable(const std::string& name, const std::string& passwordUtf8 = "") {
    TStorageEngine engine;
    std::unique_ptr<TDataPassword> password;
    // The password goes to the engine as windows-1251 bytes; the encrypted test relies on this
    // when it passes the same word in UTF-8 on the command line.
    if (!passwordUtf8.empty())
      password = std::make_unique<TDataPassword>(engine.Services(), Cp1251(passwordUtf8));

    std::vector<TFieldDescriptor> fields = {
        {1, "Id", etInteger},
        {2, "Name", etString, estNone, 20},
        {3, Cp1251("Цена"), etFloat, estCurrency},
        {4, "Born", etDate},
        {5, "Notes", etBlob, estMemo},
        {6, "Active", etBoolean},
    };
    // Each setting here reappears in info's field lines: required, charCase "upper", the
    // description, min 0 and max 1000.5, the defaults, and compression 6.
    fields[0].SetRequired(true);
    fields[1].SetCharCase(ccUpper);
    fields[1].SetDescription("Part name");
    fields[2].SetMinValue("0");
    fields[2].SetMaxValue("1000.5");
    fields[3].SetDefaultValue("2000-01-31");
    fields[4].SetCompressionLevel(6);
    fields[5].SetDefaultValue("TRUE");

    TDataFile data(engine, nullptr, name);
    data.SetFileName(dir / (name + ".dat"));
    data.CreateNew();
    data.SetFieldDefinitions(fields);
    // The page size 1024 and block size 512 must agree with the values given to the index and BLOB
    // files below; info reports them both in the table line and in the file lines.
    data.SetTableProperties({.UserMajorVersion = 1,
                             .UserMinorVersion = 2,
                             .Password = password.get(),
                             .Description = "Parts on hand",
                             .IndexPageSize = 1024,
                             .BlobBlockSize = 512});
    // Null for a plain table. The same cipher goes to the index and BLOB files, so those are
    // encrypted together with the data file.
    TCipherContext* cipher = password ? &password->Cipher() : nullptr;

    TIndexFile index(engine, nullptr);
    index.SetFileName(dir / (name + ".idx"));
    index.SetTableName(name);
    index.SetPageSize(1024);
    index.SetCipher(cipher);
    // The index file receives the data file's field list, which the ByName descriptor refers to by
    // field numbers 2 and 1.
    index.SetTableFields(data.Fields());
    index.CreateNew();
    // FieldDescending[1] marks the second key field, Id, as descending, which info shows as "Name,
    // Id desc". kcFull appears as compression 3 in JSON and as "compression full" in text.
    TIndexDescriptor byName = TIndexDescriptor::OnFields("ByName", {2, 1});
    byName.CaseInsensitive = true;
    byName.Compression = kcFull;
    byName.FieldDescending[1] = 1;
    index.AddSecondaryIndex(byName);
    const int16_t textFields[] = {5};
    // The full-text index is over field 5, Notes, and sits in slot 31, which info names "Sys
    // Text".
    index.SetFullTextIndex(TIndexDescriptor::FullText(textFields));

    TBlobFile blob(engine, nullptr);
    blob.SetFileName(dir / (name + ".blb"));
    blob.SetTableName(name);
    blob.SetBlockSize(512);
    blob.SetCipher(cipher);
    blob.SetEngineSignature(engine.SignatureDigest());
    blob.CreateNew();
    TBlobBuffer dropped;
    // Both values take a blob counter, so lastBlobCounter ends at 2.
    dropped.BlobCounter = data.NextBlobCounter();
    dropped.Value.assign(100, 'x');
    blob.WriteBlob(dropped);
    std::string text;
    for (int w = 1; w <= TextWords; ++w)
      text += "word" + std::to_string(w) + " ";
    TBlobBuffer notes;
    // Matches the compression level set on field 5.
    notes.Field.CompressionLevel = 6;
    notes.BlobCounter = data.NextBlobCounter();
    notes.Value.assign(text.begin(), text.end());
    blob.WriteBlob(notes);
    // The first value is freed only after the memo has been written, so the memo cannot take its
    // block. That freed block is what info reports as firstFree 1.
    blob.FreeBlob(dropped);

    // One comparator per tree: slot 0 for the primary index, slot 1 for ByName, slot 31 for full
    // text.
    const TKeyLayout primaryLayout = TKeyLayout::ForIndex(index.Descriptor(0), data.Fields(), 0);
    const TKeyComparator primary(primaryLayout);
    const TKeyLayout byNameLayout = TKeyLayout::ForIndex(index.Descriptor(1), data.Fields(), 0);
    const TKeyComparator byNameOrder(byNameLayout);
    const TKeyComparator fullText(TKeyLayout::FullText(0));
    TBTree primaryTree(index, 0, primary);
    TBTree byNameTree(index, 1, byNameOrder);
    TBTree fullTextTree(index, 31, fullText);
    // The names are in mixed case because ByName compares them without regard to case.
    const char* names[] = {"pear", "Apple", "fig"};
    for (int32_t id = 1; id <= 3; ++id) {
      TRecord* record = nullptr;
      EXPECT_TRUE(data.TakeRecord(nullptr, record));
      std::vector<uint8_t> image(record->Size());
      // The RecordID comes from NextRecordID, so after three records info shows lastRecordID 3.
      PutLE<int32_t>(&image[RecordLayout::RecordID], data.NextRecordID());
      data.PutFieldValue(image.data(), data.Fields()[0], &id);
      data.PutFieldValue(image.data(), data.Fields()[1], names[id - 1]);
      // The prices are 2.5, 5 and 7.5.
      const double price = 2.5 * id;
      data.PutFieldValue(image.data(), data.Fields()[2], &price);
      const int32_t born = ParseDateValue("1999-05-01").value();
      data.PutFieldValue(image.data(), data.Fields()[3], &born);
      // Only record 1 refers to the memo. The blob counter is written 5 bytes into the field's 8
      // physical bytes, after the reference that PutBlobReference stores.
      if (id == 1) {
        PutBlobReference(image.data(), data.Fields()[4], notes.FirstBlock, false);
        PutLE<int32_t>(&image[data.Fields()[4].Offset() + 5], notes.BlobCounter);
      }
      record->SetData(image.data());
      // No engine insert runs here, so the record count is raised by hand; info expects
      // recordCount 3.
      data.IncrementRecordCount();
      // The physical record number is read before the buffer is released, because the tree entries
      // below need it.
      const int32_t number = record->Number();
      data.ReleaseBuffer(record);

      // Five bytes, the primary key size that info reports.
      uint8_t key[5];
      primaryLayout.BuildKey(image.data(), id, key);
      primaryTree.Insert(key, number);
      // Sized by the layout; info reports this size as keySize 31.
      std::vector<uint8_t> nameKey(byNameLayout.KeySize());
      byNameLayout.BuildKey(image.data(), id, nameKey.data());
      byNameTree.Insert(nameKey.data(), number);
    }
    // One key per distinct word, each pointing at record 1.
    for (int w = 1; w <= TextWords; ++w) {
      uint8_t key[IndexLayout::FullTextKeySize];
      BuildFullTextKey(5, "word" + std::to_string(w), 1, TTextLocale::Get(0), key);
      fullTextTree.Insert(key, 1);
    }

    // For each file, cached pages are written back first, then the header and the definitions, so
    // the files on disk are complete before vxdb opens them.
    data.WriteBack();
    data.WriteHeader(true);
    data.WriteFieldDefinitions();
    index.WriteBack();
    index.WriteHeader(true);
    index.WriteIndexDefinitions(true);
    blob.WriteBack();
    blob.WriteHeader(true);
    // Page count, roots and block count are only known after the trees have split, so they are
    // handed back for the tests to compare.
    return {
        index.PageCount(), {index.Root(0), index.Root(1), index.Root(31)}, blob.GetBufferCount()};
  }

  // Every file of the directory with its bytes.
  std::map<std::string, std::string> Snapshot() const {
    // Keyed by file name in an ordered map. A file that a run creates, removes or changes makes
    // two snapshots differ, whatever order the directory lists its entries in.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      std::ifstream in(entry.path(), std::ios::binary);
      files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in),
                                                 std::istreambuf_iterator<char>()};
    }
    return files;
  }

  TRun Info(std::vector<std::string> args) {
    // Puts "info" and the directory first, so tests pass only the table name and options.
    args.insert(args.begin(), {"info", dir.Path().string()});
    return RunVxdb(args);
  }

  test::TTempDir dir;
};

// 13 lines are expected: one table line, six field lines, the index file line, three index lines,
// the BLOB file line and the lock file line.
TEST_F(VxdbInfoTest, PrintsTheTableAsJsonLines) {
  const TTableShape shape = CreateTable("Parts");
  {
    TStorageEngine engine;
    // Kept in its own scope, so the engine and the lock object are gone before the snapshot and
    // the run.
    TLockFile(engine, dir / "vxdb.lck", false).Create({"Vars", "Parts"});
  }
  const auto before = Snapshot();

  // The table name as the engine resolves it: without ".dat", letter case aside.
  const TRun run = Info({"parts.DAT", "--json"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  const std::vector<std::string> lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 13u) << run.Out;

  const std::string& table = lines[0];
  // The table line is checked in fragments, because lastUpdated holds a time that changes from run
  // to run; the fourth fragment ends at that value's opening quote.
  for (const char* fact :
       {R"({"kind": "table", "name": "parts", "version": 6, )",
        R"("recordCount": 3, "physicalRecords": 3, "firstFree": 0, "recordSize": 80, )"
        R"("fieldCount": 6, "blobFieldCount": 1, "lastRecordID": 3, "lastAutoInc": 0, )"
        R"("lastBlobCounter": 2, "indexPageSize": 1024, "blobBlockSize": 512, "lastUpdated": ")",
        R"("locale": 0, "localeName": "ANSI Standard", "userMajorVersion": 1, )"
        R"("userMinorVersion": 2, "encrypted": false, "description": "Parts on hand"})"})
    EXPECT_THAT(table, HasSubstr(fact));

  // Each field's offset lies one byte past the end of the previous field: Id covers 25–28 and Name
  // starts at 30. Name's size of 20 takes 21 physical bytes.
  const char* fields[] = {
      R"({"kind": "field", "number": 1, "name": "Id", "type": "Integer", "typeCode": 6, "subtype": "", "subtypeCode": 0, "size": 0, "decimals": 0, "physicalSize": 4, "offset": 25, "required": true, "charCase": "none", "min": "", "max": "", "default": "", "compression": 0, "description": ""})",
      R"({"kind": "field", "number": 2, "name": "Name", "type": "String", "typeCode": 1, "subtype": "", "subtypeCode": 0, "size": 20, "decimals": 0, "physicalSize": 21, "offset": 30, "required": false, "charCase": "upper", "min": "", "max": "", "default": "", "compression": 0, "description": "Part name"})",
      R"({"kind": "field", "number": 3, "name": "Цена", "type": "Float", "typeCode": 7, "subtype": "Currency", "subtypeCode": 21, "size": 0, "decimals": 0, "physicalSize": 8, "offset": 52, "required": false, "charCase": "none", "min": "0", "max": "1000.5", "default": "", "compression": 0, "description": ""})",
      R"({"kind": "field", "number": 4, "name": "Born", "type": "Date", "typeCode": 2, "subtype": "", "subtypeCode": 0, "size": 0, "decimals": 0, "physicalSize": 4, "offset": 61, "required": false, "charCase": "none", "min": "", "max": "", "default": "2000-01-31", "compression": 0, "description": ""})",
      R"({"kind": "field", "number": 5, "name": "Notes", "type": "BLOB", "typeCode": 3, "subtype": "Memo", "subtypeCode": 22, "size": 0, "decimals": 0, "physicalSize": 8, "offset": 66, "required": false, "charCase": "none", "min": "", "max": "", "default": "", "compression": 6, "description": ""})",
      R"({"kind": "field", "number": 6, "name": "Active", "type": "Boolean", "typeCode": 4, "subtype": "", "subtypeCode": 0, "size": 0, "decimals": 0, "physicalSize": 2, "offset": 75, "required": false, "charCase": "none", "min": "", "max": "", "default": "TRUE", "compression": 0, "description": ""})",
  };
  for (size_t i = 0; i < std::size(fields); ++i)
    EXPECT_EQ(lines[1 + i], fields[i]);

  // The full-text tree keeps no counts: its keys are counted along several leaves.
  ASSERT_GT(shape.PageCount, 4);
  EXPECT_THAT(lines[7],
              HasSubstr(R"({"kind": "indexFile", "name": "parts.idx", "missing": false, )"));
  // The page count is compared with what the table creation produced, not with a fixed number.
  EXPECT_THAT(lines[7],
              HasSubstr(R"("pageSize": 1024, "pageCount": )" + std::to_string(shape.PageCount) +
                        R"(, "firstFree": 0, "secondaryCount": 1, "textParameterPage": 0})"));
  const std::string root = R"(, "root": )";
  // The primary index is on RecordID, which appears as field number -1. It is unique, with 5-byte
  // keys, one per record.
  EXPECT_EQ(
      lines[8],
      R"({"kind": "index", "slot": 0, "name": "Primary", "fields": [{"number": -1, "name": "RecordID", "descending": false}], "unique": true, "caseInsensitive": false, "descending": false, "compression": 0, "noCounts": false, "keySize": 5)" +
          root + std::to_string(shape.Roots[0]) + R"(, "keyCount": 3})");
  EXPECT_EQ(
      lines[9],
      R"({"kind": "index", "slot": 1, "name": "ByName", "fields": [{"number": 2, "name": "Name", "descending": false}, {"number": 1, "name": "Id", "descending": true}], "unique": false, "caseInsensitive": true, "descending": false, "compression": 3, "noCounts": false, "keySize": 31)" +
          root + std::to_string(shape.Roots[1]) + R"(, "keyCount": 3})");
  // noCounts is true and keyCount is still 300, so info finds the count by walking the leaves.
  EXPECT_EQ(
      lines[10],
      R"({"kind": "index", "slot": 31, "name": "Sys Text", "fields": [{"number": 5, "name": "Notes", "descending": false}], "unique": false, "caseInsensitive": false, "descending": false, "compression": 3, "noCounts": true, "keySize": 68)" +
          root + std::to_string(shape.Roots[2]) + R"(, "keyCount": 300})");
  // Two values written, the first freed again.
  EXPECT_THAT(lines[11],
              HasSubstr(R"({"kind": "blobFile", "name": "parts.blb", "missing": false, )"));
  // firstFree 1 is the block of the first value, freed after the memo was written.
  EXPECT_THAT(lines[11], HasSubstr(R"(, "blockSize": 512, "blockCount": )" +
                                   std::to_string(shape.BlockCount) + R"(, "firstFree": 1})"));
  // The tables are listed in the order they were given when the lock file was created.
  EXPECT_EQ(lines[12], R"({"kind": "lockFile", "name": "vxdb.lck", "tables": ["Vars", "Parts"]})");

  // The run must leave every file byte for byte unchanged.
  EXPECT_EQ(Snapshot(), before);
}

// For people: the header as aligned name-value lines, one row per field and per index.
TEST_F(VxdbInfoTest, PrintsTheTableAsTextForPeople) {
  CreateTable("Parts");
  // The table is named as its file is spelled, so the heading reads "Table Parts".
  const TRun run = Info({"Parts"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  // Each case picks the first line that contains the key and checks the parts on it. Field rows
  // come before index rows, so "Notes" picks the field row, while the full-text index row is found
  // by "Sys Text". Spaces around a key size tie it to its column.
  const struct {
    const char* line; // the first line holding this
    std::vector<const char*> parts;
  } cases[] = {
      {"Table Parts", {"(Parts.dat)"}},
      {"records", {"3 in use, 3 physical, first free 0"}},
      {"record size", {"80 bytes"}},
      {"fields", {"6 (1 BLOB)"}},
      {"description", {"Parts on hand"}},
      {"encrypted", {"no"}},
      {"Цена", {"Float (Currency)", "1000.5"}},
      {"Notes", {"BLOB (Memo)"}},
      {"Primary", {"RecordID", "unique", "  5  "}},
      {"ByName", {"Name, Id desc", "case-insensitive, compression full", "  31  ", "  3"}},
      {"Sys Text", {"Notes", "compression full, no counts", "  68  ", "  300"}},
      {"block size", {"512"}},
      {"Lock file", {"vxdb.lck: none"}},
  };
  for (const auto& c : cases) {
    const std::string line = LineWith(run.Out, c.line);
    for (const char* part : c.parts)
      EXPECT_THAT(line, HasSubstr(part)) << c.line;
  }
  // Columns line up by characters, not bytes: the Cyrillic name takes 8 bytes.
  const std::string heading = LineWith(run.Out, "  no  name");
  // Counted in bytes, the Цена row would sit four columns to the right of the heading, because its
  // four Cyrillic letters take 8 bytes.
  EXPECT_EQ(CharColumn(LineWith(run.Out, "Цена"), "Float"), CharColumn(heading, "type"));
  EXPECT_EQ(CharColumn(LineWith(run.Out, "Active"), "Boolean"), CharColumn(heading, "type"));
}

TEST_F(VxdbInfoTest, AnEncryptedTableNeedsItsPassword) {
  // The password "пароль" reaches the engine as windows-1251 bytes through Cp1251.
  const TTableShape shape = CreateTable("Secret", "пароль");
  const auto before = Snapshot();
  // The password "Пароль" differs only in letter case and is refused as insufficient rights, so
  // case counts in the check. A password in characters outside windows-1251 gets the
  // invalid-password message instead.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } refused[] = {
      {{"Secret"}, "Insufficient rights to the table 'Secret', a password is required"},
      {{"Secret", "--password", "Пароль"}, "Insufficient rights to the table 'Secret'"},
      {{"Secret", "--password", "密码"}, "Password provided for the table 'Secret' is invalid"},
  };
  for (const auto& c : refused) {
    const TRun run = Info(c.args);
    // A refused password is a runtime error and exits 1, not with the usage code 2.
    EXPECT_EQ(run.ExitCode, 1) << c.error;
    EXPECT_EQ(run.Out, "") << c.error; // nothing half printed
    EXPECT_THAT(run.Err, HasSubstr(c.error));
  }

  // The password on the command line is UTF-8; the table is keyed by its windows-1251 bytes.
  const TRun run = Info({"Secret", "--password", "пароль", "--json"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const std::vector<std::string> lines = Lines(run.Out);
  // Twelve lines: the full set without a lock file line, since this test makes no lock file.
  ASSERT_EQ(lines.size(), 12u) << run.Out;
  // Decryption must yield the same layout as the plain table: record size, field names, page and
  // block counts, and key counts.
  EXPECT_THAT(lines[0], HasSubstr(R"("recordSize": 80, )"));
  EXPECT_THAT(lines[0], HasSubstr(R"("encrypted": true, )"));
  EXPECT_THAT(lines[3], HasSubstr(R"("name": "Цена")"));
  EXPECT_THAT(lines[7], HasSubstr(R"("pageCount": )" + std::to_string(shape.PageCount)));
  EXPECT_THAT(lines[9], HasSubstr(R"("name": "ByName")"));
  EXPECT_THAT(lines[9], HasSubstr(R"("keyCount": 3})"));
  EXPECT_THAT(lines[10], HasSubstr(R"("keyCount": 300})"));
  EXPECT_THAT(lines[11], HasSubstr(R"("blockCount": )" + std::to_string(shape.BlockCount) +
                                   R"(, "firstFree": 1})"));
  EXPECT_EQ(Snapshot(), before);
}

// The engine would make a new empty index file for a table without one; info only says so.
TEST_F(VxdbInfoTest, ReportsMissingFilesWithoutMakingThem) {
  CreateTable("Parts");
  std::filesystem::remove(dir / "Parts.idx");
  std::filesystem::remove(dir / "Parts.blb");
  // The snapshot is taken after the removals, so a run that recreated either file would make the
  // comparison fail.
  const auto before = Snapshot();

  TRun run = Info({"Parts", "--json"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const std::vector<std::string> lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 9u) << run.Out; // no index lines, no lock file
  EXPECT_EQ(lines[7], R"({"kind": "indexFile", "name": "Parts.idx", "missing": true})");
  EXPECT_EQ(lines[8], R"({"kind": "blobFile", "name": "Parts.blb", "missing": true})");

  // The text output reports the same missing files as the JSON lines.
  run = Info({"Parts"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_THAT(run.Out, HasSubstr("Index file Parts.idx: missing\n"));
  EXPECT_THAT(run.Out, HasSubstr("BLOB file Parts.blb: missing\n"));
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(VxdbInfoTest, ErrorsGoToStderrWithNothingPrinted) {
  CreateTable("Parts");
  CreateTable("Damaged");
  { std::ofstream(dir / "Damaged.dat", std::ios::binary | std::ios::app) << "half a record"; }
  const auto before = Snapshot();
  const std::string here = dir.Path().string();
  // Errors found while opening exit 1 with the message alone. Argument errors exit 2 and add the
  // usage text. Every case prints nothing to stdout.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string error;
  } cases[] = {
      {{"info", here + "/nowhere", "Parts"},
       1,
       "the directory '" + here + "/nowhere' does not exist"},
      {{"info", here + "/Parts.dat", "Parts"}, 1, "is not a directory"},
      {{"info", here, "Nope"}, 1, "Table or backup file 'Nope' does not exist"},
      // The checks the engine makes after opening a table apply.
      {{"info", here, "Damaged"}, 1, "Header information corrupt in the table 'Damaged'"},
      {{"info", here}, 2, "a directory and a table name are required"},
      {{"info", here, "Parts", "Vars"}, 2, "a directory and a table name are required"},
      {{"info", here, "Parts", "--password"}, 2, "--password needs a value"},
      {{"info", here, "Parts", "--verbose"}, 2, "unknown argument '--verbose'"},
  };
  for (const auto& c : cases) {
    const TRun run = RunVxdb(c.args);
    EXPECT_EQ(run.ExitCode, c.exitCode) << c.error;
    EXPECT_EQ(run.Out, "") << c.error;
    EXPECT_THAT(run.Err, HasSubstr(c.error));
    if (c.exitCode == 2) {
      EXPECT_THAT(run.Err, HasSubstr("usage: vxdb info"));
    }
  }
  // No case, not even the damaged table, may change a file.
  EXPECT_EQ(Snapshot(), before);
}

// A writer that died half way through a change left its journal: info shows the table as it
// was before the change, having rolled it back as any user of the table would.
TEST_F(VxdbInfoTest, ShowsNoHalfChangeThatAWriterLeft) {
  CreateTable("Parts");
  // The change counters move on with a rollback, so that caches elsewhere read again.
  auto withoutCounters = [](const std::string& text) {
    // Drops every changeCount field with its value, so that only the counters may differ between
    // the two outputs.
    return std::regex_replace(text, std::regex(R"("changeCount": -?\d+)"), "");
  };
  // Captured before the journal exists, as the state to which the table must return.
  const TRun before = Info({"Parts", "--json"});
  ASSERT_EQ(before.ExitCode, 0) << before.Err;
  {
    TStorageEngine engine;
    TJournal journal("Parts");
    journal.SetPath(dir / "Parts.jnl");
    TEngineFile data(engine), index(engine);
    data.SetFileName(dir / "Parts.dat");
    index.SetFileName(dir / "Parts.idx");
    data.Open();
    index.Open();
    // Data and index files are attached as journal entries 0 and 1, so their changes are recorded
    // before they reach the files.
    journal.Attach(0, data);
    journal.Attach(1, index);
    // The change overwrites the start of the data file and lengthens the index file. Both must be
    // undone for the output to match.
    const std::string garbage(64, '\xee');
    data.Seek(TSeekOrigin::Beginning, 0);
    data.WriteBytes(garbage.data(), static_cast<uint32_t>(garbage.size()));
    index.Seek(TSeekOrigin::End, 0);
    index.WriteBytes(garbage.data(), static_cast<uint32_t>(garbage.size()));
    journal.Close(); // the writer is gone; its change stays in the journal
  }
  const TRun after = Info({"Parts", "--json"});
  ASSERT_EQ(after.ExitCode, 0) << after.Err;
  // Apart from the change counters, info prints the same as before the change, so it saw the table
  // as rolled back.
  EXPECT_EQ(withoutCounters(after.Out), withoutCounters(before.Out));
}

} // namespace
} // namespace vx
