#include "storage/BTree.h"

#include "IndexTestSupport.h"
#include "storage/IndexKey.h"
#include "storage/KeyCompare.h"
#include "storage/LittleEndian.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <tuple>

namespace vx {
namespace {

using test::TIndexFileFixture;
using test::TModelEntry;
using test::TTreeChecker;

#ifdef VXDB_SANITIZED_BUILD
constexpr int Batches = 10;
constexpr int BatchSize = 200;
#else
constexpr int Batches = 40;
constexpr int BatchSize = 500;
#endif

// A table of two fields, Id (Integer) and Name (String of `nameSize` characters), and one
// secondary index on both.
class TTreeTable : public TIndexFileFixture {
public:
  TTreeTable(uint32_t pageSize, int nameSize, bool unique, uint8_t compression,
             bool idDescending = false)
      : TIndexFileFixture(pageSize, Fields(nameSize)), nameSize_(nameSize) {
    TIndexDescriptor d;
    d.Name = "ByIdName";
    d.Unique = unique;
    d.Compression = compression;
    d.Fields[0] = 1;
    d.Fields[1] = 2;
    d.FieldCount = 2;
    d.FieldDescending[0] = idDescending;
    slot = file->AddSecondaryIndex(d);
    layout = TKeyLayout::ForIndex(file->Descriptor(slot), file->TableFields(), 0);
    comparator = TKeyComparator(layout);
    record.resize(32u + static_cast<uint32_t>(nameSize));
  }

  static std::vector<TTableField> Fields(int nameSize) {
    return {{"Id", 1, etInteger, estNone, 0, 25},
            {"Name", 2, etString, estNone, static_cast<uint16_t>(nameSize), 30}};
  }

  // The key of a record with these values (an empty name is NULL).
  std::vector<uint8_t> Key(int32_t id, const std::string& name, int32_t recordID) {
    std::fill(record.begin(), record.end(), uint8_t{0});
    PutLE<int32_t>(record.data() + 5, recordID);
    record[25] = 1;
    PutLE<int32_t>(record.data() + 26, id);
    record[30] = name.empty() ? 0 : 1;
    std::copy(name.begin(), name.end(), record.begin() + 31);
    std::vector<uint8_t> key(layout.KeySize());
    layout.BuildKey(record.data(), recordID, key.data());
    return key;
  }

  TBTree Tree() { return TBTree(*file, slot, comparator); }

  int slot = 0;
  TKeyLayout layout;
  TKeyComparator comparator;
  std::vector<uint8_t> record;

private:
  int nameSize_;
};

// The keys an index should hold, in index order.
class TModel {
public:
  explicit TModel(const TKeyComparator& comparator) : entries_(TLess{&comparator}) {}

  bool Contains(const std::vector<uint8_t>& key) const { return entries_.count(key) > 0; }
  void Insert(const std::vector<uint8_t>& key, int32_t record) {
    entries_.emplace(key, record);
    pool_.push_back(key);
  }
  // Removes a key picked at random; returns it.
  std::vector<uint8_t> TakeRandom(std::mt19937& random) {
    const size_t i = random() % pool_.size();
    std::vector<uint8_t> key = std::move(pool_[i]);
    pool_[i] = std::move(pool_.back());
    pool_.pop_back();
    entries_.erase(key);
    return key;
  }
  size_t Size() const { return pool_.size(); }
  std::vector<TModelEntry> Entries() const {
    std::vector<TModelEntry> list;
    list.reserve(entries_.size());
    for (const auto& [key, record] : entries_)
      list.push_back({key, record});
    return list;
  }

private:
  struct TLess {
    const TKeyComparator* comparator;
    bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
      return comparator->Compare(a.data(), b.data()) < 0;
    }
  };
  std::map<std::vector<uint8_t>, int32_t, TLess> entries_;
  std::vector<std::vector<uint8_t>> pool_;
};

// Page size, compression, unique.
class BTreeModel : public ::testing::TestWithParam<std::tuple<uint32_t, int, bool>> {};

// Random inserts and deletes, with every invariant of the tree checked against a sorted
// model after each batch, and the pages re-read from the file between batches. In the end
// the tree is emptied: every page goes to the free chain and the next insert reuses one.
TEST_P(BTreeModel, RandomChangesKeepTheTreeEqualToASortedModel) {
  const auto [pageSize, compression, unique] = GetParam();
  // Longer keys on larger pages keep the trees a few levels deep.
  const int nameSize = static_cast<int>(pageSize / 40);
  TTreeTable table(pageSize, nameSize, unique, static_cast<uint8_t>(compression), !unique);
  TIndexFile& file = *table.file;
  TBTree tree = table.Tree();
  TModel model(table.comparator);
  TTreeChecker checker(file, table.slot);
  std::mt19937 random(pageSize * 8 + static_cast<uint32_t>(compression) * 2 + unique);

  int32_t nextRecordID = 1;
  auto randomKey = [&] {
    // Few ids and names over two letters: long shared prefixes, many trailing zeros.
    const int32_t id = static_cast<int32_t>(random() % 61) - 30;
    std::string name(random() % (static_cast<size_t>(nameSize) + 1), 'a');
    for (char& c : name)
      c = static_cast<char>('a' + random() % 2);
    return table.Key(id, name, nextRecordID++);
  };

  // The tree grows, churns, shrinks and is emptied, checked after every batch.
  size_t maxDepth = 0;
  for (int batch = 0; batch < Batches || model.Size() > 0; ++batch) {
    const uint32_t insertPercent = batch < Batches * 2 / 5    ? 75
                                   : batch < Batches * 7 / 10 ? 50
                                   : batch < Batches          ? 25
                                                              : 0;
    for (int op = 0; op < BatchSize; ++op) {
      if (random() % 100 < insertPercent || (model.Size() == 0 && insertPercent > 0)) {
        std::vector<uint8_t> key = randomKey();
        if (model.Contains(key)) continue; // unique: a key violation the cursor refuses
        const auto record = static_cast<int32_t>(random() % 1000000 + 1);
        tree.Insert(key.data(), record);
        model.Insert(key, record);
      } else if (model.Size() == 0) {
        break;
      } else if (random() % 50 == 0) {
        std::vector<uint8_t> absent = randomKey();
        if (!model.Contains(absent)) {
          ASSERT_FALSE(tree.Delete(absent.data()));
        }
      } else {
        ASSERT_TRUE(tree.Delete(model.TakeRandom(random).data()));
      }
    }
    const std::vector<TModelEntry> expected = model.Entries();
    ASSERT_NO_FATAL_FAILURE(checker.Check(expected)) << "batch " << batch;
    maxDepth = std::max(maxDepth, checker.Depth());
    EXPECT_EQ(tree.KeyCount(), static_cast<int32_t>(expected.size()));

    // Searches land where the model says, with the right ordinal.
    for (int probe = 0; probe < 20 && !expected.empty(); ++probe) {
      const size_t i = random() % expected.size();
      TTreePosition at;
      ASSERT_EQ(tree.Seek(expected[i].Key.data(), table.layout.KeySize(), at), TSeekResult::Equal);
      EXPECT_EQ(at.Ordinal, static_cast<int32_t>(i + 1));
      EXPECT_EQ(tree.RecordAt(at), expected[i].Record);
      TTreePosition byOrdinal;
      ASSERT_TRUE(tree.SeekOrdinal(static_cast<int32_t>(i + 1), byOrdinal));
      EXPECT_EQ(byOrdinal, at);
      // A partial key (the Id field alone) finds the first key of that Id.
      const size_t idLength = 5;
      ASSERT_EQ(tree.Seek(expected[i].Key.data(), idLength, at), TSeekResult::Equal);
      size_t first = i;
      while (first > 0 &&
             std::equal(expected[first - 1].Key.begin(), expected[first - 1].Key.begin() + idLength,
                        expected[i].Key.begin()))
        --first;
      EXPECT_EQ(at.Ordinal, static_cast<int32_t>(first + 1));
    }
    // Everything reaches the file and is read back from it.
    file.WriteBack();
    file.DiscardBuffers();
  }
  EXPECT_GE(maxDepth, 3u) << "the tree never grew internal levels below its root";

  ASSERT_NO_FATAL_FAILURE(checker.Check({}));
  EXPECT_EQ(file.Root(table.slot), 0);
  const int32_t pages = file.PageCount();
  EXPECT_EQ(test::FreeChain(file).size(), static_cast<size_t>(pages));

  const int32_t reused = file.FirstFree();
  std::vector<uint8_t> key = randomKey();
  tree.Insert(key.data(), 1);
  EXPECT_EQ(file.Root(table.slot), reused);
  EXPECT_EQ(file.PageCount(), pages);
}

INSTANTIATE_TEST_SUITE_P(PageSizesAndCompressions, BTreeModel,
                         ::testing::Combine(::testing::Values(1024u, 4096u, 16384u),
                                            ::testing::Values(0, 1, 2, 3), ::testing::Bool()),
                         [](const auto& info) {
                           return "Page" + std::to_string(std::get<0>(info.param)) + "Compression" +
                                  std::to_string(std::get<1>(info.param)) +
                                  (std::get<2>(info.param) ? "Unique" : "NonUnique");
                         });

} // namespace
} // namespace vx
