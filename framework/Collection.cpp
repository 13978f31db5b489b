/*
 * Owns the items of a collection through unique_ptr, and each item keeps a pointer back to its
 * collection. An item's position comes from a linear search. Every change to the list ends with
 * Update(nullptr), which does nothing here and is meant to be overridden.
 */
#include "framework/Collection.h"

#include "platform/Exceptions.h"
#include "platform/MessageFormat.h"

#include <algorithm>

namespace vx {

int TCollectionItem::Index() const {
  return collection_->IndexOf(*this);
}

void TCollectionItem::SetIndex(int index) {
  collection_->Move(Index(), index);
}

void TCollectionItem::Changed() {
  collection_->Update(this);
}

int TCollection::IndexOf(const TCollectionItem& item) const {
  auto it = std::find_if(items_.begin(), items_.end(),
                         [&item](const auto& candidate) { return candidate.get() == &item; });
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TCollectionItem& TCollection::Add() {
  items_.push_back(CreateItem());
  Update(nullptr);
  return *items_.back();
}

void TCollection::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
  Update(nullptr);
}

// Clearing an empty list sends no Update.
void TCollection::Clear() {
  if (items_.empty()) return;
  items_.clear();
  Update(nullptr);
}

// Both indices are checked against the count before removal. For example, Move(0, 2) on A,B,C
// takes out A, leaving B,C, and inserts it at 2, giving B,C,A.
void TCollection::Move(int from, int to) {
  CheckIndex(from);
  CheckIndex(to);
  if (from == to) return;
  auto item = std::move(items_[static_cast<size_t>(from)]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(item));
  Update(nullptr);
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) RaiseError(Format("List index out of bounds (%d)", {index}));
}

} // namespace vx
