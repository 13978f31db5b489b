/*
 * Rates each node of a prepared filter tree by how far indexes answer it, then rebuilds AND chains
 * so that index-answered operands come first. TRater::Rate gives every node a default full-scan
 * rating, then refines it from the TIndexAdvisor; RateAnd may demote one side to per-record
 * testing. Reorder sorts by those ratings, so rating must come first. It flattens each AND chain,
 * sorts its operands and relinks them left-deep, reusing the chain's AND nodes, whose old ratings
 * no longer fit the new pairs; this is why OptimizeExpression rates twice.
 */
#include "engine/filters/FilterOptimizer.h"

#include "engine/filters/KeyRanges.h"

#include <algorithm>
#include <vector>

namespace vx {

namespace {

using O = TExpOperator;

// A node counts as AND or OR only with both operands present, and as NOT only with its operand.
bool IsAnd(const TExpToken& node) {
  return node.Kind == TExpKind::Binary && node.Operator == O::And && node.Left && node.Right;
}
bool IsOr(const TExpToken& node) {
  return node.Kind == TExpKind::Binary && node.Operator == O::Or && node.Left && node.Right;
}
bool IsNot(const TExpToken& node) {
  return node.Kind == TExpKind::Unary && node.Operator == O::Not && node.Left;
}

class TRater {
public:
  // The full-scan cost is slots times record size, in 64 bits: 1,000,000 slots of 300 bytes cost
  // 300,000,000.
  explicit TRater(TIndexAdvisor& advisor)
      : advisor_(advisor), slots_(advisor.RecordSlots()), recordSize_(advisor.RecordSize()),
        scan_(static_cast<int64_t>(slots_) * recordSize_) {}

  void Rate(TExpToken& node);

private:
  // Every node starts as a full scan of all slots; Rate then improves on it.
  void Scanned(TExpToken& node, uint8_t level = 0) const {
    node.OptimizeLevel = level;
    node.EstimatedCount = slots_;
    node.EstimatedCost = scan_;
  }
  // The subtree is tested on `count` records that another condition selected.
  void Demote(TExpToken& node, int32_t count) const;
  void RateAnd(TExpToken& node);

  TIndexAdvisor& advisor_;
  const int32_t slots_;
  const int32_t recordSize_;
  const int64_t scan_; // reading every record
};

// Everything below is also tested on those records, with no index: 200 records of 100 bytes cost
// 20,000.
void TRater::Demote(TExpToken& node, int32_t count) const {
  node.OptimizeLevel = 0;
  node.ServingIndex = -1;
  node.EstimatedCount = count;
  node.EstimatedCost = static_cast<int64_t>(count) * recordSize_;
  for (TExpToken* operand : {node.Left.get(), node.Right.get()})
    if (operand != nullptr) Demote(*operand, count);
  for (auto& argument : node.Arguments)
    Demote(*argument, count);
}

void TRater::Rate(TExpToken& node) {
  // Reset first, so a node rated before keeps no stale index.
  node.ServingIndex = -1;
  Scanned(node);
  // No column means a constant value, computed once at no record cost.
  if (!HasColumn(node)) {
    node.OptimizeLevel = 2;
    node.EstimatedCost = 0;
    return;
  }
  if (IndexableColumn(node) != nullptr) {
    const int index = advisor_.ServingIndex(node);
    // An indexable condition with no serving index stays a full scan.
    if (index < 0) return;
    node.OptimizeLevel = 2;
    node.ServingIndex = static_cast<int8_t>(index);
    node.EstimatedCount = advisor_.CountRecords(node, index);
    // Cost counts key bytes: 500 entries of a 12-byte key cost 6,000.
    node.EstimatedCost = static_cast<int64_t>(node.EstimatedCount) * advisor_.KeySize(index);
    return;
  }
  if (IsNot(node)) {
    TExpToken& operand = *node.Left;
    Rate(operand);
    // A scanned operand leaves the NOT a scan.
    if (operand.OptimizeLevel == 0) return;
    node.OptimizeLevel = operand.OptimizeLevel;
    // The complement of the operand's records: 1000 slots with 300 selected leaves 700, clamped at
    // 0.
    node.EstimatedCount = std::max(0, slots_ - operand.EstimatedCount);
    node.EstimatedCost = operand.EstimatedCost;
    return;
  }
  if (IsAnd(node)) return RateAnd(node);
  if (IsOr(node)) {
    Rate(*node.Left);
    Rate(*node.Right);
    const uint8_t level = std::min(node.Left->OptimizeLevel, node.Right->OptimizeLevel);
    if (level == 0) return;
    node.OptimizeLevel = level;
    // The union is at most the sum, capped at the slot count: 600 + 700 of 1000 slots gives 1000.
    node.EstimatedCount = std::min(slots_, node.Left->EstimatedCount + node.Right->EstimatedCount);
    node.EstimatedCost = node.Left->EstimatedCost + node.Right->EstimatedCost;
  }
}

void TRater::RateAnd(TExpToken& node) {
  TExpToken& left = *node.Left;
  TExpToken& right = *node.Right;
  Rate(left);
  Rate(right);
  // On equal costs, the left side counts as the cheaper.
  TExpToken& cheaper = right.EstimatedCost < left.EstimatedCost ? right : left;
  TExpToken& other = &cheaper == &left ? right : left;
  // Testing the records the cheaper side selects beats computing the other side.
  // A side tested record by record is tested on those records only.
  if (cheaper.OptimizeLevel > 0 &&
      (other.OptimizeLevel == 0 ||
       static_cast<int64_t>(cheaper.EstimatedCount) * recordSize_ < other.EstimatedCost))
    Demote(other, cheaper.EstimatedCount);
  // Levels are read after a possible demotion, so a demoted side makes the AND 1 when the cheaper
  // side is above 0.
  const uint8_t l = left.OptimizeLevel, r = right.OptimizeLevel;
  node.OptimizeLevel = l == 2 && r == 2 ? 2 : (l > 0 || r > 0 ? 1 : 0);
  // The AND selects at most what its cheaper side does.
  node.EstimatedCount = cheaper.EstimatedCount;
  node.EstimatedCost = left.EstimatedCost + right.EstimatedCost;
}

// The operands of the AND chain at `node`, in order, and the AND nodes below it.
void Flatten(std::unique_ptr<TExpToken>& slot, std::vector<std::unique_ptr<TExpToken>>& operands,
             std::vector<std::unique_ptr<TExpToken>>& joints) {
  // Ownership moves out of the tree: operands go in left-to-right order, each AND joint after its
  // operands, and the slots are left empty.
  if (!IsAnd(*slot)) {
    operands.push_back(std::move(slot));
    return;
  }
  Flatten(slot->Left, operands, joints);
  Flatten(slot->Right, operands, joints);
  joints.push_back(std::move(slot));
}

bool Reorder(TExpToken& node) {
  bool changed = false;
  if (!IsAnd(node)) {
    for (TExpToken* operand : {node.Left.get(), node.Right.get()})
      if (operand != nullptr) changed = Reorder(*operand) || changed;
    for (auto& argument : node.Arguments)
      changed = Reorder(*argument) || changed;
    return changed;
  }
  std::vector<std::unique_ptr<TExpToken>> operands;
  std::vector<std::unique_ptr<TExpToken>> joints;
  Flatten(node.Left, operands, joints);
  Flatten(node.Right, operands, joints);
  for (auto& operand : operands)
    changed = Reorder(*operand) || changed;
  // The chain was left-deep when its joints all hang on the left.
  std::vector<const TExpToken*> before;
  for (const auto& operand : operands)
    before.push_back(operand.get());
  // Operands tested record by record go last, where they see the fewest records.
  std::stable_sort(operands.begin(), operands.end(), [](const auto& a, const auto& b) {
    // Within each group the order is ascending cost; stable_sort keeps ties in their order.
    const bool scanA = a->OptimizeLevel == 0, scanB = b->OptimizeLevel == 0;
    return scanA != scanB ? scanB : a->EstimatedCost < b->EstimatedCost;
  });
  // Also true when a nested chain moved.
  for (size_t i = 0; i < operands.size(); ++i)
    changed = changed || operands[i].get() != before[i];
  // Left-deep again: ((o1 AND o2) AND o3) ... AND on, the joints reused.
  std::unique_ptr<TExpToken> chain = std::move(operands[0]);
  // n operands need n - 1 ANDs: the node itself and the n - 2 joints Flatten collected. With 3
  // operands, joint0 = o1 AND o2, then node = joint0 AND o3.
  for (size_t i = 1; i + 1 < operands.size(); ++i) {
    std::unique_ptr<TExpToken> joint = std::move(joints[i - 1]);
    // Parent pointers follow the new links.
    chain->Parent = operands[i]->Parent = joint.get();
    joint->Left = std::move(chain);
    joint->Right = std::move(operands[i]);
    chain = std::move(joint);
  }
  chain->Parent = operands.back()->Parent = &node;
  node.Left = std::move(chain);
  node.Right = std::move(operands.back());
  return changed;
}

} // namespace

void RateExpression(TExpToken& root, TIndexAdvisor& advisor) {
  TRater(advisor).Rate(root);
}

bool ReorderAndChains(TExpToken& root) {
  return Reorder(root);
}

bool OptimizeExpression(TExpToken& root, TIndexAdvisor& advisor) {
  // Rating comes first because Reorder sorts by it; the second pass rates the rebuilt joints.
  RateExpression(root, advisor);
  if (!ReorderAndChains(root)) return false;
  RateExpression(root, advisor);
  return true;
}

} // namespace vx
