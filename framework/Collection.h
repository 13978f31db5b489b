// TCollection: an owned, ordered list of items of one class, published as one property of
// its owner (a grid's columns). A stored description lists the items between "<" and ">";
// reading it replaces the items. Items are TPersistent, so their published properties are
// read like a component's.
#pragma once

#include "framework/Persistent.h"

#include <memory>
#include <vector>

namespace vx {

class TCollection;

class TCollectionItem : public TPersistent {
public:
  explicit TCollectionItem(TCollection& collection) : collection_(&collection) {}

  TCollection& Collection() const { return *collection_; }
  // The item's position in its collection; setting it moves the item there.
  int Index() const;
  void SetIndex(int index);

protected:
  // Tells the collection that a property of this item changed.
  void Changed();

private:
  TCollection* collection_;
};

class TCollection : public TPersistent {
public:
  int Count() const { return static_cast<int>(items_.size()); }
  TCollectionItem& Items(int index) const {
    CheckIndex(index);
    return *items_[static_cast<size_t>(index)];
  }
  int IndexOf(const TCollectionItem& item) const;

  TCollectionItem& Add();
  void Delete(int index);
  void Clear();
  // Moves the item at `from` to position `to`, the items between closing up.
  void Move(int from, int to);

  // Told after an item changed (the item) or the list itself changed (null).
  virtual void Update(TCollectionItem* item);

protected:
  virtual std::unique_ptr<TCollectionItem> CreateItem() = 0;

private:
  void CheckIndex(int index) const;

  std::vector<std::unique_ptr<TCollectionItem>> items_;
};

// A collection whose items are of class Item, constructed from the collection alone.
template <class Item> class TCollectionOf : public TCollection {
public:
  Item& Items(int index) const { return static_cast<Item&>(TCollection::Items(index)); }
  Item& Add() { return static_cast<Item&>(TCollection::Add()); }

protected:
  std::unique_ptr<TCollectionItem> CreateItem() override { return std::make_unique<Item>(*this); }
};

} // namespace vx
