// What a new table is made of: its fields, its indexes and full-text settings, and the
// properties its data file's header keeps. The creation checks normalise a copy of it
// (names trimmed, numbers assigned, key sizes derived) before any file is written.
#pragma once

#include "storage/FieldDescriptor.h"
#include "storage/FullText.h"
#include "storage/IndexDescriptor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx {

struct TTableStructure {
  std::vector<TFieldDescriptor> Fields;
  // Without fields: the default primary index on RecordID.
  TIndexDescriptor PrimaryIndex;
  std::vector<TIndexDescriptor> Indexes;
  // The fields of the full-text index (none: no full-text index) and its parameters (the
  // defaults when not set).
  TIndexDescriptor FullTextIndex;
  std::optional<TTextIndexParams> TextIndexParams;

  uint32_t Locale = 0;
  // An encrypted table is enciphered with the cipher of its password (UTF-8 text).
  bool Encrypted = false;
  std::string Password;
  std::string Description;
  int32_t IndexPageSize = 4096;
  int32_t BlobBlockSize = 512;
  uint16_t UserMajorVersion = 0;
  uint16_t UserMinorVersion = 0;
  int32_t LastAutoInc = 0;
};

} // namespace vx
