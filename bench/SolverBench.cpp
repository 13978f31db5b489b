// The solver's window over a large formulas table: 100 000 formulas over 20 variables, in
// the real program's window (offscreen), its grids, data module and evaluator. Each formula
// looks three variables up by name, as the program does, through the variables table's
// case-insensitive index.
//
//   open       opening the formulas table as the program does at start (the first page of
//              rows read, their formulas evaluated) and painting the grid
//   page_down  PageDown in the formulas grid and the repaint: a page of rows read and their
//              formulas evaluated (back to the first row at the end)
//   page_up    PageUp likewise, from the last row back
//
// Goals: a page within one frame (16 ms), opening within 100 ms.
//
//   build/bench/solver_bench [--benchmark_repetitions=3]
//
// The tables live in the data folder beside this program, where the program looks for them;
// they are made the first time (with the vxdb tool) and kept for later runs.
#include "app/Data.h"
#include "app/Main.h"
#include "dataset/VXDBTable.h"
#include "framework/ui/Application.h"
#include "framework/ui/ResourceModule.h"
#include "grid/DBGridVx.h"

#include <QAbstractScrollArea>
#include <QTest>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kFormulas = 100'000;
constexpr int kVariables = 20;

std::string Vxdb(const std::string& args) {
  return std::string(VXDB_PATH) + " " + args;
}

void Pipe(const std::string& command, const std::string& input) {
  FILE* pipe = popen(command.c_str(), "w");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::fwrite(input.data(), 1, input.size(), pipe);
  if (pclose(pipe) != 0) throw std::runtime_error(command + " failed");
}

int Count(const fs::path& data, const char* table) {
  FILE* pipe = popen(Vxdb("count " + data.string() + " " + table + " 2>/dev/null").c_str(), "r");
  int count = -1;
  if (pipe == nullptr || std::fscanf(pipe, "%d", &count) != 1) count = -1;
  if (pipe != nullptr) pclose(pipe);
  return count;
}

// The variables v1 ... v20 and the formulas, made unless they are there from an earlier run.
void MakeTables(const fs::path& data) {
  if (Count(data, "Vars") == kVariables && Count(data, "Formulas") == kFormulas) return;
  fs::remove_all(data);
  fs::create_directories(data);
  if (std::system(Vxdb("init-solver " + data.string() + " >/dev/null").c_str()) != 0)
    throw std::runtime_error("vxdb init-solver failed");
  std::string vars;
  for (int i = 1; i <= kVariables; ++i)
    vars += "{\"Name\": \"v" + std::to_string(i) + "\", \"Value\": " + std::to_string(i) + ".5}\n";
  Pipe(Vxdb("insert " + data.string() + " Vars --transaction >/dev/null"), vars);
  std::string formulas;
  for (int i = 0; i < kFormulas; ++i) {
    const auto var = [i](int shift) { return "V" + std::to_string((i + shift) % kVariables + 1); };
    formulas += "{\"Name\": \"f" + std::to_string(i) + "\", \"Input\": " + std::to_string(i % 97) +
                ", \"Formula\": \"" + var(0) + "*INPUT+" + var(7) + "/2-SQRT(" + var(3) + ")\"}\n";
  }
  Pipe(Vxdb("insert " + data.string() + " Formulas --transaction >/dev/null"), formulas);
}

vx::TDBGridVx& Grid() {
  return *vx::fmMain->dgFormulas;
}

// What the user waits for after a key: the grid painted anew.
void Paint() {
  static_cast<QAbstractScrollArea&>(Grid().Widget()).viewport()->repaint();
}

void Key(Qt::Key key) {
  QTest::keyClick(&Grid().Widget(), key);
  Paint();
}

void Open(benchmark::State& state) {
  vx::TVXDBTable& formulas = *vx::dmMain->taFormulas;
  for (auto _ : state) {
    state.PauseTiming();
    formulas.Close();
    state.ResumeTiming();
    formulas.Open();
    Paint();
  }
  state.counters["rows"] = Grid().DataLink().RecordCount();
}

void PageDown(benchmark::State& state) {
  vx::TVXDBTable& formulas = *vx::dmMain->taFormulas;
  formulas.First();
  for (auto _ : state) {
    Key(Qt::Key_PageDown);
    if (formulas.Eof()) {
      state.PauseTiming();
      formulas.First();
      state.ResumeTiming();
    }
  }
  state.counters["rows"] = Grid().VisibleRowCount();
}

void PageUp(benchmark::State& state) {
  vx::TVXDBTable& formulas = *vx::dmMain->taFormulas;
  formulas.Last();
  for (auto _ : state) {
    Key(Qt::Key_PageUp);
    if (formulas.Bof()) {
      state.PauseTiming();
      formulas.Last();
      state.ResumeTiming();
    }
  }
  state.counters["rows"] = Grid().VisibleRowCount();
}

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  MakeTables(vx::ModuleFileName().parent_path() / "data");

  vx::TApplication application(argc, argv);
  vx::StartKormiz(application);
  vx::fmMain->Show();
  application.ProcessMessages();
  if (!vx::dmMain->taFormulas->Active()) {
    std::fprintf(stderr, "the formulas table did not open\n");
    return 1;
  }
  for (auto [name, function] :
       {std::pair{"open", &Open}, std::pair{"page_down", &PageDown}, std::pair{"page_up", &PageUp}})
    benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
