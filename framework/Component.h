// TComponent: the base of every component. A component has a name and an owner; the owner
// holds its components and destroys them, last created first, when it is destroyed itself.
// While a component is being read from a stored description it is in the loading state, and
// Loaded() runs when the reading is done.
#pragma once

#include "framework/Persistent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx {

enum TComponentStateFlag : uint32_t {
  csLoading = 1u << 0,
  csReading = 1u << 1,
  csDestroying = 1u << 2,
  csUpdating = 1u << 3,
};

class TComponent : public TPersistent {
public:
  explicit TComponent(TComponent* owner = nullptr);
  ~TComponent() override;

  // Creates a component owned by `owner`, which destroys it. A component without an owner
  // is made with std::make_unique<T>(nullptr) instead.
  template <class T, class... Args> static T* Create(TComponent& owner, Args&&... args) {
    auto component = std::make_unique<T>(&owner, std::forward<Args>(args)...);
    T* result = component.get();
    owner.InsertComponent(std::move(component));
    return result;
  }

  const std::string& Name() const { return name_; }
  virtual void SetName(const std::string& name);

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const {
    return components_.at(static_cast<size_t>(index)).get();
  }
  // The owned component of that name, compared without regard to case; null when none.
  TComponent* FindComponent(const std::string& name) const;

  uint32_t ComponentState() const { return state_; }
  bool IsLoading() const { return (state_ & csLoading) != 0; }
  bool IsDestroying() const { return (state_ & csDestroying) != 0; }
  void SetLoading(bool loading);

  // Takes ownership of a component created elsewhere.
  void InsertComponent(std::unique_ptr<TComponent> component);
  // Hands back ownership of an owned component; the caller destroys it.
  std::unique_ptr<TComponent> RemoveComponent(TComponent* component);
  // Destroys an owned component now.
  void DestroyComponent(TComponent* component);

  // Called when reading a description into this component has finished and its references
  // are resolved; it leaves the loading state. Overrides call this first, then apply what
  // their setters only remembered while loading.
  virtual void Loaded();

  // Told by the reader which component encloses this one in a description (its nested
  // `object` block sits inside the parent's), before its properties are read. A field
  // nested in a record set joins that record set; components that have no parent ignore it.
  virtual void SetParentComponent(TComponent* parent);

protected:
  // Told when a component owned by the same owner, or by this one, has joined it
  // (removing false) or is about to go (removing true), so that references to it can be
  // cleared.
  virtual void Notification(TComponent* component, bool removing);

private:
  void DestroyComponents();

  std::string name_;
  TComponent* owner_ = nullptr;
  std::vector<std::unique_ptr<TComponent>> components_;
  uint32_t state_ = 0;
};

// Case-insensitive comparison of ASCII names, as component, field and table names compare.
bool SameText(const std::string& a, const std::string& b);

} // namespace vx
