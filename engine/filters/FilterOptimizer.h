// The filter optimiser: rates each node of a prepared filter expression by how much of it
// the table's indexes answer, estimates what computing it costs, and puts the cheaper
// operands of AND chains first, so that the costlier ones are computed only over the
// records that passed them.
//
// Levels: 2 the node's records come wholly from indexes (no record is read), 1 partly, 0
// every candidate record is read and tested. Estimates are counts of records and costs in
// bytes read: a record costs the record size, an index entry its key size.
#pragma once

#include "engine/filters/ExpNode.h"

#include <cstdint>

namespace vx {

// What the optimiser asks of the table.
class TIndexAdvisor {
public:
  virtual ~TIndexAdvisor() = default;
  // The index that answers an indexable condition (KeyRanges.h), or -1.
  virtual int ServingIndex(const TExpToken& condition) = 0;
  // How many records the condition selects, counted in its serving index.
  virtual int32_t CountRecords(const TExpToken& condition, int index) = 0;
  virtual uint16_t KeySize(int index) = 0;
  virtual int32_t RecordSlots() = 0;
  virtual int32_t RecordSize() = 0;
};

// Sets OptimizeLevel, ServingIndex, EstimatedCount and EstimatedCost of every node:
//
// - a subtree without columns: 2 (computed once);
// - a condition an index answers: 2, counted in the index;
// - NOT: its operand's level (the complement of an index-answered set needs no record);
// - AND: 2 when both sides are 2, 1 when either is above 0, else 0. When reading the
//   records the cheaper side selects costs less than computing the other side, the other
//   side is demoted to 0: it is tested on those records only (as a side of level 0 is);
// - OR: the lower of both levels (each side computed by its own means, then joined);
// - anything else: 0.
void RateExpression(TExpToken& root, TIndexAdvisor& advisor);

// Puts the operands that indexes answer first in every AND chain (rated by RateExpression),
// cheaper ones before costlier ones, keeping the order of operands of equal cost; true when
// anything moved. The tree is rated again
// afterwards by the caller.
bool ReorderAndChains(TExpToken& root);

// Rates, reorders and rates again when the order changed; true when it did.
bool OptimizeExpression(TExpToken& root, TIndexAdvisor& advisor);

} // namespace vx
