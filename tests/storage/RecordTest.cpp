/*
 * Tests how field values sit in a record buffer: the fixture creates a table, PutFieldValue writes
 * into a buffer of RecordSize bytes and GetFieldValue reads back, with false meaning NULL. Each
 * field starts with a byte at its Offset that is 1 for a value and 0 for NULL, followed by the
 * value bytes. A Blob field holds that byte, then a 32-bit reference at +1, then a 32-bit change
 * counter at +5. The CharCaseTest fixture builds a new table for each call to show how the table's
 * locale and each field's case setting change the strings that are stored.
 */
#include "DataFileFixture.h"
#include "storage/LittleEndian.h"

#include <cstring>

namespace vx {
namespace {

using test::Field;

class RecordTest : public test::DataFileFixture {
protected:
  void SetUp() override {
    // Field 1 is an 8-byte String and field 2 an 8-byte FixedChar String. The buffer is resized
    // from empty, so every test starts with one zeroed record in which every field is NULL.
    Create({Field(1, "S", etString, estNone, 8), Field(2, "Fixed", etString, estFixedChar, 8),
            Field(3, "Flag", etBoolean), Field(4, "Notes", etBlob, estMemo),
            Field(5, "N", etInteger)});
    record.resize(static_cast<size_t>(file->RecordSize()));
  }
  const TFieldDescriptor& F(int number) const { return *file->FindField(number); }
  // The string a String field reads back; "NULL" when it is NULL.
  std::string Read(int number) const {
    char text[64] = {};
    // The false result is mapped to the text "NULL", so the cases can list a NULL read next to
    // ordinary values.
    return GetFieldValue(record.data(), F(number), text) ? std::string(text) : "NULL";
  }
  std::string Stored(int number, const char* value) {
    // Writes and then reads back, so each case checks the value as stored rather than as it was
    // given.
    PutFieldValue(record.data(), F(number), value, nullptr);
    return Read(number);
  }

  std::vector<uint8_t> record;
};

TEST_F(RecordTest, StringsLoseTrailingBlanksAndEmptyOnesAreNull) {
  struct TCase {
    int field;
    const char* value;
    std::string_view read;
  };
  // "Augustaaaaa" has 11 characters and is cut to the declared 8, giving "Augustaa". Only field 1
  // drops trailing blanks, so "    " becomes empty and then NULL there. On the FixedChar field
  // only the empty string is NULL.
  const TCase cases[] = {
      {1, "Ada", "Ada"},       {1, "Ada   ", "Ada"},
      {1, "  Ada", "  Ada"},   {1, "", "NULL"},
      {1, "    ", "NULL"},     {1, "Augustaaaaa", "Augustaa"}, // cut to the declared size
      {2, "Ada   ", "Ada   "},                                 // FixedChar keeps its blanks
      {2, "    ", "    "},     {2, "", "NULL"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Stored(c.field, c.value), c.read) << c.field << " '" << c.value << "'";

  // A shorter value leaves no trace of a longer one before it.
  Stored(1, "Augusta");
  Stored(1, "Al");
  // After "Augusta" has been written, the bytes after "Al" are zero, so the value area is cleared
  // and not only overwritten.
  EXPECT_EQ(std::vector<uint8_t>(&record[F(1).Offset()], &record[F(1).Offset()] + 10),
            (std::vector<uint8_t>{1, 'A', 'l', 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(RecordTest, BooleansAreStoredAsZeroOrOne) {
  // Each given value is written as a little-endian 16-bit value. Both 2 and 0xFFFF read back as 1.
  for (auto [given, stored] : {std::pair<uint16_t, uint16_t>{0, 0}, {1, 1}, {2, 1}, {0xFFFF, 1}}) {
    uint8_t value[2];
    PutLE<uint16_t>(value, given);
    PutFieldValue(record.data(), F(3), value, nullptr);
    uint8_t read[2] = {};
    ASSERT_TRUE(GetFieldValue(record.data(), F(3), read));
    EXPECT_EQ(GetLE<uint16_t>(read), stored) << given;
  }
}

TEST_F(RecordTest, NullZeroesTheValueAndABlobKeepsItsChangeCounter) {
  const int32_t n = -5;
  PutFieldValue(record.data(), F(5), &n, nullptr);
  int32_t read = 0;
  ASSERT_TRUE(GetFieldValue(record.data(), F(5), &read));
  EXPECT_EQ(read, -5);
  // A null pointer as the value makes the field NULL and also zeroes its four value bytes after
  // the null byte.
  PutFieldValue(record.data(), F(5), nullptr, nullptr);
  EXPECT_FALSE(GetFieldValue(record.data(), F(5), &read));
  EXPECT_TRUE(FieldIsNull(record.data(), F(5)));
  EXPECT_EQ(GetLE<int32_t>(&record[F(5).Offset() + 1]), 0);

  const size_t blob = static_cast<size_t>(F(4).Offset());
  // Gives the Blob field reference 12, which sets its null byte to 1. The counter at +5 is then
  // set by hand so that it can be seen to survive the NULL write.
  PutBlobReference(record.data(), F(4), 12, false);
  PutLE<int32_t>(&record[blob + 5], 99); // the value's change counter
  EXPECT_EQ(record[blob], 1);
  PutFieldValue(record.data(), F(4), nullptr, nullptr);
  EXPECT_EQ(record[blob], 0);
  EXPECT_EQ(GetLE<int32_t>(&record[blob + 1]), 0);
  EXPECT_EQ(GetLE<int32_t>(&record[blob + 5]), 99);
}

TEST_F(RecordTest, ABlobReferenceIsNullByItsBlockOrByWhatTheOpenValueHolds) {
  struct TCase {
    int32_t reference;
    bool openValueEmpty;
    uint8_t nullByte;
  };
  // Reference 0 gives NULL whether or not the open value is empty. The case with reference 7 gives
  // a value. With reference -3, the result depends on openValueEmpty: empty gives NULL and not
  // empty gives a value.
  const TCase cases[] = {{0, false, 0}, {7, true, 1}, {-3, true, 0}, {-3, false, 1}};
  for (const TCase& c : cases) {
    PutBlobReference(record.data(), F(4), c.reference, c.openValueEmpty);
    EXPECT_EQ(record[static_cast<size_t>(F(4).Offset())], c.nullByte) << c.reference;
    int32_t read = 0;
    // The reference is read back only for the cases that are not NULL.
    if (c.nullByte == 1) {
      ASSERT_TRUE(GetFieldValue(record.data(), F(4), &read));
      EXPECT_EQ(read, c.reference);
    }
  }
}

TEST_F(RecordTest, VirtualFieldsAreNotSetThroughFieldValues) {
  const int32_t id = 1234;
  // Writing the RecordID field through PutFieldValue leaves its bytes zero. Only a direct write at
  // RecordLayout::RecordID changes what GetFieldValue reads.
  PutFieldValue(record.data(), TFieldDescriptor::RecordIDField(), &id, nullptr);
  EXPECT_EQ(GetLE<int32_t>(&record[RecordLayout::RecordID]), 0);
  PutLE<int32_t>(&record[RecordLayout::RecordID], id);
  int32_t read = 0;
  EXPECT_TRUE(GetFieldValue(record.data(), TFieldDescriptor::RecordIDField(), &read));
  EXPECT_EQ(read, 1234);
}

} // namespace
} // namespace vx

namespace vx {
namespace {

using test::Field;

class CharCaseTest : public test::DataFileFixture {
protected:
  // What an upper-case and a lower-case String field of a table in `locale` hold for
  // `value`, joined by "|".
  std::string Cased(uint32_t locale, const char* value) {
    TFieldDescriptor upper = Field(1, "U", etString, estNone, 20);
    upper.SetCharCase(ccUpper);
    TFieldDescriptor lower = Field(2, "L", etString, estNone, 20);
    lower.SetCharCase(ccLower);
    TTableProperties properties;
    properties.Locale = locale;
    Create({upper, lower}, properties);
    std::vector<uint8_t> record(static_cast<size_t>(file->RecordSize()));
    char read[2][32] = {};
    for (int i = 0; i < 2; ++i) {
      // Written through the file's own PutFieldValue; the expected results show that this applies
      // the field's case in the table's locale.
      file->PutFieldValue(record.data(), file->Fields()[i], value);
      GetFieldValue(record.data(), file->Fields()[i], read[i]);
    }
    return std::string(read[0]) + "|" + read[1];
  }
};

TEST_F(CharCaseTest, StringsTakeTheirFieldsCaseInTheTablesLocale) {
  // Trailing blanks are dropped as well as the case being changed, so "Ada Lovelace  " ends
  // without its two blanks.
  EXPECT_EQ(Cased(0, "Ada Lovelace  "), "ADA LOVELACE|ada lovelace");
  EXPECT_EQ(Cased(1033, "mIxEd 42"), "MIXED 42|mixed 42");
  // Locale 0 cases windows-1251 text: "Привет" and its cases.
  EXPECT_EQ(Cased(0, "\xCF\xF0\xE8\xE2\xE5\xF2"),
            "\xCF\xD0\xC8\xC2\xC5\xD2|\xEF\xF0\xE8\xE2\xE5\xF2");
  EXPECT_EQ(Cased(0, "\xB8"), "\xA8|\xB8"); // "ё"
  // English (United States) text is windows-1252: "café".
  EXPECT_EQ(Cased(1033, "caf\xE9"), "CAF\xC9|caf\xE9");
}

TEST_F(CharCaseTest, FieldNamesMatchWithoutRegardToCaseInTheSystemCasing) {
  // The table is created with default properties. Both the upper-case and the lower-case spelling
  // below must find the one field.
  Create({Field(1, "\xC8\xEC\xFF", etString, estNone, 10)});            // "Имя"
  EXPECT_EQ(file->FindFieldByName("\xC8\xCC\xDF"), &file->Fields()[0]); // "ИМЯ"
  EXPECT_EQ(file->FindFieldByName("\xE8\xEC\xFF"), &file->Fields()[0]); // "имя"
}

} // namespace
} // namespace vx
