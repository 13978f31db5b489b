// libFuzzer target over damaged table files. Each input is a list of 5-byte edits applied
// to the files of a healthy table: the low two bits of the first byte choose the file (data,
// index, BLOB), bit 2 says whether the edit cuts the file at the offset or flips bits of
// the byte there, the next three bytes are the offset (modulo the file's length) and the
// last one the bits to flip. Reading, verifying, repairing, reading again and inserting
// must each end with a result or the engine's error; anything else is a finding.
#include "support/DamagedTable.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const vx::test::TTableImage& Healthy() {
  static const vx::test::TTableImage image = vx::test::MakeHealthyTable();
  return image;
}

const std::string& WorkDirectory() {
  static const std::string directory = [] {
    const auto path =
        std::filesystem::temp_directory_path() / ("vxdb-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return directory;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::test::TTableImage image = Healthy();
  std::string* files[] = {&image.Data, &image.Index, &image.Blob};
  constexpr size_t EditSize = 5;
  constexpr size_t MaxEdits = 16;
  for (size_t i = 0; i + EditSize <= size && i < MaxEdits * EditSize; i += EditSize) {
    std::string& bytes = *files[(data[i] & 3) % 3];
    if (bytes.empty()) continue;
    const size_t offset =
        (static_cast<size_t>(data[i + 1]) | static_cast<size_t>(data[i + 2]) << 8 |
         static_cast<size_t>(data[i + 3]) << 16) %
        bytes.size();
    if ((data[i] & 4) != 0)
      bytes.resize(offset);
    else
      bytes[offset] = static_cast<char>(bytes[offset] ^ data[i + 4]);
  }
  vx::test::WriteTable(WorkDirectory(), image);
  vx::test::ExerciseDamagedTable(WorkDirectory());
  return 0;
}
