// The checks a table's definition passes before its files are made: the password, the
// locale, the limits on fields, indexes and BLOB blocks, and each field's name, number,
// size, value texts, compression and decimals.
#pragma once

#include "storage/FieldDescriptor.h"
#include "storage/IndexFileLayout.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vx {

struct TNewTableDefinition {
  uint32_t Locale = 0;
  bool Encrypted = false;
  std::string_view Password; // for an encrypted table
  int32_t IndexPageSize = 4096;
  int IndexCount = 0; // secondary indexes
  int32_t BlobBlockSize = 512;
};

inline constexpr int MaxIndexCount = 30;
inline constexpr int MinBlobBlockSize = 64;
inline constexpr int MaxBlobBlockSize = 65536;
inline constexpr size_t MaxPasswordLength = 128;
inline constexpr int MaxCompressionLevel = 9;

// Raises the engine error of the first rule the definition breaks. On the way each field's
// name is trimmed and cut to 60 characters, types without a declared size get size 0,
// fields other than BCD lose their decimals, and each field takes its position as number.
void CheckNewTableDefinition(const std::string& tableName, const TNewTableDefinition& table,
                             std::span<TFieldDescriptor> fields);

} // namespace vx
