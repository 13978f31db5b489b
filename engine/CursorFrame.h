// The operation frame every reading operation of a cursor runs in: the begin step looks
// for changes and resynchronises, the end step gives back the table read lock the
// operation took. A read that meets a change made by another process signals a restart
// (TRestart, or ETableChanged from the index file); the operation then starts again from
// the position it began at, after resynchronising. The read lock that the revealing read
// took is held to the end step, so an operation restarts at most once.
#pragma once

#include "engine/DataCursor.h"
#include "engine/DataTable.h"
#include "storage/IndexFile.h"

namespace vx {

class TDataCursor::TOperationFrame {
public:
  // The begin step.
  explicit TOperationFrame(TDataCursor& cursor, bool strict);
  // The end step, also on error.
  ~TOperationFrame();
  TOperationFrame(const TOperationFrame&) = delete;
  TOperationFrame& operator=(const TOperationFrame&) = delete;

private:
  TDataCursor& cursor_;
  bool locking_;
};

// The frame of a record change: the table write lock (unless the cursor is exclusive or
// unlocked), whose taking looks at the files; when another writer changed them, or another
// cursor of this process did, the cursor resynchronises before the change starts. The end
// step, also on error, gives the lock back.
class TDataCursor::TWriteFrame {
public:
  explicit TWriteFrame(TDataCursor& cursor);
  ~TWriteFrame();
  TWriteFrame(const TWriteFrame&) = delete;
  TWriteFrame& operator=(const TWriteFrame&) = delete;

private:
  void End();

  TDataCursor& cursor_;
  bool locking_;
};

template <class F> auto TDataCursor::InOperation(F&& body) -> decltype(body()) {
  TOperationFrame frame(*this, false);
  const TPosition start = SavePosition();
  try {
    return body();
  } catch (const TRestart&) {
  } catch (const ETableChanged&) {
  }
  RestorePosition(start);
  Resynchronise();
  return body();
}

} // namespace vx
