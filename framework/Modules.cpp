/*
 * Keeps the modules as unowned pointers in a function-local static vector, in the order they were
 * added; AddModule ignores a duplicate, and FindModule searches linearly by name without regard to
 * case.
 */
#include "framework/Modules.h"

#include <algorithm>
#include <vector>

namespace vx {
namespace {

std::vector<TComponent*>& List() {
  static std::vector<TComponent*> modules;
  return modules;
}

} // namespace

void AddModule(TComponent& module) {
  if (std::find(List().begin(), List().end(), &module) == List().end()) List().push_back(&module);
}

void RemoveModule(TComponent& module) {
  std::erase(List(), &module);
}

TComponent* FindModule(const std::string& name) {
  if (name.empty()) return nullptr;
  for (TComponent* module : List())
    if (SameText(module->Name(), name)) return module;
  return nullptr;
}

const std::vector<TComponent*>& Modules() {
  return List();
}

} // namespace vx
