// The code pages' built-in tables against ICU's converters and root casing, from which they
// were generated: a table that no longer matches the ICU in use (after an ICU upgrade, or an
// edit by hand) fails here, byte by byte.
#include "platform/CodePage.h"

#include "platform/CodePageTables.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

namespace vx {
namespace {

struct TConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// The character ICU gives a byte of the page, as the tables hold it: the one UTF-16 unit it
// converts to, or U+F700 + byte when the page leaves the byte undefined.
char16_t IcuCharacter(UConverter* converter, int byte) {
  const char in = static_cast<char>(byte);
  UChar out[2];
  UErrorCode status = U_ZERO_ERROR;
  ucnv_reset(converter);
  const int32_t length = ucnv_toUChars(converter, out, 2, &in, 1, &status);
  return U_SUCCESS(status) && length == 1 ? out[0] : static_cast<char16_t>(0xF700 + byte);
}

// The byte ICU's root casing makes of a byte of the page: the byte of the one character that
// casing gives, or the byte itself when it gives more or a character the page lacks.
template <typename Map> int IcuRootCase(const TCodePage& page, int byte, Map map) {
  const UChar in = page.ToUnicode(static_cast<unsigned char>(byte));
  UChar out[4];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = map(out, 4, &in, 1, "", &status);
  const int mapped = U_SUCCESS(status) && length == 1 ? page.FromUnicode(out[0]) : -1;
  return mapped < 0 ? byte : mapped;
}

TEST(CodePageTest, EveryByteOfEveryPageIsTheCharacterIcuGivesIt) {
  ASSERT_EQ(CodePageTables.size(), 10u);
  for (const TCodePageTable& table : CodePageTables) {
    SCOPED_TRACE(table.Number);
    const std::string name = "windows-" + std::to_string(table.Number);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, TConverterCloser> converter(ucnv_open(name.c_str(), &status));
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    ASSERT_TRUE(U_SUCCESS(status));
    const TCodePage& page = TCodePage::Get(table.Number);
    for (int byte = 0; byte < 256; ++byte) {
      const char16_t actual = page.ToUnicode(static_cast<unsigned char>(byte));
      EXPECT_EQ(int{actual}, int{IcuCharacter(converter.get(), byte)}) << "byte " << byte;
      // And back: every character of the page is its byte's, the undefined ones included.
      EXPECT_EQ(page.FromUnicode(actual), byte);
      EXPECT_EQ(page.RootUpperCase()[byte], IcuRootCase(page, byte, u_strToUpper)) << byte;
      EXPECT_EQ(page.RootLowerCase()[byte], IcuRootCase(page, byte, u_strToLower)) << byte;
    }
  }
}

} // namespace
} // namespace vx
