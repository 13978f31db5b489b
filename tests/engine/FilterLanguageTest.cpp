// Filter texts on a cursor: the records each text lets through (by RecordID), under the
// case-insensitive and no-partial-compare options, over a table with NULLs, duplicates,
// Cyrillic and mixed-case strings; and the exact message, line and column of faulty texts.
#include "EngineFixture.h"
#include "engine/DataCursor.h"
#include "engine/filters/ExpCompute.h"
#include "platform/Exceptions.h"
#include "storage/ValueText.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vx {
namespace {

struct TPerson {
  std::string Name; // UTF-8
  std::optional<int32_t> Age;
  std::optional<double> Score;
  std::string Born; // a date text, or empty for NULL
  std::optional<bool> Active;
  std::string Words;
};

// RecordIDs 1 to 10, in this order.
const std::vector<TPerson> kPeople = {
    {"Smith", 30, 1.5, "1990-05-17", true, "the quick brown fox"},
    {"Smithers", 45, 2.25, "1979-01-01", false, "Quick quick QUICK"},
    {"SMITH", {}, {}, "", {}, ""},
    {"smith", 30, -1, "2000-02-29", true, "lazy dog"},
    {"", 7, 10, "2020-12-31", false, "jumps over"},
    {"Иванов", 30, 0.5, "1990-05-17", true, "быстрая лиса"},
    {"ИВАНОВ", 12, 12, "2001-01-01", false, "Лиса"},
    {"Smi*", 1, 3, "1985-07-04", true, "the"},
    {"O'Brien", -5, 2.5, "1999-12-31", {}, "a_b 50%"},
    {"Ab*c", 2, 2, "2010-06-15", true, "alpha beta"},
};

struct TCase {
  const char* Text;
  const char* Ids;
};

class FilterLanguageTest : public ::testing::Test {
protected:
  void SetUp() override {
    TTableStructure structure;
    structure.Fields = {TFieldDescriptor(1, "Name", etString, estNone, 20),
                        TFieldDescriptor(2, "Age", etInteger),
                        TFieldDescriptor(3, "Score", etFloat),
                        TFieldDescriptor(4, "Born", etDate),
                        TFieldDescriptor(5, "Active", etBoolean),
                        TFieldDescriptor(6, "Words", etString, estNone, 60)};
    structure.Locale = 1049; // Russian: windows-1251 text, collation by the locale
    TIndexDescriptor byName = TIndexDescriptor::OnFields("ByName", {1});
    byName.CaseInsensitive = true;
    structure.Indexes = {byName};
    db.CreateTable("People", structure);
    TDataTable& table = db.OpenTable("People");
    const TTextLocale& locale = table.DataFile().TextLocale();
    for (const TPerson& p : kPeople) {
      const int32_t n = test::AppendRecordWith(table, [&](TDataFile& data, uint8_t* image) {
        auto put = [&](int field, const void* value) {
          data.PutFieldValue(image, *data.FindField(field), value);
        };
        const std::string name = *locale.FromUtf8(p.Name);
        const std::string words = *locale.FromUtf8(p.Words);
        put(1, name.empty() ? nullptr : name.c_str());
        put(2, p.Age ? &*p.Age : nullptr);
        put(3, p.Score ? &*p.Score : nullptr);
        const std::optional<int32_t> born = ParseDateValue(p.Born);
        put(4, born ? &*born : nullptr);
        const uint16_t active = p.Active.value_or(false) ? 1 : 0;
        put(5, p.Active ? &active : nullptr);
        put(6, words.empty() ? nullptr : words.c_str());
      });
      test::UpdateKeys(table, n, true);
    }
    db.CloseTable(table);
    cursor = std::make_unique<TDataCursor>(db);
    cursor->SetTableName("People");
    cursor->Open();
  }

  // The RecordIDs of the records the filter lets through, ascending, blank-separated.
  std::string Passing(const std::string& text, bool ignoreCase = false, bool noPartial = false) {
    const TTextLocale& locale = cursor->Table()->DataFile().TextLocale();
    TFilter& filter = cursor->AddFilter(*locale.FromUtf8(text), ignoreCase, noPartial);
    cursor->ActivateFilter(&filter);
    std::vector<int32_t> ids;
    std::vector<uint8_t> record(static_cast<size_t>(cursor->RecordSize()));
    cursor->First();
    while (cursor->GetNextRecord(record.data()) == 0) {
      int32_t id = 0;
      GetFieldValue(record.data(), *cursor->Table()->DataFile().FindField(kRecordIDField), &id);
      ids.push_back(id);
    }
    cursor->RemoveFilter(&filter);
    std::sort(ids.begin(), ids.end());
    std::string result;
    for (int32_t id : ids)
      result += (result.empty() ? "" : " ") + std::to_string(id);
    return result;
  }
  void Expect(std::initializer_list<TCase> cases, bool ignoreCase = false, bool noPartial = false) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Text);
      EXPECT_EQ(Passing(c.Text, ignoreCase, noPartial), c.Ids);
    }
  }
  std::string ErrorOf(const std::string& text) {
    return test::EngineErrorOf([&] { cursor->AddFilter(text, false, false); });
  }

  test::TTempDir dir;
  test::TEngineSide side;
  TDataDirectory& db = side.Open(dir.Path().string());
  std::unique_ptr<TDataCursor> cursor;
};

TEST_F(FilterLanguageTest, ComparisonsAndTheirNullRules) {
  Expect({
      {"Age = 30", "1 4 6"},
      {"[ Age ] = 30 /* thirty */ -- a comment", "1 4 6"},
      {"\"Name\" = 'O''Brien'", "9"},
      {"Name = #83 || 'mith'", "1"}, // #83 is S
      {"30 = Age", "1 4 6"},
      {"Age <> 30", "2 3 5 7 8 9 10"}, // a NULL Age is not 30
      {"Age = NULL", "3"},
      {"Age IS NULL", "3"},
      {"Age <> NULL", "1 2 4 5 6 7 8 9 10"},
      {"Age IS NOT NULL", "1 2 4 5 6 7 8 9 10"},
      {"Age < 5", "8 9 10"}, // never the NULL Age
      {"5 > Age", "8 9 10"},
      {"Age >= 30", "1 2 4 6"},
      {"Age < 2.5", "8 9 10"}, // the constant is not narrowed to 2
      {"Age = 2.5", ""},
      {"Name = ''", "5"},         // the empty literal is NULL
      {"Name < 'B'", "5 6 7 10"}, // NULL counts as empty; Russian sorts Cyrillic first
      {"Name = 'Smith'", "1"},
      {"Name = 'Smi*'", "1 2 8"},
      {"Name = '*'", "1 2 3 4 5 6 7 8 9 10"},
      {"Name <> '*'", ""},
      {"Name = 'Smithersmithersmithers'", ""}, // longer than the column
      {"Name = 'иванов'", ""},
      {"Name = 'Иванов'", "6"},
      {"Active = TRUE", "1 4 6 8 10"},
      {"Active", "1 4 6 8 10"},
      {"NOT Active", "2 3 5 7 9"}, // NOT of NULL is true: two-valued logic
      {"Born = '1990-05-17'", "1 6"},
      {"Born > '2000-01-01' AND Born < '2010-12-31'", "4 7 10"},
      {"Score > Age", "5 8 9"},
      {"Age > 10 Score < 0 further words", "1 2 4 6 7"},
  });
}

TEST_F(FilterLanguageTest, CaseInsensitiveAndPartialOptions) {
  Expect(
      {
          {"Name = 'smith'", "1 3 4"},
          {"Name = 'SMI*'", "1 2 3 4 8"},
          {"Name <> 'smith'", "2 5 6 7 8 9 10"},
          {"Name = 'иванов'", "6 7"},
          {"Name LIKE 'smith'", "4"}, // the option does not apply to LIKE
      },
      true);
  Expect(
      {
          {"Name = 'Smi*'", "8"}, // the asterisk is a character
          {"Name = 'Ab*c'", "10"},
          {"Name = '*'", ""},
      },
      false, true);
  Expect({{"Name = 'smi*'", "8"}}, true, true);
}

TEST_F(FilterLanguageTest, LikeInBetweenAndUpperLower) {
  Expect({
      {"Name LIKE 'Smi%'", "1 2 8"},
      {"Name LIKE 'Smith'", "1"}, // no prefix match without a percent sign
      {"Name NOT LIKE 'Smi%'", "3 4 5 6 7 9 10"},
      {"Name LIKE '%'", "1 2 3 4 5 6 7 8 9 10"},
      {"Name NOT LIKE '%'", ""},
      {"Name LIKE '%th'", "1 4"},
      {"Name LIKE '%mi%'", "1 2 4 8"},
      {"Name LIKE 'S_ith%'", "1 2"},
      {"Name LIKE 'Smi\\*' ESCAPE '\\'", "8"},
      {"Words LIKE '%50\\%' ESCAPE '\\'", "9"},
      {"Words LIKE '%a\\_b%' ESCAPE '\\'", "9"},
      {"Name LIKE 'ив%'", ""},
      {"UPPER(Name) = UPPER('иванов')", "6 7"},
      {"LOWER(Name) = 'smith'", "1 3 4"},
      {"UPPER(Name) LIKE 'SMI%'", "1 2 3 4 8"},
      {"Age IN (1, 7, 30)", "1 4 5 6 8"},
      {"Age NOT IN (1, 7, 30)", "2 3 7 9 10"},
      {"Name IN ('Smith', 'SMITH', '')", "1 3 5"},
      {"Age BETWEEN 2 AND 12", "5 7 10"},
      {"Age NOT BETWEEN 2 AND 12", "1 2 3 4 6 8 9"},
      {"Born BETWEEN '1985-01-01' AND '1999-12-31'", "1 6 8 9"},
  });
}

TEST_F(FilterLanguageTest, ArithmeticFunctionsAndConversions) {
  Expect({
      {"Age + 5 = 35", "1 4 6"},
      {"Age * 2 - 1 = 13", "5"},
      {"Age / 4 = 7.5", "1 4 6"}, // integers divide into a Float
      {"Age MOD 7 = 2", "1 4 6 10"},
      {"-Age MOD 7 = -5", "7"}, // the sign of the dividend,
      {"Age / 0 IS NULL", "1 2 3 4 5 6 7 8 9 10"},
      {"Score + 0.5 = 2", "1"},
      {"Born + 1 = '1990-05-18'", "1 6"},
      {"Born - CAST('1990-01-01' AS DATE) = 136", "1 6"},
      {"LENGTH(Name) = 5", "1 3 4"},
      {"LENGTH(Name) = 0", "5"},
      {"LEFT(Name FOR 3) = 'Smi'", "1 2 8"},
      {"RIGHT(Name, 2) = 'rs'", "2"},
      {"SUBSTRING(Name FROM 2 FOR 3) = 'mit'", "1 2 4"},
      {"SUBSTRING(Name FROM -3) = 'Smith'", "1"},
      {"POS('ith' IN Name) = 3", "1 2 4"},
      {"POSITION('x' IN Name) = 0", "1 2 3 4 5 6 7 8 9 10"},
      {"OCCURS('quick' IN Words) = 1", "1 2"},
      {"REPLACE('quick' WITH 'slow' IN Words) = 'the slow brown fox'", "1"},
      {"TRIM(LEADING 'S' FROM Name) = 'mith'", "1"},
      {"ALLTRIM(' ' || Name || '  ') = 'Smith'", "1"},
      {"CONCAT(Name WITH '!') = 'Smith!'", "1"},
      {"Name || NULL = 'Smith'", "1"},
      {"REPEAT('ab' FOR 2) = 'abab' AND Age = 7", "5"},
      {"UPPER(Name) = 'ИВАНОВ'", "6 7"},
      {"CAST(Age AS CHAR(2)) = '30'", "1 4 6"},
      {"CAST(Score AS INTEGER) = 2", "2 9 10"},
      {"CAST('abc' AS INTEGER) IS NULL", "1 2 3 4 5 6 7 8 9 10"},
      {"EXTRACT(YEAR FROM Born) = 1990", "1 6"},
      {"EXTRACT(DAYOFWEEK FROM Born) = 4", "1 5 6 8"}, // Thursdays
      {"EXTRACT(WEEK FROM Born) = 53", "5"},
      {"EXTRACT(WEEK FROM Born) = 1", "2 7"},
      {"EXTRACT(WEEK FROM Born) = 52", "9"},
      {"EXTRACT(HOUR FROM Born) = 0", "1 2 4 5 6 7 8 9 10"},
      {"ABS(Age) = 5", "9"},
      {"ROUND(Score) = 3", "8 9"}, // halves away from zero,
      {"ROUND(Score TO 1) = 2.3", "2"},
      {"TRUNC(Score) = 2", "2 9 10"},
      {"CEILING(Score) = 2", "1 10"},
      {"FLOOR(Score) = -1", "4"},
      {"SIGN(Age) = -1", "9"},
      {"Score >= 0 AND SQRT(Score) < 1", "6"},
      {"LOG(Score) IS NULL AND Score IS NOT NULL", "4"},
      {"POWER(2 TO Age) = 4", "10"},
      {"IF(Age > 20 THEN 'old' ELSE 'young') = 'old'", "1 2 4 6"},
      {"IFNULL(Age THEN -1 ELSE Age) = -1", "3"},
      {"COALESCE(Age, Score, 99) = 99", "3"},
      {"NULLIF(Age, 30) IS NULL", "1 3 4 6"},
      {"CASE Age WHEN 30 THEN 'a' WHEN 7 THEN 'b' END = 'b'", "5"},
      {"CASE WHEN Age > 40 THEN 1 ELSE 0 END = 1", "2"},
      {"YEARSFROMMSECS(Age * 31536000000) = Age", "1 2 3 4 5 6 7 8 9 10"},
      {"PI > 3.14 AND CURRENT_DATE > '2020-01-01' AND Age = 1", "8"},
      {"LENGTH(CURRENT_GUID) = 38 AND RAND() < 1 AND Age = 1", "8"},
      {"TEXTSEARCH('quick' IN Words)", "1 2"},
      {"TEXTSEARCH('qu* fox' IN Words)", "1"},
      {"TEXTSEARCH('the' IN Words)", "1 2 3 4 5 6 7 8 9 10"}, // a stop word only
      {"TEXTSEARCH('лиса' IN Words)", "6 7"},
      {"TEXTOCCURS('quick' IN Words) = 3", "2"},
  });
}

// Integer results beyond the 64-bit range wrap around instead of overflowing (which is
// undefined), then narrow to their type, as integer arithmetic does everywhere else.
TEST_F(FilterLanguageTest, IntegerResultsBeyondTheirRangeWrapAround) {
  Expect({
      {"-(-9223372036854775807 - 1) < 0", "1 2 3 4 5 6 7 8 9 10"},
      {"ABS(-9223372036854775807 - 1) < 0", "1 2 3 4 5 6 7 8 9 10"},
      {"-(Age - 9223372036854775807 - 2) < 0", "8 9"}, // Ages 1 and -5 wrap
      {"Born + 9223372036854775807 IS NOT NULL", "1 2 4 5 6 7 8 9 10"},
      {"Born - (-9223372036854775807 - 1) IS NOT NULL", "1 2 4 5 6 7 8 9 10"},
  });
}

// LIKE by its definition, with the escape character \\ and byte equality: % matches any
// run of characters, _ one character, \\ makes the next pattern character literal (at the
// end of the pattern it is itself).
bool LikeByDefinition(std::string_view value, std::string_view pattern) {
  if (pattern.empty()) return value.empty();
  if (pattern[0] == '%')
    return LikeByDefinition(value, pattern.substr(1)) ||
           (!value.empty() && LikeByDefinition(value.substr(1), pattern));
  const bool escaped = pattern[0] == '\\' && pattern.size() > 1;
  const char c = pattern[escaped ? 1 : 0];
  return !value.empty() && ((!escaped && c == '_') || c == value[0]) &&
         LikeByDefinition(value.substr(1), pattern.substr(escaped ? 2 : 1));
}

TEST(LikeMatchesTest, AgreesWithTheDefinitionOnRandomPatterns) {
  std::mt19937 random(14);
  // Short texts with every kind of item, and longer ones of two letters whose runs repeat
  // themselves (where a search must fall back within a run).
  auto text = [&](std::string_view alphabet, size_t longest) {
    std::string t(random() % (longest + 1), ' ');
    for (char& c : t)
      c = alphabet[random() % alphabet.size()];
    return t;
  };
  const TTextLocale& locale = TTextLocale::Get(0);
  for (int i = 0; i < 40000; ++i) {
    const bool runs = i % 2 == 1;
    const std::string value = runs ? text("aab", 24) : text("ab%_\\", 8);
    const std::string pattern = runs ? text("ab%", 10) : text("ab%_\\", 8);
    ASSERT_EQ(LikeMatches(value, pattern, '\\', locale), LikeByDefinition(value, pattern))
        << "'" << value << "' LIKE '" << pattern << "'";
  }
  // Runs longer than 64 items, with and without underscores, between percent signs.
  // Each is a piece of the value, with underscores in some places and in half of them one
  // letter changed, so that it may or may not be found.
  for (int i = 0; i < 400; ++i) {
    std::string value(400, 'a');
    for (char& c : value)
      c = "aab"[random() % 3];
    std::string run = value.substr(random() % 200, 65 + random() % 130);
    for (char& c : run)
      if (i % 2 == 1 && random() % 5 == 0) c = '_';
    if (i % 4 >= 2) run[random() % run.size()] ^= 'a' ^ 'b';
    const std::string pattern = "%" + run + "%" + text("ab", 2);
    ASSERT_EQ(LikeMatches(value, pattern, '\\', locale), LikeByDefinition(value, pattern))
        << "'" << value << "' LIKE '" << pattern << "'";
  }
}

TEST_F(FilterLanguageTest, FaultyTextsNameTheirLineAndColumn) {
  const std::string prefix = "VXDB Engine Error # 10051 Filter error for the table 'People' - ";
  struct TFault {
    const char* Text;
    const char* Message;
  };
  for (const TFault& f : std::initializer_list<TFault>{
           {"Age >", "Expected expression but instead found  in filter expression at line 1, "
                     "column 6"},
           {"Age = 1 AND\n  (Nmae = 'x')",
            "Expected column name but instead found Nmae in filter expression at line 2, column 4"},
           {"Age", "filter expression must be a boolean expression at line 0, column 0"},
           {"Name = 'abc", "Missing ' in filter expression at line 1, column 12"},
           {"[Name = 'x'", "Missing ] in filter expression at line 1, column 12"},
           {"Age = 1 /* open", "Missing / in filter expression at line 1, column 16"},
           {"(Age = 1", "Missing ) in filter expression at line 1, column 9"},
           {"(Age = 1 Age", "Expected ) but instead found Age in filter expression at line 1, "
                            "column 10"},
           {"Age = #300", "Expected character constant but instead found #300 in filter "
                          "expression at line 1, column 7"},
           {"Age = 1e", "Expected numeric expression but instead found 1e in filter "
                        "expression at line 1, column 7"},
           {"Score < 1E400", "Expected numeric expression but instead found 1E400 in filter "
                             "expression at line 1, column 9"},
           {"People.Age = 1", "Invalid expression . found  in filter expression at line 1, "
                              "column 7"},
           {"SUM(Age) > 1", "Invalid expression SUM found  in filter expression at line 1, "
                            "column 1"},
           {"Age = ?", "Invalid expression ? found  in filter expression at line 1, column 7"},
           {"* = 1", "Invalid expression * found  in filter expression at line 1, column 1"},
           {"Age IN (SELECT Age)", "Invalid expression SELECT found  in filter expression at "
                                   "line 1, column 9"},
           {"LEFT(Name 3) = 'a'", "Expected FOR or , but instead found 3 in filter expression "
                                  "at line 1, column 11"},
           {"TRIM(Name) = 'a'", "Expected LEADING, TRAILING, or BOTH but instead found Name in "
                                "filter expression at line 1, column 6"},
           {"EXTRACT(CENTURY FROM Born) = 1",
            "Expected YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or "
            "MSECOND but instead found CENTURY in filter expression at line 1, column 9"},
           {"CAST(Age AS NUMBER) = 1", "Expected SQL data type but instead found NUMBER in "
                                       "filter expression at line 1, column 13"},
           {"NOT Age", "Expected Boolean expression but instead found Age in filter expression "
                       "at line 1, column 5"},
           {"Age AND Active", "Expected Boolean expression but instead found Age in filter "
                              "expression at line 1, column 1"},
           {"Name + Age = 'x'",
            "Expected String, FixedChar, GUID or Memo expression but instead found Age in "
            "filter expression at line 1, column 8"},
           {"Active = Born", "Expected Boolean expression but instead found Born in filter "
                             "expression at line 1, column 10"},
           {"COALESCE(NULL, NULL) = 1", "At least one of the COALESCE expression arguments must "
                                        "be a non-NULL value at line 1, column 1"},
           {"-- a comment\r\nAge = 'x' OR\r\n\tFoo", "Expected column name but instead found "
                                                     "Foo in filter expression at line 3, "
                                                     "column 2"},
       }) {
    SCOPED_TRACE(f.Text);
    EXPECT_EQ(ErrorOf(f.Text), prefix + f.Message);
  }
}

// Nesting too deep for the recursion of parsing and computing is refused, not a crash.
TEST_F(FilterLanguageTest, DeepTextsAreRefused) {
  const std::string open(5000, '(');
  EXPECT_NE(ErrorOf(open + "Age = 1").find("Invalid expression ( found"), std::string::npos);
  std::string chain = "Age = 1";
  for (int i = 0; i < 5000; ++i)
    chain += " OR Age = 1";
  EXPECT_NE(ErrorOf(chain).find("Invalid expression OR found"), std::string::npos);
  EXPECT_EQ(Passing("((((Age = 1))))"), "8");
  // REPEAT stops at 64 KiB whatever count a record gives it.
  EXPECT_EQ(Passing("LENGTH(REPEAT(Name FOR 2000000000)) BETWEEN 65000 AND 65536"),
            "1 2 3 4 6 7 8 9 10");
}

// A filter whose computation fails raises the error and is left inactive: the cursor goes
// on showing what it showed.
// A wide-string column holds UTF-16; filter texts are in the table's code page. Its values
// are compared as texts of that code page, so that Cyrillic, case-insensitive and prefix
// comparisons and the text functions work on it as on any string.
TEST_F(FilterLanguageTest, WideStringsCompareAsTheirText) {
  TTableStructure structure;
  structure.Fields = {TFieldDescriptor(1, "WName", etString, estWideString, 10)};
  structure.Locale = 1049;
  structure.Indexes = {TIndexDescriptor::OnFields("ByWName", {1})};
  db.CreateTable("Wide", structure);
  TDataCursor wide(db);
  wide.SetTableName("Wide");
  wide.Open();
  TDataFile& data = wide.Table()->DataFile();
  std::vector<uint8_t> image(static_cast<size_t>(wide.RecordSize()));
  // RecordIDs 1 to 5: UTF-16 units, little-endian; the last one is NULL, the fourth holds
  // a character windows-1251 has no place for.
  for (const std::u16string& name :
       {std::u16string(u"Иван"), std::u16string(u"ivan"), std::u16string(u"Smith"),
        std::u16string(u"Sm\u4E2D"), std::u16string()}) {
    wide.InitRecord(image.data());
    std::vector<uint8_t> units;
    for (char16_t unit : name) {
      units.push_back(static_cast<uint8_t>(unit & 0xFF));
      units.push_back(static_cast<uint8_t>(unit >> 8));
    }
    units.insert(units.end(), {0, 0});
    data.PutFieldValue(image.data(), *data.FindField(1), name.empty() ? nullptr : units.data());
    wide.InsertRecord(image.data(), false);
  }
  const TTextLocale& locale = data.TextLocale();
  auto passing = [&](const std::string& text, bool ignoreCase) {
    TFilter& filter = wide.AddFilter(*locale.FromUtf8(text), ignoreCase, false);
    wide.ActivateFilter(&filter);
    std::string ids;
    wide.First();
    while (wide.GetNextRecord(image.data()) == 0) {
      int32_t id = 0;
      GetFieldValue(image.data(), *data.FindField(kRecordIDField), &id);
      ids += (ids.empty() ? "" : " ") + std::to_string(id);
    }
    wide.RemoveFilter(&filter);
    return ids;
  };
  const struct {
    const char* Text;
    bool IgnoreCase;
    const char* Ids;
  } cases[] = {
      {"WName = 'Иван'", false, "1"},
      {"WName = 'иван'", true, "1"},
      {"WName = 'IVAN'", true, "2"},
      {"WName = 'Sm*'", false, "3 4"},
      {"WName LIKE 'Sm_'", false, "4"},
      {"WName = 'Sm?'", false, ""}, // the foreign character is none the user can type
      {"UPPER(WName) = 'ИВАН'", false, "1"},
      {"LENGTH(WName) = 4", false, "1 2"},
      {"WName IS NULL", false, "5"},
      {"WName > 'J'", false, "3 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(passing(c.Text, c.IgnoreCase), c.Ids);
  }
}

TEST_F(FilterLanguageTest, AFailedActivationLeavesTheFilterInactive) {
  TFilter& filter = cursor->AddFilter("SQRT(Score) > 1", false, false); // Score -1: invalid
  EXPECT_THROW(cursor->ActivateFilter(&filter), EInvalidOp);
  EXPECT_FALSE(filter.Active());
  EXPECT_EQ(cursor->GetRecordCount(), 10);
  cursor->RemoveFilter(&filter);
  EXPECT_EQ(Passing("Score >= 0 AND SQRT(Score) > 1"), "1 2 5 7 8 9 10");
}

} // namespace
} // namespace vx
