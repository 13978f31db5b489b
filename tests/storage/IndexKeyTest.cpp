/*
 * Checks that index keys built from a record image sort the way their values do. TOneFieldIndex
 * builds a zero-filled record, puts a value in the one field slot, and has the layout build the
 * key. The same comparator then orders the keys, over the whole key or a prefix. The expected
 * bytes show the encoding: a flag byte (0 for null, 1 otherwise), then big-endian value bytes,
 * with the top bit flipped for signed integers. A non-unique index adds the record ID in that same
 * form. Separate cases test the word-wise byte comparison against memcmp, collation, and full-text
 * keys.
 */
#include "storage/IndexKey.h"

#include "platform/Bcd.h"
#include "storage/BigEndian.h"
#include "storage/FieldTypes.h"
#include "storage/KeyCompare.h"
#include "storage/LittleEndian.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace vx {
namespace {

using TBytes = std::vector<uint8_t>;

// Every record here puts its one field at byte 25. The slot's first byte is the non-null flag, and
// the value follows at byte 26.
constexpr uint16_t SlotOffset = 25;

// Keys of a one-field index; the field's slot starts after the record header.
class TOneFieldIndex {
public:
  // layout_ is declared before comparator_, so it is built first and the comparator can be made
  // from it.
  TOneFieldIndex(uint8_t type, uint8_t subtype = estNone, uint16_t size = 0,
                 TKeyOptions options = {}, bool descending = false)
      : layout_(std::vector<TKeyFieldSource>{{type, subtype, size, SlotOffset, false, descending}},
                options),
        comparator_(layout_), physical_(PhysicalSize(type, subtype, size)) {}

  TBytes Key(const void* value, int32_t recordID = 0) const {
    // Header, flag and value, all zero. For a null value the flag stays 0 and the value reads as
    // zero, which is why a null integer key still holds 0x80,0,0,0.
    TBytes record(SlotOffset + 1 + physical_, 0);
    if (value != nullptr) {
      record[SlotOffset] = 1;
      std::memcpy(record.data() + SlotOffset + 1, value, physical_);
    }
    // For example, 5 bytes for a unique integer index (flag plus 4) and 9 for a non-unique one,
    // which adds the record ID.
    TBytes key(layout_.KeySize());
    layout_.BuildKey(record.data(), recordID, key.data());
    return key;
  }
  TBytes Null(int32_t recordID = 0) const { return Key(nullptr, recordID); }
  // The value is stored little-endian, as a record holds it, so the tests see the conversion to
  // the big-endian key.
  template <class T> TBytes Of(T value, int32_t recordID = 0) const {
    uint8_t bytes[sizeof(T)];
    PutLE<T>(bytes, value);
    return Key(bytes, recordID);
  }
  TBytes Text(const std::string& text, int32_t recordID = 0) const {
    std::vector<char> value(physical_, '\0');
    // At most physical_ - 1 bytes are copied, so a terminating zero always remains. An empty
    // string is passed as null and gets flag 0.
    std::memcpy(value.data(), text.data(), std::min(text.size(), physical_ - 1));
    return Key(text.empty() ? nullptr : value.data(), recordID);
  }
  int Compare(const TBytes& a, const TBytes& b, size_t length = SIZE_MAX) const {
    // The default SIZE_MAX is clamped to a's size, so the whole key is compared. A smaller length
    // compares only that prefix.
    return comparator_.Compare(a.data(), b.data(), std::min<size_t>(length, a.size()));
  }
  const TKeyLayout& Layout() const { return layout_; }

  // Each key sorts strictly after the one before it, by the comparator and as bytes.
  void ExpectAscending(const std::vector<TBytes>& keys) const {
    // Both directions are checked so that an answer which ignores argument order fails. A list of
    // zero or one key checks nothing.
    for (size_t i = 1; i < keys.size(); ++i) {
      EXPECT_LT(Compare(keys[i - 1], keys[i]), 0) << "key " << i;
      EXPECT_GT(Compare(keys[i], keys[i - 1]), 0) << "key " << i;
    }
  }

private:
  TKeyLayout layout_;
  TKeyComparator comparator_;
  size_t physical_;
};

TEST(IndexKey, SignedIntegersSortNegativeBeforePositiveWithNullFirst) {
  const TOneFieldIndex integer(etInteger);
  EXPECT_EQ(integer.Of<int32_t>(-1), (TBytes{1, 0x7F, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(integer.Of<int32_t>(0), (TBytes{1, 0x80, 0, 0, 0}));
  EXPECT_EQ(integer.Null(), (TBytes{0, 0x80, 0, 0, 0}));
  integer.ExpectAscending({integer.Null(), integer.Of<int32_t>(INT32_MIN), integer.Of<int32_t>(-5),
                           integer.Of<int32_t>(-1), integer.Of<int32_t>(0), integer.Of<int32_t>(1),
                           integer.Of<int32_t>(1000), integer.Of<int32_t>(INT32_MAX)});
  // Date and time fields give exactly the key of a 32-bit integer.
  for (uint8_t type : {etDate, etTime})
    EXPECT_EQ(TOneFieldIndex(type).Of<int32_t>(-1), integer.Of<int32_t>(-1));

  const TOneFieldIndex small(etSmallInt);
  small.ExpectAscending({small.Null(), small.Of<int16_t>(INT16_MIN), small.Of<int16_t>(-1),
                         small.Of<int16_t>(0), small.Of<int16_t>(INT16_MAX)});
  const TOneFieldIndex large(etLargeInt);
  large.ExpectAscending({large.Null(), large.Of<int64_t>(INT64_MIN), large.Of<int64_t>(-1),
                         large.Of<int64_t>(0), large.Of<int64_t>(INT64_MAX)});
  const TOneFieldIndex word(etWord);
  // Unsigned: big-endian with no bit flipped.
  EXPECT_EQ(word.Of<uint16_t>(0x1234), (TBytes{1, 0x12, 0x34}));
  word.ExpectAscending(
      {word.Null(), word.Of<uint16_t>(0), word.Of<uint16_t>(1), word.Of<uint16_t>(65535)});
}

TEST(IndexKey, DoublesSortInNumericOrder) {
  const double inf = std::numeric_limits<double>::infinity();
  for (uint8_t type : {etFloat, etTimestamp}) {
    const TOneFieldIndex index(type);
    std::vector<TBytes> keys{index.Null()};
    for (double v : {-inf, -1e300, -2.5, -0.5, -1e-300, 0.0, 1e-300, 0.5, 3.0, 1e300, inf})
      keys.push_back(index.Of<double>(v));
    index.ExpectAscending(keys);
    // Negative and positive zero must give one key.
    EXPECT_EQ(index.Of<double>(-0.0), index.Of<double>(0.0));
  }
}

TEST(IndexKey, BcdIsKeyedAsARoundedCurrencyAmount) {
  const TOneFieldIndex index(etBCD);
  auto currency = [&](const char* text) {
    // '.' is the decimal separator of the text.
    const TBcd bcd = TextToBcd(text, '.').value();
    // Stored form: a precision byte, a sign and places byte, then 32 fraction bytes.
    uint8_t stored[34];
    stored[0] = bcd.Precision;
    stored[1] = bcd.SignSpecialPlaces;
    std::memcpy(stored + 2, bcd.Fraction.data(), 32);
    const TBytes key = index.Key(stored);
    EXPECT_EQ(key.size(), 9u);
    // The key is the flag plus 8 big-endian bytes. The XOR undoes the sign-bit flip to recover the
    // signed value.
    return static_cast<int64_t>(GetBE<uint64_t>(key.data() + 1) ^ (uint64_t{1} << 63));
  };
  // Amounts are scaled by 10000 and rounded half away from zero: -12.5 gives -125000 and 3.14159
  // gives 31416.
  EXPECT_EQ(currency("-12.5"), -125000);
  EXPECT_EQ(currency("3.14159"), 31416);
  EXPECT_EQ(currency("0.00005"), 1);
  EXPECT_EQ(currency("-0.00005"), -1);
  EXPECT_EQ(currency("0.00004"), 0);
  EXPECT_EQ(currency("0"), 0);
  EXPECT_EQ(currency("922337203685477.5807"), INT64_MAX);
  EXPECT_EQ(currency("99999999999999999999"), INT64_MAX); // held to the range
  EXPECT_EQ(currency("-99999999999999999999"), INT64_MIN);
}

TEST(IndexKey, DuplicatesOfANonUniqueIndexSortByRecordID) {
  const TOneFieldIndex index(etInteger, estNone, 0, {.Unique = false});
  EXPECT_EQ(index.Layout().KeySize(), 9);
  // The key is the value, then the record ID in the same signed form: 7 becomes 0x80,0,0,7 and 3
  // becomes 0x80,0,0,3.
  EXPECT_EQ(index.Of<int32_t>(7, 3), (TBytes{1, 0x80, 0, 0, 7, 0x80, 0, 0, 3}));
  index.ExpectAscending({index.Null(1), index.Null(2), index.Of<int32_t>(-1, 50),
                         index.Of<int32_t>(7, 3), index.Of<int32_t>(7, 20),
                         index.Of<int32_t>(7, 100000), index.Of<int32_t>(8, 1)});
  // A descending field reverses the values; the RecordID still ascends.
  const TOneFieldIndex descending(etInteger, estNone, 0, {.Unique = false}, true);
  // Here 8 comes before 7, and null comes last, while equal values still ascend by record ID.
  descending.ExpectAscending({descending.Of<int32_t>(8, 1), descending.Of<int32_t>(7, 3),
                              descending.Of<int32_t>(7, 20), descending.Of<int32_t>(-1, 1),
                              descending.Null(1)});
}

TEST(IndexKey, StringsAreZeroFilledAndUpperCasedWhenCaseInsensitive) {
  const TOneFieldIndex exact(etString, estNone, 5);
  // A size of 5 gives a 6-byte slot, so the key is 7 bytes, zero-filled after the text.
  EXPECT_EQ(exact.Text("ab"), (TBytes{1, 'a', 'b', 0, 0, 0, 0}));
  EXPECT_EQ(exact.Text(""), (TBytes{0, 0, 0, 0, 0, 0, 0}));
  // By bytes, 'B' (0x42) comes before 'a' (0x61).
  exact.ExpectAscending({exact.Text(""), exact.Text("B"), exact.Text("a"), exact.Text("ab")});

  const TOneFieldIndex folded(etString, estNone, 5, {.CaseInsensitive = true});
  EXPECT_EQ(folded.Text("ab"), (TBytes{1, 'A', 'B', 0, 0, 0, 0}));
  // The default ordering upper-cases windows-1251 text: a Cyrillic small a becomes capital.
  EXPECT_EQ(folded.Text("\xE0z"), (TBytes{1, 0xC0, 'Z', 0, 0, 0, 0}));
  // A fixed-character string keeps its blanks.
  const TOneFieldIndex fixed(etString, estFixedChar, 4);
  // The blank after 'a' stays in the key rather than being cut off.
  EXPECT_EQ(fixed.Text("a "), (TBytes{1, 'a', ' ', 0, 0, 0}));
}

TEST(IndexKey, APartialKeyComparesItsPrefix) {
  const TKeyLayout layout(
      std::vector<TKeyFieldSource>{{etInteger, 0, 0, 25}, {etString, 0, 10, 30}},
      {.Unique = false});
  const TKeyComparator comparator(layout);
  std::vector<uint8_t> record(42, 0);
  auto key = [&](int32_t id, const char* name, int32_t recordID) {
    record[25] = 1;
    PutLE<int32_t>(record.data() + 26, id);
    record[30] = 1;
    // The name slot is cleared each time so a longer earlier name leaves no bytes behind.
    std::memset(record.data() + 31, 0, 11);
    std::memcpy(record.data() + 31, name, std::strlen(name));
    TBytes k(layout.KeySize());
    layout.BuildKey(record.data(), recordID, k.data());
    return k;
  };
  const TBytes a = key(5, "smith", 1), b = key(5, "smithers", 2), c = key(6, "aaa", 3);
  EXPECT_LT(comparator.Compare(a.data(), b.data()), 0);
  EXPECT_EQ(comparator.Compare(a.data(), b.data(), 5), 0);         // the Id alone
  EXPECT_EQ(comparator.Compare(a.data(), b.data(), 5 + 1 + 5), 0); // and "smith"
  // The sixth name byte, 0 against 'e', is the first one that differs.
  EXPECT_LT(comparator.Compare(a.data(), b.data(), 5 + 1 + 6), 0);
  EXPECT_LT(comparator.Compare(b.data(), c.data(), 5), 0);
}

// The byte comparison reads whole words: at every length and with the first difference at
// every place, in the high bit or the low one, its answer is memcmp's.
TEST(IndexKey, ByteRunsCompareAsMemcmpDoes) {
  // memcmp's magnitude is unspecified, so only its sign is kept.
  auto sign = [](int value) { return (value > 0) - (value < 0); };
  // Lengths up to 40 place the difference both inside whole words and in the leftover tail bytes.
  for (size_t length = 0; length <= 40; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (const auto& [x, y] :
           {std::pair<uint8_t, uint8_t>{0x00, 0x80}, {0x7F, 0x80}, {0x01, 0x00}, {0xFE, 0xFF}}) {
        TBytes a(length, 0x5A), b(length, 0x5A);
        a[at] = x;
        b[at] = y;
        // Later bytes that disagree the other way must not count.
        for (size_t j = at + 1; j < length; ++j)
          a[j] = 0xFF, b[j] = 0x00;
        const int expected = sign(std::memcmp(a.data(), b.data(), length));
        EXPECT_EQ(TKeyComparator::CompareBytes(a.data(), b.data(), length), expected)
            << length << " bytes, first difference at " << at;
        EXPECT_EQ(TKeyComparator::CompareBytes(b.data(), a.data(), length), -expected)
            << length << " bytes, first difference at " << at;
      }
    }
    // Equal runs, including length 0, must give exactly 0.
    const TBytes same(length, 0xC3);
    EXPECT_EQ(TKeyComparator::CompareBytes(same.data(), same.data(), length), 0) << length;
  }
}

TEST(IndexKey, StringsOfATableWithALocaleCompareByItsCollation) {
  const TLCID english = 1033;
  const TOneFieldIndex bytes(etString, estNone, 10);
  const TOneFieldIndex collated(etString, estNone, 10, {.Locale = english});
  // Plain bytes put "Banana" first because 'B' is below 'a'. Collation reverses that.
  EXPECT_LT(bytes.Compare(bytes.Text("Banana"), bytes.Text("apple")), 0);
  EXPECT_LT(collated.Compare(collated.Text("apple"), collated.Text("Banana")), 0);
  EXPECT_LT(collated.Compare(collated.Null(), collated.Text("apple")), 0);
  // Diacritics are ignored, letter case is not.
  EXPECT_EQ(collated.Compare(collated.Text("resume"), collated.Text("r\xE9sum\xE9")), 0);
  EXPECT_NE(collated.Compare(collated.Text("resume"), collated.Text("Resume")), 0);
  // A partial key compares its first characters by collation.
  EXPECT_EQ(collated.Compare(collated.Text("apple"), collated.Text("apricot"), 1 + 2), 0);
  EXPECT_LT(collated.Compare(collated.Text("apple"), collated.Text("apricot"), 1 + 3), 0);
  // Descending reverses the collation.
  const TOneFieldIndex reversed(etString, estNone, 10, {.Locale = english}, true);
  EXPECT_GT(reversed.Compare(reversed.Text("apple"), reversed.Text("Banana")), 0);
}

TEST(IndexKey, FullTextKeysHoldFieldWordAndRecordID) {
  TBytes key(68);
  // The 68-byte key is a flag, a 2-byte field number, 61 upper-cased word bytes, then the record
  // ID with its top bit flipped.
  BuildFullTextKey(7, "quick", 5, TTextLocale::Get(0), key.data());
  TBytes expected(68, 0);
  expected[0] = 1;
  expected[2] = 7;
  std::memcpy(expected.data() + 3, "QUICK", 5);
  expected[64] = 0x80;
  expected[67] = 5;
  EXPECT_EQ(key, expected);

  const std::string longWord(70, 'w');
  BuildFullTextKey(7, longWord, 5, TTextLocale::Get(0), key.data());
  // A 70-character word is cut to the 61 bytes of its slot.
  EXPECT_EQ(std::string(key.begin() + 3, key.begin() + 64), std::string(61, 'W'));

  const TKeyComparator comparator(TKeyLayout::FullText(0));
  TBytes other(68);
  BuildFullTextKey(6, "zzz", 9, TTextLocale::Get(0), other.data());
  // Field 7 sorts after field 6 even though "zzz" is greater than the word.
  EXPECT_GT(comparator.Compare(key.data(), other.data()), 0); // field number first
  BuildFullTextKey(7, "www", 9, TTextLocale::Get(0), other.data());
  // "WWW" followed by zeros sorts before a slot full of 'W'.
  EXPECT_LT(comparator.Compare(other.data(), key.data()), 0); // then the word
}

} // namespace
} // namespace vx
