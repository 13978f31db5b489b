/*
 * Builds each code page's byte-to-character table and its sorted inverse from the generated
 * tables, and uses them to convert strings between the page and UTF-8. Get makes every supported
 * page once, in one static array, and hands out references that last for the process. The
 * constructor fills the tables, and the conversion methods only read them.
 */
#include "platform/CodePage.h"

#include "platform/CodePageTables.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <memory>
#include <unicode/utf8.h>

namespace vx {

namespace {

const TCodePageTable* FindTable(int number) {
  for (const TCodePageTable& table : CodePageTables)
    if (table.Number == number) return &table;
  return nullptr;
}

} // namespace

bool TCodePage::IsSupported(int number) {
  return FindTable(number) != nullptr;
}

const TCodePage& TCodePage::Get(int number) {
  // All pages are made together on first use, from the tables: a few kilobytes.
  static const auto pages = [] {
    std::array<std::unique_ptr<TCodePage>, CodePageTables.size()> result;
    for (size_t i = 0; i < CodePageTables.size(); ++i)
      result[i] = std::make_unique<TCodePage>(CodePageTables[i].Number);
    return result;
  }();
  for (const auto& page : pages)
    if (page->number_ == number) return *page;
  RaiseError("Code page " + std::to_string(number) + " is not supported");
}

TCodePage::TCodePage(int number) : number_(number), table_(FindTable(number)) {
  if (table_ == nullptr) RaiseError("Code page " + std::to_string(number) + " is not supported");
  // Bytes below 0x80 map to the same code point; only the upper half comes from the table.
  for (int b = 0; b < 0x80; ++b)
    toUnicode_[b] = static_cast<char16_t>(b);
  std::copy(table_->High.begin(), table_->High.end(), toUnicode_.begin() + 0x80);
  for (int b = 0x80; b < 256; ++b)
    fromUnicode_[b - 0x80] = {toUnicode_[b], static_cast<unsigned char>(b)};
  // Sorting by character lets FromUnicode binary-search the 128 upper bytes.
  std::sort(fromUnicode_.begin(), fromUnicode_.end(),
            [](const TInverse& x, const TInverse& y) { return x.Unicode < y.Unicode; });
}

const std::array<unsigned char, 256>& TCodePage::RootUpperCase() const {
  return table_->Upper;
}

const std::array<unsigned char, 256>& TCodePage::RootLowerCase() const {
  return table_->Lower;
}

int TCodePage::FromUnicode(char32_t c) const {
  if (c < 0x80) return static_cast<int>(c);
  // The table holds only UTF-16 code units, so a character beyond U+FFFF has no byte.
  if (c > 0xFFFF) return -1;
  auto it =
      std::lower_bound(fromUnicode_.begin(), fromUnicode_.end(), c,
                       [](const TInverse& entry, char32_t key) { return entry.Unicode < key; });
  return it != fromUnicode_.end() && it->Unicode == c ? it->Byte : -1;
}

std::optional<std::string> TCodePage::FromUtf8(std::string_view utf8) const {
  std::string result;
  result.reserve(utf8.size());
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    // U8_NEXT moves i past one character and yields a negative c for an ill-formed sequence. Like
    // a character the page lacks, that fails the whole conversion.
    U8_NEXT(s, i, length, c);
    const int byte = c < 0 ? -1 : FromUnicode(static_cast<char32_t>(c));
    if (byte < 0) return std::nullopt;
    result += static_cast<char>(byte);
  }
  return result;
}

std::string TCodePage::ToUtf8(std::string_view text) const {
  std::string result;
  result.reserve(text.size() * 2);
  for (char c : text) {
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, toUnicode_[static_cast<unsigned char>(c)]);
    result.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
  }
  return result;
}

} // namespace vx
