/*
 * Owners hold their children as unique_ptr. Inserting, removing and destroying a child keeps the
 * child's owner pointer and the owner's list in step. Each change tells every remaining sibling,
 * then the owner, through Notification.
 */
#include "framework/Component.h"

#include "platform/Exceptions.h"

#include <algorithm>

namespace vx {

// Only A to Z are folded. Other bytes, including non-ASCII ones, must match exactly.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

TComponent::TComponent(TComponent* owner) : owner_(owner) {}

TComponent::~TComponent() {
  state_ |= csDestroying;
  DestroyComponents();
}

// Each child leaves the list before anyone is told. Siblings are told while it still exists, and
// they no longer find it among the components.
void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    std::unique_ptr<TComponent> last = std::move(components_.back());
    components_.pop_back();
    for (auto& sibling : components_)
      sibling->Notification(last.get(), true);
    Notification(last.get(), true);
    last->owner_ = nullptr;
    last.reset();
  }
}

void TComponent::SetName(const std::string& name) {
  // A change of case alone, such as "Table1" to "TABLE1", skips the duplicate check, which would
  // otherwise find this component itself.
  if (SameText(name, name_)) {
    name_ = name;
    return;
  }
  // Empty names are never checked, so any number of unnamed components can share an owner.
  if (owner_ != nullptr && !name.empty() && owner_->FindComponent(name) != nullptr)
    RaiseError("A component named " + name + " already exists");
  name_ = name;
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (const auto& c : components_)
    if (SameText(c->Name(), name)) return c.get();
  return nullptr;
}

void TComponent::SetLoading(bool loading) {
  if (loading)
    state_ |= csLoading;
  else
    state_ &= ~static_cast<uint32_t>(csLoading);
}

void TComponent::InsertComponent(std::unique_ptr<TComponent> component) {
  component->owner_ = this;
  TComponent* inserted = component.get();
  components_.push_back(std::move(component));
  // The inserted component is not told of its own arrival.
  for (auto& sibling : components_)
    if (sibling.get() != inserted) sibling->Notification(inserted, false);
  Notification(inserted, false);
}

std::unique_ptr<TComponent> TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find_if(components_.begin(), components_.end(),
                         [component](const auto& c) { return c.get() == component; });
  // For a component this one does not own, the result is null and no one is told.
  if (it == components_.end()) return nullptr;
  std::unique_ptr<TComponent> result = std::move(*it);
  components_.erase(it);
  for (auto& sibling : components_)
    sibling->Notification(component, true);
  Notification(component, true);
  result->owner_ = nullptr;
  return result;
}

void TComponent::DestroyComponent(TComponent* component) {
  RemoveComponent(component).reset();
}

void TComponent::Loaded() {
  state_ &= ~static_cast<uint32_t>(csLoading);
}

void TComponent::SetParentComponent(TComponent*) {}

void TComponent::Notification(TComponent*, bool) {}

} // namespace vx
