// TStorageEngine: the part of the engine that the storage layer works with: the two
// registries of open files, the replaceable services (cipher, compressor) and the settings
// that size the caches and limit the files. The engine proper (TDataEngine) is one of these;
// every file knows the engine it belongs to.
#pragma once

#include "storage/EngineServices.h"
#include "storage/FileRegistry.h"
#include "storage/TableFileHeader.h"

#include <cstdint>
#include <string>

namespace vx {

struct TStorageSettings {
  // Limits of each table's caches: a byte budget and a count (see TBufferedFile).
  uint32_t MaxTableDataBufferSize = 32768;
  uint32_t MaxTableDataBufferCount = 8192;
  uint32_t MaxTableIndexBufferSize = 65536;
  uint32_t MaxTableIndexBufferCount = 8192;
  uint32_t MaxTableBlobBufferSize = 32768;
  uint32_t MaxTableBlobBufferCount = 8192;
  // Chooses the larger file and record limits (and the lock layout of the engine).
  bool LargeFileSupport = false;

  uint64_t MaxFileSize() const { return LargeFileSupport ? 128'000'000'000 : 4'000'000'000; }
  uint32_t MaxRecordCount() const { return LargeFileSupport ? 1'000'000'000 : 200'000'000; }
};

class TStorageEngine {
public:
  TStorageEngine() = default;
  virtual ~TStorageEngine() = default;
  TStorageEngine(const TStorageEngine&) = delete;
  TStorageEngine& operator=(const TStorageEngine&) = delete;

  TFileRegistry& Files(bool inMemory) { return inMemory ? memoryFiles_ : diskFiles_; }
  TEngineServices& Services() { return services_; }
  const TEngineServices& Services() const { return services_; }
  TStorageSettings& Settings() { return settings_; }
  const TStorageSettings& Settings() const { return settings_; }

  // The engine signature stamped into table and backup files, and its digest, which the
  // files store.
  const std::string& Signature() const { return signature_; }
  void SetSignature(std::string signature) {
    signature_ = std::move(signature);
    signatureDigest_ = Md5(signature_);
  }
  const TDigest& SignatureDigest() const { return signatureDigest_; }

private:
  TStorageSettings settings_;
  std::string signature_ = DefaultEngineSignature;
  TDigest signatureDigest_ = DefaultSignatureDigest();
  TEngineServices services_;
  // Declared last: closing the files at destruction may still use the rest.
  TFileRegistry diskFiles_{*this, false};
  TFileRegistry memoryFiles_{*this, true};
};

} // namespace vx
