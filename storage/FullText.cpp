/*
 * Stores full-text indexing parameters (stop words and the space and include character sets) in a
 * chain of parameter pages of an index file, splits texts into counted words by them, and builds
 * the key range a search word covers. WriteTextIndexParams streams a count, length-prefixed stop
 * words and two length-prefixed character sets through TParamWriter. ReadTextIndexParams reads
 * them back in that order through TParamReader, and falls back to defaults when the file's slot
 * names no page. TWordSplitter upper-cases and sorts its stop words once, so stop-word lookup and
 * duplicate counting in Split are binary searches under the locale's collation.
 */
#include "storage/FullText.h"

#include "storage/BigEndian.h"
#include "storage/EngineError.h"
#include "storage/IndexFile.h"
#include "storage/LittleEndian.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace vx {

namespace L = IndexLayout;

namespace {

// Stop words used when an index has no stored parameters.
constexpr const char* DefaultStopWords[] = {
    "A",  "AN",   "AND", "BE",   "FOR", "HOW", "IN",   "IS",   "IT",    "OF",  "ON",
    "OR", "THAT", "THE", "THIS", "TO",  "WAS", "WHAT", "WHEN", "WHICH", "WHY", "WILL"};

constexpr uint32_t LengthSize = 4;
// A character set is written as this many bytes, and on reading its length prefix must equal it.
constexpr int32_t CharSetSize = 32;

// Writes the parameter stream into the chain of parameter pages, a whole item per page.
class TParamWriter {
public:
  TParamWriter(TIndexFile& file, TFileCursor* cursor)
      : file_(file), cursor_(cursor), area_(file.GetBufferDataSize()) {
    // An existing chain is overwritten from its first page when the slot names a parameters page
    // in range; otherwise a fresh first page is allocated and recorded in the slot.
    const int32_t first = file.AuxPage(L::FullTextSlot);
    if (first > 0 && first <= file.PageCount()) {
      page_ = file.FetchPage(cursor, TPage::ParameterMode, first);
      if (page_->Type() == ptParameters) return;
    }
    page_ = file.AllocatePage(cursor, TPage::ParameterMode);
    file.SetAuxPage(L::FullTextSlot, page_->Number());
  }

  void Put(const void* bytes, uint32_t length) {
    // An item that does not fit what is left of the page starts the next page whole, so no item
    // straddles two pages; the reader relies on this.
    if (offset_ + length > area_) Advance();
    std::memcpy(page_->Data() + offset_, bytes, length);
    offset_ += length;
    page_->SetDirty(true);
  }
  void PutLength(int32_t length) {
    uint8_t bytes[LengthSize];
    PutLE<int32_t>(bytes, length);
    Put(bytes, LengthSize);
  }
  uint32_t Area() const { return area_; }

private:
  // Goes on with the next page of the chain, adding one at its end.
  void Advance() {
    // Reuses the chain's next page when it is an in-range parameters page, else allocates one and
    // links it after the current page.
    const int32_t next = page_->Next();
    if (next > 0 && next <= file_.PageCount()) {
      TPageRef following = file_.FetchPage(cursor_, TPage::ParameterMode, next);
      if (following->Type() == ptParameters) {
        page_ = std::move(following);
        offset_ = 0;
        return;
      }
    }
    TPageRef added = file_.AllocatePage(cursor_, TPage::ParameterMode);
    page_->SetNext(added->Number());
    page_ = std::move(added);
    offset_ = 0;
  }

  TIndexFile& file_;
  TFileCursor* cursor_;
  TPageRef page_;
  uint32_t area_;
  uint32_t offset_ = 0;
};

class TParamReader {
public:
  TParamReader(TIndexFile& file, TFileCursor* cursor, int32_t first)
      : file_(file), cursor_(cursor), area_(file.GetBufferDataSize()) {
    page_ = Fetch(first);
  }

  void Get(void* bytes, uint32_t length) {
    // Mirrors Put: an item larger than a page area, or a chain that ends before the item, means
    // the stored parameters are corrupt.
    if (length > area_) file_.RaiseBuffersCorrupt();
    if (offset_ + length > area_) {
      if (page_->Next() == 0) file_.RaiseBuffersCorrupt();
      page_ = Fetch(page_->Next());
      offset_ = 0;
    }
    std::memcpy(bytes, page_->Data() + offset_, length);
    offset_ += length;
  }
  int32_t GetLength() {
    uint8_t bytes[LengthSize];
    Get(bytes, LengthSize);
    return GetLE<int32_t>(bytes);
  }
  void GetCharSet(TCharSet& set) {
    if (GetLength() != CharSetSize) file_.RaiseBuffersCorrupt();
    Get(set.data(), CharSetSize);
  }

private:
  TPageRef Fetch(int32_t number) {
    TPageRef page = file_.FetchPage(cursor_, TPage::ParameterMode, number);
    // Every page of the chain must be a parameters page.
    if (page->Type() != ptParameters) file_.RaiseBuffersCorrupt();
    return page;
  }

  TIndexFile& file_;
  TFileCursor* cursor_;
  TPageRef page_;
  uint32_t area_;
  uint32_t offset_ = 0;
};

} // namespace

// With these sets, a character in neither (for example the apostrophe) is dropped without ending a
// word, so "don't" splits as "dont", while "a,b" gives "a" and "b".
TTextIndexParams TTextIndexParams::Defaults() {
  TTextIndexParams params;
  params.StopWords.assign(std::begin(DefaultStopWords), std::end(DefaultStopWords));
  auto spaces = [&](int from, int to) {
    for (int c = from; c <= to; ++c)
      AddToCharSet(params.SpaceChars, static_cast<unsigned char>(c));
  };
  spaces(1, 32);
  spaces(42, 47); // * + , - . /
  spaces(58, 62); // : ; < = >
  spaces('\\', '\\');
  spaces('`', '`');
  auto includes = [&](int from, int to) {
    for (int c = from; c <= to; ++c)
      AddToCharSet(params.IncludeChars, static_cast<unsigned char>(c));
  };
  includes('0', '9');
  includes('A', 'Z');
  includes('a', 'z');
  includes('_', '_');
  includes(128, 254);
  return params;
}

TTextIndexParams ReadTextIndexParams(TIndexFile& file, TFileCursor* cursor) {
  const int32_t first = file.AuxPage(L::FullTextSlot);
  // A zero slot means the parameters were never written.
  if (first == 0) return TTextIndexParams::Defaults();
  TParamReader reader(file, cursor, first);
  TTextIndexParams params;
  const int32_t count = reader.GetLength();
  // Negative counts and lengths are corrupt; Get also refuses any length above a page area.
  if (count < 0) file.RaiseBuffersCorrupt();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t length = reader.GetLength();
    if (length < 0) file.RaiseBuffersCorrupt();
    std::string word(static_cast<size_t>(length), '\0');
    reader.Get(word.data(), static_cast<uint32_t>(length));
    params.StopWords.push_back(std::move(word));
  }
  reader.GetCharSet(params.SpaceChars);
  reader.GetCharSet(params.IncludeChars);
  return params;
}

void WriteTextIndexParams(TIndexFile& file, const TTextIndexParams& params, TFileCursor* cursor) {
  TParamWriter writer(file, cursor);
  writer.PutLength(static_cast<int32_t>(params.StopWords.size()));
  for (const std::string& word : params.StopWords) {
    // A stop word longer than a page area is cut to it, so each Put fits one page.
    const auto length = static_cast<uint32_t>(std::min<size_t>(word.size(), writer.Area()));
    writer.PutLength(static_cast<int32_t>(length));
    writer.Put(word.data(), length);
  }
  writer.PutLength(CharSetSize);
  writer.Put(params.SpaceChars.data(), CharSetSize);
  writer.PutLength(CharSetSize);
  writer.Put(params.IncludeChars.data(), CharSetSize);
}

// Reports through an engine error from reading; unless verifyOnly, clears the slot so later reads
// use the defaults.
bool VerifyTextIndexParams(TIndexFile& file, bool verifyOnly,
                           const std::function<void(const std::string&)>& report,
                           TFileCursor* cursor) {
  try {
    ReadTextIndexParams(file, cursor);
    return true;
  } catch (const EVXDBEngineError&) {
    constexpr std::string_view Message = "Invalid or corrupt text indexing parameters in index";
    if (report) report(verifyOnly ? std::string(Message) : std::string(Message) + ", error fixed");
    if (!verifyOnly) file.SetAuxPage(L::FullTextSlot, 0);
    return false;
  }
}

// Splitting texts into words.

TWordSplitter::TWordSplitter(const TTextIndexParams& params, TLCID locale)
    : spaceChars_(params.SpaceChars), includeChars_(params.IncludeChars),
      locale_(TTextLocale::Get(locale)) {
  // Sorted with the same comparator that IsStopWord's lower_bound uses; lookup needs this order.
  stopWords_.reserve(params.StopWords.size());
  for (const std::string& word : params.StopWords)
    stopWords_.push_back(Upper(word));
  std::sort(stopWords_.begin(), stopWords_.end(),
            [this](const std::string& a, const std::string& b) { return CompareUpper(a, b) < 0; });
}

std::string TWordSplitter::Upper(std::string_view word) const {
  std::string upper(word);
  locale_.UpperCase(upper.data(), upper.size());
  return upper;
}

// Equality is the locale's collation, not byte equality.
int TWordSplitter::CompareUpper(std::string_view a, std::string_view b) const {
  return locale_.Compare(a, b);
}

bool TWordSplitter::IsStopWord(std::string_view word) const {
  const std::string upper = Upper(word);
  const auto at = std::lower_bound(
      stopWords_.begin(), stopWords_.end(), upper,
      [this](const std::string& a, const std::string& b) { return CompareUpper(a, b) < 0; });
  return at != stopWords_.end() && CompareUpper(*at, upper) == 0;
}

bool TWordSplitter::SameWord(std::string_view a, std::string_view b) const {
  return CompareUpper(Upper(a), Upper(b)) == 0;
}

// If the hook throws a std::exception, the unfiltered text is used.
std::string TWordSplitter::FilterText(std::string_view text, const TTextIndexHooks& hooks,
                                      const std::string& tableName,
                                      const std::string& fieldName) const {
  std::string filtered(text);
  if (!hooks.OnTextIndexFilter) return filtered;
  try {
    hooks.OnTextIndexFilter(tableName, fieldName, filtered);
    return filtered;
  } catch (const std::exception&) {
    return std::string(text);
  }
}

// Words come out in order of first appearance, each with its first spelling and a count of
// occurrences that stops at UINT16_MAX. With the default parameters, "Cat cat, dog" gives {"Cat",
// 2} and {"dog", 1}. Split itself does not remove stop words.
std::vector<TTextWord> TWordSplitter::Split(std::string_view text, bool searching,
                                            const TTextIndexHooks& hooks,
                                            const std::string& tableName,
                                            const std::string& fieldName) const {
  std::vector<TTextWord> words;
  // The upper-cased words met so far with their place in `words`, in collation order.
  std::vector<std::pair<std::string, size_t>> seen;
  std::string word;
  word.reserve(MaxWordLength);
  auto finish = [&] {
    if (word.empty()) return;
    bool include = true;
    if (hooks.OnTextIndexTokenFilter) {
      try {
        hooks.OnTextIndexTokenFilter(tableName, fieldName, word, include);
      } catch (const std::exception&) {
        // A throwing token filter keeps the word.
        include = true;
      }
    }
    if (include) {
      std::string upper = Upper(word);
      auto at =
          std::lower_bound(seen.begin(), seen.end(), upper, [this](const auto& a, const auto& b) {
            return CompareUpper(a.first, b) < 0;
          });
      if (at != seen.end() && CompareUpper(at->first, upper) == 0) {
        uint16_t& count = words[at->second].Occurrences;
        if (count < UINT16_MAX) ++count;
      } else {
        seen.insert(at, {std::move(upper), words.size()});
        words.push_back({word, 1});
      }
    }
    word.clear();
  };
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // When searching, '*' joins the word even though it is a space character by default, so "dat*"
    // stays one word for a prefix search.
    const bool wildcard = searching && ch == '*';
    if (!wildcard && InCharSet(spaceChars_, c)) {
      finish();
    } else if ((wildcard || InCharSet(includeChars_, c)) && word.size() < MaxWordLength) {
      word += ch;
    }
  }
  finish();
  return words;
}

void FullTextSearchRange(uint16_t fieldNumber, std::string_view word, const TTextLocale& locale,
                         uint8_t* low, uint8_t* high) {
  // A trailing '*' makes a prefix search; the word is cut to the key's word area, with byte 0 set
  // to 1 and the big-endian field number after it.
  const bool prefix = !word.empty() && word.back() == '*';
  if (prefix) word.remove_suffix(1);
  const size_t length = std::min<size_t>(word.size(), L::FullTextWordSize);
  const auto& order = locale.CharacterOrder();
  for (uint8_t* key : {low, high}) {
    key[0] = 1;
    PutBE<uint16_t>(key + 1, fieldNumber);
    for (size_t i = 0; i < length; ++i)
      key[L::FullTextWordOffset + i] = locale.Upper(static_cast<unsigned char>(word[i]));
  }
  const size_t rest = L::FullTextWordSize - length;
  // A prefix is padded with the first and last entries of the locale's character order so the
  // range covers every longer word; an exact word is zero-padded in both keys.
  std::memset(low + L::FullTextWordOffset + length, prefix ? order[0] : 0, rest);
  std::memset(high + L::FullTextWordOffset + length, prefix ? order[255] : 0, rest);
  // The record-ID suffix runs from all zero to all 0xFF, so the range takes every record holding
  // the word.
  std::memset(low + L::FullTextSuffixOffset, 0x00, L::RecordIDSuffixSize);
  std::memset(high + L::FullTextSuffixOffset, 0xFF, L::RecordIDSuffixSize);
}

} // namespace vx
