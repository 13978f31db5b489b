// libFuzzer target over filter texts. The first byte of an input carries the filter options
// (bit 0 case-insensitive, bit 1 no partial compare), the rest is the text, in the table's
// code page. Each text is parsed, checked against the columns of a small fixed table,
// prepared, computed over its records (from its indexes where they serve) and removed: it
// must end with the records it lets through or with the engine's error; a crash, a
// sanitizer report, a hang or runaway memory is a finding. The texts found are kept in
// fuzz/corpus/filter, which the filter corpus test runs in the normal suite.
#include "support/FilterTable.h"
#include "support/TempDir.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

vx::test::TFilterTable& Table() {
  static vx::test::TTempDir directory;
  static vx::test::TFilterTable table(directory.Path().string());
  return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Table().ExerciseInput({reinterpret_cast<const char*>(data), size});
  return 0;
}
