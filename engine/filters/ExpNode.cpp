/*
 * Builds and inspects TExpToken trees. Column and constant leaves take their type fields from a
 * field descriptor, and a constant takes its value from a record image. BinaryNode adopts two
 * operands and points their Parent at the new node. CopyNode and HasColumn walk a subtree
 * recursively through Left, Right and every entry of Arguments.
 */
#include "engine/filters/ExpNode.h"

namespace vx {

std::unique_ptr<TExpToken> ColumnNode(const TFieldDescriptor& field) {
  auto node = std::make_unique<TExpToken>();
  node->Kind = TExpKind::Column;
  node->Name = std::string(field.Name());
  node->Text = node->Name;
  // Type, size and field number come from BindColumn, so a column built here and a parsed column
  // bound later carry the same fields.
  BindColumn(*node, field);
  return node;
}

void BindColumn(TExpToken& column, const TFieldDescriptor& field) {
  column.FieldNumber = static_cast<uint16_t>(field.Number());
  column.DataType = field.Type();
  column.SubType = field.Subtype();
  column.Size = field.PhysicalSize();
  column.Scale = static_cast<uint8_t>(field.PhysicalDecimals());
}

std::unique_ptr<TExpToken> FieldConstantNode(const TFieldDescriptor& field, const uint8_t* record) {
  auto node = std::make_unique<TExpToken>();
  node->Kind = TExpKind::Constant;
  node->DataType = field.Type();
  node->SubType = field.Subtype();
  node->Size = field.PhysicalSize();
  node->Scale = static_cast<uint8_t>(field.PhysicalDecimals());
  // The slot is one null byte followed by Size value bytes. A zero null byte means NULL, and any
  // other value means the bytes after it hold the value.
  const uint8_t* slot = record + field.Offset();
  node->IsNull = slot[0] == 0;
  // Value is first filled with Size zeros, so a NULL constant still has Size bytes. For example,
  // with Size 4 and a null byte of 0, Value is four zero bytes and IsNull is true.
  node->Value.assign(static_cast<size_t>(node->Size), 0);
  if (!node->IsNull) node->Value.assign(slot + 1, slot + 1 + node->Size);
  return node;
}

std::unique_ptr<TExpToken> BinaryNode(TExpOperator op, std::unique_ptr<TExpToken> left,
                                      std::unique_ptr<TExpToken> right) {
  auto node = std::make_unique<TExpToken>();
  node->Kind = TExpKind::Binary;
  node->Operator = op;
  // Both operands are dereferenced, so neither may be null. Their Parent links are set before
  // ownership moves into the node.
  left->Parent = right->Parent = node.get();
  node->Left = std::move(left);
  node->Right = std::move(right);
  return node;
}

std::unique_ptr<TExpToken> CopyNode(const TExpToken& node) {
  // Copies every scalar member except Field and Parent. The copy starts with no cached descriptor,
  // and its root keeps a null Parent.
  auto copy = std::make_unique<TExpToken>();
  copy->Text = node.Text;
  copy->Kind = node.Kind;
  copy->Operator = node.Operator;
  copy->OptimizeLevel = node.OptimizeLevel;
  copy->ServingIndex = node.ServingIndex;
  copy->EstimatedCount = node.EstimatedCount;
  copy->EstimatedCost = node.EstimatedCost;
  copy->Depth = node.Depth;
  copy->Name = node.Name;
  copy->FieldNumber = node.FieldNumber;
  copy->IsNull = node.IsNull;
  copy->PartialLength = node.PartialLength;
  copy->IgnoreCase = node.IgnoreCase;
  copy->DataType = node.DataType;
  copy->SubType = node.SubType;
  copy->Size = node.Size;
  copy->Scale = node.Scale;
  copy->Line = node.Line;
  copy->Column = node.Column;
  copy->Value = node.Value;
  if (node.Left) {
    copy->Left = CopyNode(*node.Left);
    copy->Left->Parent = copy.get();
  }
  if (node.Right) {
    copy->Right = CopyNode(*node.Right);
    copy->Right->Parent = copy.get();
  }
  for (const auto& argument : node.Arguments) {
    copy->Arguments.push_back(CopyNode(*argument));
    copy->Arguments.back()->Parent = copy.get();
  }
  return copy;
}

bool HasColumn(const TExpToken& node) {
  // Depth-first search that stops at the first Column node found in Left, then Right, then
  // Arguments in order.
  if (node.Kind == TExpKind::Column) return true;
  if (node.Left && HasColumn(*node.Left)) return true;
  if (node.Right && HasColumn(*node.Right)) return true;
  for (const auto& argument : node.Arguments)
    if (HasColumn(*argument)) return true;
  return false;
}

} // namespace vx
