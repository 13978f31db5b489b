/*
 * Keeps one process-wide registry of class descriptions, built with the five base classes on the
 * first call to Registry(). Each description points to its parent, so ancestry, property and
 * method lookups walk up that chain until they reach TPersistent's null parent. A registration
 * finds its base by type, then refuses a name (compared by SameText) or a type already present.
 * Lookups by name scan the list; lookups by type use a hash map. Components are made by the stored
 * factory and handed to their owner, which keeps them.
 */
#include "framework/ClassRegistry.h"

#include "framework/DataModule.h"
#include "platform/MessageFormat.h"

#include <unordered_map>

namespace vx {

TClassInfo::TClassInfo(std::string name, const TClassInfo* parent, TComponentFactory factory,
                       std::vector<TPropertyInfo> properties, std::vector<TMethodInfo> methods)
    : name_(std::move(name)), parent_(parent), factory_(std::move(factory)),
      properties_(std::move(properties)), methods_(std::move(methods)) {}

// The walk starts at this class itself, so every class inherits from itself.
bool TClassInfo::InheritsFrom(const TClassInfo& ancestor) const {
  for (const TClassInfo* c = this; c != nullptr; c = c->parent_)
    if (c == &ancestor) return true;
  return false;
}

// A class's own properties are searched before its bases', so a derived property of the same name
// hides the base one.
const TPropertyInfo* TClassInfo::FindProperty(const std::string& name) const {
  for (const TClassInfo* c = this; c != nullptr; c = c->parent_)
    for (const auto& property : c->properties_)
      if (SameText(property.Name(), name)) return &property;
  return nullptr;
}

const TMethodInfo* TClassInfo::FindMethod(const std::string& name) const {
  for (const TClassInfo* c = this; c != nullptr; c = c->parent_)
    for (const auto& method : c->methods_)
      if (SameText(method.Name, name)) return &method;
  return nullptr;
}

// Classes registered with an empty factory, such as TPersistent, TCollection or abstract ones,
// fail here. The owner keeps the new component, and the returned reference lasts as long as the
// owner holds it.
TComponent& TClassInfo::CreateComponent(TComponent& owner) const {
  if (!factory_) RaiseError(Format("Cannot create a component of class %s", {name_}));
  std::unique_ptr<TComponent> component = factory_(&owner);
  TComponent& result = *component;
  owner.InsertComponent(std::move(component));
  return result;
}

namespace {

class TRegistry {
public:
  // TPersistent's null parent ends every parent walk; of these five classes, only TComponent and
  // TDataModule get factories.
  TRegistry() {
    const TClassInfo& persistent = Add("TPersistent", typeid(TPersistent), nullptr, {});
    const TClassInfo& component = Add("TComponent", typeid(TComponent), &persistent,
                                      [](TComponent* owner) -> std::unique_ptr<TComponent> {
                                        return std::make_unique<TComponent>(owner);
                                      });
    Add("TDataModule", typeid(TDataModule), &component,
        [](TComponent* owner) -> std::unique_ptr<TComponent> {
          return std::make_unique<TDataModule>(owner);
        });
    Add("TCollection", typeid(TCollection), &persistent, {});
    Add("TCollectionItem", typeid(TCollectionItem), &persistent, {});
  }

  TClassInfo& Add(std::string name, std::type_index type, const TClassInfo* parent,
                  TComponentFactory factory, std::vector<TPropertyInfo> properties = {},
                  std::vector<TMethodInfo> methods = {}) {
    // Both checks run before anything is stored, so a refused Add leaves the registry unchanged.
    if (Find(name) != nullptr) RaiseError(Format("Class %s is already registered", {name}));
    if (byType_.count(type) != 0)
      RaiseError(Format("Class %s is already registered as %s", {name, byType_[type]->Name()}));
    // Descriptions live behind unique_ptr, so the pointers in byType_ and in child classes' parent
    // links stay valid as the vector grows.
    classes_.push_back(std::make_unique<TClassInfo>(std::move(name), parent, std::move(factory),
                                                    std::move(properties), std::move(methods)));
    byType_[type] = classes_.back().get();
    return *classes_.back();
  }

  const TClassInfo* Find(const std::string& name) const {
    for (const auto& c : classes_)
      if (SameText(c->Name(), name)) return c.get();
    return nullptr;
  }

  const TClassInfo* Find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
  }

private:
  std::vector<std::unique_ptr<TClassInfo>> classes_;
  std::unordered_map<std::type_index, TClassInfo*> byType_;
};

// Built on the first call, so start-up code that registers classes always finds the built-in ones,
// whatever the order of static initialisation.
TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

} // namespace

namespace detail {

TClassInfo& RegisterClassInfo(std::string name, std::type_index type, std::type_index base,
                              TComponentFactory factory, std::vector<TPropertyInfo> properties,
                              std::vector<TMethodInfo> methods) {
  // The base is matched by its type_index, not by its name.
  const TClassInfo* parent = Registry().Find(base);
  if (parent == nullptr)
    RaiseError(Format("The base class of %s must be registered before it", {name}));
  return Registry().Add(std::move(name), type, parent, std::move(factory), std::move(properties),
                        std::move(methods));
}

} // namespace detail

const TClassInfo* FindClass(const std::string& name) {
  return Registry().Find(name);
}

const TClassInfo* ClassOf(const TPersistent& object) {
  return ClassOf(typeid(object));
}

const TClassInfo* ClassOf(std::type_index type) {
  return Registry().Find(type);
}

} // namespace vx
