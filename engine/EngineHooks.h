// The engine's hooks around record changes, set by the engine component: the trigger hook,
// called before and after each insert, update and delete, and the error hook, which decides
// what a failed change does next (fail, abort silently, or run the whole change again).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>

namespace vx {

class TDataCursor;
class TDataDirectory;
class TDataSession;

// What a failed operation does: raise its error, end with the silent EAbort, or run again.
enum TDataAction : uint8_t { daFail, daAbort, daRetry };

enum class TTriggerKind : uint8_t {
  BeforeInsert = 0,
  AfterInsert = 1,
  BeforeUpdate = 2,
  AfterUpdate = 3,
  BeforeDelete = 4,
  AfterDelete = 5,
};

// The change that failed (2 is not used).
enum class TChangeKind : uint8_t { Insert = 0, Update = 1, Delete = 3 };

// (kind, session, new record, old record, record number, cursor, database). A record the
// change has none of (the old one of an insert, the new one of a delete) is null.
using TTriggerHook = std::function<void(
    TTriggerKind kind, TDataSession& session, const uint8_t* newRecord, const uint8_t* oldRecord,
    int32_t recordNumber, TDataCursor& cursor, TDataDirectory& database)>;

// (kind, session, action, exception, record, record number, cursor, database); `action`
// comes preset to daFail.
using TErrorHook = std::function<void(
    TChangeKind kind, TDataSession& session, TDataAction& action, const std::exception& error,
    const uint8_t* record, int32_t recordNumber, TDataCursor& cursor, TDataDirectory& database)>;

} // namespace vx
