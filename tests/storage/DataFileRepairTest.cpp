/*
 * Checks that VerifyOrRepair reports each kind of damage to a data file's header and field
 * descriptors, and mends what it can. Each case builds the same four-field table, inserts its
 * records, closes it, patches the raw bytes with its damage function and reopens. The verifying
 * pass must report exactly the listed findings and leave the header and descriptors unchanged. The
 * repairing pass reports each finding with its outcome, and after another close and reopen a
 * mendable case must verify clean and pass CheckAfterOpen. Two further tests pin the names that
 * repair gives to blank, digit-led and duplicate field names.
 */
#include "DataFileFixture.h"
#include "storage/LittleEndian.h"
#include "storage/ShortString.h"

namespace vx {
namespace {

using test::Field;
using TLines = std::vector<std::string>;
using TBytes = std::vector<uint8_t>;

// Field numbers start at 1: field 1's descriptor sits at DescriptorAreaOffset, and field 4's sits
// three descriptor sizes further on.
uint8_t* Descriptor(TBytes& bytes, int field) {
  return &bytes[DescriptorAreaOffset + static_cast<size_t>(field - 1) * FieldDesc::DescriptorSize];
}
// Writes the name as a short string into the descriptor's name area, bounded by NameCapacity.
void Rename(TBytes& bytes, int field, std::string_view name) {
  PutShortString(Descriptor(bytes, field) + FieldDesc::Name, FieldDesc::NameCapacity, name);
}
// Writes a little-endian 16-bit value at byte `at` within the field's descriptor.
void Put16(TBytes& bytes, int field, size_t at, uint16_t value) {
  PutLE<uint16_t>(Descriptor(bytes, field) + at, value);
}
// Value texts (default, minimum, maximum) share one capacity, ValueTextCapacity.
void PutText(TBytes& bytes, int field, size_t at, std::string_view text) {
  PutShortString(Descriptor(bytes, field) + at, FieldDesc::ValueTextCapacity, text);
}

// One kind of damage. `records` are inserted before the file is closed. `verified` and `repaired`
// are the finding lines expected, in order, from the verifying and repairing passes. `mendable` is
// false when a finding survives repair, so the final pass must still report something.
struct TCase {
  const char* what;
  int records;
  void (*damage)(TBytes& bytes);
  TLines verified;
  TLines repaired;
  bool mendable = true;
};

// Fields N Integer (slot at 25), B BCD (30), M Memo (65), S String(8) (74); records of 88.
const TCase Cases[] = {
    {"sound", 3, [](TBytes&) {}, {}, {}},
    {"blank name",
     0,
     [](TBytes& b) { Rename(b, 4, ""); },
     {"Invalid field name (blank) for field # 4 in table header"},
     {"Invalid field name (blank) for field # 4 in table header, error fixed"}},
    {"first character",
     0,
     [](TBytes& b) { Rename(b, 4, "9S"); },
     {"Invalid field name (first character) for field 9S in table header"},
     {"Invalid field name (first character) for field 9S in table header, error fixed"}},
    {"too long",
     0,
     [](TBytes& b) {
       // The 60-character name is written first, then the first byte of the name area is
       // overwritten with 70; the expected message still quotes 60 characters.
       Rename(b, 4, std::string(60, 'x'));
       Descriptor(b, 4)[FieldDesc::Name] = 70;
     },
     {"Invalid field name (too long) for field " + std::string(60, 'x') + " in table header"},
     {"Invalid field name (too long) for field " + std::string(60, 'x') +
      " in table header, error fixed"}},
    // Both bearers of a name are reported; renaming the first mends the second too.
    {"duplicate",
     0,
     [](TBytes& b) { Rename(b, 4, "n"); },
     {"Invalid field name (duplicate) for field N in table header",
      "Invalid field name (duplicate) for field n in table header"},
     {"Invalid field name (duplicate) for field N in table header, error fixed"}},
    // A type of 0 cannot be mended; its size can, which changes the record size.
    {"unknown type",
     0,
     [](TBytes& b) { Descriptor(b, 4)[FieldDesc::Type] = 0; },
     {"Invalid field data type (Unknown) for field S in table header",
      "Invalid field length for field S in table header"},
     {"Invalid field data type (Unknown) for field S in table header, error cannot be fixed",
      "Invalid field length for field S in table header, error fixed",
      "Invalid physical record length in table header, error fixed"},
     false},
    {"size above the limit",
     0,
     [](TBytes& b) { Put16(b, 4, FieldDesc::Size, 600); },
     {"Invalid field length for field S in table header (600)",
      "Invalid physical record length in table header"},
     {"Invalid field length for field S in table header (600), error fixed",
      "Invalid physical record length in table header, error fixed"}},
    {"size 0",
     0,
     [](TBytes& b) { Put16(b, 4, FieldDesc::Size, 0); },
     {"Invalid field length for field S in table header (0)",
      "Invalid physical record length in table header"},
     {"Invalid field length for field S in table header (0), error cannot be fixed",
      "Invalid physical record length in table header, error fixed"},
     false},
    {"size of a sizeless type",
     0,
     [](TBytes& b) { Put16(b, 1, FieldDesc::Size, 4); },
     {"Invalid field length for field N in table header"},
     {"Invalid field length for field N in table header, error fixed"}},
    {"value texts",
     0,
     [](TBytes& b) {
       // Each text is one the field's type does not accept: letters as an Integer default, a
       // letter as a BCD minimum, a maximum on the Memo.
       PutText(b, 1, FieldDesc::DefaultValue, "abc");
       PutText(b, 2, FieldDesc::MinValue, "x");
       PutText(b, 3, FieldDesc::MaxValue, "1");
     },
     {"Invalid default value for field N in table header",
      "Invalid minimum value for field B in table header",
      "Invalid maximum value for field M in table header"},
     {"Invalid default value for field N in table header, error fixed",
      "Invalid minimum value for field B in table header, error fixed",
      "Invalid maximum value for field M in table header, error fixed"}},
    {"decimals",
     0,
     [](TBytes& b) { Descriptor(b, 1)[FieldDesc::Decimals] = 2; },
     {"Invalid field decimals for field N in table header"},
     {"Invalid field decimals for field N in table header, error fixed"}},
    {"offset",
     0,
     [](TBytes& b) { Put16(b, 3, FieldDesc::Offset, 66); },
     {"Invalid field offset for field M in table header"},
     {"Invalid field offset for field M in table header, error fixed"}},
    {"number",
     0,
     [](TBytes& b) { Put16(b, 4, FieldDesc::Number, 9); },
     {"Invalid field number for field S in table header"},
     {"Invalid field number for field S in table header, error fixed"}},
    {"record size",
     3,
     [](TBytes& b) { PutLE<uint16_t>(&b[DataHeader::RecordSize], 96); },
     {"Invalid physical record length in table header"},
     {"Invalid physical record length in table header, error fixed"}},
    {"half record",
     3,
     [](TBytes& b) { b.resize(b.size() + 40); },
     {"Physical records not aligned on even record size boundaries"},
     {"Physical records not aligned on even record size boundaries, error fixed"}},
    {"record count",
     3,
     [](TBytes& b) { PutLE<int32_t>(&b[DataHeader::NextRecord], 9); },
     {"Physical record count not correct"},
     {"Physical record count not correct, error fixed"}},
    {"first free beyond the records",
     3,
     [](TBytes& b) { PutLE<int32_t>(&b[DataHeader::FirstFree], 4); },
     {"Invalid next free record pointer"},
     {"Invalid next free record pointer, error fixed"}},
    {"negative first free",
     3,
     [](TBytes& b) { PutLE<int32_t>(&b[DataHeader::FirstFree], -1); },
     {"Invalid next free record pointer"},
     {"Invalid next free record pointer, error fixed"}},
    {"BLOB field count",
     0,
     [](TBytes& b) { PutLE<int16_t>(&b[DataHeader::BlobFieldCount], 0); },
     {"Invalid BLOB field count in table header"},
     {"Invalid BLOB field count in table header, error fixed"}},
};

// gtest calls this to print a parameter, so a failing case is shown by its `what` rather than by
// raw bytes.
void PrintTo(const TCase& c, std::ostream* out) {
  *out << c.what;
}

class DataFileRepairTest : public test::DataFileFixture {
protected:
  // Collects each finding line in the order it is reported, then runs VerifyOrRepair with no
  // cursor; `valid` receives its result.
  TLines Run(bool verifyOnly, bool& valid) {
    TLines lines;
    file->SetFindingReporter([&lines](const std::string& line) { lines.push_back(line); });
    valid = file->VerifyOrRepair(nullptr, verifyOnly);
    return lines;
  }
};

class DataFileFindingsTest : public DataFileRepairTest,
                             public ::testing::WithParamInterface<TCase> {};

TEST_P(DataFileFindingsTest, FindingsAreReportedAndMended) {
  const TCase& c = GetParam();
  TBytes sound;
  {
    // B carries 2 decimals, which a BCD field may; the "decimals" case puts 2 on the Integer N
    // instead, which is reported.
    TFieldDescriptor bcd = Field(2, "B", etBCD);
    bcd.SetDecimals(2);
    Create({Field(1, "N", etInteger), bcd, Field(3, "M", etBlob, estMemo),
            Field(4, "S", etString, estNone, 8)});
    // The damage functions rely on this layout: slots at 25, 30, 65 and 74, the String slot of 10
    // bytes ending at 84, which rounds up to 88.
    ASSERT_EQ(file->RecordSize(), 88);
    for (int i = 0; i < c.records; ++i)
      Insert();
    Close();
    TBytes bytes = FileBytes();
    // The damage is applied to the closed file's bytes, so the engine first meets it when the file
    // is reopened.
    c.damage(bytes);
    WriteFileBytes(bytes);
  }
  // Reopening must succeed despite the damage; the findings come only from VerifyOrRepair.
  Reopen();
  bool valid = false;
  EXPECT_EQ(Run(true, valid), c.verified);
  // The result is valid exactly when no finding was reported.
  EXPECT_EQ(valid, c.verified.empty());
  // Verification changes nothing.
  EXPECT_FALSE(file->HeaderIsChanged());
  EXPECT_FALSE(file->FieldDefinitionsChanged());

  // Repair can report more than verification did: for "unknown type", mending S's length changes
  // the record size, which adds a third line.
  EXPECT_EQ(Run(false, valid), c.repaired);
  EXPECT_EQ(valid, c.repaired.empty());
  EXPECT_EQ(file->FirstFree(), 0); // the table's record pass builds the chain again
  // Closing writes the mended header and descriptors back, and reopening reads them from disk, so
  // the last pass checks what was persisted.
  Close();
  Reopen();
  bool again = false;
  const TLines left = Run(true, again);
  if (c.mendable) {
    // The streamed `left.front()` is evaluated only on failure, when `left` is not empty.
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_NO_THROW(file->CheckAfterOpen());
  } else {
    // Type 0 and size 0 cannot be mended, so these cases keep at least one finding.
    EXPECT_FALSE(left.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Findings, DataFileFindingsTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) {
                           // Instance names may hold only letters, digits and underscores, so
                           // "size of a sizeless type" becomes "size_of_a_sizeless_type".
                           std::string name = info.param.what;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST_F(DataFileRepairTest, RepairNamesBlankFieldsAfterTheirNumber) {
  Create({Field(1, "N", etInteger), Field(2, "S", etString, estNone, 8)});
  Close();
  TBytes bytes = FileBytes();
  // Field 2 is blanked and field 1 is given a name that starts with a digit, so both are mended in
  // one pass.
  Rename(bytes, 2, "");
  Rename(bytes, 1, "1st");
  WriteFileBytes(bytes);
  Reopen();
  bool valid = true;
  Run(false, valid);
  // Findings were reported, so the result is invalid even though every finding was repaired.
  EXPECT_FALSE(valid);
  EXPECT_EQ(file->Fields()[0].Name(), "_1st");
  EXPECT_EQ(file->Fields()[1].Name(), "Repaired_Fld2");
}

TEST_F(DataFileRepairTest, ADuplicateNameIsMendedIntoANameTheTableAccepts) {
  Create({Field(1, "N", etInteger), Field(2, "S", etString, estNone, 8)});
  Close();
  TBytes bytes = FileBytes();
  // "n" clashes with field 1's "N", since names are compared without regard to case.
  Rename(bytes, 2, "n");
  WriteFileBytes(bytes);
  Reopen();
  bool valid = true;
  Run(false, valid);
  // The first bearer is the one renamed, to "_1N"; field 2 keeps "n", and the reopened table
  // accepts both.
  EXPECT_EQ(file->Fields()[0].Name(), "_1N");
  EXPECT_EQ(file->Fields()[1].Name(), "n");
  Close();
  Reopen();
  EXPECT_NO_THROW(file->CheckAfterOpen());
}

} // namespace
} // namespace vx
