// solver_peer: the solver as kormiz is (the same start-up, window and data module over the
// data folder beside it), driven by a test through its standard input instead of a user,
// so that a test can have one running instance change the tables and see the change in
// another. One command a line, one answer line each on standard output:
//   add-var NAME VALUE   appends a variable and posts it        -> ok
//   refresh              re-reads both tables                   -> ok
//   vars                 the names the variables grid shows     -> NAME NAME ...
//   quit                 closes the main window; the program ends as kormiz does
// A failure the program shows is answered "error: MESSAGE".
#include "app/Data.h"
#include "app/Main.h"
#include "dataset/FloatFields.h"
#include "dataset/StringFields.h"
#include "dataset/VXDBTable.h"
#include "framework/ui/Application.h"
#include "grid/DBGridVx.h"

#include <QSocketNotifier>
#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

void Answer(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string GridNames(vx::TDBGridVx& grid) {
  vx::TGridDataLinkVx& link = grid.DataLink();
  const int saved = link.ActiveRecord();
  std::string names;
  for (int row = 0; row < link.RecordCount(); ++row) {
    link.SetActiveRecord(row);
    names += (row > 0 ? " " : "") + grid.CellText(grid.Columns().Items(0));
  }
  link.SetActiveRecord(saved);
  return names;
}

void Run(const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  vx::TdmMain& dm = *vx::dmMain;
  if (command == "add-var") {
    std::string name;
    double value = 0;
    words >> name >> value;
    dm.taVars->Append();
    dm.taVarsName->SetAsString(name);
    dm.taVarsValue->SetAsFloat(value);
    dm.taVars->Post();
    Answer("ok");
  } else if (command == "refresh") {
    dm.taVars->Refresh();
    dm.taFormulas->Refresh();
    Answer("ok");
  } else if (command == "vars") {
    Answer(GridNames(*vx::fmMain->dgVars));
  } else if (command == "quit") {
    vx::fmMain->Close();
  } else {
    Answer("error: unknown command " + command);
  }
}

} // namespace

int main(int argc, char** argv) {
  vx::TApplication application(argc, argv);
  application.OnException = [](vx::TComponent*, const std::exception& error) {
    Answer(std::string("error: ") + error.what());
  };
  try {
    vx::StartKormiz(application);
  } catch (...) {
    vx::HandleCurrentException();
    return 1;
  }
  std::string pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      input.setEnabled(false);
      if (vx::fmMain != nullptr) vx::fmMain->Close();
      return;
    }
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      vx::RunHandled([&] { Run(line); });
    }
  });
  application.Run();
  return 0;
}
