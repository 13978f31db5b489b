/*
 * Each function runs one zlib stream in a single call into a growing output vector: it sizes the
 * area, calls deflate or inflate, records how much was produced, and grows the area by a fixed
 * step whenever it fills before the stream ends. TStreamEnd frees the stream's zlib state on every
 * way out, including errors raised part-way.
 */
#include "storage/Compression.h"

#include "storage/EngineError.h"

#include <algorithm>
#include <limits>
#include <zlib.h>

namespace vx {

namespace {

constexpr size_t Granule = 256;

// Ends a zlib stream however the work on it ends.
struct TStreamEnd {
  z_stream& stream;
  int (*end)(z_streamp);
  ~TStreamEnd() { end(&stream); }
};

void CheckInputSize(std::span<const uint8_t> bytes, uint16_t code) {
  // The whole input is handed to zlib at once through avail_in, a uInt, so longer input cannot be
  // described to it.
  if (bytes.size() > std::numeric_limits<uInt>::max()) RaiseEngineError(code);
}

} // namespace

std::vector<uint8_t> CompressBytes(std::span<const uint8_t> bytes, int level) {
  CheckInputSize(bytes, VXDB_COMPRESS);
  z_stream stream{};
  if (deflateInit(&stream, level) != Z_OK) RaiseEngineError(VXDB_COMPRESS);
  TStreamEnd ending{stream, deflateEnd};
  size_t n = bytes.size();
  // For n = 1000: 1000 + 100 + 267 = 1367, rounded down to 1280 bytes.
  std::vector<uint8_t> out((n + n / 10 + 267) / Granule * Granule);
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(n);
  size_t produced = 0;
  for (;;) {
    // Set again on every round because the resize below may move the vector's data.
    stream.next_out = out.data() + produced;
    stream.avail_out = static_cast<uInt>(out.size() - produced);
    int result = deflate(&stream, Z_FINISH);
    produced = out.size() - stream.avail_out;
    if (result == Z_STREAM_END) break;
    if ((result != Z_OK && result != Z_BUF_ERROR) || stream.avail_out != 0)
      RaiseEngineError(VXDB_COMPRESS);
    out.resize(out.size() + Granule);
  }
  out.resize(produced);
  return out;
}

std::vector<uint8_t> DecompressBytes(std::span<const uint8_t> bytes) {
  CheckInputSize(bytes, VXDB_UNCOMPRESS);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) RaiseEngineError(VXDB_UNCOMPRESS);
  TStreamEnd ending{stream, inflateEnd};
  // At least one granule, or empty input would never grow its area.
  size_t step = std::max(Granule, (bytes.size() + Granule - 1) / Granule * Granule);
  std::vector<uint8_t> out(step);
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  size_t produced = 0;
  for (;;) {
    stream.next_out = out.data() + produced;
    stream.avail_out = static_cast<uInt>(out.size() - produced);
    int result = inflate(&stream, Z_NO_FLUSH);
    produced = out.size() - stream.avail_out;
    if (result == Z_STREAM_END) break;
    // Input used up before the end of the stream: truncated data.
    if ((result != Z_OK && result != Z_BUF_ERROR) || stream.avail_out != 0)
      RaiseEngineError(VXDB_UNCOMPRESS);
    out.resize(out.size() + step);
  }
  out.resize(produced);
  return out;
}

} // namespace vx
