// TFilter: one filter of a cursor. It owns its prepared expression and the evaluator
// compiled from it, and, while active, the set of records that pass it, which the cursor
// computes (CursorFilters.cpp) and intersects with those of the other active filters.
#pragma once

#include "engine/RecordsBitmap.h"
#include "engine/filters/ExpEvaluator.h"
#include "engine/filters/ExpNode.h"

#include <memory>

namespace vx {

class TDataCursor;

class TFilter {
public:
  TFilter(TDataCursor& cursor, std::unique_ptr<TExpToken> expression,
          std::unique_ptr<TExpEvaluator> evaluator, bool narrowFirst)
      : cursor_(cursor), expression_(std::move(expression)), evaluator_(std::move(evaluator)),
        narrowFirst_(narrowFirst) {}

  TDataCursor& Cursor() const { return cursor_; }
  const TExpToken& Expression() const { return *expression_; }
  // The records that pass, as last computed; meaningful while Active.
  TRecordsBitmap& Records() { return records_; }
  const TRecordsBitmap& Records() const { return records_; }
  bool Active() const { return active_; }
  void SetActive(bool value) { active_ = value; }
  // Computed only over the records that passed the filters before it in the list.
  bool NarrowFirst() const { return narrowFirst_; }
  // Level of the whole expression as the optimiser rates it: 0 computed per record, 1
  // partly and 2 wholly from indexes.
  uint8_t OptimizeLevel() const { return expression_->OptimizeLevel; }

  // Whether a record image passes. Allocation-free.
  bool Passes(const uint8_t* record) const { return evaluator_->Passes(record); }
  // Whether the result depends on the record at all.
  bool ReadsRecords() const { return evaluator_->ReadsRecords(); }

private:
  TDataCursor& cursor_;
  std::unique_ptr<TExpToken> expression_;
  std::unique_ptr<TExpEvaluator> evaluator_;
  TRecordsBitmap records_;
  bool active_ = false;
  bool narrowFirst_ = false;
};

} // namespace vx
