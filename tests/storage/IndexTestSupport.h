// A table's index file in memory for tests, with the table double the cache asks for, and a
// walk that checks every invariant of a B-tree against the list of keys it should hold.
#pragma once

#include "storage/BTree.h"
#include "storage/EngineError.h"
#include "storage/FieldTypes.h"
#include "storage/IndexFile.h"
#include "storage/StorageEngine.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vx::test {

struct TTestTable : TBufferedTable {
  bool modified = false;
  bool ModifiedByThisProcess() const override { return modified; }
  void MarkModified() override { modified = true; }
};

// A field of a table whose slot starts at `offset` of the record image.
inline TFieldDescriptor Field(int number, std::string_view name, uint8_t type, uint8_t subtype,
                              int size, int offset) {
  TFieldDescriptor field(number, name, type, subtype, size);
  field.SetPhysicalSize(field.ExpectedPhysicalSize());
  field.SetOffset(offset);
  return field;
}

// The fields of the tables of these tests; the record header takes 25 bytes.
inline std::vector<TFieldDescriptor> TestFields() {
  return {
      Field(1, "Id", etInteger, estNone, 0, 25),      // slot 25..29
      Field(2, "Name", etString, estNone, 20, 30),    // slot 30..51
      Field(3, "Notes", etBlob, estMemo, 0, 52),      // slot 52..60
      Field(4, "Price", etFloat, estNone, 0, 61),     // slot 61..69
      Field(5, "Picture", etBlob, estGraphic, 0, 70), // slot 70..78
  };
}

class TIndexFileFixture {
public:
  explicit TIndexFileFixture(uint32_t pageSize = 1024,
                             std::vector<TFieldDescriptor> fields = TestFields(),
                             const std::string& name = "table.idx") {
    file = MakeFile(pageSize, std::move(fields), name);
    file->CreateNew();
  }

  std::unique_ptr<TIndexFile> MakeFile(uint32_t pageSize, std::vector<TFieldDescriptor> fields,
                                       const std::string& name) {
    auto made = std::make_unique<TIndexFile>(engine, &table);
    made->SetFileName(name);
    made->SetInMemory(true);
    made->SetTableName("Table");
    made->SetPageSize(pageSize);
    made->SetTableFields(std::move(fields));
    return made;
  }

  // Writes everything, closes and opens the file again, with nothing cached.
  void Reopen() {
    Flush();
    const uint32_t pageSize = file->PageSize();
    std::vector<TFieldDescriptor> fields(file->TableFields().begin(), file->TableFields().end());
    TCipherContext* cipher = file->Cipher();
    const std::string name = file->FileName();
    file->Close();
    file = MakeFile(pageSize, std::move(fields), name);
    file->SetCipher(cipher);
    file->Open();
  }

  void Flush() {
    file->WriteBack();
    file->WriteHeader(false);
    file->WriteIndexDefinitions(false);
  }

  // The raw bytes of the file as stored.
  std::vector<uint8_t> RawBytes() {
    Flush();
    std::vector<uint8_t> bytes(file->GetPhysicalSize());
    file->Seek(TSeekOrigin::Beginning, 0);
    file->ReadBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
  }

  TStorageEngine engine;
  TTestTable table;
  std::unique_ptr<TIndexFile> file;
};

// The numbers of the pages on the free chain, in chain order.
inline std::vector<int32_t> FreeChain(TIndexFile& file) {
  std::vector<int32_t> chain;
  for (int32_t n = file.FirstFree();
       n != 0 && chain.size() <= static_cast<size_t>(file.PageCount());) {
    chain.push_back(n);
    n = file.FetchPage(nullptr, 0, n)->Next();
  }
  return chain;
}

struct TModelEntry {
  std::vector<uint8_t> Key;
  int32_t Record = 0;
};

// Walks a whole tree and checks it: page types and depths, no empty page, internal keys
// equal to their children's first keys, subtree counts, sibling links along every level,
// no page over capacity, and the leaf entries in order equal to `expected`. Also checks
// that the tree's pages and the free chain together are every page of the file.
class TTreeChecker {
public:
  TTreeChecker(TIndexFile& file, int slot) : file_(file), slot_(slot) {}

  void Check(const std::vector<TModelEntry>& expected) {
    levels_.clear();
    entries_.clear();
    leafDepth_ = 0;
    const int32_t root = file_.Root(slot_);
    if (expected.empty()) {
      ASSERT_EQ(root, 0);
    } else {
      ASSERT_NE(root, 0);
      uint32_t count = 0;
      ASSERT_NO_FATAL_FAILURE(Walk(root, 0, nullptr, count));
      EXPECT_EQ(count, expected.size());
    }
    for (const std::vector<int32_t>& level : levels_) {
      for (size_t i = 0; i < level.size(); ++i) {
        TPageRef page = file_.FetchPage(nullptr, slot_, level[i]);
        ASSERT_EQ(page->Prev(), i == 0 ? 0 : level[i - 1]) << "page " << level[i];
        ASSERT_EQ(page->Next(), i + 1 == level.size() ? 0 : level[i + 1]) << "page " << level[i];
      }
    }
    ASSERT_EQ(entries_.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(entries_[i].Key, expected[i].Key) << "entry " << i;
      ASSERT_EQ(entries_[i].Record, expected[i].Record) << "entry " << i;
    }
    size_t treePages = 0;
    for (const auto& level : levels_)
      treePages += level.size();
    EXPECT_EQ(treePages + FreeChain(file_).size(), static_cast<size_t>(file_.PageCount()));
  }

  size_t Depth() const { return levels_.size(); }

private:
  void Walk(int32_t number, size_t depth, const uint8_t* firstKey, uint32_t& keys) {
    if (depth == 1 && number == 201) fprintf(stderr, "walk 201\n");
    ASSERT_LT(depth, 64u);
    if (levels_.size() <= depth) levels_.resize(depth + 1);
    levels_[depth].push_back(number);
    TPageRef page = file_.FetchPage(nullptr, slot_, number);
    const uint16_t keySize = page->KeySize();
    ASSERT_GT(page->Count(), 0) << "page " << number;
    ASSERT_EQ(page->IsRoot(), depth == 0) << "page " << number;
    ASSERT_FALSE(page->Overflows()) << "page " << number;
    if (firstKey != nullptr) {
      if (memcmp(page->FirstKey(), firstKey, keySize) != 0)
        fprintf(stderr, "MISMATCH at page %d\n", number);
      ASSERT_EQ(std::vector<uint8_t>(page->FirstKey(), page->FirstKey() + keySize),
                std::vector<uint8_t>(firstKey, firstKey + keySize))
          << "page " << number;
    }
    if (page->IsLeaf()) {
      ASSERT_TRUE(leafDepth_ == 0 || leafDepth_ == depth + 1) << "leaves at different depths";
      leafDepth_ = depth + 1;
      for (int i = 0; i < page->Count(); ++i)
        entries_.push_back({{page->Key(i), page->Key(i) + keySize}, page->Pointer(i)});
      keys = static_cast<uint32_t>(page->Count());
      return;
    }
    keys = 0;
    for (int i = 0; i < page->Count(); ++i) {
      uint32_t below = 0;
      ASSERT_NO_FATAL_FAILURE(Walk(page->Pointer(i), depth + 1, page->Key(i), below));
      if (page->HasCounts()) {
        ASSERT_EQ(page->SubtreeCount(i), below) << "page " << number << " entry " << i;
      }
      keys += below;
    }
  }

  TIndexFile& file_;
  int slot_;
  std::vector<std::vector<int32_t>> levels_;
  std::vector<TModelEntry> entries_;
  size_t leafDepth_ = 0;
};

} // namespace vx::test
