// Whole-file copies of TEngineFile: to and from another file, and to and from a stream (an
// open file at its position, where a backup keeps several copies one after another).
#include "storage/EngineError.h"
#include "storage/EngineFile.h"
#include "storage/LittleEndian.h"
#include "storage/StorageEngine.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace vx {

namespace {

const TDigest& MarkerDigest() {
  static const TDigest digest = Md5("VXDB_COMP");
  return digest;
}

// Reports progress: 0 first, then each time the percentage has grown by the step, 100 last.
class TProgressMeter {
public:
  TProgressMeter(TCopyProgress progress, uint32_t step, std::string fileName)
      : progress_(std::move(progress)), step_(static_cast<int>(step)),
        fileName_(std::move(fileName)) {
    if (progress_) progress_(fileName_, 0);
  }
  void Advance(uint64_t done, uint64_t total) {
    if (!progress_ || total == 0) return;
    int percent = static_cast<int>(std::min<uint64_t>(done * 100 / total, 100));
    if (percent < 100 && percent - last_ >= step_) {
      progress_(fileName_, percent);
      last_ = percent;
    }
  }
  void Finish() {
    if (progress_) progress_(fileName_, 100);
  }

private:
  TCopyProgress progress_;
  int step_;
  std::string fileName_;
  int last_ = 0;
};

[[noreturn]] void ShortCopy(const TEngineFile& source) {
  RaiseEngineError(VXDB_READERR, {.TableName = source.GetFileName()});
}

// Reads a copy at the source's position: behind the marker, compressed pieces; without it,
// raw bytes. Hands each piece of uncompressed data to `take` until `limit` bytes have come
// (everything, when there is no limit) and reports the progress made.
template <class Take>
void ReadCopy(TEngineFile& source, std::optional<uint64_t> limit, TProgressMeter& meter,
              Take&& take) {
  uint64_t start = source.Seek(TSeekOrigin::Current, 0);
  uint64_t sourceSize = source.GetPhysicalSize();
  // Progress counts uncompressed bytes against the limit, else source bytes read.
  uint64_t produced = 0;
  auto advance = [&] {
    if (limit)
      meter.Advance(produced, *limit);
    else
      meter.Advance(source.Seek(TSeekOrigin::Current, 0) - start, sourceSize - start);
  };
  auto wanted = [&](uint64_t available) {
    return limit ? std::min(available, *limit - produced) : available;
  };

  uint8_t marker[TEngineFile::MarkerSize];
  bool compressed =
      source.ReadBytes(marker, TEngineFile::MarkerSize - 1, true) == TEngineFile::MarkerSize - 1 &&
      std::equal(MarkerDigest().begin(), MarkerDigest().end(), marker);
  std::vector<uint8_t> piece(TEngineFile::CopyPieceSize);
  if (compressed) {
    source.ReadBytes(marker + 16, 1); // the level: decompression does not need it
    while (!limit || produced < *limit) {
      uint8_t length[4];
      if (source.ReadBytes(length, 4, true) < 4) break;
      int32_t packedSize = GetLE<int32_t>(length);
      if (packedSize <= 0) break;
      if (static_cast<uint64_t>(packedSize) > sourceSize - source.Seek(TSeekOrigin::Current, 0))
        ShortCopy(source); // a length no file could satisfy: corrupt
      piece.resize(static_cast<size_t>(packedSize));
      source.ReadBytes(piece.data(), static_cast<uint32_t>(packedSize));
      std::vector<uint8_t> unpacked = source.Engine().Services().Decompress(piece);
      uint64_t n = wanted(unpacked.size());
      take(unpacked.data(), static_cast<uint32_t>(n));
      produced += n;
      advance();
    }
  } else {
    source.Seek(TSeekOrigin::Beginning, static_cast<int64_t>(start));
    while (!limit || produced < *limit) {
      uint32_t n = source.ReadBytes(
          piece.data(), static_cast<uint32_t>(wanted(TEngineFile::CopyPieceSize)), !limit);
      if (n == 0) break;
      take(piece.data(), n);
      produced += n;
      advance();
    }
  }
  // A stream that ends before the bytes it should hold is a short read.
  if (limit && produced < *limit) ShortCopy(source);
}

} // namespace

void TEngineFile::WriteCopy(TEngineFile& target, uint32_t progressStep,
                            const TCopyProgress& progress, int compressionLevel) {
  TProgressMeter meter(progress, progressStep, GetFileName());
  TFileLockGuard holdSource(*this);
  TFileLockGuard holdTarget(target);
  uint64_t total = GetPhysicalSize();
  Seek(TSeekOrigin::Beginning, 0);
  if (compressionLevel > 0) {
    uint8_t marker[MarkerSize];
    std::copy(MarkerDigest().begin(), MarkerDigest().end(), marker);
    marker[16] = static_cast<uint8_t>(compressionLevel);
    target.WriteBytes(marker, MarkerSize);
  }
  std::vector<uint8_t> piece(CopyPieceSize);
  for (uint64_t done = 0; done < total;) {
    auto n = static_cast<uint32_t>(std::min<uint64_t>(CopyPieceSize, total - done));
    ReadBytes(piece.data(), n);
    if (compressionLevel > 0) {
      std::vector<uint8_t> packed =
          Engine().Services().Compress(std::span(piece.data(), n), compressionLevel);
      uint8_t length[4];
      PutLE<int32_t>(length, static_cast<int32_t>(packed.size()));
      target.WriteBytes(length, 4);
      target.WriteBytes(packed.data(), static_cast<uint32_t>(packed.size()));
    } else {
      target.WriteBytes(piece.data(), n);
    }
    done += n;
    meter.Advance(done, total);
  }
  meter.Finish();
}

void TEngineFile::CopyToFile(uint32_t progressStep, const TCopyProgress& progress,
                             int compressionLevel, const std::string& targetName,
                             bool targetInMemory) {
  // The target exists before the source's lock is taken: the registry's lock is never
  // taken while holding a file's.
  TEngineFile target(Engine());
  target.SetFileName(targetName);
  target.SetInMemory(targetInMemory);
  target.CreateNew();
  WriteCopy(target, progressStep, progress, compressionLevel);
  target.Close();
}

void TEngineFile::CopyToStream(TEngineFile& target, uint32_t progressStep,
                               const TCopyProgress& progress, int compressionLevel) {
  WriteCopy(target, progressStep, progress, compressionLevel);
}

void TEngineFile::CopyFromFile(uint32_t progressStep, const TCopyProgress& progress,
                               const std::string& sourceName, bool sourceInMemory) {
  TEngineFile source(Engine());
  source.SetFileName(sourceName);
  source.SetInMemory(sourceInMemory);
  source.SetReadOnly(true);
  source.Open();
  TProgressMeter meter(progress, progressStep, GetFileName());
  {
    TFileLockGuard holdSource(source);
    TFileLockGuard holdTarget(*this);
    Seek(TSeekOrigin::Beginning, 0);
    WriteBytes(nullptr, 0); // empty this file
    ReadCopy(source, std::nullopt, meter,
             [this](const uint8_t* bytes, uint32_t n) { WriteBytes(bytes, n); });
  }
  meter.Finish();
  source.Close();
}

void TEngineFile::CopyFromStream(TEngineFile& source, uint32_t progressStep,
                                 const TCopyProgress& progress, uint64_t byteCount) {
  TProgressMeter meter(progress, progressStep, GetFileName());
  {
    TFileLockGuard holdSource(source);
    TFileLockGuard holdTarget(*this);
    ReadCopy(source, byteCount, meter,
             [this](const uint8_t* bytes, uint32_t n) { WriteBytes(bytes, n); });
  }
  meter.Finish();
}

void TEngineFile::SkipInStream(TEngineFile& source, uint64_t byteCount) {
  TProgressMeter meter({}, 0, {});
  TFileLockGuard holdSource(source);
  ReadCopy(source, byteCount, meter, [](const uint8_t*, uint32_t) {});
}

} // namespace vx
