#include "storage/Journal.h"

#include "platform/FileSystem.h"
#include "platform/OsError.h"
#include "platform/System.h"
#include "storage/EngineError.h"
#include "storage/EngineFile.h"
#include "storage/LittleEndian.h"
#include "storage/TableFileHeader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <zlib.h>

namespace vx {

namespace {

// Far beyond any journal's length, and away from the bytes of the sharing modes (2^62).
constexpr uint64_t WriterByte = uint64_t{1} << 61;

constexpr size_t MagicSize = 7;
constexpr char Magic[MagicSize + 1] = {'V', 'X', 'D', 'B', 'J', 'N', 'L', 2}; // with the format
constexpr uint8_t FormatWithEndMarks = 2;
constexpr uint8_t FormatCheckingData = 1;
constexpr uint32_t HeaderSize = 16;
constexpr uint32_t EntryHeadSize = 20;
constexpr uint8_t SavedBytes = 0;
constexpr uint8_t OriginalSize = 1;
constexpr uint8_t EndMark = 2;
constexpr uint8_t SuperJournal = 3;
// Original bytes are journalled in entries of at most this many bytes, and written to the
// journal once this much is pending, so that cutting off a large file needs no copy of it
// all at once.
constexpr uint32_t MaxPiece = 1 << 20;

namespace Entry {
constexpr size_t Slot = 0;
constexpr size_t Type = 1;
constexpr size_t Length = 4;
constexpr size_t Offset = 8;
constexpr size_t Check = 16;
} // namespace Entry

uint32_t Crc(uint32_t crc, const uint8_t* bytes, size_t length) {
  // zlib takes a null pointer as asking for the initial value, whatever the length.
  if (length == 0) return crc;
  return static_cast<uint32_t>(::crc32(crc, bytes, static_cast<uInt>(length)));
}

// The check of an entry: its nonce and the head before the check (format 1: and the data).
uint32_t EntryCheck(uint32_t nonce, const uint8_t* head, const uint8_t* data, uint32_t length) {
  uint8_t nonceBytes[4];
  PutLE<uint32_t>(nonceBytes, nonce);
  uint32_t crc = Crc(0, nonceBytes, 4);
  crc = Crc(crc, head, Entry::Check);
  return Crc(crc, data, length);
}

// A whole journal header of either format; its format byte, or 0.
uint8_t HeaderFormat(const uint8_t* header) {
  if (std::memcmp(header, Magic, MagicSize) != 0 ||
      GetLE<uint32_t>(header + 12) != Crc(0, header, 12))
    return 0;
  const uint8_t format = header[MagicSize];
  return format == FormatWithEndMarks || format == FormatCheckingData ? format : 0;
}

// Reads at offset without moving the file's position (the caller may be between a seek and
// the write it prepares); short at the end of the file.
uint32_t ReadAt(TEngineFile& file, uint64_t offset, uint8_t* buffer, uint32_t count) {
  TFileLockGuard hold(file);
  const uint64_t position = file.Seek(TSeekOrigin::Current, 0);
  file.Seek(TSeekOrigin::Beginning, static_cast<int64_t>(offset));
  const uint32_t got = file.ReadBytes(buffer, count, true);
  file.Seek(TSeekOrigin::Beginning, static_cast<int64_t>(position));
  return got;
}

void WriteAt(TEngineFile& file, uint64_t offset, const uint8_t* bytes, uint32_t count) {
  TFileLockGuard hold(file);
  file.Seek(TSeekOrigin::Beginning, static_cast<int64_t>(offset));
  file.WriteBytes(bytes, count);
}

} // namespace

TJournal::TJournal(std::string tableName)
    : tableName_(std::move(tableName)), random_(std::random_device{}()) {}

void TJournal::RaiseJournalError(uint16_t code) const {
  NoteOSFailure(); // the system's reason travels with the error
  RaiseEngineError(code, {.TableName = tableName_});
}

void TJournal::Attach(int slot, TEngineFile& file) {
  attached_[static_cast<size_t>(slot)] = &file;
  file.SetJournal(this, slot);
}

void TJournal::Close() {
  Reset();
  journal_.Close();
}

void TJournal::OpenJournal() {
  if (journal_.IsOpen()) return;
  const bool existed = ExactFileSize(path_).has_value();
  if (!journal_.OpenOrCreate(path_)) RaiseJournalError(VXDB_WRITEERR);
  // A new journal's name must survive a power loss as much as its contents.
  if (!existed && Durable && Durable() && !FlushDirectoryOf(path_))
    RaiseJournalError(VXDB_WRITEERR);
}

void TJournal::TakeWriterByte(uint32_t retries, uint32_t waitMs, uint16_t failureCode) {
  for (uint32_t attempt = 0; !journal_.LockRegion(WriterByte, 1); ++attempt) {
    if (attempt >= retries) RaiseEngineError(failureCode, {.TableName = tableName_});
    SleepMs(waitMs);
  }
  writerByte_ = true;
}

void TJournal::GiveBackWriterByte() {
  if (!writerByte_) return;
  writerByte_ = false;
  journal_.UnlockRegion(WriterByte); // closing the journal would give it back as well
}

void TJournal::Reset() {
  active_ = false;
  seenEmpty_ = false;
  flushed_ = true;
  end_ = 0;
  pending_.clear();
  for (TFileState& state : files_) {
    state.Touched = false;
    state.OriginalSize = 0;
    state.Saved.clear();
  }
  GiveBackWriterByte();
}

void TJournal::Begin() {
  OpenJournal();
  TakeWriterByte(retries_, waitMs_, VXDB_WRITELOCK);
  bool left = false;
  try {
    left = !seenEmpty_ && HoldsChange();
  } catch (...) {
    GiveBackWriterByte();
    throw;
  }
  if (left) {
    // A change that failed earlier and could not be undone then: it is undone now, and this
    // change, which may have read what it left, fails.
    bool restored = false;
    try {
      restoring_ = true;
      restored = Restore(attached_);
      restoring_ = false;
      Empty();
    } catch (...) {
      restoring_ = false;
      GiveBackWriterByte();
      throw;
    }
    if (restored) {
      GiveBackWriterByte();
      RaiseEngineError(VXDB_WRITEERR, {.TableName = tableName_});
    }
  }
  nonce_ = static_cast<uint32_t>(random_());
  uint8_t* header = header_.data();
  std::memcpy(header, Magic, sizeof Magic);
  PutLE<uint32_t>(header + 8, nonce_);
  PutLE<uint32_t>(header + 12, Crc(0, header, 12));
  pending_.assign(header, header + HeaderSize);
  end_ = 0;
  if (!superJournal_.empty()) {
    const auto length = static_cast<uint32_t>(superJournal_.size());
    std::memcpy(AppendEntry(0, SuperJournal, 0, length), superJournal_.data(), length);
  }
  active_ = true;
}

void TJournal::BeforeWrite(int slot, TEngineFile& file, uint64_t offset, uint32_t count) {
  if (restoring_) return;
  Protect(slot, file, offset, count == 0 ? UINT64_MAX - offset : count);
  WriteProtected();
}

void TJournal::Protect(int slot, TEngineFile& file, uint64_t offset, uint64_t count) {
  if (restoring_) return;
  if (!active_) Begin();
  TFileState& state = files_[static_cast<size_t>(slot)];
  if (!state.Touched) {
    state.OriginalSize = file.GetPhysicalSize();
    state.Touched = true;
    AppendEntry(slot, OriginalSize, state.OriginalSize, 0);
  }
  const uint64_t end = std::min(offset + count, state.OriginalSize);
  if (offset < end) Save(slot, file, state, offset, end);
}

void TJournal::WriteProtected() {
  WritePending();
  if (!flushed_ && Durable && Durable()) {
    if (!journal_.Flush()) RaiseJournalError(VXDB_WRITEERR);
    flushed_ = true;
  }
}

void TJournal::Save(int slot, TEngineFile& file, TFileState& state, uint64_t start, uint64_t end) {
  auto& saved = state.Saved;
  // The first saved region that ends after start; the gaps lie between it and those after.
  auto at =
      std::lower_bound(saved.begin(), saved.end(), start,
                       [](const auto& region, uint64_t value) { return region.second <= value; });
  std::vector<std::pair<uint64_t, uint64_t>> gaps;
  uint64_t from = start;
  for (auto it = at; from < end; ++it) {
    const uint64_t to = it == saved.end() ? end : std::min(it->first, end);
    if (from < to) gaps.emplace_back(from, to);
    if (it == saved.end()) break;
    from = std::max(from, it->second);
  }
  for (const auto& [gapStart, gapEnd] : gaps) {
    for (uint64_t piece = gapStart; piece < gapEnd;) {
      const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(gapEnd - piece, MaxPiece));
      uint8_t* data = AppendEntry(slot, SavedBytes, piece, length);
      // What the file knows of its disk image needs no reading back.
      const uint32_t known = file.KnownBytes(piece, data, length);
      if (known < length &&
          ReadAt(file, piece + known, data + known, length - known) != length - known)
        RaiseEngineError(VXDB_READERR, {.TableName = file.GetFileName()});
      if (pending_.size() >= MaxPiece) WritePending();
      piece += length;
    }
  }
  // Record the regions as saved, merging neighbours.
  for (const auto& gap : gaps)
    saved.push_back(gap);
  std::sort(saved.begin(), saved.end());
  size_t kept = 0;
  for (size_t i = 0; i < saved.size(); ++i) {
    if (kept > 0 && saved[kept - 1].second >= saved[i].first)
      saved[kept - 1].second = std::max(saved[kept - 1].second, saved[i].second);
    else
      saved[kept++] = saved[i];
  }
  saved.resize(kept);
}

uint8_t* TJournal::AppendEntry(int slot, uint8_t type, uint64_t offset, uint32_t length) {
  const size_t at = pending_.size();
  pending_.resize(at + EntryHeadSize + length);
  uint8_t* head = &pending_[at];
  std::memset(head, 0, EntryHeadSize);
  head[Entry::Slot] = static_cast<uint8_t>(slot);
  head[Entry::Type] = type;
  PutLE<uint32_t>(head + Entry::Length, length);
  PutLE<uint64_t>(head + Entry::Offset, offset);
  PutLE<uint32_t>(head + Entry::Check, EntryCheck(nonce_, head, nullptr, 0));
  return head + EntryHeadSize;
}

void TJournal::WritePending() {
  if (pending_.empty()) return;
  AppendEntry(0, EndMark, end_ + pending_.size(), 0);
  if (journal_.WriteAt(end_, pending_.data(), pending_.size()) < 0)
    RaiseJournalError(VXDB_WRITEERR);
  end_ += pending_.size();
  pending_.clear();
  flushed_ = false;
}

void TJournal::Empty() {
  static constexpr uint8_t Erased[HeaderSize] = {};
  if (journal_.WriteAt(0, Erased, HeaderSize) < 0) RaiseJournalError(VXDB_WRITEERR);
  if (Durable && Durable() && !journal_.Flush()) RaiseJournalError(VXDB_WRITEERR);
}

bool TJournal::HoldsChange() {
  uint8_t header[HeaderSize];
  const int64_t got = journal_.ReadAt(0, header, HeaderSize);
  if (got < 0) RaiseJournalError(VXDB_READERR);
  return got == HeaderSize && HeaderFormat(header) != 0;
}

void TJournal::FlushFiles(bool asked) {
  if (!active_ || !(asked || (Durable && Durable()))) return;
  for (size_t slot = 0; slot < FileCount; ++slot)
    if (files_[slot].Touched && attached_[slot] != nullptr) attached_[slot]->FlushToDisk();
}

void TJournal::Commit(bool flushFiles) {
  if (!active_) return;
  const bool durable = Durable && Durable();
  FlushFiles(flushFiles);
  // The commit point is the header's erasure: a journal without its header rolls nothing
  // back (the entries behind it are ignored, and the next change writes over them). When
  // durable it must be on the disk before the change counts as done; should that fail, the
  // header goes back, so that the change can still be undone.
  static constexpr uint8_t Erased[HeaderSize] = {};
  if (journal_.WriteAt(0, Erased, HeaderSize) < 0 || (durable && !journal_.Flush())) {
    const TOsError why = LastOsError();
    (void)journal_.WriteAt(0, header_.data(), HeaderSize);
    SetLastOsError(why);
    RaiseJournalError(VXDB_WRITEERR);
  }
  Reset();
}

void TJournal::RollBack() {
  if (!active_) return;
  try {
    pending_.clear(); // never written: nothing of the table depends on it
    restoring_ = true;
    Restore(attached_);
    restoring_ = false;
    Empty();
  } catch (const std::exception& e) {
    restoring_ = false;
    Reset();
    throw;
  }
  Reset();
}

bool TJournal::RecoverIfHot(const TFiles& files, uint32_t retries, uint32_t waitMs) {
  if (active_ || path_.empty()) return false;
  if (!journal_.IsOpen()) {
    if (!ExactFileSize(path_)) return false; // no writer has been here
    OpenJournal();
  }
  if (!HoldsChange()) {
    seenEmpty_ = true;
    return false;
  }
  TakeWriterByte(retries, waitMs, VXDB_READLOCK);
  bool restored = false;
  try {
    restored = RecoverHeld(files);
  } catch (...) {
    GiveBackWriterByte();
    throw;
  }
  GiveBackWriterByte();
  return restored;
}

bool TJournal::HoldWriterByte(uint32_t retries, uint32_t waitMs) {
  if (active_ || path_.empty()) return false;
  if (!journal_.IsOpen() && !journal_.OpenOrCreate(path_)) return false;
  TakeWriterByte(retries, waitMs, VXDB_READLOCK);
  return true;
}

bool TJournal::HoldForOpen(TStorageEngine& engine,
                           const std::array<std::string, FileCount>& fileNames, uint32_t retries,
                           uint32_t waitMs) {
  if (!HoldWriterByte(retries, waitMs)) return false;
  try {
    if (!HoldsChange()) return true;
    std::unique_ptr<TEngineFile> files[FileCount];
    TFiles targets{};
    for (size_t slot = 0; slot < FileCount; ++slot) {
      files[slot] = std::make_unique<TEngineFile>(engine);
      files[slot]->SetFileName(fileNames[slot]);
      if (!files[slot]->Exists()) continue;
      files[slot]->Open();
      targets[slot] = files[slot].get();
    }
    RecoverHeld(targets);
  } catch (...) {
    GiveBackWriterByte();
    throw;
  }
  return true;
}

void TJournal::ReleaseWriterByte() {
  if (!active_) GiveBackWriterByte();
}

bool TJournal::RecoverHeld(const TFiles& files) {
  if (!HoldsChange()) return false; // no change was left, or its writer finished meanwhile
  bool restored = false;
  try {
    restoring_ = true;
    restored = Restore(files);
    restoring_ = false;
  } catch (...) {
    restoring_ = false;
    throw;
  }
  Empty();
  return restored;
}

bool TJournal::Restore(const TFiles& files) {
  const std::optional<uint64_t> size = journal_.Size();
  if (!size) RaiseJournalError(VXDB_READERR);
  std::vector<uint8_t> image(static_cast<size_t>(*size));
  if (journal_.ReadAt(0, image.data(), image.size()) != static_cast<int64_t>(image.size()))
    RaiseJournalError(VXDB_READERR);
  // A header not completely written: the change never got as far as the table's files.
  const uint8_t format = image.size() < HeaderSize ? 0 : HeaderFormat(image.data());
  if (format == 0) return false;
  const uint32_t nonce = GetLE<uint32_t>(&image[8]);

  struct TEntry {
    uint8_t Slot;
    uint8_t Type;
    uint64_t Offset;
    const uint8_t* Data;
    uint32_t Length;
  };
  std::vector<TEntry> entries;
  std::string superJournal;
  size_t whole = 0; // the entries before the last end mark
  const bool checkData = format == FormatCheckingData;
  for (size_t at = HeaderSize; at + EntryHeadSize <= image.size();) {
    const uint8_t* head = &image[at];
    const uint32_t length = GetLE<uint32_t>(head + Entry::Length);
    if (length > image.size() - at - EntryHeadSize) break;
    const uint8_t* data = head + EntryHeadSize;
    const uint8_t type = head[Entry::Type];
    const uint64_t offset = GetLE<uint64_t>(head + Entry::Offset);
    if (head[Entry::Slot] >= FileCount || type > (checkData ? OriginalSize : SuperJournal) ||
        GetLE<uint32_t>(head + Entry::Check) !=
            EntryCheck(nonce, head, data, checkData ? length : 0))
      break;
    if (type == EndMark) {
      if (offset != at || length != 0) break;
      whole = entries.size();
    } else if (type == SuperJournal) {
      superJournal.assign(reinterpret_cast<const char*>(data), length);
    } else {
      entries.push_back({head[Entry::Slot], type, offset, data, length});
    }
    at += EntryHeadSize + length;
  }
  // Without end marks every entry that passed its check is whole.
  entries.resize(checkData ? entries.size() : whole);
  // A commit over several tables that erased its super journal is complete: every table's
  // files hold it, whatever their journals still say.
  if (!superJournal.empty() && whole > 0) {
    // A bare file name lies in this journal's folder.
    const size_t slash = path_.rfind('/');
    const std::string super =
        superJournal.find('/') != std::string::npos || slash == std::string::npos
            ? superJournal
            : path_.substr(0, slash + 1) + superJournal;
    if (!ExactFileSize(super)) return false;
  }

  // Change counters as they are now: whatever the writer wrote may have been seen, so the
  // restored headers take a counter beyond it, and everyone who cached the files reads them
  // again.
  std::array<bool, FileCount> touched{};
  std::array<int32_t, FileCount> counters{};
  for (const TEntry& entry : entries)
    touched[entry.Slot] = files[entry.Slot] != nullptr;
  for (size_t slot = 0; slot < FileCount; ++slot) {
    uint8_t counter[4] = {};
    if (touched[slot] && ReadAt(*files[slot], TableFileHeader::ChangeCount, counter, 4) == 4)
      counters[slot] = GetLE<int32_t>(counter);
  }
  for (const TEntry& entry : entries)
    if (entry.Type == SavedBytes && touched[entry.Slot])
      WriteAt(*files[entry.Slot], entry.Offset, entry.Data, entry.Length);
  for (const TEntry& entry : entries) {
    if (entry.Type != OriginalSize || !touched[entry.Slot]) continue;
    TEngineFile& file = *files[entry.Slot];
    if (file.GetPhysicalSize() > entry.Offset) WriteAt(file, entry.Offset, nullptr, 0);
  }
  for (size_t slot = 0; slot < FileCount; ++slot) {
    if (!touched[slot]) continue;
    TEngineFile& file = *files[slot];
    uint8_t counter[4] = {};
    if (ReadAt(file, TableFileHeader::ChangeCount, counter, 4) == 4) {
      const uint32_t restored = GetLE<uint32_t>(counter);
      const uint32_t seen = static_cast<uint32_t>(counters[slot]);
      // Counters only move on; a later one is the greater (with wrap-around).
      const uint32_t latest = static_cast<int32_t>(seen - restored) > 0 ? seen : restored;
      PutLE<uint32_t>(counter, latest + 1);
      WriteAt(file, TableFileHeader::ChangeCount, counter, 4);
    }
    file.FlushToDisk(); // the files must hold the rollback before the journal goes
  }
  return !entries.empty();
}

} // namespace vx
