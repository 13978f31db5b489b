#include "engine/filters/ExpNode.h"

namespace vx {

std::unique_ptr<TExpToken> ColumnNode(const TFieldDescriptor& field) {
  auto node = std::make_unique<TExpToken>();
  node->Kind = TExpKind::Column;
  node->Name = std::string(field.Name());
  node->Text = node->Name;
  node->FieldNumber = static_cast<uint16_t>(field.Number());
  node->DataType = field.Type();
  node->SubType = field.Subtype();
  node->Size = field.PhysicalSize();
  node->Scale = static_cast<uint8_t>(field.PhysicalDecimals());
  return node;
}

std::unique_ptr<TExpToken> FieldConstantNode(const TFieldDescriptor& field, const uint8_t* record) {
  auto node = std::make_unique<TExpToken>();
  node->Kind = TExpKind::Constant;
  node->DataType = field.Type();
  node->SubType = field.Subtype();
  node->Size = field.PhysicalSize();
  node->Scale = static_cast<uint8_t>(field.PhysicalDecimals());
  const uint8_t* slot = record + field.Offset();
  node->IsNull = slot[0] == 0;
  node->Value.assign(static_cast<size_t>(node->Size), 0);
  if (!node->IsNull) node->Value.assign(slot + 1, slot + 1 + node->Size);
  return node;
}

std::unique_ptr<TExpToken> BinaryNode(TExpOperator op, std::unique_ptr<TExpToken> left,
                                      std::unique_ptr<TExpToken> right) {
  auto node = std::make_unique<TExpToken>();
  node->Kind = TExpKind::Binary;
  node->Operator = op;
  left->Parent = right->Parent = node.get();
  node->Left = std::move(left);
  node->Right = std::move(right);
  return node;
}

} // namespace vx
