#include "framework/ui/Application.h"

#include "framework/ExceptionHook.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/PasswordDialog.h"
#include "framework/ui/ResourceModule.h"
#include "framework/ui/UiClasses.h"
#include "platform/Exceptions.h"

#include <QApplication>
#include <cstdio>

namespace vx {
namespace {

TApplication* application = nullptr;

// Qt delivers every event through notify: a failure that a handler let escape stops here and
// is shown, and the loop goes on. Handlers should not rely on it (RunHandled): the failure has
// unwound through Qt's frames, which do not clean up.
class TQtApplication final : public QApplication {
public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      HandleCurrentException();
      return false;
    }
  }
};

} // namespace

TApplication::TApplication(int& argc, char** argv)
    : TComponent(nullptr), title_(ModuleFileName().stem().string()) {
  if (application != nullptr) RaiseError("There is an application object already");
  if (QApplication::instance() == nullptr) qt_ = std::make_unique<TQtApplication>(argc, argv);
  // The main form ends the program when it closes, whatever other windows are open.
  QApplication::setQuitOnLastWindowClosed(false);
  RegisterUiClasses();
  RegisterPasswordDialog();
  ApplicationExceptionHook() = [this](TComponent* sender) { HandleException(sender); };
  application = this;
}

TApplication::~TApplication() {
  // The forms go first, while Qt still runs.
  while (ComponentCount() > 0)
    DestroyComponent(Components(ComponentCount() - 1));
  PasswordDialogHook() = nullptr;
  ApplicationExceptionHook() = nullptr;
  application = nullptr;
}

void TApplication::Run() {
  if (mainForm_ == nullptr || terminated_) return;
  mainForm_->Show();
  if (!terminated_) QApplication::exec();
}

void TApplication::Terminate() {
  terminated_ = true;
  QApplication::quit();
}

void TApplication::ProcessMessages() {
  QApplication::processEvents();
}

void TApplication::HandleException(TComponent* sender) {
  try {
    throw;
  } catch (const EAbort&) {
  } catch (const std::exception& error) {
    if (OnException)
      OnException(sender, error);
    else
      ShowException(error);
  } catch (...) {
    ShowException(Exception("Unknown failure"));
  }
}

void TApplication::ShowException(const std::exception& error) {
  MessageBox(title_, error.what(), mtError, mbOK);
}

void TApplication::Notification(TComponent* component, bool removing) {
  TComponent::Notification(component, removing);
  if (removing && component == mainForm_) mainForm_ = nullptr;
}

TApplication* Application() {
  return application;
}

void HandleCurrentException() {
  if (application != nullptr) {
    application->HandleException(nullptr);
    return;
  }
  try {
    throw;
  } catch (const EAbort&) {
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "Unknown failure\n");
  }
}

} // namespace vx
