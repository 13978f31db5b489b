// Filter expressions computed for record images: comparisons of a column with a constant
// under the NULL rules, prepared string comparisons, and the Boolean operators.
#include "CursorFixture.h"
#include "engine/filters/ExpEvaluator.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

using test::TItem;

// Builds a cursor over the fixture's table and computes hand-built expression trees against record
// images made from TItem values. No filter text is parsed and no record is stored.
class FilterExpressionTest : public test::CursorItemsTest {
protected:
  void SetUp() override {
    Create({}, 1033);
    cursor = Opened();
  }
  // column op constant, the constant taken from `constant`'s field.
  std::unique_ptr<TExpToken> Compare(int16_t field, TExpOperator op, const TItem& constant,
                                     uint16_t partial = 0, bool ignoreCase = false) {
    // The field must exist in the table, because the descriptor pointer is dereferenced unchecked.
    const TFieldDescriptor& descriptor = *cursor->Table()->DataFile().FindField(field);
    const std::vector<uint8_t> image = Values(*cursor, constant);
    auto node = BinaryNode(op, ColumnNode(descriptor), FieldConstantNode(descriptor, image.data()));
    // Only a string column with a partial length or ignore-case becomes a prepared comparison;
    // every other column keeps the plain binary compare. For example, Name = 'ab' with partial 2
    // against "ABC" fails as is but passes with ignoreCase.
    if (descriptor.Type() == etString && (partial > 0 || ignoreCase)) {
      node->Kind = TExpKind::PreparedCompare;
      node->PartialLength = partial;
      node->IgnoreCase = ignoreCase;
    }
    return node;
  }
  // Builds a new evaluator on every call from the table's fields and locale. "Items" is the table
  // name that appears in its error message.
  bool Passes(TExpToken& expression, const TItem& record) {
    TDataFile& data = cursor->Table()->DataFile();
    const TExpEvaluator evaluator(expression, data.Fields(), data.Locale(), "Items");
    return evaluator.Passes(Values(*cursor, record).data());
  }

  std::unique_ptr<TDataCursor> cursor;
};

TEST_F(FilterExpressionTest, ComparisonsFollowTheNullRulesOfTheirType) {
  using O = TExpOperator;
  // null and empty are both default items, so NULL in the number and string columns. two, three
  // and bee set only the value or the name.
  const TItem null{}, two{"", "", 2.0}, three{"", "", 3.0}, empty{}, bee{"Bee"};
  struct Case {
    int16_t field;
    O op;
    TItem constant, record;
    bool passes;
  };
  // Each case runs twice: column first through Compare, then constant first with the mirrored
  // operator.
  for (const Case& c : {
           Case{ValueField, O::Equal, null, null, true},
           Case{ValueField, O::Equal, two, null, false},
           Case{ValueField, O::NotEqual, two, null, true},
           Case{ValueField, O::Less, three, null, false}, // a NULL number is not < 3
           Case{ValueField, O::Less, three, two, true},
           Case{ValueField, O::Greater, null, two, false},
           Case{ValueField, O::LessEqual, null, null, true},
           Case{ValueField, O::GreaterEqual, two, null, false},
           Case{ValueField, O::GreaterEqual, two, two, true},
           Case{NameField, O::Less, bee, empty, true}, // a NULL string counts as empty
           Case{NameField, O::Greater, empty, bee, true},
           Case{NameField, O::Equal, bee, {"bee"}, false},
           Case{NameField, O::Less, bee, {"bea"}, true},
       }) {
    SCOPED_TRACE(::testing::Message() << "field " << c.field << " op " << int(c.op));
    EXPECT_EQ(Passes(*Compare(c.field, c.op, c.constant), c.record), c.passes);
    // The same comparison written constant first.
    const TFieldDescriptor& field = *cursor->Table()->DataFile().FindField(c.field);
    const std::vector<uint8_t> image = Values(*cursor, c.constant);
    // Swapping the operands turns the ordering operators around, so Value < 3 becomes 3 > Value.
    // Equal and NotEqual stay as they are.
    const O mirrored = c.op == O::Less           ? O::Greater
                       : c.op == O::Greater      ? O::Less
                       : c.op == O::LessEqual    ? O::GreaterEqual
                       : c.op == O::GreaterEqual ? O::LessEqual
                                                 : c.op;
    // The NULL rules must not depend on which side the column stands on.
    EXPECT_EQ(
        Passes(*BinaryNode(mirrored, FieldConstantNode(field, image.data()), ColumnNode(field)),
               c.record),
        c.passes);
  }
}

TEST_F(FilterExpressionTest, PreparedStringComparisonsAndBooleanOperators) {
  using O = TExpOperator;
  EXPECT_TRUE(Passes(*Compare(NameField, O::Equal, {"abc"}, 0, true), {"ABC"}));
  EXPECT_TRUE(Passes(*Compare(NameField, O::Equal, {"ab"}, 2, true), {"ABC"}));
  EXPECT_FALSE(Passes(*Compare(NameField, O::Equal, {"ab"}, 2), {"ABC"}));
  EXPECT_TRUE(Passes(*Compare(NameField, O::NotEqual, {"ac"}, 2), {"abc"}));
  // A partial comparison against a NULL name does not match, even for a prefix.
  EXPECT_FALSE(Passes(*Compare(NameField, O::Equal, {"ab"}, 2), {}));

  auto both = BinaryNode(O::And, Compare(NameField, O::Equal, {"a"}),
                         Compare(ValueField, O::Greater, {"", "", 1.0}));
  auto either = BinaryNode(O::Or, Compare(NameField, O::Equal, {"a"}),
                           Compare(ValueField, O::Greater, {"", "", 1.0}));
  // Not is a unary node that uses only Left.
  auto neither = std::make_unique<TExpToken>();
  neither->Kind = TExpKind::Unary;
  neither->Operator = O::Not;
  neither->Left = BinaryNode(O::Or, Compare(NameField, O::Equal, {"a"}),
                             Compare(ValueField, O::Greater, {"", "", 1.0}));
  struct Case {
    TItem record;
    bool both, either;
  };
  // both holds only for name "a" with value above 1. The last record has a NULL value, so either
  // fails and neither, its negation, passes.
  for (const Case& c : {Case{{"a", "", 2.0}, true, true}, Case{{"a", "", 0.5}, false, true},
                        Case{{"b", "", 2.0}, false, true}, Case{{"b"}, false, false}}) {
    SCOPED_TRACE(c.record.Name);
    EXPECT_EQ(Passes(*both, c.record), c.both);
    EXPECT_EQ(Passes(*either, c.record), c.either);
    EXPECT_EQ(Passes(*neither, c.record), !c.either);
  }

  auto column = ColumnNode(*cursor->Table()->DataFile().FindField(NameField));
  EXPECT_EQ(test::EngineErrorOf([&] { Passes(*column, {"a"}); }),
            "VXDB Engine Error # 10051 Filter error for the table 'Items' - invalid filter "
            "specified at line 0, column 0");
}

} // namespace
} // namespace vx
