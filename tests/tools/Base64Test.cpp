// Base64 as the tool's JSON carries bytes: every tail length, and strictness on reading.
#include "tools/Base64.h"

#include <gtest/gtest.h>
#include <string>

namespace vx::tools {
namespace {

TEST(Base64, EncodesAndDecodesEveryTailLength) {
  const struct {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xFF\xFE", 3), "AP/+"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
  }
}

TEST(Base64, RefusesTextThatIsNotStrictBase64) {
  for (const char* text :
       {"Zg", "Zg=", "Z===", "Zg==Zg==", "Zh==", "Zm9=", "Zm 9v", "Zm9v\n", "Zm-_", "=Zm9"})
    EXPECT_FALSE(Base64Decode(text).has_value()) << text;
}

} // namespace
} // namespace vx::tools
