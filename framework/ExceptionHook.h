// The hook through which code below the user interface hands an exception it must not let
// through (an event handler's failure inside an engine callback) to the application's
// exception handler, which shows it. The user interface registers the handler; with nothing
// registered the exception is dropped.
#pragma once

#include <exception>
#include <functional>

namespace vx {

class TComponent;

// Handles the exception being handled now (called inside a catch block), for `sender`.
using TExceptionHook = std::function<void(TComponent* sender)>;

inline TExceptionHook& ApplicationExceptionHook() {
  static TExceptionHook hook;
  return hook;
}

} // namespace vx
