#include "platform/CodePage.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <memory>
#include <unicode/ucnv.h>
#include <unicode/utf8.h>

namespace vx {

namespace {

constexpr std::array<int, 10> SupportedPages{874,  1250, 1251, 1252, 1253,
                                             1254, 1255, 1256, 1257, 1258};

constexpr char16_t UndefinedBase = 0xF700;

struct TConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

} // namespace

bool TCodePage::IsSupported(int number) {
  return std::find(SupportedPages.begin(), SupportedPages.end(), number) != SupportedPages.end();
}

const TCodePage& TCodePage::Get(int number) {
  // All pages are read together on first use: a few thousand table look-ups in ICU data.
  static const auto pages = [] {
    std::array<std::unique_ptr<TCodePage>, SupportedPages.size()> result;
    for (size_t i = 0; i < SupportedPages.size(); ++i)
      result[i] = std::make_unique<TCodePage>(SupportedPages[i]);
    return result;
  }();
  for (const auto& page : pages)
    if (page->number_ == number) return *page;
  RaiseError("Code page " + std::to_string(number) + " is not supported");
}

TCodePage::TCodePage(int number) : number_(number) {
  const std::string name = "windows-" + std::to_string(number);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, TConverterCloser> converter(ucnv_open(name.c_str(), &status));
  if (U_FAILURE(status)) RaiseError("Code page " + name + " is not available");
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    UChar unicode[2];
    status = U_ZERO_ERROR;
    ucnv_reset(converter.get());
    const int32_t length = ucnv_toUChars(converter.get(), unicode, 2, &byte, 1, &status);
    toUnicode_[b] =
        U_SUCCESS(status) && length == 1 ? unicode[0] : static_cast<char16_t>(UndefinedBase + b);
    if (b < 0x80 && toUnicode_[b] != b) RaiseError("Code page " + name + " is not ASCII-based");
  }
  for (int b = 0x80; b < 256; ++b)
    fromUnicode_[b - 0x80] = {toUnicode_[b], static_cast<unsigned char>(b)};
  std::sort(fromUnicode_.begin(), fromUnicode_.end(),
            [](const TInverse& x, const TInverse& y) { return x.Unicode < y.Unicode; });
}

int TCodePage::FromUnicode(char32_t c) const {
  if (c < 0x80) return static_cast<int>(c);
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
