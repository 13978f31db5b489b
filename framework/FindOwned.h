// Finding the parts a form or data module owns by name: after its description has been
// read, a root looks up the components it works with, each of the class it expects.
#pragma once

#include "framework/Component.h"
#include "platform/Exceptions.h"

#include <string>

namespace vx {

// The component of that name `root` owns, as a T. Fails with "Component %s of %s not
// found" when it owns none of that name and class.
template <class T> T& FindOwned(const TComponent& root, const std::string& name) {
  if (auto* component = dynamic_cast<T*>(root.FindComponent(name))) return *component;
  RaiseError("Component " + name + " of " + root.Name() + " not found");
}

} // namespace vx
