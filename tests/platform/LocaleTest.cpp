/*
 * Tests the locale layer: the list of installed locales keyed by LCID, the text locale that
 * TTextLocale::Get returns for an LCID, and the code page, casing, collation, character order and
 * format settings that each locale carries. Most tests fetch a locale through Get and use the
 * Bytes helper to convert UTF-8 literals into that locale's single-byte code page. They then check
 * the engine's answer on those bytes. A character the page lacks therefore fails the test at
 * conversion instead of producing a wrong comparison. Other tests call Get and Compare from
 * several threads, to check that first use creates one shared instance and that concurrent
 * comparisons agree.
 */
#include "platform/Locale.h"

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/LocaleFormatSettings.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace vx {
namespace {

// LCID numbers used across the tests. GermanPhoneBook is a sort-order variant: a later test shows
// it is available but kept out of the installed list.
constexpr TLCID EnglishUS = 1033;
constexpr TLCID Russian = 1049;
constexpr TLCID German = 1031;
constexpr TLCID Turkish = 1055;
constexpr TLCID GermanPhoneBook = 0x10407;

// A linear search of the installed list that returns null for an unlisted LCID. The only caller
// asserts that the result is non-null before it dereferences it.
const TLocaleInfo* FindInstalled(TLCID lcid) {
  for (const TLocaleInfo& info : InstalledLocales())
    if (info.Lcid == lcid) return &info;
  return nullptr;
}

// Reduces a comparison result to -1, 0 or 1 so that results can be matched against expected signs
// whatever their magnitude. For example, 17 gives 1 - 0 = 1, and -4 gives 0 - 1 = -1.
int Sign(int value) {
  return (value > 0) - (value < 0);
}

// Converts UTF-8 to the locale's code page, failing the test when it cannot.
std::string Bytes(const TTextLocale& locale, std::string_view utf8) {
  // When conversion fails, the test is marked failed but keeps running with an empty string, so
  // later expectations see empty text instead of a crash on an empty optional.
  std::optional<std::string> text = locale.FromUtf8(utf8);
  EXPECT_TRUE(text.has_value()) << utf8;
  return text.value_or("");
}

TEST(LocaleTest, InstalledLocalesCarryWindowsNamesAndCodePages) {
  struct Case {
    TLCID lcid;
    const char* name;
    const char* shortName;
    int codePage;
  };
  const Case cases[] = {
      {1033, "English (United States)", "ENU", 1252},
      {2057, "English (United Kingdom)", "ENG", 1252},
      {1049, "Russian (Russia)", "RUS", 1251},
      {25, "Russian", "RUS", 1251},
      {1031, "German (Germany)", "DEU", 1252},
      {1036, "French (France)", "FRA", 1252},
      {3084, "French (Canada)", "FRC", 1252},
      {1045, "Polish (Poland)", "PLK", 1250},
      {1058, "Ukrainian (Ukraine)", "UKR", 1251},
      {1032, "Greek (Greece)", "ELL", 1253},
      {1055, "Turkish (Turkey)", "TRK", 1254},
      {1037, "Hebrew (Israel)", "HEB", 1255},
      {1025, "Arabic (Saudi Arabia)", "ARA", 1256},
      {1061, "Estonian (Estonia)", "ETI", 1257},
      {1066, "Vietnamese (Vietnam)", "VIT", 1258},
      {1054, "Thai (Thailand)", "THA", 874},
      {1068, "Azerbaijani (Latin, Azerbaijan)", "AZE", 1254},
      {2092, "Azerbaijani (Cyrillic, Azerbaijan)", "AZC", 1251},
      {9242, "Serbian (Latin, Serbia)", "SRR", 1250},
      {10266, "Serbian (Cyrillic, Serbia)", "SRR", 1251},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lcid);
    // An unlisted LCID ends the whole test, not just this case, because the pointer is
    // dereferenced on the next lines.
    const TLocaleInfo* info = FindInstalled(c.lcid);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Name, c.name);
    EXPECT_EQ(info->ShortName, c.shortName);
    // AbbrevLangName must give the same short name as the installed list for every listed LCID.
    EXPECT_EQ(AbbrevLangName(c.lcid), c.shortName);
    EXPECT_TRUE(IsLocaleAvailable(c.lcid));
    // For a listed LCID, Get must return a locale that reports that same LCID, not the built-in
    // fallback examined in a later test.
    const TTextLocale& locale = TTextLocale::Get(c.lcid);
    EXPECT_EQ(locale.Lcid(), c.lcid);
    EXPECT_EQ(locale.CodePage(), c.codePage);
  }
}

TEST(LocaleTest, ListHoldsEachLcidOnceAndOnlyLocalesWithAnEightBitCodePage) {
  std::set<TLCID> seen;
  for (const TLocaleInfo& info : InstalledLocales()) {
    // Zero is never a listed LCID, although IsLocaleAvailable and Get both accept it as the
    // built-in locale.
    EXPECT_NE(info.Lcid, 0u);
    // set::insert sets .second to false for a value already present, so an LCID listed twice is
    // reported with its number.
    EXPECT_TRUE(seen.insert(info.Lcid).second) << info.Lcid;
    EXPECT_FALSE(info.Name.empty());
  }
  EXPECT_GT(seen.size(), 100u);
  // Chinese and Japanese text has no 8-bit code page, Hindi none at all; the German phone
  // book is a sort order of an installed locale, which the engine lists itself.
  for (TLCID lcid : {2052u, 1041u, 1081u, GermanPhoneBook})
    EXPECT_EQ(seen.count(lcid), 0u) << lcid;
  EXPECT_FALSE(IsLocaleAvailable(2052));
  EXPECT_FALSE(IsLocaleAvailable(0x7777));
  // Availability is wider than the list: LCID 0 and the phone-book sort order are available
  // although neither is listed, while a listed-only check would reject them.
  EXPECT_TRUE(IsLocaleAvailable(0));
  EXPECT_TRUE(IsLocaleAvailable(GermanPhoneBook));
  // The language name still exists for a locale without a table code page.
  EXPECT_EQ(AbbrevLangName(2052), "CHS");
  // Zero and unknown LCIDs give an empty abbreviation rather than failing.
  EXPECT_EQ(AbbrevLangName(0), "");
  EXPECT_EQ(AbbrevLangName(0x7777), "");
}

TEST(LocaleTest, UnavailableLocalesFallBackToTheBuiltInOne) {
  const TTextLocale& builtIn = TTextLocale::Get(0);
  EXPECT_EQ(builtIn.Lcid(), 0u);
  EXPECT_EQ(builtIn.CodePage(), 1251);
  // Unavailable LCIDs return the very object that Get(0) returns. The check compares addresses, so
  // a separate copy with equal settings would not pass.
  EXPECT_EQ(&TTextLocale::Get(2052), &builtIn);
  EXPECT_EQ(&TTextLocale::Get(0x7777), &builtIn);
  EXPECT_EQ(&TTextLocale::Get(Russian), &TTextLocale::Get(Russian));
  // The phone-book variant gets an instance that reports its own LCID, rather than the German
  // locale or the built-in fallback.
  EXPECT_EQ(TTextLocale::Get(GermanPhoneBook).Lcid(), GermanPhoneBook);
}

TEST(LocaleTest, ConcurrentFirstUseGivesOneInstance) {
  constexpr TLCID lcid = 1050; // not used by other tests, so created here
  std::vector<const TTextLocale*> seen(4);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot of seen, so the vector needs no locking. All four
  // pointers must then be equal, even though the first calls to Get for this LCID overlap.
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = &TTextLocale::Get(lcid); });
  for (std::thread& thread : threads)
    thread.join();
  for (const TTextLocale* locale : seen)
    EXPECT_EQ(locale, seen[0]);
}

TEST(LocaleTest, CasingFollowsTheLocaleAndKeepsWhatHasNoSingleCharacterForm) {
  struct Case {
    TLCID lcid;
    const char* lower;
    const char* upper;
  };
  // Pairs that map both ways.
  const Case pairs[] = {
      {Russian, "абвгдеёжзийклмнопрстуфхцчшщъыьэюяabcz", "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯABCZ"},
      {0, "абвгдеёжзийклмнопрстуфхцчшщъыьэюяabczѓђї", "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯABCZЃЂЇ"},
      {EnglishUS, "àáâãäåæçèéêëìíîïðñòóôõöøùúûüýþabcz", "ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞABCZ"},
      {Turkish, "ğışçöüi", "ĞIŞÇÖÜİ"},
  };
  // Each string is converted into the locale's code page, cased in place and converted back, so
  // the comparison happens in UTF-8 while casing works on code-page bytes.
  for (const Case& c : pairs) {
    SCOPED_TRACE(c.lcid);
    const TTextLocale& locale = TTextLocale::Get(c.lcid);
    std::string text = Bytes(locale, c.lower);
    // UpperCase and LowerCase rewrite the buffer in place from a pointer and a length. Both
    // directions are checked, so for these letters the two mappings must undo each other.
    locale.UpperCase(text.data(), text.size());
    EXPECT_EQ(locale.ToUtf8(text), c.upper);
    text = Bytes(locale, c.upper);
    locale.LowerCase(text.data(), text.size());
    EXPECT_EQ(locale.ToUtf8(text), c.lower);
  }
  // One-way mappings and characters that stay: sharp s upper-cases to two letters, the
  // micro sign to a Greek letter that windows-1252 lacks; digits and signs have no case.
  const TTextLocale& english = TTextLocale::Get(EnglishUS);
  std::string text = Bytes(english, "ßµÿ1-€");
  english.UpperCase(text.data(), text.size());
  // Only ÿ changes; every other byte stays as it was.
  EXPECT_EQ(english.ToUtf8(text), "ßµŸ1-€");
  const TTextLocale& builtIn = TTextLocale::Get(0);
  // Upper and Lower take one unsigned byte and return an int, which is compared here with the
  // character code.
  for (int c = '0'; c <= '9'; ++c) {
    EXPECT_EQ(builtIn.Upper(static_cast<unsigned char>(c)), c);
    EXPECT_EQ(builtIn.Lower(static_cast<unsigned char>(c)), c);
  }
}

TEST(LocaleTest, BuiltInLocaleComparesUnsignedBytes) {
  const TTextLocale& builtIn = TTextLocale::Get(0);
  // The built-in locale compares raw bytes: 'a' is 0x61 and 'B' is 0x42, so "a" is greater. The
  // English collation test below expects the opposite.
  EXPECT_GT(builtIn.Compare("a", "B"), 0);
  EXPECT_LT(builtIn.Compare("z", "\xE0"), 0); // bytes above 127 sort last
  // A proper prefix sorts before the longer text.
  EXPECT_LT(builtIn.Compare("ab", "abc"), 0);
  EXPECT_EQ(builtIn.Compare("", ""), 0);
  // The lengths come from string_view, so the embedded NUL takes part in the comparison instead of
  // ending it.
  EXPECT_EQ(builtIn.Compare(std::string_view("a\0b", 3), std::string_view("a\0b", 3)), 0);
}

TEST(LocaleTest, CollationIgnoresDiacriticsButNotCaseOrPunctuation) {
  struct Case {
    TLCID lcid;
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {EnglishUS, "a", "B", -1},          // letters before case
      {EnglishUS, "a", "A", -1},          // lower case first
      {EnglishUS, "resume", "résumé", 0}, // diacritics ignored
      {EnglishUS, "Resume", "résumé", 1},
      {EnglishUS, "co-op", "coop", -1}, // punctuation counts
      {EnglishUS, "a b", "ab", -1},
      {EnglishUS, "abc", "ab", 1},
      {EnglishUS, "9", "a", -1},
      {Russian, "ёлка", "елка", 0},
      {Russian, "Ёлка", "елка", 1},
      {Russian, "яблоко", "Ящик", -1},
      {Russian, "ж", "z", -1}, // Russian puts its own script first
      {German, "Müller", "Muller", 0},
      {German, "Müller", "Mueller", 1},
      {GermanPhoneBook, "Müller", "Mueller", 0},
      {Turkish, "ı", "i", -1}, // dotless i is a letter of its own
  };
  for (const Case& c : cases) {
    const TTextLocale& locale = TTextLocale::Get(c.lcid);
    const std::string a = Bytes(locale, c.a);
    const std::string b = Bytes(locale, c.b);
    // Each pair is compared in both orders, so Compare must give opposite signs when its arguments
    // are swapped.
    EXPECT_EQ(Sign(locale.Compare(a, b)), c.expected) << c.lcid << " " << c.a << " " << c.b;
    EXPECT_EQ(Sign(locale.Compare(b, a)), -c.expected) << c.lcid << " " << c.b << " " << c.a;
  }
}

TEST(LocaleTest, LongTextsCompareBeyondTheStackBuffers) {
  const TTextLocale& english = TTextLocale::Get(EnglishUS);
  // 700 bytes that differ only in the last byte, so the comparison has to reach the end of both
  // texts.
  const std::string a(700, 'x');
  std::string b = a;
  b[699] = 'y';
  EXPECT_LT(english.Compare(a, b), 0);
  // Against a 600-byte prefix of a, the longer b compares greater.
  EXPECT_GT(english.Compare(b, a.substr(0, 600)), 0);
  EXPECT_EQ(english.Compare(a, std::string(700, 'x')), 0);
}

TEST(LocaleTest, ThreadsCompareConcurrentlyInOneLocale) {
  const TTextLocale& russian = TTextLocale::Get(Russian);
  const std::string a = Bytes(russian, "Ёжик в тумане");
  const std::string b = Bytes(russian, "ежик в тумане!");
  // The expected sign is computed once on the main thread. Four threads then repeat the comparison
  // 2000 times each and count disagreements in their own slots, along with any nonzero result from
  // comparing a with itself.
  const int expected = Sign(russian.Compare(a, b));
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < mismatches.size(); ++i)
    threads.emplace_back([&, i] {
      for (int n = 0; n < 2000; ++n)
        if (Sign(russian.Compare(a, b)) != expected || russian.Compare(a, a) != 0) ++mismatches[i];
    });
  for (std::thread& thread : threads)
    thread.join();
  for (int count : mismatches)
    EXPECT_EQ(count, 0);
}

TEST(LocaleTest, CharacterOrderSortsCharactersFrom31ByCollation) {
  // The built-in locale's order is the identity: position i holds byte i.
  const auto& identity = TTextLocale::Get(0).CharacterOrder();
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(identity[i], i);

  for (TLCID lcid : {EnglishUS, Russian}) {
    SCOPED_TRACE(lcid);
    const TTextLocale& locale = TTextLocale::Get(lcid);
    const auto& order = locale.CharacterOrder();
    std::array<int, 256> position{};
    std::array<bool, 256> present{};
    // position is the inverse of order. After the loop, present is true for every byte value that
    // occurs, so all_of proves that the 256 entries are a permutation, with no byte missing or
    // repeated.
    for (int i = 0; i < 256; ++i) {
      present[order[i]] = true;
      position[order[i]] = i;
      // The first 31 bytes, 0 to 30, keep their own places and are left out of the sorting check.
      if (i <= 30) {
        EXPECT_EQ(order[i], i);
      }
    }
    EXPECT_TRUE(std::all_of(present.begin(), present.end(), [](bool p) { return p; }));
    // Ascending by collation; characters that compare equal keep their byte order.
    for (int i = 32; i < 256; ++i) {
      const char previous = static_cast<char>(order[i - 1]);
      const char current = static_cast<char>(order[i]);
      const int compared = locale.Compare({&previous, 1}, {&current, 1});
      EXPECT_LE(compared, 0) << i;
      // Bytes that compare equal are ordered by byte value, so the order is fully determined.
      if (compared == 0) {
        EXPECT_LT(order[i - 1], order[i]) << i;
      }
    }
    // Spot checks: space comes before digits and digits before letters, and each lower-case letter
    // comes before its capital, which comes before the next letter.
    EXPECT_LT(position[' '], position['0']);
    EXPECT_LT(position['9'], position['a']);
    EXPECT_LT(position['a'], position['A']);
    EXPECT_LT(position['A'], position['b']);
  }
  // In windows-1251, yo sorts with ye (equal at the primary level, before it by byte) and
  // before zhe.
  const auto& russian = TTextLocale::Get(Russian).CharacterOrder();
  // Finds the position of byte c in the order. The search runs over a full permutation, so it
  // always finds the byte and never returns end.
  auto at = [&](unsigned char c) {
    return std::find(russian.begin(), russian.end(), c) - russian.begin();
  };
  EXPECT_EQ(at(0xB8) + 1, at(0xE5)); // ё, е
  EXPECT_LT(at(0xE5), at(0xE6));     // е, ж
}

// The character classes answer exactly what comparing the two one-character texts answers.
TEST(LocaleTest, SameCharacterAgreesWithComparingSingleCharacters) {
  for (TLCID lcid : {TLCID{0}, EnglishUS, Russian}) {
    SCOPED_TRACE(lcid);
    const TTextLocale& locale = TTextLocale::Get(lcid);
    int mismatches = 0;
    // All 65536 byte pairs are checked in each locale, and mismatches are counted instead of being
    // reported one by one.
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b) {
        const char x = static_cast<char>(a), y = static_cast<char>(b);
        const bool same =
            locale.SameCharacter(static_cast<unsigned char>(a), static_cast<unsigned char>(b));
        mismatches += same != (locale.Compare({&x, 1}, {&y, 1}) == 0) ? 1 : 0;
      }
    EXPECT_EQ(mismatches, 0);
  }
  const TTextLocale& russian = TTextLocale::Get(Russian);
  EXPECT_TRUE(russian.SameCharacter(0xB8, 0xE5));  // ё, е: equal but for the diacritic
  EXPECT_FALSE(russian.SameCharacter(0xE5, 0xC5)); // е, Е: letter case counts
  // In the built-in locale, comparison is bytewise, so only identical bytes count as the same
  // character.
  EXPECT_FALSE(TTextLocale::Get(0).SameCharacter(0xB8, 0xE5));
}

TEST(LocaleTest, Utf8RoundTripsAndRefusesCharactersTheCodePageLacks) {
  const TTextLocale& russian = TTextLocale::Get(Russian);
  const std::string text = "Привет, Ёжик: 5 € №";
  std::optional<std::string> bytes = russian.FromUtf8(text);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->size(), 19u);   // one byte per character
  EXPECT_EQ((*bytes)[16], '\x88'); // the euro sign of windows-1251
  EXPECT_EQ(russian.ToUtf8(*bytes), text);

  // A character outside the code page gives nullopt rather than a substitute byte.
  EXPECT_FALSE(russian.FromUtf8("日本").has_value());
  EXPECT_FALSE(russian.FromUtf8("é").has_value());
  EXPECT_FALSE(TTextLocale::Get(EnglishUS).FromUtf8("Привет").has_value());
  // A lone lead byte is malformed UTF-8 and fails the same way an unmappable character does.
  EXPECT_FALSE(TTextLocale::Get(0).FromUtf8("\xC3").has_value()); // not UTF-8
  EXPECT_FALSE(TTextLocale::Get(0).FromUtf8("😀").has_value());
  // Empty input succeeds with an empty string, not nullopt.
  EXPECT_EQ(TTextLocale::Get(0).FromUtf8(""), std::string());

  // Every byte of every page converts to a character and back, undefined ones included.
  for (int number : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
    const TCodePage& page = TCodePage::Get(number);
    // A 256-byte string holds every byte value, NUL included, and goes to UTF-8 and back on each
    // page.
    std::string all(256, '\0');
    for (int c = 0; c < 256; ++c)
      all[static_cast<size_t>(c)] = static_cast<char>(c);
    EXPECT_EQ(page.FromUtf8(page.ToUtf8(all)), all) << number;
  }
  // Get throws for a page number outside the single-byte pages used above, rather than returning
  // some other page.
  EXPECT_THROW(TCodePage::Get(936), Exception);
}

TEST(LocaleTest, FormatSettingsComeFromTheLocale) {
  const TFormatSettings& builtIn = TTextLocale::Get(0).FormatSettings();
  // The built-in settings are fixed, whatever the host locale is.
  EXPECT_EQ(builtIn.ThousandSeparator, ',');
  EXPECT_EQ(builtIn.DecimalSeparator, '.');
  EXPECT_EQ(builtIn.CurrencyDecimals, 2);
  EXPECT_EQ(builtIn.DateSeparator, '-');
  EXPECT_EQ(builtIn.ShortDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(builtIn.LongDateFormat, "dddd, mmmm dd, yyyy");
  EXPECT_EQ(builtIn.TimeSeparator, ':');
  EXPECT_EQ(builtIn.TimeAMString, "AM");
  EXPECT_EQ(builtIn.LongMonthNames[0], "January");
  EXPECT_EQ(builtIn.LongDayNames[0], "Sunday");

  const TFormatSettings& english = TTextLocale::Get(EnglishUS).FormatSettings();
  EXPECT_EQ(english.DecimalSeparator, '.');
  EXPECT_EQ(english.ThousandSeparator, ',');
  EXPECT_EQ(english.DateSeparator, '/');
  EXPECT_EQ(english.ShortDateFormat, "m/d/yyyy");
  EXPECT_EQ(english.LongDateFormat, "dddd, mmmm d, yyyy");
  EXPECT_EQ(english.LongTimeFormat, "h:nn:ss ampm");
  EXPECT_EQ(english.TimePMString, "PM");
  EXPECT_EQ(english.CurrencyString, "$");

  const TFormatSettings& german = TTextLocale::Get(German).FormatSettings();
  EXPECT_EQ(german.DecimalSeparator, ',');
  EXPECT_EQ(german.ThousandSeparator, '.');
  EXPECT_EQ(german.DateSeparator, '.');
  EXPECT_EQ(german.ShortDateFormat, "dd.mm.yyyy");
  EXPECT_EQ(german.LongTimeFormat, "hh:nn:ss");
  EXPECT_EQ(german.CurrencyString, "€");
  EXPECT_EQ(german.CurrencyFormat, 3); // "1 €"
  EXPECT_EQ(german.LongDayNames[0], "Sonntag");

  EXPECT_EQ(TTextLocale::Get(1066).FormatSettings().CurrencyDecimals, 0); // Vietnamese dong

  // A language alone gets the settings of its likely region: Russian currency, and day
  // and month names that read right in a long date.
  const TFormatSettings& russian = TTextLocale::Get(25).FormatSettings();
  EXPECT_EQ(russian.DecimalSeparator, ',');
  EXPECT_EQ(russian.ThousandSeparator, ' ');
  EXPECT_EQ(russian.CurrencyString, "₽");
  // FormatDateTime reads the settings in force, so the scope installs the Russian settings for the
  // rest of this test. Here dddddd and ddddd produce the long and short date.
  TFormatSettingsScope scope(russian);
  TDateTime date = 0;
  // TryEncodeDate reports success by its return value and writes the date through its reference
  // argument.
  ASSERT_TRUE(TryEncodeDate(2024, 3, 5, date));
  EXPECT_EQ(FormatDateTime("dddddd", date), "вторник, 5 марта 2024 г.");
  EXPECT_EQ(FormatDateTime("ddddd", date), "05.03.2024");
}

TEST(LocaleTest, IcuPatternsBecomePictures) {
  struct Case {
    const char16_t* pattern;
    char dateSeparator;
    const char* picture;
  };
  // In these cases, quoted ICU literals become double-quoted text and a doubled apostrophe becomes
  // one apostrophe. Minutes become nn, SSS becomes zzz and a becomes ampm. Time zone, era and
  // right-to-left marks are dropped. A slash that differs from the given date separator is quoted.
  const Case cases[] = {
      {u"EEEE, d 'de' MMMM 'de' y", '/', "dddd, d \"de\" mmmm \"de\" yyyy"},
      {u"M/d/yy", '/', "m/d/yyyy"},
      {u"y/MM/dd", '-', "yyyy\"/\"mm\"/\"dd"},
      {u"h:mm:ss a zzzz", '/', "h:nn:ss ampm"},
      {u"EEEE d MMMM G y", '/', "dddd d mmmm yyyy"},
      {u"HH 'h' mm", '/', "hh \"h\" nn"},
      {u"h 'o''clock' a", '/', "h \"o'clock\" ampm"},
      {u"d\u200F/M\u200F/y", '/', "d/m/yyyy"},
      {u"EEE, d MMM y HH:mm:ss.SSS", '/', "ddd, d mmm yyyy hh:nn:ss.zzz"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PictureFromIcuPattern(c.pattern, c.dateSeparator, ':'), c.picture) << c.picture;
}

} // namespace
} // namespace vx
