#include "framework/Collection.h"

#include "platform/Exceptions.h"
#include "platform/MessageFormat.h"

#include <algorithm>

namespace vx {

int TCollectionItem::Index() const {
  return collection_->IndexOf(*this);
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

void TCollection::Clear() {
  if (items_.empty()) return;
  items_.clear();
  Update(nullptr);
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) RaiseError(Format("List index out of bounds (%d)", {index}));
}

} // namespace vx
