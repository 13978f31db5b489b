// The filter texts the fuzz target over filter texts found faults with (and the seeds it
// starts from), run in the normal suite: each must end with the records it lets through or
// with the engine's error, under the sanitizers of the build.
#include "support/FilterTable.h"
#include "support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace vx {
namespace {

TEST(FilterCorpusTest, EveryTextEndsWithRecordsOrTheEnginesError) {
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(VXDB_FILTER_CORPUS))
    inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty());
  test::TTempDir dir;
  test::TFilterTable table(dir.Path().string());
  for (const auto& path : inputs) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream in(path, std::ios::binary);
    const std::string input{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NO_THROW(table.ExerciseInput(input));
  }
}

} // namespace
} // namespace vx
