// The full-text slot's side of the index file: the table's parameters (stop words, space
// characters, include characters) with their defaults and their chain of parameter pages,
// the splitting of a text into words, the hooks that may filter texts and words, and the
// keys and key ranges of words.
//
// Words are compared without regard to case: upper-cased with the table's locale and then
// compared with its collation (as bytes for the default ordering).
#pragma once

#include "platform/Locale.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class TIndexFile;
class TFileCursor;

// 256 bits: character c is bit c mod 8 of byte c div 8.
using TCharSet = std::array<uint8_t, 32>;

inline bool InCharSet(const TCharSet& set, unsigned char c) {
  return (set[c >> 3] >> (c & 7)) & 1;
}
inline void AddToCharSet(TCharSet& set, unsigned char c) {
  set[c >> 3] = static_cast<uint8_t>(set[c >> 3] | (1u << (c & 7)));
}

struct TTextIndexParams {
  std::vector<std::string> StopWords;
  TCharSet SpaceChars{};
  TCharSet IncludeChars{};

  // The parameters of a table that set none.
  static TTextIndexParams Defaults();
  bool operator==(const TTextIndexParams&) const = default;
};

// The table's parameters: the defaults when the file has no parameter chain. A chain that
// is not made of parameter pages, ends early or holds a negative count raises "Index page
// buffers corrupt in the table '%s'".
TTextIndexParams ReadTextIndexParams(TIndexFile& file, TFileCursor* cursor = nullptr);
// Stores the parameters in the chain, reusing its pages and adding pages at its end as
// needed. Each 4-byte length and each run of bytes lies whole in one page; a stop word
// longer than a page's data area is cut to it.
void WriteTextIndexParams(TIndexFile& file, const TTextIndexParams& params,
                          TFileCursor* cursor = nullptr);
// Checks that the parameters can be read, reporting "Invalid or corrupt text indexing
// parameters in index" (with ", error fixed" when repairing, which drops them so that the
// defaults apply). True when they can.
bool VerifyTextIndexParams(TIndexFile& file, bool verifyOnly,
                           const std::function<void(const std::string&)>& report,
                           TFileCursor* cursor = nullptr);

// The engine's events for full-text indexing. A text filter may replace a field's text
// before it is split; a token filter may exclude a word. Either one raising an exception
// changes nothing.
struct TTextIndexHooks {
  std::function<void(const std::string& tableName, const std::string& fieldName, std::string& text)>
      OnTextIndexFilter;
  std::function<void(const std::string& tableName, const std::string& fieldName,
                     const std::string& word, bool& include)>
      OnTextIndexTokenFilter;
};

// A distinct word of a text, as first met, and how often it occurs (at most 65535).
struct TTextWord {
  std::string Text;
  uint16_t Occurrences = 0;
};

class TWordSplitter {
public:
  static constexpr size_t MaxWordLength = 61;

  TWordSplitter(const TTextIndexParams& params, TLCID locale);

  // The field's text after the text filter.
  std::string FilterText(std::string_view text, const TTextIndexHooks& hooks,
                         const std::string& tableName, const std::string& fieldName) const;
  // The distinct words of a text in the order met. In searching mode the asterisk is a
  // wildcard kept in the words. Each word is offered to the token filter.
  std::vector<TTextWord> Split(std::string_view text, bool searching,
                               const TTextIndexHooks& hooks = {}, const std::string& tableName = {},
                               const std::string& fieldName = {}) const;
  bool IsStopWord(std::string_view word) const;
  // Words equal without regard to case.
  bool SameWord(std::string_view a, std::string_view b) const;
  const TTextLocale& Locale() const { return locale_; }

private:
  int CompareUpper(std::string_view a, std::string_view b) const;
  std::string Upper(std::string_view word) const;

  TCharSet spaceChars_;
  TCharSet includeChars_;
  const TTextLocale& locale_;
  std::vector<std::string> stopWords_; // upper-cased, in collation order
};

// The key range of a search word in the full-text index (68-byte keys). A whole word W
// ranges from (1, field, W, 00000000) to (1, field, W, FFFFFFFF); a prefix P (a word ending
// with an asterisk) fills the rest of the word area with the lowest and the highest
// character of the locale's character order.
void FullTextSearchRange(uint16_t fieldNumber, std::string_view word, const TTextLocale& locale,
                         uint8_t* low, uint8_t* high);

} // namespace vx
