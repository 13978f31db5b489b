// The hook through which a session asks the user for a table password. The record-set layer
// lies below the user interface, so it cannot show a dialog itself: the user interface
// registers its password dialog here, and a session without a handler of its own calls it.
// With nothing registered the answer is to give up.
#pragma once

#include <functional>
#include <string>

namespace vx {

// The password list of the session that asks: what the dialog's buttons act on.
struct TPasswordList {
  std::function<void(const std::string&)> Add;
  std::function<void(const std::string&)> Remove;
  std::function<void()> RemoveAll;
};

// Shows the dialog; true means try again with the passwords now held, false means give up.
using TPasswordDialogHook = std::function<bool(const TPasswordList&)>;

// The registered dialog; empty while none is registered.
inline TPasswordDialogHook& PasswordDialogHook() {
  static TPasswordDialogHook hook;
  return hook;
}

} // namespace vx
