/*
 * Tests CheckNewTableDefinition, which either throws an engine error or accepts a table definition
 * and tidies its field list in place. Each case starts from the same default definition, an
 * integer A and a string B of size 10 that pass the check, and applies one change. Check turns the
 * outcome into text: the error message, or "no error" on success. The table test expects one exact
 * message per broken rule. The other tests check the tidying done to an accepted list: trimmed and
 * shortened names, cleared sizes and decimals, and renumbered fields.
 */
#include "storage/DataFileChecks.h"

#include "DataFileFixture.h"

namespace vx {
namespace {

using test::Field;

struct TDefinition {
  TNewTableDefinition table;
  // Field takes number, name, type, then optional subtype and size, as the calls in this file
  // show.
  std::vector<TFieldDescriptor> fields{Field(1, "A", etInteger), Field(2, "B", etString, 0, 10)};
};

std::string Check(TDefinition& definition) {
  return test::EngineErrorOf(
      [&] { CheckNewTableDefinition("T", definition.table, definition.fields); });
}

TEST(DataFileChecksTest, ADefinitionBreakingARuleIsRefusedWithItsMessage) {
  struct TCase {
    const char* what;
    void (*change)(TDefinition& d);
    std::string message;
  };
  const std::string fieldDefinition = "Invalid field definition specified for the field 'B' in "
                                      "the table 'T'";
  const std::string indexLimits = "Maximum or minimum limits on the index page size, the number "
                                  "of indexes, or the number of fields in an index exceeded in "
                                  "the table 'T'";
  const std::string blobLimits =
      "Too many BLOB fields or invalid BLOB block size specified for the table 'T'";
  const std::string fieldCount =
      "Maximum or minimum limits on number of fields exceeded in the table 'T'";
  // Static so the captureless lambdas below, which must turn into plain function pointers, can
  // still refer to it; at 129 characters it is one longer than the 128-character password accepted
  // later.
  static const std::string longPassword(129, 'p');
  // The name cases show that a name is trimmed before it is reported (a blank name shows as ''),
  // that reserved names are refused whatever their case ('recordid'), and that a duplicate is
  // found without regard to case ('a' against 'A').
  const TCase cases[] = {
      {"blank password",
       [](TDefinition& d) {
         d.table.Encrypted = true;
         d.table.Password = "   ";
       },
       "Password provided for the table 'T' is invalid"},
      {"long password",
       [](TDefinition& d) {
         d.table.Encrypted = true;
         d.table.Password = longPassword;
       },
       "Password provided for the table 'T' is invalid"},
      {"locale", [](TDefinition& d) { d.table.Locale = 0x7FFF0000; },
       "The locale support for the table 'T' is not available or installed"},
      {"no fields", [](TDefinition& d) { d.fields.clear(); }, fieldCount},
      {"1025 fields",
       [](TDefinition& d) {
         // Clearing first keeps the default fields out, so the count is exactly the number pushed.
         d.fields.clear();
         for (int i = 1; i <= 1025; ++i)
           d.fields.push_back(Field(i, "F" + std::to_string(i), etInteger));
       },
       fieldCount},
      {"small pages", [](TDefinition& d) { d.table.IndexPageSize = 512; }, indexLimits},
      {"large pages", [](TDefinition& d) { d.table.IndexPageSize = 32768; }, indexLimits},
      {"31 indexes", [](TDefinition& d) { d.table.IndexCount = 31; }, indexLimits},
      {"small blocks", [](TDefinition& d) { d.table.BlobBlockSize = 32; }, blobLimits},
      {"large blocks", [](TDefinition& d) { d.table.BlobBlockSize = 65537; }, blobLimits},
      {"blank name", [](TDefinition& d) { d.fields[1].SetName("   "); },
       "Invalid or duplicate field name '' specified for the table 'T'"},
      {"first character", [](TDefinition& d) { d.fields[1].SetName("2nd"); },
       "Invalid or duplicate field name '2nd' specified for the table 'T'"},
      {"RecordID", [](TDefinition& d) { d.fields[1].SetName("recordid"); },
       "Invalid or duplicate field name 'recordid' specified for the table 'T'"},
      {"RecordHash", [](TDefinition& d) { d.fields[1].SetName("RecordHash"); },
       "Invalid or duplicate field name 'RecordHash' specified for the table 'T'"},
      {"duplicate", [](TDefinition& d) { d.fields[1].SetName("a"); },
       "Invalid or duplicate field name 'a' specified for the table 'T'"},
      {"duplicate number", [](TDefinition& d) { d.fields[1].SetNumber(1); }, fieldDefinition},
      {"unknown type", [](TDefinition& d) { d.fields[1].SetType(13); }, fieldDefinition},
      {"size 0", [](TDefinition& d) { d.fields[1].SetSize(0); }, fieldDefinition},
      {"size 513", [](TDefinition& d) { d.fields[1].SetSize(513); }, fieldDefinition},
      {"wide size 257",
       [](TDefinition& d) {
         // A wide string of size 257 is refused even though the default plain string field passes
         // with size 10.
         d.fields[1].SetSubtype(estWideString);
         d.fields[1].SetSize(257);
       },
       fieldDefinition},
      {"bytes size 0",
       [](TDefinition& d) {
         // A zero size is refused for variable-length bytes just as for strings.
         d.fields[1].SetType(etVarBytes);
         d.fields[1].SetSize(0);
       },
       fieldDefinition},
      {"default", [](TDefinition& d) { d.fields[0].SetDefaultValue("ten"); },
       "Invalid default expression or min/max constraint specified for the field 'A' in the "
       "table 'T'"},
      {"maximum", [](TDefinition& d) { d.fields[0].SetMaxValue("CURRENT_DATE"); },
       "Invalid default expression or min/max constraint specified for the field 'A' in the "
       "table 'T'"},
      {"BLOB default",
       [](TDefinition& d) {
         // B is swapped for a BLOB so the default is refused for the field type, not for the text
         // "x".
         d.fields[1] = Field(2, "B", etBlob);
         d.fields[1].SetDefaultValue("x");
       },
       "Invalid default expression or min/max constraint specified for the field 'B' in the "
       "table 'T'"},
      {"compressed String", [](TDefinition& d) { d.fields[1].SetCompressionLevel(1); },
       fieldDefinition},
      {"compression 10",
       [](TDefinition& d) {
         // Compression is refused on a String (case above) but accepted up to level 9 on a BLOB in
         // the next test, so only the level is wrong here.
         d.fields[1] = Field(2, "B", etBlob);
         d.fields[1].SetCompressionLevel(10);
       },
       fieldDefinition},
  };
  for (const TCase& c : cases) {
    TDefinition definition;
    c.change(definition);
    EXPECT_EQ(Check(definition), c.message) << c.what;
  }
}

// An accepted definition is changed in place, so the field list is inspected after the check.
TEST(DataFileChecksTest, AnAcceptedDefinitionIsTidied) {
  TDefinition definition;
  definition.table.Encrypted = true;
  // A 128-character password passes, so the 129-character case above sits just past the limit.
  const std::string password(128, 'p');
  definition.table.Password = password;
  definition.fields = {Field(7, "  _Name  ", etString, estNone, 10),
                       Field(3, "N", etInteger, 0, 12), Field(5, "\xC0mount", etFloat),
                       Field(9, "Total", etBCD), Field(4, "Photo", etBlob, estGraphic)};
  definition.fields[2].SetDecimals(2);
  definition.fields[3].SetDecimals(2);
  definition.fields[4].SetCompressionLevel(9);
  ASSERT_EQ(Check(definition), "no error");
  const auto& f = definition.fields;
  EXPECT_EQ(f[0].Name(), "_Name");
  // Size 12 given to an integer is reset to 0, not refused.
  EXPECT_EQ(f[1].Size(), 0);     // sizeless type
  EXPECT_EQ(f[2].Decimals(), 0); // decimals only for BCD
  EXPECT_EQ(f[3].Decimals(), 2);
  // Fields given numbers 7, 3, 5, 9 and 4 come back numbered 1 to 5 in list order.
  for (size_t i = 0; i < f.size(); ++i)
    EXPECT_EQ(f[i].Number(), static_cast<int>(i + 1));
}

// An over-long name is shortened, not refused: 70 characters come back as the first 60.
TEST(DataFileChecksTest, NamesAreCutToSixtyCharacters) {
  TDefinition definition;
  definition.fields[1].SetName(std::string(70, 'n'));
  ASSERT_EQ(Check(definition), "no error");
  EXPECT_EQ(definition.fields[1].Name(), std::string(60, 'n'));
}

} // namespace
} // namespace vx
