// The buffer window and navigation: sizing the window from the links, fetching records
// into it, moving through it, resynchronising it around the cursor, and bookmarks.
#include "dataset/DataErrors.h"
#include "dataset/DataLink.h"
#include "dataset/DataSet.h"
#include "dataset/DataSource.h"

#include <algorithm>
#include <cstring>

namespace vx {

// ---- Window size --------------------------------------------------------------------

void TDataSet::UpdateBufferCount() {
  // The window is as large as the largest buffer count any link asks for, and at least 1.
  if (!IsCursorOpen()) return;
  int count = 1;
  for (TDataSource* dataSource : dataSources_)
    for (TDataLink* link : dataSource->DataLinks())
      count = std::max(count, link->BufferCount());
  SetBufferCount(count);
}

void TDataSet::MoveLinksFirstRecord(int delta) {
  if (delta == 0) return;
  for (TDataSource* dataSource : dataSources_)
    for (TDataLink* link : dataSource->DataLinks())
      if (link->Active()) link->firstRecord_ = std::max(0, link->firstRecord_ + delta);
}

void TDataSet::SetBufferCount(int value) {
  if (bufferCount_ == value) return;
  // Shrinking example: value 2, five records, active 3, a link starting at 1. delta = min(3,1) =
  // 1, then max(1, 3-2+1) = 2. Records 2 to 4 rotate to the front, recordCount_ becomes min(3,2) =
  // 2, the active record becomes 1, and links move back 2, clamped at 0.
  if (value < bufferCount_ && recordCount_ > 0) {
    // Cut the window so that it starts at the lowest of the active record and the links'
    // first records, and still holds the active record.
    int delta = activeRecord_;
    for (TDataSource* dataSource : dataSources_)
      for (TDataLink* link : dataSource->DataLinks())
        if (link->Active()) delta = std::min(delta, link->FirstRecord());
    delta = std::max(delta, activeRecord_ - value + 1);
    std::rotate(buffers_.begin(), buffers_.begin() + delta, buffers_.begin() + recordCount_);
    recordCount_ = std::min(recordCount_ - delta, value);
    activeRecord_ -= delta;
    if (currentRecord_ != -1) {
      currentRecord_ -= delta;
      if (currentRecord_ < 0 || currentRecord_ >= recordCount_) currentRecord_ = -1;
    }
    MoveLinksFirstRecord(-delta);
  }
  // The list is one longer than the window, so a spare buffer sits after the last record.
  SetBufferListSize(value + 1);
  bufferCount_ = value;
  if (!DestroyingDataSet()) {
    GetNextRecords();
    // GetPriorRecords returns how many records it put in front, and links shift by that count to
    // stay on the same records.
    MoveLinksFirstRecord(GetPriorRecords());
  }
}

void TDataSet::SetBufferListSize(int size) {
  const size_t wanted = static_cast<size_t>(size);
  const size_t old = buffers_.size();
  if (wanted > old) {
    buffers_.reserve(wanted);
    // If an allocation fails, every buffer added in this call is freed before rethrowing, so the
    // list keeps its old size.
    try {
      while (buffers_.size() < wanted)
        buffers_.push_back(AllocRecordBuffer());
    } catch (...) {
      while (buffers_.size() > old) {
        FreeRecordBuffer(buffers_.back());
        buffers_.pop_back();
      }
      throw;
    }
  } else {
    while (buffers_.size() > wanted) {
      FreeRecordBuffer(buffers_.back());
      buffers_.pop_back();
    }
  }
}

// ---- Fetching -------------------------------------------------------------------------

void TDataSet::MoveBuffer(int from, int to) {
  auto begin = buffers_.begin();
  // Rotates one buffer from position from to position to, shifting the buffers in between by one.
  // Equal positions do nothing.
  if (from < to)
    std::rotate(begin + from, begin + from + 1, begin + to + 1);
  else if (from > to)
    std::rotate(begin + to, begin + from, begin + from + 1);
}

void TDataSet::SetCurrentRecord(int index) {
  // currentRecord_ caches which buffer the concrete cursor stands on, so a repeated request costs
  // nothing. The bookmark flag decides whether the cursor goes to the buffer's record, the start
  // or the end.
  if (currentRecord_ == index) return;
  TRecordBuffer buffer = buffers_[static_cast<size_t>(index)];
  switch (GetBookmarkFlag(buffer)) {
  case TBookmarkFlag::Current:
  case TBookmarkFlag::Inserted:
    InternalSetToRecord(buffer);
    break;
  case TBookmarkFlag::Bof:
    InternalFirst();
    break;
  case TBookmarkFlag::Eof:
    InternalLast();
    break;
  }
  currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
  if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

void TDataSet::ActivateBuffers() {
  recordCount_ = 1;
  activeRecord_ = 0;
  currentRecord_ = 0;
  bof_ = false;
  eof_ = false;
}

void TDataSet::ReallocateBuffers() {
  ClearBuffers();
  const int size = static_cast<int>(buffers_.size());
  SetBufferListSize(0);
  SetBufferListSize(size);
}

void TDataSet::ClearBuffers() {
  recordCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
  bof_ = true;
  eof_ = true;
}

bool TDataSet::GetNextRecord() {
  TGetMode mode = TGetMode::Next;
  if (recordCount_ > 0) {
    SetCurrentRecord(recordCount_ - 1);
    // A record being inserted stands before the record its bookmark names: that record
    // comes next.
    if (state_ == TDataSetState::Insert && currentRecord_ == activeRecord_ &&
        GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::Current)
      mode = TGetMode::Current;
  }
  // The record is read in the current mode while an insert's bookmark still names the record after
  // it.
  if (GetRecord(TempBuffer(), mode, true) != TGetResult::Ok) {
    CursorPosChanged();
    return false;
  }
  // The first record found activates the window. With room left, the count grows. A full window
  // rotates buffer 0 to the end, so the oldest record drops out and activeRecord_ now indexes the
  // next record.
  if (recordCount_ == 0)
    ActivateBuffers();
  else if (recordCount_ < bufferCount_)
    ++recordCount_;
  else
    MoveBuffer(0, recordCount_);
  currentRecord_ = recordCount_ - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (recordCount_ > 0) SetCurrentRecord(0);
  if (GetRecord(TempBuffer(), TGetMode::Prior, true) != TGetResult::Ok) {
    CursorPosChanged();
    return false;
  }
  if (recordCount_ == 0) {
    ActivateBuffers();
  } else {
    // The buffer after the last record comes to the front. With room left, the count and
    // activeRecord_ both grow, so the active record keeps its place; a full window drops its last
    // record.
    MoveBuffer(recordCount_, 0);
    if (recordCount_ < bufferCount_) {
      ++recordCount_;
      ++activeRecord_;
    }
  }
  currentRecord_ = 0;
  return true;
}

int TDataSet::GetNextRecords() {
  int count = 0;
  while (recordCount_ < bufferCount_ && GetNextRecord())
    ++count;
  return count;
}

int TDataSet::GetPriorRecords() {
  int count = 0;
  while (recordCount_ < bufferCount_ && GetPriorRecord())
    ++count;
  return count;
}

// ---- Navigation -----------------------------------------------------------------------

void TDataSet::DoBeforeScroll() {
  if (BeforeScroll) BeforeScroll(*this);
}

void TDataSet::DoAfterScroll() {
  if (AfterScroll) AfterScroll(*this);
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  DoBeforeScroll();
  // Moving past an end that has already been reached returns 0 without fetching.
  if (distance == 0 || (distance > 0 && eof_) || (distance < 0 && bof_)) return 0;
  bof_ = false;
  eof_ = false;
  const int oldRecordCount = recordCount_;
  int scrolled = 0;
  int moved = 0;
  // A changed record count is reported as a whole change; otherwise the scroll is reported with
  // the number of positions the window moved. The notification also runs when a fetch throws.
  auto notify = [&] {
    if (recordCount_ != oldRecordCount) {
      DataEvent(TDataEvent::DataSetChange);
    } else {
      TDataEventInfo info;
      info.Distance = scrolled;
      DataEvent(TDataEvent::DataSetScroll, info);
    }
    DoAfterScroll();
  };
  try {
    for (; distance > 0; --distance, ++moved) {
      if (activeRecord_ < recordCount_ - 1) {
        ++activeRecord_;
        continue;
      }
      // Example: a full window of 3 with the active record at 2. The fetch rotates the window,
      // scrolled becomes -1, and index 2 now holds the new record.
      const bool rotates = recordCount_ == bufferCount_;
      if (!GetNextRecord()) {
        eof_ = true;
        break;
      }
      if (rotates) --scrolled;
      // After a fetch that grew the count, the active record steps onto the new last record.
      if (activeRecord_ < recordCount_ - 1) ++activeRecord_;
    }
    for (; distance < 0; ++distance, --moved) {
      if (activeRecord_ > 0) {
        --activeRecord_;
        continue;
      }
      const bool rotates = recordCount_ == bufferCount_;
      if (!GetPriorRecord()) {
        bof_ = true;
        break;
      }
      if (rotates) ++scrolled;
      if (activeRecord_ > 0) --activeRecord_;
    }
  } catch (...) {
    notify();
    throw;
  }
  notify();
  return moved;
}

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  auto finish = [this] {
    bof_ = true;
    DataEvent(TDataEvent::DataSetChange);
    DoAfterScroll();
  };
  ClearBuffers();
  try {
    // The concrete cursor goes to the start and the window fills forward. bof_ is set and events
    // fire even when a fetch throws.
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  auto finish = [this] {
    eof_ = true;
    DataEvent(TDataEvent::DataSetChange);
    DoAfterScroll();
  };
  ClearBuffers();
  try {
    InternalLast();
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TDataSet::Resync(TResyncMode mode) {
  // An exact resync raises if the cursor's record is gone. Otherwise the current record is tried
  // first, then the next, then the prior one. If all three fail, the window is emptied.
  if (mode.Exact) {
    CursorPosChanged();
    if (GetRecord(TempBuffer(), TGetMode::Current, true) != TGetResult::Ok)
      DatabaseError(msg::RecordNotFound, this);
  } else if (GetRecord(TempBuffer(), TGetMode::Current, false) != TGetResult::Ok &&
             GetRecord(TempBuffer(), TGetMode::Next, false) != TGetResult::Ok &&
             GetRecord(TempBuffer(), TGetMode::Prior, false) != TGetResult::Ok) {
    ClearBuffers();
    DataEvent(TDataEvent::DataSetChange);
    return;
  }
  // Center puts the record at index (bufferCount_ - 1) / 2, so 2 in a window of 5. Otherwise it
  // keeps its old index. Prior records are fetched up to that index, then the window fills forward
  // and then backward.
  int target = mode.Center ? (bufferCount_ - 1) / 2 : activeRecord_;
  MoveBuffer(recordCount_, 0);
  ActivateBuffers();
  try {
    while (target > 0 && GetPriorRecord())
      --target;
    GetNextRecords();
    GetPriorRecords();
  } catch (...) {
    DataEvent(TDataEvent::DataSetChange);
    throw;
  }
  DataEvent(TDataEvent::DataSetChange);
}

void TDataSet::Refresh() {
  if (BeforeRefresh) BeforeRefresh(*this);
  CheckBrowseMode();
  UpdateCursorPos();
  try {
    // The window is rebuilt even when the concrete refresh fails.
    InternalRefresh();
  } catch (...) {
    Resync({});
    throw;
  }
  Resync({});
  if (AfterRefresh) AfterRefresh(*this);
}

// ---- Bookmarks ------------------------------------------------------------------------

TBookmark TDataSet::GetBookmark() const {
  // The result is empty outside Browse, Edit and Insert, on an empty set, and when the active
  // buffer's flag is not Current.
  const bool available = (state_ == TDataSetState::Browse || state_ == TDataSetState::Edit ||
                          state_ == TDataSetState::Insert) &&
                         !IsEmpty() && GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::Current;
  if (!available) return {};
  TBookmark bookmark(static_cast<size_t>(bookmarkSize_));
  GetBookmarkData(ActiveBuffer(), bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  // An empty bookmark is ignored. The exact resync raises RecordNotFound when the record is gone,
  // and the record is centred in the window.
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  Resync({.Exact = true, .Center = true});
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) {
  // The base record set reports every bookmark as invalid.
  return false;
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  // Empty bookmarks sort after non-empty ones and equal each other. Otherwise bytes compare in
  // order, and on a tie the shorter comes first: {1,2} before {1,2,0} gives -1.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  const int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (order != 0) return order < 0 ? -1 : 1;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace vx
