// The message of the engine error a piece of work raises, for tests that compare messages.
#pragma once

#include "storage/EngineError.h"

#include <string>

namespace vx::test {

// The whole message of the engine error `work` raises; "no error" when it raises none.
template <class F> std::string EngineErrorOf(F&& work) {
  try {
    work();
  } catch (const EVXDBEngineError& e) {
    return e.Message();
  }
  return "no error";
}

} // namespace vx::test
