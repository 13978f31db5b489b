// SQLite's side of a benchmark: one database file in the side's directory, opened with
// PRAGMA synchronous=OFF (the engine does not flush to disk by default either), and the
// checked calls the side makes, each of which gives the benchmark up on an error.
#pragma once

#include "Scratch.h"

#include <filesystem>
#include <sqlite3.h>
#include <string>

namespace vx::bench {

class TSqliteSide {
public:
  static constexpr const char* Name = "SQLite";

  explicit TSqliteSide(const std::filesystem::path& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK)
      Fail(std::string("sqlite3_open: ") + sqlite3_errmsg(db_));
    Exec("PRAGMA synchronous=OFF");
  }
  ~TSqliteSide() { sqlite3_close(db_); }
  TSqliteSide(const TSqliteSide&) = delete;
  TSqliteSide& operator=(const TSqliteSide&) = delete;

protected:
  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK)
      Fail(std::string(sql) + ": " + (error != nullptr ? error : "?"));
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK)
      Fail(std::string(sql) + ": " + sqlite3_errmsg(db_));
    return statement;
  }
  // Steps a statement that returns no rows, then resets it for its next use.
  void Done(sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) Fail(sqlite3_errmsg(db_));
    sqlite3_reset(statement);
  }

  sqlite3* db_ = nullptr;
};

} // namespace vx::bench
