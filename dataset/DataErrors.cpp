/*
 * Raises EDatabaseError, with "<name>: " in front only when a named component is given.
 */
#include "dataset/DataErrors.h"

#include "framework/Component.h"

namespace vx {

void DatabaseError(const std::string& message, const TComponent* component) {
  if (component != nullptr && !component->Name().empty())
    throw EDatabaseError(component->Name() + ": " + message);
  throw EDatabaseError(message);
}

} // namespace vx
