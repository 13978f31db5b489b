// The class registry: for each registered class its name, its base class, a factory that
// creates a component with an owner, its published properties and its published methods.
// Stored descriptions name classes, properties and methods by text; this is where the text
// meets the code. Names compare without regard to case.
//
// Registering a class is one declarative table beside it, run once by the registration
// function of its folder (guard it with a function-local static: registering a name or a
// type twice is an error):
//
//   RegisterClass<TDataSource, TComponent>("TDataSource", {
//       Property("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet),
//       Property("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled),
//       Event("OnDataChange", &TDataSource::OnDataChange),
//   });
//   RegisterClass<TdmMain, TDataModule>("TdmMain", {}, {
//       Method("taFormulasCalcFields", &TdmMain::taFormulasCalcFields),
//   });
//
// A class's properties and methods include its base classes'; the base must be registered
// before it. TPersistent, TComponent, TDataModule, TCollection and TCollectionItem are
// registered from the start. Registration happens at start-up, before any reading, from one
// thread.
#pragma once

#include "framework/Component.h"
#include "framework/Properties.h"

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace vx {

using TComponentFactory = std::function<std::unique_ptr<TComponent>(TComponent* owner)>;

class TClassInfo {
public:
  TClassInfo(std::string name, const TClassInfo* parent, TComponentFactory factory,
             std::vector<TPropertyInfo> properties, std::vector<TMethodInfo> methods);

  const std::string& Name() const { return name_; }
  // The base class; null for TPersistent.
  const TClassInfo* Parent() const { return parent_; }
  // Whether this class is `ancestor` or derives from it.
  bool InheritsFrom(const TClassInfo& ancestor) const;

  // The class's own properties, in the order registered.
  const std::vector<TPropertyInfo>& Properties() const { return properties_; }
  // A property of this class or of a base class; null when there is none.
  const TPropertyInfo* FindProperty(const std::string& name) const;
  const TMethodInfo* FindMethod(const std::string& name) const;

  // Whether the class is a component class that can be created (not abstract).
  bool CanCreate() const { return static_cast<bool>(factory_); }
  // Creates a component of this class owned by `owner`.
  TComponent& CreateComponent(TComponent& owner) const;

private:
  std::string name_;
  const TClassInfo* parent_;
  TComponentFactory factory_;
  std::vector<TPropertyInfo> properties_;
  std::vector<TMethodInfo> methods_;
};

namespace detail {
TClassInfo& RegisterClassInfo(std::string name, std::type_index type, std::type_index base,
                              TComponentFactory factory, std::vector<TPropertyInfo> properties,
                              std::vector<TMethodInfo> methods);
} // namespace detail

template <class T, class Base>
TClassInfo& RegisterClass(std::string name, std::vector<TPropertyInfo> properties = {},
                          std::vector<TMethodInfo> methods = {}) {
  static_assert(std::is_base_of_v<TPersistent, Base> && std::is_base_of_v<Base, T>);
  TComponentFactory factory;
  if constexpr (std::is_base_of_v<TComponent, T> && !std::is_abstract_v<T> &&
                std::is_constructible_v<T, TComponent*>)
    factory = [](TComponent* owner) -> std::unique_ptr<TComponent> {
      return std::make_unique<T>(owner);
    };
  return detail::RegisterClassInfo(std::move(name), typeid(T), typeid(Base), std::move(factory),
                                   std::move(properties), std::move(methods));
}

// The registered class of that name; null when there is none.
const TClassInfo* FindClass(const std::string& name);
// The registered class of an object's dynamic type; null when it is not registered.
const TClassInfo* ClassOf(const TPersistent& object);
const TClassInfo* ClassOf(std::type_index type);

} // namespace vx
