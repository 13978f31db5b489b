/*
 * Throws the general or database exception, carrying the given message.
 */
#include "platform/Exceptions.h"

namespace vx {

void RaiseError(const std::string& message) {
  throw Exception(message);
}

void RaiseDatabaseError(const std::string& message) {
  throw EDatabaseError(message);
}

} // namespace vx
