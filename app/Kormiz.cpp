// kormiz: the solver program. It starts the application, makes the data module and the
// main window, and runs the message loop until the main window closes; then the windows,
// the tables and the database go with the application. A termination signal closes the
// main window as the Exit command does, so the program ends in the same orderly way.
#include "app/Main.h"
#include "framework/ui/Application.h"

#include <QSocketNotifier>
#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void SignalArrived(int) {
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP close the main window from the message loop.
std::unique_ptr<QSocketNotifier> CloseOnSignals() {
  if (pipe(signalPipe) != 0) return nullptr;
  auto notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
    char byte;
    [[maybe_unused]] const ssize_t read_ = read(signalPipe[0], &byte, 1);
    if (vx::fmMain != nullptr) vx::fmMain->Close();
  });
  struct sigaction action = {};
  action.sa_handler = SignalArrived;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    sigaction(signal, &action, nullptr);
  return notifier;
}

} // namespace

int main(int argc, char** argv) {
  vx::TApplication application(argc, argv);
  try {
    vx::StartKormiz(application);
  } catch (...) {
    vx::HandleCurrentException();
    return 1;
  }
  const std::unique_ptr<QSocketNotifier> signalNotifier = CloseOnSignals();
  application.Run();
  return 0;
}
