// TFilter: one filter of a cursor. An expression filter owns its prepared expression, rated
// by the optimiser, and the evaluators compiled from it (the whole expression's, and one
// for each part that is tested record by record); a callback filter asks its owner (the
// record set's filter event) about each record instead. While active, a filter holds the
// set of records that pass it, which the cursor computes (CursorFilters.cpp) and
// intersects with those of the other active filters.
#pragma once

#include "engine/RecordsBitmap.h"
#include "engine/filters/ExpEvaluator.h"
#include "engine/filters/ExpNode.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vx {

class TDataCursor;

// Answers whether a record image (with its record number) passes a callback filter.
using TFilterCallback = std::function<bool(const uint8_t* record, int32_t number)>;

class TFilter {
public:
  TFilter(TDataCursor& cursor, std::unique_ptr<TExpToken> expression,
          std::unique_ptr<TExpEvaluator> evaluator, bool narrowFirst, bool reordered = false)
      : cursor_(cursor), expression_(std::move(expression)), evaluator_(std::move(evaluator)),
        narrowFirst_(narrowFirst), reordered_(reordered) {}
  // A callback filter: computed record by record after the filters before it.
  TFilter(TDataCursor& cursor, TFilterCallback callback)
      : cursor_(cursor), callback_(std::move(callback)), narrowFirst_(true) {}

  TDataCursor& Cursor() const { return cursor_; }
  bool IsCallback() const { return static_cast<bool>(callback_); }
  // The expression of an expression filter.
  const TExpToken& Expression() const { return *expression_; }
  TExpToken& Expression() { return *expression_; }
  // The records that pass, as last computed; meaningful while Active.
  TRecordsBitmap& Records() { return records_; }
  const TRecordsBitmap& Records() const { return records_; }
  bool Active() const { return active_; }
  void SetActive(bool value) { active_ = value; }
  // Computed only over the records that passed the filters before it in the list.
  bool NarrowFirst() const { return narrowFirst_; }
  // Level of the whole expression as the optimiser rates it: 0 computed per record, 1
  // partly and 2 wholly from indexes.
  // A callback filter is always computed per record.
  uint8_t OptimizeLevel() const { return expression_ ? expression_->OptimizeLevel : 0; }
  // The optimiser put cheaper operands of AND chains first.
  bool Reordered() const { return reordered_; }

  // Whether record `number`, whose image is given, passes. An expression filter's test is
  // allocation-free.
  bool Passes(const uint8_t* record, int32_t number) const {
    return callback_ ? callback_(record, number) : evaluator_->Passes(record);
  }

  // The evaluator of a node of the expression that is tested record by record, made by
  // `make` the first time it is asked for.
  template <class F> TExpEvaluator& NodeEvaluator(TExpToken& node, F&& make) {
    if (&node == expression_.get()) return *evaluator_;
    for (auto& [of, evaluator] : nodeEvaluators_)
      if (of == &node) return *evaluator;
    return *nodeEvaluators_.emplace_back(&node, make()).second;
  }

private:
  TDataCursor& cursor_;
  std::unique_ptr<TExpToken> expression_;
  std::unique_ptr<TExpEvaluator> evaluator_;
  TFilterCallback callback_;
  TRecordsBitmap records_;
  std::vector<std::pair<const TExpToken*, std::unique_ptr<TExpEvaluator>>> nodeEvaluators_;
  bool active_ = false;
  bool narrowFirst_ = false;
  bool reordered_ = false;
};

} // namespace vx
