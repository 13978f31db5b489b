#include "storage/BTree.h"

#include "IndexTestSupport.h"
#include "storage/IndexKey.h"
#include "storage/Journal.h"
#include "storage/KeyCompare.h"
#include "storage/LittleEndian.h"
#include "support/TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <tuple>

namespace vx {
namespace {

using test::TIndexFileFixture;
using test::TModelEntry;
using test::TTreeChecker;

// Under the sanitizers fewer changes, on longer keys so that the trees still grow deep.
#ifdef VXDB_SANITIZED_BUILD
constexpr int Batches = 20;
constexpr int BatchSize = 300;
constexpr uint32_t PageBytesPerNameChar = 20;
#else
constexpr int Batches = 40;
constexpr int BatchSize = 500;
constexpr uint32_t PageBytesPerNameChar = 40;
#endif

// A table of two fields, Id (Integer) and Name (String of `nameSize` characters), and one
// secondary index on both.
class TTreeTable : public TIndexFileFixture {
public:
  TTreeTable(uint32_t pageSize, int nameSize, bool unique, uint8_t compression,
             bool idDescending = false)
      : TIndexFileFixture(pageSize, Fields(nameSize)) {
    TIndexDescriptor d = TIndexDescriptor::OnFields("ByIdName", {1, 2});
    d.Unique = unique;
    d.Compression = compression;
    d.FieldDescending[0] = idDescending;
    slot = file->AddSecondaryIndex(d);
    layout = TKeyLayout::ForIndex(file->Descriptor(slot), file->TableFields(), 0);
    comparator = TKeyComparator(layout);
    record.resize(32u + static_cast<uint32_t>(nameSize));
  }

  static std::vector<TFieldDescriptor> Fields(int nameSize) {
    return {test::Field(1, "Id", etInteger, estNone, 0, 25),
            test::Field(2, "Name", etString, estNone, nameSize, 30)};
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
  const int nameSize = static_cast<int>(pageSize / PageBytesPerNameChar);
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
      // The key landed on and its record come with the search, also from the next leaf.
      std::vector<uint8_t> found(table.layout.KeySize());
      int32_t record = 0;
      tree.Seek(expected[i].Key.data(), idLength, at, found.data(), &record);
      EXPECT_EQ(found, expected[first].Key);
      EXPECT_EQ(record, expected[first].Record);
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

// Keys that mostly ascend, as a counter's do, with now and then one that falls before the
// last: an insert after one that went last tries the end first, and must still land each
// key at the rank the model gives it.
TEST(BTree, KeysThatMostlyAscendLandAtTheirRank) {
  TTreeTable table(1024, 8, true, kcNone);
  TBTree tree = table.Tree();
  TModel model(table.comparator);
  TTreeChecker checker(*table.file, table.slot);
  std::vector<std::vector<uint8_t>> sorted;
  auto less = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    return table.comparator.Compare(a.data(), b.data()) < 0;
  };
  std::mt19937 random(3);
  int32_t next = 0;
  for (int i = 0; i < 3000; ++i) {
    const int32_t id = random() % 5 == 0 ? static_cast<int32_t>(random() % (next + 1)) : ++next;
    const std::vector<uint8_t> key = table.Key(id, "n", i + 1);
    if (model.Contains(key)) continue;
    TTreePosition at;
    tree.Insert(key.data(), i + 1, &at);
    model.Insert(key, i + 1);
    const auto place =
        sorted.insert(std::lower_bound(sorted.begin(), sorted.end(), key, less), key);
    ASSERT_EQ(at.Ordinal, place - sorted.begin() + 1) << "insert " << i;
    ASSERT_EQ(tree.RecordAt(at), i + 1) << "insert " << i;
  }
  ASSERT_NO_FATAL_FAILURE(checker.Check(model.Entries()));
}

// The keys of a tree read along its leaves, with their record numbers.
std::vector<TModelEntry> LeafEntries(TBTree& tree, uint16_t keySize) {
  std::vector<TModelEntry> entries;
  TTreePosition at;
  for (bool more = tree.First(at); more; more = tree.Next(at)) {
    std::vector<uint8_t> key(keySize);
    tree.KeyAt(at, key.data());
    entries.push_back({key, tree.RecordAt(at)});
  }
  return entries;
}

TEST(BTree, SplittingARootLeafGivesARootWithTwoLinkedLeaves) {
  TIndexFileFixture table; // the default primary index: unique keys of 5 bytes
  const TKeyLayout layout = TKeyLayout::ForIndex(table.file->Descriptor(0), {}, 0);
  const TKeyComparator comparator(layout);
  TBTree tree(*table.file, 0, comparator);
  const int capacity = (1024 - 13) / (5 + 4); // 112 entries in a leaf
  std::vector<TModelEntry> expected;
  for (int32_t id = 1; id <= capacity + 1; ++id) {
    std::vector<uint8_t> key(5, 1);
    PutKeyRecordID(key.data() + 1, id);
    tree.Insert(key.data(), id * 10);
    expected.push_back({key, id * 10});
    if (id == capacity) {
      EXPECT_EQ(TPageRef(tree.Fetch(tree.Root()))->Type(), ptRootLeaf);
    }
  }
  TPageRef root = tree.Fetch(tree.Root());
  ASSERT_EQ(root->Type(), ptRootInternal);
  ASSERT_EQ(root->Count(), 2);
  TPageRef left = tree.Fetch(root->Pointer(0));
  TPageRef right = tree.Fetch(root->Pointer(1));
  const int n = capacity + 1;
  EXPECT_EQ(left->Type(), ptLeaf);
  EXPECT_EQ(right->Type(), ptLeaf);
  EXPECT_EQ(left->Count(), n - n / 2);
  EXPECT_EQ(right->Count(), n / 2);
  EXPECT_EQ(root->SubtreeCount(0), static_cast<uint32_t>(n - n / 2));
  EXPECT_EQ(root->SubtreeCount(1), static_cast<uint32_t>(n / 2));
  EXPECT_EQ(left->Next(), right->Number());
  EXPECT_EQ(right->Prev(), left->Number());
  EXPECT_EQ(LeafEntries(tree, 5).size(), expected.size());
}

TEST(BTree, AKeyBeforeEveryKeyBecomesTheFirstKeyOfTheLeftmostPath) {
  TTreeTable table(1024, 20, true, kcNone);
  TBTree tree = table.Tree();
  for (int32_t id = 1; id <= 3000; ++id)
    tree.Insert(table.Key(id, "x", id).data(), id);
  const std::vector<uint8_t> smallest = table.Key(-1000, "x", 0);
  tree.Insert(smallest.data(), 99);
  int depth = 0;
  for (int32_t number = tree.Root(); number != 0; ++depth) {
    TPageRef page = tree.Fetch(number);
    EXPECT_TRUE(std::equal(smallest.begin(), smallest.end(), page->FirstKey())) << depth;
    number = page->IsLeaf() ? 0 : page->Pointer(0);
  }
  EXPECT_GE(depth, 3);
}

// Builds, under a root, internal pages holding the given numbers of one-key leaves.
void BuildTree(TTreeTable& table, std::vector<int> children, std::vector<TModelEntry>& keys) {
  TIndexFile& file = *table.file;
  TPageRef root = file.AllocatePage(nullptr, table.slot);
  root->SetType(ptRootInternal);
  int32_t id = 0, lastLeaf = 0, lastInternal = 0;
  for (int count : children) {
    TPageRef internal = file.AllocatePage(nullptr, table.slot);
    internal->SetType(ptInternal);
    for (int c = 0; c < count; ++c) {
      TPageRef leaf = file.AllocatePage(nullptr, table.slot);
      leaf->SetType(ptLeaf);
      ++id;
      const std::vector<uint8_t> key = table.Key(id, "k", id);
      leaf->InsertEntry(0, key.data(), id);
      keys.push_back({key, id});
      internal->InsertEntry(c, key.data(), leaf->Number(), 1);
      leaf->SetPrev(lastLeaf);
      if (lastLeaf != 0) file.FetchPage(nullptr, table.slot, lastLeaf)->SetNext(leaf->Number());
      lastLeaf = leaf->Number();
    }
    root->InsertEntry(root->Count(), internal->FirstKey(), internal->Number(),
                      static_cast<uint32_t>(count));
    internal->SetPrev(lastInternal);
    if (lastInternal != 0)
      file.FetchPage(nullptr, table.slot, lastInternal)->SetNext(internal->Number());
    lastInternal = internal->Number();
  }
  file.SetRoot(table.slot, root->Number());
}

// Internal pages of capacity 10 (keys of 87 bytes on 1024-byte pages): the second of three
// children loses an entry and falls to 3.
TEST(BTree, AnInternalPageBelowHalfCapacitySharesWithOrMergesIntoItsLeftSibling) {
  struct Case {
    int leftSibling;
    int expectedLeft, expectedPage; // 0: the page was merged into its sibling and freed
  } cases[] = {{8, 6, 5}, {6, 9, 0}};
  for (const Case& c : cases) {
    TTreeTable table(1024, 80, true, kcNone);
    std::vector<TModelEntry> keys;
    BuildTree(table, {c.leftSibling, 4, 5}, keys);
    TTreeChecker checker(*table.file, table.slot);
    ASSERT_NO_FATAL_FAILURE(checker.Check(keys));
    TBTree tree = table.Tree();
    {
      TPageRef page = tree.Fetch(tree.Root());
      ASSERT_EQ(tree.Fetch(page->Pointer(1))->Capacity(), 10);
    }
    const size_t victim = static_cast<size_t>(c.leftSibling) + 3; // the page's last key
    ASSERT_TRUE(tree.Delete(keys[victim].Key.data()));
    keys.erase(keys.begin() + static_cast<ptrdiff_t>(victim));
    ASSERT_NO_FATAL_FAILURE(checker.Check(keys));
    TPageRef root = tree.Fetch(tree.Root());
    EXPECT_EQ(tree.Fetch(root->Pointer(0))->Count(), c.expectedLeft);
    if (c.expectedPage != 0) {
      ASSERT_EQ(root->Count(), 3);
      EXPECT_EQ(tree.Fetch(root->Pointer(1))->Count(), c.expectedPage);
    } else {
      EXPECT_EQ(root->Count(), 2);
    }
  }
}

TEST(BTree, ACompressedLeafHoldsMoreEntriesThanAnUncompressedOne) {
  auto entriesBeforeSplit = [](uint8_t compression) {
    TTreeTable table(1024, 80, true, compression);
    TBTree tree = table.Tree();
    const std::string prefix(60, 'p'); // long shared prefixes
    for (int32_t n = 0;; ++n) {
      const int entries = tree.Root() == 0 ? 0 : TPageRef(tree.Fetch(tree.Root()))->Count();
      tree.Insert(table.Key(1, prefix + std::to_string(100000 + n), n + 1).data(), n + 1);
      if (TPageRef(tree.Fetch(tree.Root()))->Type() != ptRootLeaf) return entries;
    }
  };
  const int plain = entriesBeforeSplit(kcNone);
  EXPECT_EQ(plain, (1024 - 13) / (87 + 4));
  EXPECT_GT(entriesBeforeSplit(kcLeading), 2 * plain);
  EXPECT_GT(entriesBeforeSplit(kcFull), 2 * plain);
}

TEST(BTree, SplittingACompressedLeafMovesEntriesUntilBothHalvesFit) {
  // Trailing compression: a full name takes 211 bytes, an empty one 10.
  TTreeTable table(1024, 200, true, kcTrailing);
  TBTree tree = table.Tree();
  const std::string full(200, 'n');
  std::vector<TModelEntry> keys;
  auto insert = [&](int32_t id, const std::string& name) {
    std::vector<uint8_t> key = table.Key(id, name, id);
    tree.Insert(key.data(), id);
    keys.push_back({key, id});
  };
  for (int32_t id = 1; id <= 4; ++id)
    insert(id, full);
  for (int32_t id = 100; id <= 104; ++id)
    insert(id, "");
  ASSERT_EQ(TPageRef(tree.Fetch(tree.Root()))->Type(), ptRootLeaf);
  insert(5, full); // 10 entries, 1105 bytes: the first half alone is too big
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.Key < b.Key; });
  TTreeChecker checker(*table.file, table.slot);
  ASSERT_NO_FATAL_FAILURE(checker.Check(keys));
  TPageRef root = tree.Fetch(tree.Root());
  EXPECT_EQ(tree.Fetch(root->Pointer(0))->Count(), 4);
  EXPECT_EQ(tree.Fetch(root->Pointer(1))->Count(), 6);
  table.file->WriteBack(); // both fit on disk
}

TEST(BTree, SearchesAndStepsFollowTheLeaves) {
  TTreeTable table(1024, 20, false, kcFull);
  TBTree tree = table.Tree();
  TTreePosition at;
  EXPECT_EQ(tree.Seek(table.Key(1, "a", 1).data(), 5, at), TSeekResult::Empty);
  EXPECT_FALSE(tree.First(at));
  for (int32_t id = 1; id <= 400; ++id)
    tree.Insert(table.Key(id * 2, "a", id).data(), id); // even ids only
  // An odd id lands on the next even one; beyond the last, on the last key.
  ASSERT_EQ(tree.Seek(table.Key(201, "", 0).data(), 5, at), TSeekResult::Greater);
  EXPECT_EQ(tree.RecordAt(at), 101);
  EXPECT_EQ(at.Ordinal, 101);
  int32_t record = 0;
  ASSERT_EQ(tree.Seek(table.Key(10000, "", 0).data(), 5, at, nullptr, &record),
            TSeekResult::PastEnd);
  EXPECT_EQ(tree.RecordAt(at), 400);
  EXPECT_EQ(record, 400);
  EXPECT_EQ(at.Ordinal, 400);
  // The last key not greater than an odd id is the even one below it.
  ASSERT_TRUE(tree.SeekLast(table.Key(201, "", 0).data(), 5, at));
  EXPECT_EQ(tree.RecordAt(at), 100);
  EXPECT_FALSE(tree.SeekLast(table.Key(1, "", 0).data(), 5, at));
  // Stepping over leaf boundaries both ways keeps the ordinals.
  ASSERT_TRUE(tree.Last(at));
  EXPECT_EQ(at.Ordinal, 400);
  int steps = 0;
  while (tree.Prior(at))
    ++steps;
  EXPECT_EQ(steps, 399);
  EXPECT_EQ(at.Ordinal, 1);
  EXPECT_EQ(tree.RecordAt(at), 1);
  EXPECT_EQ(LeafEntries(tree, table.layout.KeySize()).size(), 400u);
  EXPECT_FALSE(tree.SeekOrdinal(401, at));
  // Verification helpers.
  EXPECT_TRUE(tree.HoldsKey(table.Key(20, "a", 10).data(), 10));
  EXPECT_FALSE(tree.HoldsKey(table.Key(20, "a", 10).data(), 11));
  EXPECT_TRUE(tree.CheckStructure(400));
  EXPECT_FALSE(tree.CheckStructure(399));
}

// The pages above the leaves of a tree, counted by a walk from its root.
int32_t UpperPageCount(TIndexFile& file, int slot, int32_t page) {
  const TPageRef ref = file.FetchPage(nullptr, slot, page);
  if (ref->IsLeaf()) return 0;
  int32_t count = 1;
  for (int i = 0; i < ref->Count(); ++i)
    count += UpperPageCount(file, slot, ref->Pointer(i));
  return count;
}

// Every search passes the upper pages of a tree, and a leaf only for its own keys: with room
// in the cache for the upper pages and a few leaves, random searches come to read about one
// page each, their leaf. (Kept in plain recency order, the leaves push the upper pages out.)
TEST(BTree, RandomSearchesReadLittleMoreThanTheirLeafOnceTheUpperPagesAreCached) {
  TTreeTable table(1024, 20, false, kcNone);
  std::mt19937 random(16);
  constexpr uint32_t Ids = 1000000;
  for (int32_t n = 1; n <= 20000; ++n)
    table.Tree().Insert(table.Key(static_cast<int32_t>(random() % Ids), "a", n).data(), n);
  const int32_t upper = UpperPageCount(*table.file, table.slot, table.file->Root(table.slot));
  ASSERT_GE(upper, 40);
  table.engine.Settings().MaxTableIndexBufferSize = 1u << 30;
  table.engine.Settings().MaxTableIndexBufferCount = static_cast<uint32_t>(upper) + 8;
  table.Reopen();
  TBTree tree = table.Tree();
  TTreePosition at;
  auto searches = [&](int count) {
    for (int i = 0; i < count; ++i)
      tree.Seek(table.Key(static_cast<int32_t>(random() % Ids), "", 0).data(), 5, at);
  };
  searches(2000);
  const uint32_t before = table.file->Reads();
  searches(4000);
  // A search that lands past its leaf's last key reads the next leaf too.
  EXPECT_LE(table.file->Reads() - before, 4000u * 11 / 10);
}

// A search reads of a leaf it misses only what the parent's count of its keys says it may
// hold: key + 4 bytes per entry in place, key + 6 compressed. A leaf that holds more than its
// parent says (a stale or damaged count) is read on to its end. Either way the search finds
// what a whole read would.
TEST(BTree, SearchesReadOfAMissedLeafOnlyItsEntries) {
  for (const uint8_t compression : {kcNone, kcFull}) {
    SCOPED_TRACE(static_cast<int>(compression));
    TTreeTable table(4096, 20, false, compression);
    std::mt19937 random(7);
    std::vector<std::pair<int32_t, int32_t>> keys; // id, record
    for (int32_t n = 1; n <= 3000; ++n) {
      keys.emplace_back(static_cast<int32_t>(random() % 100000), n);
      table.Tree().Insert(table.Key(keys.back().first, "name", n).data(), n);
    }
    // The root's first child holds fewer keys than its parent says.
    {
      TPageRef root = table.Tree().Fetch(table.file->Root(table.slot));
      ASSERT_FALSE(root->IsLeaf());
      TPageRef child = table.Tree().Fetch(root->Pointer(0));
      ASSERT_TRUE(child->IsLeaf());
      root->SetSubtreeCount(0, 1);
    }
    // An insert's descent reads a missed leaf no further than its count allows, as a
    // search does (below); into a leaf with room, so that no split reads a neighbour.
    table.Reopen();
    {
      TBTree writer = table.Tree();
      const TPageRef root = writer.Fetch(table.file->Root(table.slot));
      const uint32_t entry = table.layout.KeySize() + (compression == kcNone ? 4u : 6u);
      int child = 1;
      while (child < root->Count() - 1 &&
             (IndexLayout::PageHeaderSize + (root->SubtreeCount(child) + 1) * entry > 4096 ||
              root->Key(child)[table.layout.KeySize() - 1] == 0xFF))
        ++child;
      const uint64_t bound =
          IndexLayout::PageHeaderSize + uint64_t{root->SubtreeCount(child)} * entry;
      std::vector<uint8_t> key(root->Key(child), root->Key(child) + table.layout.KeySize());
      ++key.back(); // just after the child's first key, in the child
      const uint64_t start = table.file->BytesRead();
      const uint32_t reads = table.file->Reads();
      writer.Insert(key.data(), 9999);
      EXPECT_EQ(table.file->Reads() - reads, 1u);
      EXPECT_EQ(table.file->BytesRead() - start, std::min<uint64_t>(bound, 4096));
      writer.Delete(key.data());
    }
    table.Reopen();
    TBTree tree = table.Tree();
    {
      const TPageRef root = tree.Fetch(table.file->Root(table.slot));
      const uint32_t entry = table.layout.KeySize() + (compression == kcNone ? 4u : 6u);
      const uint64_t bound = IndexLayout::PageHeaderSize + uint64_t{root->SubtreeCount(1)} * entry;
      const uint64_t start = table.file->BytesRead();
      TTreePosition at;
      ASSERT_EQ(tree.Seek(root->Key(1), table.layout.KeySize(), at), TSeekResult::Equal);
      EXPECT_EQ(table.file->BytesRead() - start, std::min<uint64_t>(bound, 4096));
    }
    std::shuffle(keys.begin(), keys.end(), random);
    const uint64_t before = table.file->BytesRead();
    const uint32_t readsBefore = table.file->Reads();
    for (const auto& [id, record] : keys) {
      const std::vector<uint8_t> key = table.Key(id, "name", record);
      TTreePosition at;
      ASSERT_EQ(tree.Seek(key.data(), key.size(), at), TSeekResult::Equal) << record;
      ASSERT_EQ(tree.RecordAt(at), record);
    }
    const uint64_t pages = table.file->Reads() - readsBefore;
    if (compression == kcNone) {
      EXPECT_LT(table.file->BytesRead() - before, pages * 4096 * 9 / 10);
    }
  }
}

// Journalled, an insert's descent reads a leaf it misses as far as the leaf reaches with the
// new key in it, and no further: the journal then finds in the leaf's read image all the
// original bytes its write-back overwrites, and reads nothing back from the disk.
TEST(BTree, AJournalledInsertReadsItsMissedLeafAsFarAsTheLeafWillReach) {
  test::TTempDir folder;
  TTreeTable table(4096, 20, false, kcNone);
  for (int32_t n = 1; n <= 3000; ++n)
    table.Tree().Insert(table.Key(n * 7 % 3001, "name", n).data(), n);
  table.Reopen();
  TJournal journal("T");
  journal.SetPath(folder / "T.jnl");
  journal.Attach(1, *table.file);
  TBTree writer = table.Tree();
  const TPageRef root = writer.Fetch(table.file->Root(table.slot));
  ASSERT_FALSE(root->IsLeaf());
  const uint32_t entry = table.layout.KeySize() + 4u;
  int child = 1;
  while (child < root->Count() - 1 &&
         IndexLayout::PageHeaderSize + (root->SubtreeCount(child) + 1) * entry > 4096)
    ++child;
  const uint32_t grown = IndexLayout::PageHeaderSize + (root->SubtreeCount(child) + 1) * entry;
  ASSERT_LE(grown, 4096u);
  std::vector<uint8_t> key(root->Key(child), root->Key(child) + table.layout.KeySize());
  ++key.back(); // just after the child's first key, in the child
  const uint32_t reads = table.file->Reads();
  writer.Insert(key.data(), 9999);
  EXPECT_EQ(table.file->Reads() - reads, 1u);
  const uint64_t leaf =
      table.file->GetFirstBufferOffset() + uint64_t{4096} * (root->Pointer(child) - 1);
  std::vector<uint8_t> known(4096);
  EXPECT_EQ(table.file->KnownBytes(leaf, known.data(), 4096), grown);
  table.file->DiscardBuffers();
  table.file->SetJournal(nullptr, 0);
}

TEST(BTree, TheFullTextTreeKeepsNoSubtreeCounts) {
  TIndexFileFixture table;
  const TKeyComparator comparator(TKeyLayout::FullText(0));
  std::vector<TModelEntry> expected;
  {
    TBTree tree(*table.file, 31, comparator);
    for (int32_t record = 1; record <= 600; ++record) {
      for (const char* word : {"alpha", "beta", "gamma"}) {
        std::vector<uint8_t> key(68);
        BuildFullTextKey(2, word + std::to_string(record % 97), record, TTextLocale::Get(0),
                         key.data());
        tree.Insert(key.data(), record);
        expected.push_back({key, record});
      }
    }
  }
  std::sort(expected.begin(), expected.end(),
            [](const auto& a, const auto& b) { return a.Key < b.Key; });
  table.Reopen();
  TIndexFile& file = *table.file;
  TBTree tree(file, 31, comparator);
  TTreeChecker checker(file, 31);
  ASSERT_NO_FATAL_FAILURE(checker.Check(expected));
  EXPECT_GE(checker.Depth(), 2u);
  {
    TPageRef root = tree.Fetch(tree.Root());
    EXPECT_EQ(root->Capacity(), (1024 - 13) / (68 + 4)); // key and child page only
    EXPECT_EQ(root->KeyCount(), 0u);
  }
  TTreePosition at;
  ASSERT_EQ(tree.Seek(expected[10].Key.data(), 68, at), TSeekResult::Equal);
  EXPECT_EQ(at.Ordinal, 0);
  EXPECT_FALSE(tree.SeekOrdinal(1, at));
  for (const TModelEntry& e : expected)
    ASSERT_TRUE(tree.Delete(e.Key.data()));
  EXPECT_EQ(tree.Root(), 0);
  EXPECT_EQ(test::FreeChain(file).size(), static_cast<size_t>(file.PageCount()));
}

TEST(BTree, ACorruptRootIsReported) {
  TTreeTable table(1024, 20, true, kcNone);
  TBTree tree = table.Tree();
  tree.Insert(table.Key(1, "a", 1).data(), 1);
  tree.Fetch(tree.Root())->SetType(ptLeaf); // no root type
  TTreePosition at;
  EXPECT_THROW(tree.Seek(table.Key(1, "a", 1).data(), 5, at), EVXDBEngineError);
  table.file->SetRoot(table.slot, 7); // beyond the file
  EXPECT_THROW(tree.Insert(table.Key(2, "a", 2).data(), 2), EVXDBEngineError);
}

} // namespace
} // namespace vx
