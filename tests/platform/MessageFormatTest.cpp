/*
 * Tests Format, which fills printf-style placeholders in order from an initializer list of mixed
 * arguments. The decimal separator comes from the settings in force, and Format throws Exception
 * when an argument is missing or of the wrong kind.
 */
#include "platform/MessageFormat.h"

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Format, FillsPlaceholdersInOrder) {
  TFormatSettings settings;
  settings.DecimalSeparator = ',';
  TFormatSettingsScope scope(settings);
  EXPECT_EQ(Format("%s: %s", {"taVars", "Field 'Name' must have a value"}),
            "taVars: Field 'Name' must have a value");
  EXPECT_EQ(Format("VXDB Engine Error # %u %s", {8711u, "Key violation"}),
            "VXDB Engine Error # 8711 Key violation");
  EXPECT_EQ(Format("%g is not a valid value for field '%s'. The allowed range is %g to %g",
                   {12.5, "Value", 0.0, 10.0}),
            "12,5 is not a valid value for field 'Value'. The allowed range is 0 to 10");
  // %% prints one percent sign; %-4s pads on the right and %5d on the left. %x prints upper-case
  // hex, so 255 gives FF.
  EXPECT_EQ(Format("%d%% of %-4s|%5d|%x", {-3, "ab", 42, 255}), "-3% of ab  |   42|FF");
  EXPECT_EQ(Format("%.3s", {"abcdef"}), "abc");
}

TEST(Format, RejectsMissingOrMismatchedArguments) {
  EXPECT_THROW(Format("%s %s", {"one"}), Exception);
  EXPECT_THROW(Format("%d", {"text"}), Exception);
  EXPECT_THROW(Format("%s", {1}), Exception);
  // A lone % at the end is an error, not literal text.
  EXPECT_THROW(Format("trailing %", {}), Exception);
}

} // namespace
} // namespace vx
