/*
 * Keeps the name list in memory beside the file: Create writes a fresh file with counter 1, Read
 * pulls in the names appended since, and Append rewrites the whole list with the counter advanced.
 * The counter lets Read skip an unchanged file, and names_ only grows, so it matches a prefix of
 * the file's list. scratch_ is the buffer for both reading and writing.
 */
#include "engine/LockFile.h"

#include "engine/LockLayout.h"
#include "storage/LittleEndian.h"

#include <algorithm>
#include <exception>

namespace vx {

namespace {

// The most the list can hold: every slot with a name of the greatest length.
constexpr size_t MaxListBytes = TLockLayout::MaxTables * (1 + TLockFile::MaxNameLength);

std::string ShortString(const std::string& name) {
  return name.substr(0, TLockFile::MaxNameLength);
}

int32_t NextCounter(int32_t counter) {
  // Counting through unsigned wraps INT32_MAX to INT32_MIN without signed overflow.
  return static_cast<int32_t>(static_cast<uint32_t>(counter) + 1);
}

} // namespace

TLockFile::TLockFile(TStorageEngine& engine, const std::string& fileName, bool inMemory)
    : file_(engine) {
  file_.SetFileName(fileName);
  file_.SetInMemory(inMemory);
  file_.SetHidden(true);
}

void TLockFile::Create(const std::vector<std::string>& names) {
  std::vector<std::string> list;
  for (const std::string& name : names) {
    // Names beyond the 4096th are left out of the list.
    if (list.size() == TLockLayout::MaxTables) break;
    list.push_back(ShortString(name));
  }
  file_.SetExclusive(true);
  try {
    file_.CreateNew();
    Write(list, NextCounter(0));
    file_.Close();
  } catch (...) {
    file_.SetExclusive(false);
    // A file this process created but could not fill is removed: whoever comes next
    // creates it whole.
    if (file_.IsOpen()) {
      try {
        file_.Close();
        file_.Delete();
      } catch (const std::exception&) {
        // An empty or cut list reads as the names it holds completely.
      }
    }
    throw;
  }
  file_.SetExclusive(false);
  names_ = std::move(list);
  counter_ = NextCounter(0);
  loaded_ = true;
}

void TLockFile::Open() {
  file_.SetExclusive(false);
  file_.SetReadOnly(false);
  file_.Open();
}

void TLockFile::OpenReadOnly() {
  file_.SetExclusive(false);
  file_.SetReadOnly(true);
  file_.Open();
}

void TLockFile::Close() {
  names_.clear();
  loaded_ = false;
  file_.Close();
}

bool TLockFile::Read() {
  TFileLockGuard hold(file_);
  uint8_t header[NamesOffset] = {};
  file_.Seek(TSeekOrigin::Beginning, CounterOffset);
  uint32_t got = file_.ReadBytes(header, sizeof header, true);
  int32_t counter = GetLE<int32_t>(header + CounterOffset);
  // The first Read always parses, since loaded_ starts false.
  if (loaded_ && counter == counter_) return false;
  counter_ = counter;
  loaded_ = true;

  // A header cut short reads as an empty list; the clamp keeps a damaged size from going negative
  // or past MaxListBytes, so an L of 4 gives no entries.
  int64_t size = got == sizeof header ? GetLE<int32_t>(header + SizeOffset) : 4;
  scratch_.resize(static_cast<size_t>(std::clamp<int64_t>(size - 4, 0, MaxListBytes)));
  uint32_t length = file_.ReadBytes(scratch_.data(), static_cast<uint32_t>(scratch_.size()), true);

  size_t known = names_.size();
  size_t slot = 0;
  for (size_t at = 0; at < length && slot < TLockLayout::MaxTables; ++slot) {
    size_t nameLength = scratch_[at];
    // An entry running past what was read ends the parse; its slot stays unknown.
    if (at + 1 + nameLength > length) break;
    if (slot >= known)
      names_.emplace_back(reinterpret_cast<const char*>(scratch_.data() + at + 1), nameLength);
    at += 1 + nameLength;
  }
  return names_.size() > known;
}

void TLockFile::Append(const std::string& name) {
  names_.push_back(ShortString(name));
  try {
    Write(names_, NextCounter(counter_));
  } catch (...) {
    // On a failed write names_ and counter_ stay as they were.
    names_.pop_back();
    throw;
  }
  counter_ = NextCounter(counter_);
}

void TLockFile::Write(const std::vector<std::string>& names, int32_t counter) {
  size_t size = NamesOffset;
  for (const std::string& name : names)
    size += 1 + name.size();
  scratch_.assign(size, 0);
  PutLE<int32_t>(scratch_.data() + CounterOffset, counter);
  // For names "a" and "bc": size is 8 + 2 + 3 = 13, and the stored L is 9.
  PutLE<int32_t>(scratch_.data() + SizeOffset, static_cast<int32_t>(size - SizeOffset));
  uint8_t* at = scratch_.data() + NamesOffset;
  for (const std::string& name : names) {
    *at++ = static_cast<uint8_t>(name.size());
    at = std::copy(name.begin(), name.end(), at);
  }
  TFileLockGuard hold(file_);
  file_.Seek(TSeekOrigin::Beginning, CounterOffset);
  file_.WriteBytes(scratch_.data(), static_cast<uint32_t>(scratch_.size()));
  file_.FlushToDisk();
}

} // namespace vx
