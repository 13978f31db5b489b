// The engine's side of a benchmark against SQLite: one engine whose tables get 1 MiB each
// for their data and index caches (SQLite's default page cache is 2000 KiB), one session,
// one database on the side's directory, and the cursor the side works through.
#pragma once

#include "engine/DataCursor.h"
#include "engine/DataDirectory.h"
#include "engine/DataEngine.h"
#include "engine/DataSession.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace vx::bench {

class TVxdbSide {
public:
  static constexpr const char* Name = "VXDB";
  static constexpr uint32_t CacheBytes = 1 << 20; // per table file, data and index

  explicit TVxdbSide(const std::filesystem::path& directory) {
    engine_.Settings().MaxTableDataBufferSize = CacheBytes;
    engine_.Settings().MaxTableIndexBufferSize = CacheBytes;
    engine_.Activate();
    session_ = &engine_.CreateSession("Default");
    db_ = &session_->OpenDatabase("Bench", directory.string(), false);
  }
  ~TVxdbSide() {
    cursor_.reset();
    session_->CloseDatabase(*db_, true);
  }
  TVxdbSide(const TVxdbSide&) = delete;
  TVxdbSide& operator=(const TVxdbSide&) = delete;

protected:
  TDataEngine engine_;
  TDataSession* session_ = nullptr;
  TDataDirectory* db_ = nullptr;
  std::unique_ptr<TDataCursor> cursor_;
};

} // namespace vx::bench
