// Keeping the indexes in step with record changes: the keys of every index (the primary
// index and the secondary ones) and the words of the full-text index, and rebuilding the
// primary index of a table whose index file was lost.
//
// The cursor keeps the key layout of every index, taken anew only when the definitions
// in the index file change, and two key buffers of the largest key size, so that a change
// builds and compares its keys without allocating.
#include "engine/CursorFrame.h"
#include "engine/DataDirectory.h"
#include "engine/DataEngine.h"
#include "storage/DataFileLayout.h"
#include "storage/ErrorCodes.h"
#include "storage/FullText.h"
#include "storage/IndexFileLayout.h"
#include "storage/LittleEndian.h"
#include "storage/Record.h"

#include <algorithm>
#include <cstring>

namespace vx {

namespace {

// The text of a String field: its value area up to the terminating zero.
std::string_view StringValue(const uint8_t* record, const TFieldDescriptor& field) {
  const auto* value = reinterpret_cast<const char*>(record + field.Offset() + 1);
  const auto size = static_cast<size_t>(field.PhysicalSize());
  return {value, static_cast<size_t>(std::find(value, value + size, '\0') - value)};
}

std::string_view BytesAsText(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

void TDataCursor::PrepareIndexes() {
  TIndexFile& index = table_->IndexFile();
  const int count = index.SecondaryCount() + 1;
  // Runs for every change: the descriptors are compared only when they may have changed.
  if (indexCount_ == count && indexStamp_ == index.DefinitionsStamp()) return;
  bool same = indexCount_ == count;
  auto check = [&](int slot) {
    std::unique_ptr<TIndexKeys>& keys = indexKeys_[static_cast<size_t>(slot)];
    if (keys && keys->Descriptor == index.Descriptor(slot)) return;
    if (!keys) keys = std::make_unique<TIndexKeys>();
    TakeIndex(*keys, slot);
    same = false;
  };
  for (int slot = 0; slot < count; ++slot)
    check(slot);
  check(IndexLayout::FullTextSlot);
  if (same) {
    indexStamp_ = index.DefinitionsStamp();
    return;
  }

  indexCount_ = count;
  size_t keySize = IndexLayout::FullTextKeySize;
  for (int slot = 0; slot < count; ++slot)
    keySize = std::max<size_t>(keySize, IndexKeys(slot).Layout.KeySize());
  TDataFile& data = table_->DataFile();
  const TIndexDescriptor& fullText = IndexKeys(IndexLayout::FullTextSlot).Descriptor;
  fullTextFields_.clear();
  for (int i = 0; i < fullText.FieldCount; ++i) {
    const TFieldDescriptor* field = data.FindField(fullText.Fields[i]);
    if (field != nullptr && IsFullTextField(*field)) fullTextFields_.push_back(field->Number());
  }
  newKey_.assign(keySize, 0);
  oldKey_.assign(keySize, 0);
  indexStamp_ = index.DefinitionsStamp();
}

TBTree TDataCursor::IndexTree(size_t slot) {
  return TBTree(table_->IndexFile(), static_cast<int>(slot),
                IndexKeys(static_cast<int>(slot)).Comparator, this);
}

void TDataCursor::AddKeys(const uint8_t* record, int32_t recordID, int32_t number,
                          TTreePosition& activeAt) {
  activeAt = {};
  for (size_t slot = 0; slot < static_cast<size_t>(indexCount_); ++slot) {
    IndexKeys(static_cast<int>(slot)).Layout.BuildKey(record, recordID, newKey_.data());
    IndexTree(slot).Insert(newKey_.data(), number, slot == activeIndex_ ? &activeAt : nullptr);
  }
}

void TDataCursor::ChangeKeys(const uint8_t* record, int32_t recordID, const uint8_t* old,
                             int32_t oldRecordID, int32_t number) {
  for (size_t slot = 0; slot < static_cast<size_t>(indexCount_); ++slot) {
    const TKeyLayout& layout = IndexKeys(static_cast<int>(slot)).Layout;
    layout.BuildKey(record, recordID, newKey_.data());
    layout.BuildKey(old, oldRecordID, oldKey_.data());
    if (std::memcmp(newKey_.data(), oldKey_.data(), layout.KeySize()) == 0) continue;
    TBTree tree = IndexTree(slot);
    if (!tree.Delete(oldKey_.data())) Raise(VXDB_INDEXCORRUPT);
    tree.Insert(newKey_.data(), number);
  }
}

void TDataCursor::RemoveKeys(const uint8_t* record, int32_t recordID) {
  for (size_t slot = 0; slot < static_cast<size_t>(indexCount_); ++slot) {
    IndexKeys(static_cast<int>(slot)).Layout.BuildKey(record, recordID, oldKey_.data());
    if (!IndexTree(slot).Delete(oldKey_.data())) Raise(VXDB_INDEXCORRUPT);
  }
}

const TWordSplitter& TDataCursor::Words() {
  if (!splitter_)
    splitter_ = std::make_unique<TWordSplitter>(ReadTextIndexParams(table_->IndexFile(), this),
                                                static_cast<TLCID>(table_->DataFile().Locale()));
  return *splitter_;
}

void TDataCursor::UpdateWords(const uint8_t* record, int32_t recordID, const uint8_t* old,
                              int32_t oldRecordID, int32_t number) {
  if (fullTextFields_.empty()) return;
  TDataFile& data = table_->DataFile();
  TIndexFile& index = table_->IndexFile();
  const TWordSplitter& splitter = Words();
  const TTextIndexHooks& hooks = directory_->Engine().TextIndexHooks;
  TBTree tree(index, IndexLayout::FullTextSlot, IndexKeys(IndexLayout::FullTextSlot).Comparator,
              this);
  uint8_t* key = newKey_.data();

  for (const int16_t number16 : fullTextFields_) {
    const TFieldDescriptor& field = *data.FindField(number16);
    std::string_view newText;
    std::string_view oldText;
    if (field.IsBlob()) {
      // A memo takes part only when its value was changed through a handle; the handle
      // keeps the value as it was opened.
      const TBlobBuffer* handle =
          blobs_ ? blobs_->HandleOf(BlobField(static_cast<uint16_t>(field.Number())),
                                    record != nullptr ? record : old)
                 : nullptr;
      if (handle == nullptr || !handle->Modified) continue;
      if (record != nullptr) newText = BytesAsText(handle->Value);
      if (old != nullptr && handle->SavedValue) oldText = BytesAsText(*handle->SavedValue);
    } else {
      const bool newNull = record == nullptr || FieldIsNull(record, field);
      const bool oldNull = old == nullptr || FieldIsNull(old, field);
      if (newNull && oldNull) continue;
      if (!newNull) newText = StringValue(record, field);
      if (!oldNull) oldText = StringValue(old, field);
    }
    const std::string fieldName(field.Name());
    auto words = [&](std::string_view text) {
      if (text.empty()) return std::vector<TTextWord>{};
      const std::string filtered = splitter.FilterText(text, hooks, tableName_, fieldName);
      return splitter.Split(filtered, false, hooks, tableName_, fieldName);
    };
    std::vector<TTextWord> oldWords = words(oldText);
    std::vector<TTextWord> newWords = words(newText);
    // Words the record keeps under the same RecordID keep their keys.
    if (record != nullptr && old != nullptr && recordID == oldRecordID) {
      std::erase_if(newWords, [&](const TTextWord& word) {
        auto kept = std::find_if(oldWords.begin(), oldWords.end(), [&](const TTextWord& was) {
          return splitter.SameWord(was.Text, word.Text);
        });
        if (kept == oldWords.end()) return false;
        oldWords.erase(kept);
        return true;
      });
    }
    const auto fieldNumber = static_cast<uint16_t>(field.Number());
    for (const TTextWord& word : oldWords) {
      if (splitter.IsStopWord(word.Text)) continue;
      BuildFullTextKey(fieldNumber, word.Text, oldRecordID, splitter.Locale(), key);
      tree.Delete(key); // a word that is not there has nothing to remove
    }
    for (const TTextWord& word : newWords) {
      if (splitter.IsStopWord(word.Text)) continue;
      BuildFullTextKey(fieldNumber, word.Text, recordID, splitter.Locale(), key);
      tree.Insert(key, number);
    }
  }
}

// The index file was made anew, holding only the default primary index and the empty
// full-text index: every record in use gets its primary key again and is counted.
void TDataCursor::RebuildIndexes() {
  TWriteFrame frame(*this);
  TDataTable& table = *table_;
  TDataFile& data = table.DataFile();
  PrepareIndexes();
  data.SetRecordCount(0);
  const int32_t slots = data.NextRecordNumber() - 1;
  visibleRecords_.SetCapacity(slots); // the scan reads ahead up to the last slot
  for (int32_t n = 1; n <= slots; ++n) {
    TBuffer* buffer = nullptr;
    scanFrom_ = n;
    const bool read = data.GetBuffer(this, 0, buffer, TReadDirection::Forward, true, n) ||
                      data.GetBuffer(this, 0, buffer, TReadDirection::Forward, true, n);
    scanFrom_ = 0;
    if (!read) data.RaiseBuffersCorrupt();
    const auto* record = static_cast<TRecord*>(buffer);
    if (!record->Deleted()) {
      IndexKeys(0).Layout.BuildKey(record->Data(), record->GetRecordID(), newKey_.data());
      data.ReleaseBuffer(buffer);
      IndexTree(0).Insert(newKey_.data(), n);
      data.IncrementRecordCount();
    } else {
      data.ReleaseBuffer(buffer);
    }
  }
  table.ClearIndexMissing();
  WriteThrough(false, true);
}

} // namespace vx
