/*
 * Keeps one resource provider in force and reads, into a root, the stored description of each
 * class in its chain that has one, using TReader to create components or TAsInheritedReader to
 * re-read existing ones.
 */
#include "framework/Resources.h"

#include "framework/ClassRegistry.h"
#include "framework/Reader.h"
#include "platform/MessageFormat.h"

#include <vector>

namespace vx {
namespace {

TResourceProvider*& Provider() {
  // A function-local static starts null before any provider is set, whatever the order of static
  // initialisation.
  static TResourceProvider* provider = nullptr;
  return provider;
}

// Reads every stored description of the root's class chain, oldest first, with a reader of
// type R; returns whether one was found.
template <class R> bool ReadClassChain(TComponent& root) {
  const TClassInfo* rootClass = ClassOf(root);
  if (rootClass == nullptr)
    RaiseError(Format("The class of component '%s' is not registered", {root.Name()}));
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = rootClass; c != nullptr; c = c->Parent())
    chain.push_back(c);
  bool found = false;
  // The chain runs from the root's class up to the oldest ancestor and is walked backwards, so a
  // base class's description creates components before a derived one's inherited blocks look them
  // up.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    std::optional<std::string> description = FindDescription((*it)->Name());
    if (!description) continue;
    // Each description gets a fresh reader named after its class for error messages; a failure
    // stops the remaining ones.
    R(std::move(*description), (*it)->Name()).ReadRootComponent(root);
    found = true;
  }
  return found;
}

} // namespace

TResourceProvider* SetResourceProvider(TResourceProvider* provider) {
  TResourceProvider* previous = Provider();
  Provider() = provider;
  return previous;
}

TResourceProvider* ResourceProvider() {
  return Provider();
}

std::optional<std::string> FindDescription(const std::string& className) {
  if (Provider() == nullptr) return std::nullopt;
  return Provider()->FindDescription(className);
}

void InitComponentFromResources(TComponent& root) {
  if (!ReadClassChain<TReader>(root)) {
    // The class is non-null here, since ReadClassChain has already raised otherwise.
    const TClassInfo* rootClass = ClassOf(root);
    RaiseError(Format("Resource %s not found", {rootClass->Name()}));
  }
}

bool ReloadComponentFromResources(TComponent& root) {
  return ReadClassChain<TAsInheritedReader>(root);
}

} // namespace vx
