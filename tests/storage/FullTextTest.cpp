/*
 * Tests the full-text pieces. TWordSplitter splits texts into distinct words under the text
 * indexing parameters and optional filter hooks. BuildFullTextKey and FullTextSearchRange turn
 * words into 68-byte index keys. The parameters are stored as a chain of parameter pages hung from
 * auxiliary slot 31 of an index file; the parameter tests write, reread and damage that chain, and
 * check that verification reports it and repair drops it.
 */
#include "storage/FullText.h"

#include "IndexTestSupport.h"
#include "storage/IndexKey.h"
#include "storage/LittleEndian.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vx {
namespace {

using test::TIndexFileFixture;
using TWordList = std::vector<std::pair<std::string, int>>;

// Flattens words into text and count pairs so cases can compare them directly.
TWordList WordsOf(const std::vector<TTextWord>& words) {
  TWordList list;
  for (const TTextWord& w : words)
    list.emplace_back(w.Text, w.Occurrences);
  return list;
}

TEST(FullText, TextsSplitIntoDistinctWordsWithTheDefaultParameters) {
  const TTextIndexParams params = TTextIndexParams::Defaults();
  const TWordSplitter splitter(params, 0);
  const std::string seventy(70, 'x');
  struct Case {
    std::string text;
    bool searching;
    TWordList words;
  } cases[] = {
      {"The quick brown fox", false, {{"The", 1}, {"quick", 1}, {"brown", 1}, {"fox", 1}}},
      {"Quick, quick and QUICK", false, {{"Quick", 3}, {"and", 1}}},
      {"e-mail", false, {{"e", 1}, {"mail", 1}}},
      {"don't", false, {{"dont", 1}}},
      {seventy + " end", false, {{std::string(61, 'x'), 1}, {"end", 1}}},
      {"qu* fox", true, {{"qu*", 1}, {"fox", 1}}},
      {"qu* fox", false, {{"qu", 1}, {"fox", 1}}},
      {"  \t\r\n", false, {}},
  };
  // Words merge without regard to case, keeping the first spelling and counting repeats. Hyphens
  // split words, apostrophes vanish, and a 70-letter word is cut to 61. A trailing '*' survives
  // only when searching.
  for (const Case& c : cases)
    EXPECT_EQ(WordsOf(splitter.Split(c.text, c.searching)), c.words) << c.text;

  // The keys of the first text: its words but the stop word, upper-cased.
  std::vector<std::string> keys;
  for (const TTextWord& w : splitter.Split("The quick brown fox", false)) {
    // Stop words get no key, so "The" yields none.
    if (splitter.IsStopWord(w.Text)) continue;
    uint8_t key[68];
    BuildFullTextKey(2, w.Text, 1, splitter.Locale(), key);
    // The key's text starts at byte 3 and is upper-cased. Reading it as a C string relies on a
    // zero byte after the word.
    keys.emplace_back(reinterpret_cast<const char*>(key + 3));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"QUICK", "BROWN", "FOX"}));
  EXPECT_TRUE(splitter.IsStopWord("which"));
  // Stop words match whole words, not prefixes.
  EXPECT_FALSE(splitter.IsStopWord("whic"));
  EXPECT_TRUE(splitter.SameWord("Fox", "fOX"));
}

TEST(FullText, FiltersMayReplaceTextsAndExcludeWordsButNeverBreakIndexing) {
  const TTextIndexParams params = TTextIndexParams::Defaults();
  const TWordSplitter splitter(params, 0);
  std::vector<std::string> seen;
  TTextIndexHooks hooks;
  hooks.OnTextIndexFilter = [&](const std::string& table, const std::string& field,
                                std::string& text) {
    seen.push_back(table + "." + field);
    // A throwing text filter is caught: the text stays as it was and indexing carries on.
    if (text == "raise") throw std::runtime_error("filter failed");
    text = "replaced " + text;
  };
  hooks.OnTextIndexTokenFilter = [](const std::string&, const std::string&, const std::string& word,
                                    bool& include) {
    // A throwing token filter leaves the word included, so "boom" is kept while "skip" is dropped.
    if (word == "boom") throw std::runtime_error("token filter failed");
    include = word != "skip";
  };
  EXPECT_EQ(splitter.FilterText("text", hooks, "T", "F"), "replaced text");
  EXPECT_EQ(splitter.FilterText("raise", hooks, "T", "F"), "raise");
  EXPECT_EQ(seen, (std::vector<std::string>{"T.F", "T.F"}));
  EXPECT_EQ(WordsOf(splitter.Split("keep skip boom", false, hooks, "T", "F")),
            (TWordList{{"keep", 1}, {"boom", 1}}));
}

// Page size 1024: 1011 bytes of data per parameter page.
class TextParameters : public ::testing::Test {
protected:
  // The data of the pages of the parameter chain.
  std::vector<std::vector<uint8_t>> Chain() {
    std::vector<std::vector<uint8_t>> pages;
    // Follows the chain from auxiliary slot 31 until a zero next pointer, checking that each page
    // is a parameter page.
    for (int32_t n = table.file->AuxPage(31); n != 0;) {
      TPageRef page = table.file->FetchPage(nullptr, TPage::ParameterMode, n);
      EXPECT_EQ(page->Type(), ptParameters);
      pages.emplace_back(page->Data(), page->Data() + page->Size());
      n = page->Next();
    }
    return pages;
  }

  TIndexFileFixture table;
};

TEST_F(TextParameters, DefaultsApplyUntilParametersAreStored) {
  EXPECT_EQ(ReadTextIndexParams(*table.file), TTextIndexParams::Defaults());
  TTextIndexParams params;
  params.StopWords = {"ONE", "TWO"};
  AddToCharSet(params.SpaceChars, ' ');
  AddToCharSet(params.IncludeChars, 'a');
  WriteTextIndexParams(*table.file, params);
  table.Reopen();
  EXPECT_EQ(ReadTextIndexParams(*table.file), params);
  ASSERT_EQ(Chain().size(), 1u);
  // A single page holds count 2, then each stop word as a 4-byte little-endian length followed by
  // its bytes.
  const std::vector<uint8_t> data = Chain()[0];
  EXPECT_EQ(GetLE<int32_t>(&data[0]), 2);
  EXPECT_EQ(GetLE<int32_t>(&data[4]), 3);
  EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 11), "ONE");
}

TEST_F(TextParameters, ItemsThatDoNotFitAPageStartTheNextOne) {
  TTextIndexParams params = TTextIndexParams::Defaults();
  // The count, the length and 1000 bytes fill page 1 to 1008 of 1011. The next 4-byte length would
  // need one byte too many, so it starts page 2.
  params.StopWords = {std::string(1000, 'x'), "NEXT", std::string(2000, 'y')};
  WriteTextIndexParams(*table.file, params);
  const auto pages = Chain();
  ASSERT_EQ(pages.size(), 4u);
  // Count and the first word fill page 1 to 1008: the next length starts page 2.
  EXPECT_EQ(GetLE<int32_t>(&pages[1][0]), 4);
  EXPECT_EQ(std::string(pages[1].begin() + 4, pages[1].begin() + 8), "NEXT");
  // The long word is cut to a page's data area and takes page 3 whole.
  EXPECT_EQ(GetLE<int32_t>(&pages[1][8]), 1011);
  EXPECT_EQ(pages[2], std::vector<uint8_t>(1011, 'y'));
  EXPECT_EQ(GetLE<int32_t>(&pages[3][0]), 32);

  table.Reopen();
  // The word reads back in its cut form.
  params.StopWords[2].resize(1011);
  EXPECT_EQ(ReadTextIndexParams(*table.file), params);
  // Storing shorter parameters reuses the chain.
  const int32_t pageCount = table.file->PageCount();
  WriteTextIndexParams(*table.file, TTextIndexParams::Defaults());
  EXPECT_EQ(ReadTextIndexParams(*table.file), TTextIndexParams::Defaults());
  EXPECT_EQ(table.file->PageCount(), pageCount);
}

TEST_F(TextParameters, ABrokenChainIsCorruptAndRepairDropsIt) {
  TTextIndexParams params = TTextIndexParams::Defaults();
  params.StopWords = {std::string(1000, 'x'), "NEXT"};
  WriteTextIndexParams(*table.file, params);
  const int32_t first = table.file->AuxPage(31);
  table.file->FetchPage(nullptr, TPage::ParameterMode, first)->SetNext(0); // ends early
  std::vector<std::string> messages;
  auto report = [&](const std::string& m) { messages.push_back(m); };
  EXPECT_THROW(ReadTextIndexParams(*table.file), EVXDBEngineError);
  // With verify-only set, the damage is reported but slot 31 still points at the chain.
  EXPECT_FALSE(VerifyTextIndexParams(*table.file, true, report));
  EXPECT_EQ(table.file->AuxPage(31), first);
  // Repair reports the finding with ", error fixed" and clears slot 31. After that, defaults apply
  // and verification passes.
  EXPECT_FALSE(VerifyTextIndexParams(*table.file, false, report));
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Invalid or corrupt text indexing parameters in index",
                          "Invalid or corrupt text indexing parameters in index, error fixed"}));
  EXPECT_EQ(table.file->AuxPage(31), 0);
  EXPECT_TRUE(VerifyTextIndexParams(*table.file, true, report));

  // A negative count, and a chain that starts on a page of a tree.
  WriteTextIndexParams(*table.file, params);
  {
    TPageRef page = table.file->FetchPage(nullptr, TPage::ParameterMode, table.file->AuxPage(31));
    // A stored count of -1 is refused on read.
    PutLE<int32_t>(page->Data(), -1);
  }
  EXPECT_THROW(ReadTextIndexParams(*table.file), EVXDBEngineError);
  TPageRef tree = table.file->AllocatePage(nullptr, 0);
  tree->SetType(ptRootLeaf);
  // Pointing slot 31 at a page typed as a tree root leaf is also refused on read.
  table.file->SetAuxPage(31, tree->Number());
  EXPECT_THROW(ReadTextIndexParams(*table.file), EVXDBEngineError);
}

TEST(FullText, SearchWordsGiveKeyRanges) {
  const TTextLocale& locale = TTextLocale::Get(0);
  uint8_t low[68], high[68];
  // A trailing '*' makes a prefix range. After the three leading bytes and "QU", the low key is
  // zero-filled and the high key 0xFF-filled, so it covers every word starting with QU.
  FullTextSearchRange(7, "qu*", locale, low, high);
  std::vector<uint8_t> expectedLow(68, 0), expectedHigh(68, 0xFF);
  for (auto* key : {&expectedLow, &expectedHigh}) {
    (*key)[0] = 1;
    (*key)[1] = 0;
    (*key)[2] = 7;
    (*key)[3] = 'Q';
    (*key)[4] = 'U';
  }
  EXPECT_EQ(std::vector<uint8_t>(low, low + 68), expectedLow);
  EXPECT_EQ(std::vector<uint8_t>(high, high + 68), expectedHigh);

  FullTextSearchRange(7, "fox", locale, low, high);
  uint8_t key[68];
  BuildFullTextKey(7, "Fox", 0, locale, key);
  // An exact word gives the same first 64 bytes at both ends. The last four bytes span 0 to
  // 0xFFFFFFFF, so every entry of that word falls inside whatever BuildFullTextKey stores there.
  EXPECT_TRUE(std::equal(low, low + 64, key));
  EXPECT_TRUE(std::equal(high, high + 64, key));
  EXPECT_EQ(GetLE<uint32_t>(low + 64), 0u);
  EXPECT_EQ(GetLE<uint32_t>(high + 64), 0xFFFFFFFFu);
}

} // namespace
} // namespace vx
