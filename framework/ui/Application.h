// TApplication: the application object. It starts Qt, keeps the program's title and main
// form, and runs the message loop until the main form closes. It is also the error display:
// an exception that reaches the loop is shown in a message box with its message, and an
// EAbort ends the operation it unwinds without a word. While it exists, forms and data
// modules are read from the program's resource module. The forms it creates are its
// components and go, last created first, when it goes.
#pragma once

#include "framework/Component.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ResourceModule.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>

class QApplication;

namespace vx {

class TApplication : public TComponent {
public:
  // Starts Qt unless it runs already; `argc` and `argv` must outlive the application. There
  // is one application object at a time.
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // The program's title, which captions its own message boxes; at first the executable's
  // name without extension.
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }

  TForm* MainForm() const { return mainForm_; }

  // Creates a form or data module owned by the application from its stored description;
  // the first form created is the main form.
  template <class T> T& CreateForm() {
    T& root = vx::CreateForm<T>(*this);
    if constexpr (std::is_base_of_v<TForm, T>)
      if (mainForm_ == nullptr) mainForm_ = &root;
    return root;
  }

  // Shows the main form and runs the message loop until the main form closes or Terminate
  // is called.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Handles the events that are waiting, then returns.
  void ProcessMessages();

  // The error display, for use while an exception is being handled: nothing for EAbort,
  // OnException when it is assigned, ShowException otherwise.
  void HandleException(TComponent* sender);
  // A message box with the error's message, captioned by the title, with the error icon.
  void ShowException(const std::exception& error);

  std::function<void(TComponent* sender, const std::exception& error)> OnException;

protected:
  void Notification(TComponent* component, bool removing) override;

private:
  std::unique_ptr<QApplication> qt_;
  TResourceModuleProvider resources_;
  std::string title_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
};

// The application object; null while there is none.
TApplication* Application();

// Shows the exception being handled by the application's error display (on the standard
// error stream while there is no application).
void HandleCurrentException();

// Runs a handler of the program where Qt called in (an event handler, a slot): its failures
// are shown here, since they must not unwind through Qt, whose code does not clean up after
// exceptions. The application also catches what escapes to the message loop, but only as a
// last resort: Qt's state may not survive that.
template <class F> void RunHandled(F&& handler) {
  try {
    handler();
  } catch (...) {
    HandleCurrentException();
  }
}

} // namespace vx
