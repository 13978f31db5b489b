// TExpEvaluator: computes a prepared filter expression for record images of one table.
//
// The tree is compiled once into a flat list of steps. A comparison of a column with a
// constant compares key images: the constant is put in key form once, the record's value
// is put in key form into a scratch buffer per record, and the two are compared with the
// same comparator the indexes use. So a comparison agrees with an index search on the same
// column by construction: NULL sorts first, strings compare by the table's collation (after
// the locale's upper-casing when the comparison ignores case), and a partial comparison
// compares its leading characters. Evaluating such a record allocates nothing.
//
// Every other construct of the language (functions, arithmetic, LIKE, IN, BETWEEN,
// comparisons of two columns) is a step that computes its subtree with ComputeNode, whose
// node buffers are reused from record to record.
#pragma once

#include "engine/filters/ExpCompute.h"
#include "engine/filters/ExpNode.h"
#include "platform/Locale.h"
#include "storage/KeyCompare.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vx {

class TExpEvaluator {
public:
  // Compiles `root`, which it computes in place, for the table of `context`. A tree that
  // is not a condition raises the filter error naming the table.
  TExpEvaluator(TExpToken& root, TExpContext context, const std::string& tableName);
  // The same for a table without memo texts or full-text parameters to read.
  TExpEvaluator(TExpToken& root, std::span<const TFieldDescriptor> fields, TLCID locale,
                const std::string& tableName)
      : TExpEvaluator(root, {.Fields = fields, .Locale = &TTextLocale::Get(locale)}, tableName) {}

  // Whether the expression is true for a record image.
  bool Passes(const uint8_t* record) const { return Evaluate(root_, record); }

private:
  struct TComparison {
    TKeyLayout Layout; // the column's value from a record image, as a one-field key
    TKeyComparator Comparator;
    std::vector<uint8_t> Constant; // the constant in key form
    std::vector<uint8_t> Empty;    // the empty text in key form, which a NULL text orders as
    uint16_t Length = 0;           // key bytes compared: all, or a partial text's prefix
    TExpOperator Operator = TExpOperator::Equal;
    bool Text = false; // a NULL string counts as the empty one in < and >
  };
  struct TStep {
    TExpOperator Operator = TExpOperator::None; // None: a constant or a comparison
    int Left = -1;
    int Right = -1;
    int Comparison = -1; // into comparisons_, or -1 for a constant
    bool Constant = false;
    TExpToken* Computed = nullptr; // a subtree computed by ComputeNode
  };

  int Compile(TExpToken& node);
  // -1 when the comparison is not of a column with a constant that its key form holds.
  int CompileComparison(const TExpToken& node);
  bool Evaluate(int step, const uint8_t* record) const;
  bool Compare(const TComparison& comparison, const uint8_t* record) const;
  [[noreturn]] void RaiseUnsupported(const TExpToken& node) const;

  TExpContext context_;
  std::string tableName_; // for messages
  std::vector<TStep> steps_;
  std::vector<TComparison> comparisons_;
  int root_ = -1;
  mutable std::vector<uint8_t> scratch_; // the record's value in key form
};

} // namespace vx
