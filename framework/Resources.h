// Stored form descriptions by class name. The program's resource module holds one
// description per form or data-module class, named by the class name; a satellite module of
// another language holds translated copies. The framework asks the provider in force, which
// the resource module of framework/ui implements over Qt's resources (tests use a map).
#pragma once

#include "framework/Component.h"

#include <optional>
#include <string>

namespace vx {

class TResourceProvider {
public:
  virtual ~TResourceProvider() = default;
  // The description stored for the class of that name, if there is one.
  virtual std::optional<std::string> FindDescription(const std::string& className) const = 0;
};

// Puts a provider in force (not owned; null for none) and returns the previous one.
TResourceProvider* SetResourceProvider(TResourceProvider* provider);
TResourceProvider* ResourceProvider();

// The description of a class from the provider in force; none without a provider.
std::optional<std::string> FindDescription(const std::string& className);

// Reads the descriptions of the root's class and its ancestors into it with TReader, the
// oldest ancestor first, skipping classes that have none: how a form or data module is made
// from its stored description. Raises "Resource %s not found" (the root's class) when no
// class of the chain has one.
void InitComponentFromResources(TComponent& root);

// Reads them again into the existing components with TAsInheritedReader (language
// switching); returns whether any class of the chain had a description.
bool ReloadComponentFromResources(TComponent& root);

} // namespace vx
