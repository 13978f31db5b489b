// Field and index definitions of vxdb create: every type with its size rules, the options
// (a value text may hold ':'), names in the table's code page, and the usage errors that
// name the definition and what is wrong.
#include "tools/FieldDefinition.h"

#include "platform/Locale.h"
#include "tools/Command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vx::tools {
namespace {

// Every case parses under locale 0, whose code page the expected messages below give as 1251, so
// characters outside that page are refused.
const TTextLocale& Ansi() {
  return TTextLocale::Get(0);
}

TEST(FieldDefinition, ReadsEveryType) {
  const struct {
    const char* definition;
    uint8_t type, subtype;
    int size, decimals;
  } cases[] = {
      {"A:string:30", etString, estNone, 30, 0},
      {"A:FixedChar:5", etString, estFixedChar, 5, 0},
      {"A:guid", etString, estGuid, 38, 0},
      {"A:guid:38", etString, estGuid, 38, 0},
      {"A:widestring:8", etString, estWideString, 8, 0},
      {"A:smallint", etSmallInt, estNone, 0, 0},
      {"A:integer", etInteger, estNone, 0, 0},
      {"A:autoinc", etInteger, estAutoInc, 0, 0},
      {"A:word", etWord, estNone, 0, 0},
      {"A:boolean", etBoolean, estNone, 0, 0},
      {"A:float", etFloat, estNone, 0, 0},
      {"A:currency", etFloat, estCurrency, 0, 0},
      {"A:bcd", etBCD, estNone, 0, 0},
      {"A:bcd:4", etBCD, estNone, 0, 4},
      {"A:date", etDate, estNone, 0, 0},
      {"A:time", etTime, estNone, 0, 0},
      {"A:timestamp", etTimestamp, estNone, 0, 0},
      {"A:bytes:16", etBytes, estNone, 16, 0},
      {"A:varbytes:16", etVarBytes, estNone, 16, 0},
      {"A:largeint", etLargeInt, estNone, 0, 0},
      {"A:blob", etBlob, estNone, 0, 0},
      {"A:memo", etBlob, estMemo, 0, 0},
      {"A:graphic", etBlob, estGraphic, 0, 0},
  };
  // Each definition is parsed as field number 3, so the Number check shows the ordinal comes from
  // the argument, not from the text. guid gets size 38 whether or not :38 is written, and for bcd
  // the number is read as decimals while size stays 0.
  for (const auto& c : cases) {
    const TFieldDescriptor field = ParseFieldDefinition(c.definition, 3, Ansi());
    EXPECT_EQ(field.Number(), 3) << c.definition;
    EXPECT_EQ(field.Name(), "A") << c.definition;
    EXPECT_EQ(field.Type(), c.type) << c.definition;
    EXPECT_EQ(field.Subtype(), c.subtype) << c.definition;
    EXPECT_EQ(field.Size(), c.size) << c.definition;
    EXPECT_EQ(field.Decimals(), c.decimals) << c.definition;
  }
}

TEST(FieldDefinition, ReadsOptionsWhoseValuesHoldColons) {
  // The expectations show that a colon inside an option's value does not end it: the default keeps
  // the whole time of day, and each value stops only at the colon before the next option, min= and
  // then max=.
  const TFieldDescriptor start = ParseFieldDefinition(
      "Start:timestamp:required:default=2026-12-12 08:30:15:min=2000-01-01 00:00:"
      "max=CURRENT_TIMESTAMP",
      1, Ansi());
  EXPECT_TRUE(start.Required());
  EXPECT_EQ(start.DefaultValue(), "2026-12-12 08:30:15");
  EXPECT_EQ(start.MinValue(), "2000-01-01 00:00");
  EXPECT_EQ(start.MaxValue(), "CURRENT_TIMESTAMP");
  // compress= sets the compression level of a memo, and without the required option the field is
  // not required.
  const TFieldDescriptor notes = ParseFieldDefinition("Notes:memo:compress=6", 1, Ansi());
  EXPECT_EQ(notes.CompressionLevel(), 6);
  EXPECT_FALSE(notes.Required());
}

TEST(FieldDefinition, KeepsNamesAndTextsInTheTablesCodePage) {
  // The UTF-8 name and default are expected back as single-byte text in the locale's code page.
  const TFieldDescriptor field =
      ParseFieldDefinition("\xD0\x98\xD0\xBC\xD1\x8F:string:10:default=\xD0\xB0", 1, Ansi());
  EXPECT_EQ(field.Name(), "\xC8\xEC\xFF"); // "Имя" in windows-1251
  EXPECT_EQ(field.DefaultValue(), "\xE0");
}

TEST(FieldDefinition, NamesTheDefinitionAndWhatIsWrong) {
  const struct {
    const char* definition;
    const char* what;
  } cases[] = {
      {"Name", "expected NAME:TYPE"},
      {":string:5", "expected NAME:TYPE"},
      {"Name:text:5", "unknown type 'text' (one of string, fixedchar, guid,"},
      {"Name:string", "string needs a size (string:N)"},
      {"Name:string:required", "string needs a size (string:N)"},
      {"Name:bytes:x", "bytes needs a size (bytes:N)"},
      {"Age:integer:4", "integer takes no size"},
      {"Id:guid:36", "a guid holds 38 characters"},
      {"Amount:bcd:64", "a bcd field has at most 63 decimals"},
      {"Age:integer:unique", "unknown option 'unique'"},
      {"Age:integer:compress=3", "compress= is for blob, memo and graphic fields"},
      {"Notes:memo:compress=10", "compress= takes a level from 0 to 9"},
      {"Name:string:5:default=\xE4\xB8\xAD", "default has a character the table's code page"},
      {"\xE4\xB8\xAD:integer", "the name has a character the table's code page (1251)"},
  };
  // Only the start of each message is compared, so it may go on, as the unknown-type message does
  // with its list of type names; each begins by quoting the whole definition after 'bad --field
  // definition'.
  for (const auto& c : cases) {
    try {
      ParseFieldDefinition(c.definition, 1, Ansi());
      ADD_FAILURE() << "accepted: " << c.definition;
    } catch (const EUsageError& e) {
      EXPECT_THAT(e.Message(), ::testing::StartsWith("bad --field definition '" +
                                                     std::string(c.definition) + "': " + c.what));
    }
  }
}

// Index field names match the field list regardless of case, as 'name' and 'BORN' show, and map to
// the descriptors' numbers 1 and 2.
TEST(IndexDefinition, ReadsFieldsAndOptions) {
  const std::vector<TFieldDescriptor> fields = {ParseFieldDefinition("Name:string:30", 1, Ansi()),
                                                ParseFieldDefinition("Born:date", 2, Ansi())};
  const TIndexDescriptor index =
      ParseIndexDefinition("ByNameBorn:name;BORN:unique:ci:desc:compress=3", fields, Ansi());
  EXPECT_EQ(index.Name, "ByNameBorn");
  ASSERT_EQ(index.FieldCount, 2);
  EXPECT_EQ(index.Fields[0], 1);
  EXPECT_EQ(index.Fields[1], 2);
  EXPECT_TRUE(index.Unique && index.CaseInsensitive && index.Descending);
  // The option compress=3 is expected to come back as the enumerator kcFull.
  EXPECT_EQ(index.Compression, kcFull);
  // ParseKeyFields also takes RecordID, a name outside the field list, and maps it to
  // kRecordIDField.
  EXPECT_EQ(ParseKeyFields("RecordID;Born", fields, Ansi(), "--primary"),
            (std::vector<int16_t>{kRecordIDField, 2}));

  // These are refused with EUsageError: an unknown field, a definition with no fields, an empty
  // name after ';', compress=4, and the option cs.
  for (const char* definition :
       {"ByX:Nope", "ByName", "ByName:Name;", "ByName:Name:compress=4", "ByName:Name:cs"}) {
    EXPECT_THROW(ParseIndexDefinition(definition, fields, Ansi()), EUsageError) << definition;
  }
}

} // namespace
} // namespace vx::tools
