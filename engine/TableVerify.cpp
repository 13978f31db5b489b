// Verification and repair of a whole table: the file checks of the data, index and BLOB
// file, then one pass over the records (identity, checksum, index entries, AutoInc values,
// BLOB chains, full-text words), a walk of every index tree, a rebuild of the indexes when
// they do not match the records, and the header counters. Each finding is one line to the
// log callback; a repair mends it through the caches, and the cursor's close writes the
// mends back. A verification writes nothing: what it would mend it changes in memory only.
#include "engine/CursorFrame.h"
#include "engine/DataDirectory.h"
#include "engine/DataEngine.h"
#include "engine/DataSession.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "storage/BlobFileLayout.h"
#include "storage/DataFileLayout.h"
#include "storage/EngineError.h"
#include "storage/ErrorCodes.h"
#include "storage/FullText.h"
#include "storage/IndexFileLayout.h"
#include "storage/LittleEndian.h"
#include "storage/Record.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vx {

namespace {

constexpr size_t MaxLogLine = 255;
constexpr int32_t MaxInt32 = std::numeric_limits<int32_t>::max();

// The current local date and time in the locale's short date and long time format.
std::string NowText() {
  const TFormatSettings& settings = FormatSettings();
  return FormatDateTime(settings.ShortDateFormat + " " + settings.LongTimeFormat, Now());
}

// The percent steps of one phase: after item k of n, trunc(k * 100 / n) is reported when
// it is at least one step past the last report; a phase ends at 100.
class TProgress {
public:
  TProgress(const TDataCursor::TProgressCallback& callback, uint16_t steps)
      : callback_(callback), step_(steps == 0 ? 100 : std::max(1, 100 / steps)) {}

  void Start(std::string message) {
    message_ = std::move(message);
    last_ = 0;
  }
  void Report(int64_t k, int64_t n) {
    if (n <= 0) return;
    const int percent = static_cast<int>(std::clamp<int64_t>(k * 100 / n, 0, 100));
    if (percent >= last_ + step_) Send(percent);
  }
  void Send(int percent) {
    last_ = percent;
    if (callback_) callback_(message_, percent);
  }
  void Finish() {
    if (last_ < 100) Send(100);
  }

private:
  const TDataCursor::TProgressCallback& callback_;
  int step_;
  std::string message_;
  int last_ = 0;
};

// A record pinned in the data file's cache for a scope.
class TPinnedRecord {
public:
  TPinnedRecord(TDataFile& data, TBuffer* record)
      : data_(data), record_(static_cast<TRecord*>(record)) {}
  ~TPinnedRecord() { data_.ReleaseBuffer(record_); }
  TPinnedRecord(const TPinnedRecord&) = delete;
  TPinnedRecord& operator=(const TPinnedRecord&) = delete;
  TRecord* operator->() const { return record_; }
  TRecord& operator*() const { return *record_; }

private:
  TDataFile& data_;
  TRecord* record_;
};

std::string_view StringValue(const uint8_t* record, const TFieldDescriptor& field) {
  const auto* value = reinterpret_cast<const char*>(record + field.Offset() + 1);
  const auto size = static_cast<size_t>(field.PhysicalSize());
  return {value, static_cast<size_t>(std::find(value, value + size, '\0') - value)};
}

} // namespace

class TDataCursor::TVerification {
public:
  TVerification(TDataCursor& cursor, bool verifyOnly, bool adoptBlobCounters,
                bool forceIndexRebuild)
      : cursor_(cursor), verifyOnly_(verifyOnly), adopt_(adoptBlobCounters),
        force_(forceIndexRebuild && !verifyOnly),
        progress_(cursor.progressCallback_, cursor.directory_->Session().ProgressSteps()) {}

  // The files keep no reference to this run.
  ~TVerification() {
    for (TBufferedFile* file :
         {static_cast<TBufferedFile*>(&Data()), static_cast<TBufferedFile*>(&Index()),
          static_cast<TBufferedFile*>(&Blob())})
      file->SetFindingReporter(nullptr);
  }
  TVerification(const TVerification&) = delete;
  TVerification& operator=(const TVerification&) = delete;

  bool Run() {
    const std::string& name = cursor_.tableName_;
    const char* what = verifyOnly_ ? "Verification" : "Repair";
    Log(std::string(what) + " of table " + name + " started at " + NowText());
    CheckFiles();
    progress_.Send(100);
    // Records laid out otherwise than their fields say (a verification leaves the
    // descriptors as it found them) cannot be read: the file check has said why.
    if (Data().LayoutValid()) {
      lastIssued_ = Data().LastRecordID();
      RecordPass();
      if (indexesValid_) IndexStructure();
      if (force_ || !indexesValid_) Rebuild();
      Counters();
    }
    Log(std::string(what) + " of table " + name + " completed at " + NowText());
    return valid_;
  }

private:
  TDataTable& Table() { return *cursor_.table_; }
  TDataFile& Data() { return cursor_.table_->DataFile(); }
  TIndexFile& Index() { return cursor_.table_->IndexFile(); }
  TBlobFile& Blob() { return cursor_.table_->BlobFile(); }
  bool Repair() const { return !verifyOnly_; }

  void Log(std::string line) const {
    if (line.size() > MaxLogLine) line.resize(MaxLogLine);
    if (cursor_.logCallback_) cursor_.logCallback_(line);
  }
  // A finding that repair mends (and says so).
  void Finding(const std::string& message) {
    Log(verifyOnly_ ? message : message + ", error fixed");
    valid_ = false;
  }
  // "... for physical record # n (logical record ID of id)".
  static std::string OfRecord(int32_t n, int32_t id) {
    return "physical record # " + std::to_string(n) + " (logical record ID of " +
           std::to_string(id) + ")";
  }
  void UnexpectedError(const std::exception& e, int32_t n, int32_t id) {
    const std::string mode = verifyOnly_ ? "verification" : "repair";
    Log("Unexpected error '" + std::string(e.what()) + "' during " + mode + " for " +
        OfRecord(n, id) + ", continuing with " + mode);
    valid_ = false;
  }

  // Headers: the file checks, the free-record chain, the full-text parameters.
  void CheckFiles() {
    progress_.Start(verifyOnly_ ? "Verifying headers" : "Repairing headers");
    progress_.Send(0);
    TDataFile& data = Data();
    auto report = [this](const std::string& message) { Log(message); };
    data.SetFindingReporter(report);
    const int32_t firstFree = data.FirstFree();
    const bool dataValid = data.VerifyOrRepair(&cursor_, verifyOnly_);
    valid_ = dataValid;
    slots_ = RecordSlots();
    CheckFreeRecordChain(firstFree);
    if (Index().IsOpen()) {
      Index().SetFindingReporter(report);
      indexesValid_ = Index().VerifyOrRepair(&cursor_, verifyOnly_);
      valid_ = valid_ && indexesValid_;
    }
    if (Table().IndexMissing()) {
      // A verification leaves the file missing; a repair opened the table with a new one.
      Finding("Index file missing");
      indexesValid_ = false;
    }
    if (Table().HasBlobFields()) {
      if (!Blob().IsOpen()) Table().OpenBlobFile(); // the mended header counts BLOB fields
      Blob().SetFindingReporter(report);
      valid_ = Blob().VerifyOrRepair(&cursor_, verifyOnly_) && valid_;
      blockUse_.assign(static_cast<size_t>(std::max(Blob().GetBufferCount(), 0)) + 1, false);
    }
    if (Index().IsOpen()) CheckTextParameters();
    // Mended descriptors give the BLOB fields and keys anew; damaged ones are not used.
    cursor_.PrepareBlobFields();
    if (indexesValid_) cursor_.PrepareIndexes();
  }

  // The record slots the pass reads: those the header counts, never beyond the file's end.
  int32_t RecordSlots() {
    TDataFile& data = Data();
    const uint64_t area = data.GetFirstBufferOffset();
    const uint64_t size = data.GetPhysicalSize();
    const uint64_t whole =
        size > area ? (size - area) / static_cast<uint64_t>(data.RecordSize()) : 0;
    return static_cast<int32_t>(
        std::min<uint64_t>(whole, static_cast<uint64_t>(std::max(data.NextRecordNumber() - 1, 0))));
  }

  // The free-record chain must lead only through deleted records in range, each once: an
  // insert takes its head, and a record in use there would be overwritten. Repair builds
  // the chain anew from every deleted record (the record pass).
  void CheckFreeRecordChain(int32_t head) {
    TDataFile& data = Data();
    std::vector<bool> met(static_cast<size_t>(slots_) + 1, false);
    bool sound = true;
    for (int32_t n = head; n != 0 && sound;) {
      if (n < 1 || n > slots_ || met[static_cast<size_t>(n)]) {
        sound = false;
        break;
      }
      met[static_cast<size_t>(n)] = true;
      TBuffer* buffer = nullptr;
      if (!data.GetBuffer(&cursor_, 0, buffer, TReadDirection::None, false, n))
        data.RaiseBuffersCorrupt();
      const TPinnedRecord record(data, buffer);
      sound = record->Deleted();
      n = record->GetNextFree();
    }
    if (!sound) Finding("Invalid free record chain");
  }

  void CheckTextParameters() {
    TIndexFile& index = Index();
    try {
      textParams_ = ReadTextIndexParams(index, &cursor_);
    } catch (const EVXDBEngineError&) {
      const std::string message = "Invalid or corrupt text indexing parameters in index";
      Log(verifyOnly_ ? message : message + ", error fixed");
      // A verification that finds them corrupt returns false as well.
      valid_ = false;
      textParams_ = TTextIndexParams::Defaults();
      if (Repair()) {
        index.SetAuxPage(IndexLayout::FullTextSlot, 0);
        cursor_.changedTextParams_ = std::make_unique<TTextIndexParams>(textParams_);
        indexesValid_ = false;
      }
    }
  }

  // The record pass.
  void RecordPass() {
    progress_.Start(verifyOnly_ ? "Verifying record, index, and BLOB data"
                                : "Repairing record, index, and BLOB data");
    recordIDs_.reserve(static_cast<size_t>(slots_));
    image_.assign(static_cast<size_t>(Data().RecordSize()), 0);
    for (int32_t n = 1; n <= slots_; ++n) {
      int32_t id = 0;
      try {
        CheckRecord(n, id);
      } catch (const std::exception& e) {
        UnexpectedError(e, n, id);
      }
      progress_.Report(n, slots_);
    }
    progress_.Finish();
  }

  // Record n, pinned, read ahead as the pass goes; its image copied into image_.
  TPinnedRecord Fetch(int32_t n) {
    TDataFile& data = Data();
    TBuffer* buffer = nullptr;
    cursor_.scanFrom_ = n;
    const bool read = data.GetBuffer(&cursor_, 0, buffer, TReadDirection::Forward, true, n);
    cursor_.scanFrom_ = 0;
    if (!read) data.RaiseBuffersCorrupt();
    std::memcpy(image_.data(), buffer->Data(), image_.size());
    return {data, buffer};
  }

  void CheckRecord(int32_t n, int32_t& id) {
    TDataFile& data = Data();
    const TPinnedRecord record = Fetch(n);
    uint8_t* image = image_.data();
    id = GetLE<int32_t>(image + RecordLayout::RecordID);
    bool changed = false;

    // Identity.
    auto place = std::lower_bound(recordIDs_.begin(), recordIDs_.end(), id);
    if (id == 0 || (place != recordIDs_.end() && *place == id)) {
      Finding("Logical record ID " + std::to_string(id) + " for physical record # " +
              std::to_string(n) + " is invalid");
      if (verifyOnly_) {
        lastIssued_ = lastIssued_ == MaxInt32 ? 1 : lastIssued_ + 1;
        id = lastIssued_;
      } else {
        id = data.NextRecordID();
      }
      PutLE<int32_t>(image + RecordLayout::RecordID, id);
      changed = true;
      place = std::lower_bound(recordIDs_.begin(), recordIDs_.end(), id);
    }
    if (place == recordIDs_.end() || *place != id) recordIDs_.insert(place, id);
    maxRecordID_ = std::max(maxRecordID_, id);

    if (image[RecordLayout::Status] == RecordLayout::Deleted) {
      if (Repair()) {
        PutLE<int32_t>(image + RecordLayout::NextFree, data.FirstFree());
        data.SetFirstFree(n);
        changed = true;
      }
      for (const TBlobField& field : cursor_.blobFields_) {
        if (FirstBlock(image, field) == 0) continue;
        Finding("Invalid BLOB offset into BLOB file for " + OfRecord(n, id));
        if (Repair()) ClearBlob(image, field);
      }
    } else {
      const TDigest hash = data.RecordHash(image);
      if (std::memcmp(hash.data(), image + RecordLayout::RecordHash, hash.size()) != 0) {
        Finding("Checksum for " + OfRecord(n, id) +
                " is invalid and the data is most likely corrupted");
        std::memcpy(image + RecordLayout::RecordHash, hash.data(), hash.size());
        changed = true;
      }
      ++activeCount_;
      if (indexesValid_ && !force_) CheckIndexEntries(image, id, n);
      for (const TFieldDescriptor& field : data.Fields()) {
        int32_t value = 0;
        if (field.IsAutoInc() && GetFieldValue(image, field, &value) && value != 0)
          maxAutoInc_ = std::max(maxAutoInc_, value);
      }
      for (const TBlobField& field : cursor_.blobFields_)
        changed = CheckBlobField(image, field, n, id) || changed;
      if (indexesValid_ && !force_) CheckWords(image, id, n);
    }
    if (changed && Repair()) record->SetData(image);
  }

  // The record's key in every index: a descent ends on it, with this record's number.
  void CheckIndexEntries(const uint8_t* image, int32_t id, int32_t n) {
    TDataCursor& c = cursor_;
    try {
      for (int slot = 0; slot < c.indexCount_; ++slot) {
        c.IndexKeys(slot).Layout.BuildKey(image, id, c.newKey_.data());
        if (!c.IndexTree(static_cast<size_t>(slot)).HoldsKey(c.newKey_.data(), n)) {
          indexesValid_ = false;
          return;
        }
      }
    } catch (const std::exception&) {
      indexesValid_ = false;
    }
  }

  // BLOB fields.
  static int32_t FirstBlock(const uint8_t* image, const TBlobField& field) {
    return GetLE<int32_t>(image + field.Offset + 1 + blobfile::FieldFirstBlockOffset);
  }
  static int32_t BlobCounter(const uint8_t* image, const TBlobField& field) {
    return GetLE<int32_t>(image + field.Offset + 1 + blobfile::FieldCounterOffset);
  }
  static void ClearBlob(uint8_t* image, const TBlobField& field) {
    image[field.Offset] = 0;
    PutLE<int32_t>(image + field.Offset + 1 + blobfile::FieldFirstBlockOffset, 0);
  }
  static bool FieldNull(const uint8_t* image, const TBlobField& field) {
    return image[field.Offset] == 0;
  }

  // Whether the image changed.
  bool CheckBlobField(uint8_t* image, const TBlobField& field, int32_t n, int32_t id) {
    TBlobFile& blob = Blob();
    int32_t first = FirstBlock(image, field);
    const bool null = FieldNull(image, field);
    if (null && first == 0) return false;
    if (null || first <= 0 || first > blob.GetBufferCount()) {
      Finding("Invalid BLOB offset into BLOB file for " + OfRecord(n, id));
      if (Repair()) ClearBlob(image, field);
      return Repair();
    }
    const int32_t counter = BlobCounter(image, field);
    const bool chainValid = blob.CheckBlobChain(first, counter, n, id, verifyOnly_, adopt_);
    if (!chainValid) valid_ = false;
    // A value that still cannot be read back whole (a compressed one that no longer
    // inflates) is reported; repair clears it rather than leave it unreadable.
    if (first != 0 && (chainValid || Repair())) {
      TBlobBuffer value;
      value.Field = field;
      value.FirstBlock = first;
      value.BlobCounter = counter;
      try {
        blob.ReadBlob(value);
        blob.MarkChainBlocks(first, blockUse_);
      } catch (const std::exception&) {
        Finding("Invalid BLOB data in BLOB file for " + OfRecord(n, id));
        first = 0;
      }
    }
    if (Repair() && first != FirstBlock(image, field)) {
      if (first == 0)
        ClearBlob(image, field);
      else
        PutLE<int32_t>(image + field.Offset + 1 + blobfile::FieldFirstBlockOffset, first);
      return true;
    }
    return false;
  }

  // Full-text words.
  const TWordSplitter& Splitter() {
    if (!splitter_)
      splitter_ = std::make_unique<TWordSplitter>(textParams_, static_cast<TLCID>(Data().Locale()));
    return *splitter_;
  }

  // The text of a full-text field of the record; false when it is NULL.
  bool FullTextValue(const uint8_t* image, const TFieldDescriptor& field, std::string& text) {
    if (FieldIsNull(image, field)) return false;
    if (!field.IsBlob()) {
      text = StringValue(image, field);
      return true;
    }
    const TBlobField& blobField = cursor_.BlobField(static_cast<uint16_t>(field.Number()));
    TBlobBuffer value;
    value.Field = blobField;
    value.FirstBlock = FirstBlock(image, blobField);
    value.BlobCounter = BlobCounter(image, blobField);
    Blob().ReadBlob(value);
    text.assign(value.Value.begin(), value.Value.end());
    return true;
  }

  // Calls `each` with the full-text key of every word of the record that is not a stop word.
  template <class F> void ForEachWordKey(const uint8_t* image, int32_t id, F&& each) {
    TDataCursor& c = cursor_;
    const TWordSplitter& splitter = Splitter();
    const TTextIndexHooks& hooks = c.directory_->Engine().TextIndexHooks;
    std::string text;
    for (const int16_t number : c.fullTextFields_) {
      const TFieldDescriptor& field = *Data().FindField(number);
      if (!FullTextValue(image, field, text) || text.empty()) continue;
      const std::string fieldName(field.Name());
      const std::string filtered = splitter.FilterText(text, hooks, c.tableName_, fieldName);
      for (const TTextWord& word :
           splitter.Split(filtered, false, hooks, c.tableName_, fieldName)) {
        if (splitter.IsStopWord(word.Text)) continue;
        BuildFullTextKey(static_cast<uint16_t>(number), word.Text, id, splitter.Locale(),
                         c.newKey_.data());
        each(c.newKey_.data());
      }
    }
  }

  void CheckWords(const uint8_t* image, int32_t id, int32_t n) {
    if (cursor_.fullTextFields_.empty()) return;
    try {
      TBTree tree = cursor_.IndexTree(IndexLayout::FullTextSlot);
      ForEachWordKey(image, id, [&](const uint8_t* key) {
        if (indexesValid_ && !tree.HoldsKey(key, n)) indexesValid_ = false;
      });
    } catch (const std::exception&) {
      indexesValid_ = false;
    }
  }

  // The trees: every page holds entries, every branch entry its child's first key and its
  // subtree's key count, every leaf entry a record in range.
  void IndexStructure() {
    TDataCursor& c = cursor_;
    const int secondary = c.indexCount_ - 1;
    if (activeCount_ == 0) return; // no records: no keys to walk
    progress_.Start(verifyOnly_ ? "Verifying index data" : "Repairing index data");
    for (int slot = 0; slot <= secondary && indexesValid_; ++slot) {
      try {
        if (!c.IndexTree(static_cast<size_t>(slot)).CheckStructure(slots_)) indexesValid_ = false;
      } catch (const std::exception&) {
        indexesValid_ = false;
      }
      progress_.Report(slot, secondary);
    }
    if (secondary > 0) progress_.Finish();
  }

  // The rebuild of every index from the records.
  void Rebuild() {
    const std::string mismatch = "Indexes do not match record data and are invalid";
    if (verifyOnly_) {
      Log(mismatch);
      valid_ = false;
      return;
    }
    if (!force_) Log(mismatch + ", starting to fix indexes");
    progress_.Start(force_ ? "Rebuilding indexes" : "Repairing indexes");
    TDataCursor& c = cursor_;
    TIndexFile& index = Index();
    // Emptying the file drops the parameter chain with the trees: it is written again at
    // close.
    if (!c.changedTextParams_)
      c.changedTextParams_ = std::make_unique<TTextIndexParams>(textParams_);
    index.Empty();
    c.PrepareIndexes();
    for (int32_t n = 1; n <= slots_; ++n) {
      int32_t id = 0;
      try {
        RebuildRecord(n, id);
      } catch (const std::exception& e) {
        const auto* engineError = dynamic_cast<const EVXDBEngineError*>(&e);
        if (engineError != nullptr && engineError->ErrorCode() == VXDB_KEYVIOL) {
          Log("Error rebuilding index keys for " + OfRecord(n, id) +
              ", error fixed but physical record deleted");
          DeleteRecord(n);
          --activeCount_;
        } else {
          Log("Unexpected error '" + std::string(e.what()) + "' during rebuild of index keys for " +
              OfRecord(n, id) + ", continuing with repair");
        }
        valid_ = false;
      }
      progress_.Report(n, slots_);
    }
    progress_.Finish();
    Table().ClearIndexMissing();
    if (!force_) {
      Log("Invalid indexes fixed");
      valid_ = false;
    }
  }

  // Gives record n its keys and words; a duplicate unique key raises before any is added.
  void RebuildRecord(int32_t n, int32_t& id) {
    TDataCursor& c = cursor_;
    Fetch(n); // its image is all the rebuild needs
    if (image_[RecordLayout::Status] == RecordLayout::Deleted) return;
    const uint8_t* image = image_.data();
    id = GetLE<int32_t>(image + RecordLayout::RecordID);
    c.CheckUniqueKeys(image, id, nullptr, 0);
    TTreePosition at;
    c.AddKeys(image, id, n, at);
    if (c.fullTextFields_.empty()) return;
    TBTree tree = c.IndexTree(IndexLayout::FullTextSlot);
    ForEachWordKey(image, id, [&](const uint8_t* key) { tree.Insert(key, n); });
  }

  // Deletes record n, which holds no keys yet: its BLOB values are freed and it heads the
  // free chain.
  void DeleteRecord(int32_t n) {
    TDataFile& data = Data();
    const TPinnedRecord record = Fetch(n);
    for (const TBlobField& field : cursor_.blobFields_) {
      TBlobBuffer value;
      value.Field = field;
      value.FirstBlock = FirstBlock(image_.data(), field);
      value.BlobCounter = BlobCounter(image_.data(), field);
      if (value.FirstBlock > 0) Blob().FreeBlob(value);
      ClearBlob(image_.data(), field);
    }
    record->SetData(image_.data());
    data.FreeRecord(*record);
  }

  // The header counters against what the records hold.
  void Counters() {
    TDataFile& data = Data();
    const std::string fixed = Repair() ? ", error fixed" : "";
    const int32_t lastID = verifyOnly_ ? lastIssued_ : data.LastRecordID();
    if (lastID < maxRecordID_) {
      Log("Invalid next available record ID of " + std::to_string(lastID) + fixed);
      if (Repair()) data.SetLastRecordID(maxRecordID_);
      valid_ = false;
    }
    if (data.LastAutoInc() < maxAutoInc_) {
      Log("Invalid next available auto-increment value of " + std::to_string(data.LastAutoInc()) +
          fixed);
      if (Repair()) data.SetLastAutoInc(maxAutoInc_);
      valid_ = false;
    }
    if (data.RecordCount() != activeCount_) {
      Log("Invalid total record count of " + std::to_string(data.RecordCount()) + fixed);
      if (Repair()) data.SetRecordCount(activeCount_);
      valid_ = false;
    }
    if (Table().HasBlobFields()) CheckFreeBlockChain();
  }

  // The free-block chain may lead only through blocks that no value uses, each once: an
  // allocation takes its head. Repair cuts it at the first wrong link.
  void CheckFreeBlockChain() {
    if (!Blob().CheckFreeChain(blockUse_, verifyOnly_)) valid_ = false;
  }

  TDataCursor& cursor_;
  bool verifyOnly_;
  bool adopt_;
  bool force_;
  TProgress progress_;
  bool valid_ = true;
  bool indexesValid_ = false;
  int32_t slots_ = 0;
  int32_t lastIssued_ = 0;
  int32_t maxRecordID_ = 0;
  int32_t maxAutoInc_ = 0;
  int32_t activeCount_ = 0;
  std::vector<int32_t> recordIDs_; // ascending
  std::vector<uint8_t> image_;
  std::vector<bool> blockUse_; // blocks of the BLOB values met, by number
  TTextIndexParams textParams_ = TTextIndexParams::Defaults();
  std::unique_ptr<TWordSplitter> splitter_;
};

bool TDataCursor::VerifyOrRepairTable(bool verifyOnly, bool adoptBlobCounters,
                                      bool forceIndexRebuild) {
  CheckAttached();
  if (directory_->InTransaction()) directory_->Commit();
  if (isOpen_) Raise(VXDB_TABLEOPEN);
  if (!exclusive_) Raise(VXDB_NEEDEXCLACCESS);
  if (!verifyOnly && readOnly_) Raise(VXDB_OSEACCES);
  maintenanceMode_ = true;
  verifyOnlyOpen_ = verifyOnly;
  bool valid = false;
  try {
    Open();
    // A table that turned out read-only (its files, the database) cannot be mended.
    if (!verifyOnly && readOnly_) Raise(VXDB_OSEACCES);
    valid = TVerification(*this, verifyOnly, adoptBlobCounters, forceIndexRebuild).Run();
    Close(true);
  } catch (...) {
    try {
      Close(true);
    } catch (const std::exception&) {
      // The first failure is the one to report.
    }
    maintenanceMode_ = verifyOnlyOpen_ = false;
    throw;
  }
  maintenanceMode_ = verifyOnlyOpen_ = false;
  return valid;
}

} // namespace vx
