// Formulas per second: TFormulaParser against muparser on the same realistic formulas, each
// given as a fresh text every time (the solver evaluates a formula's text on every record
// read, so nothing can be compiled once and reused). muparser sets the expression and
// evaluates it; TFormulaParser sets ParseString and parses. Both resolve the same
// variables. The run ends with the ratio of the two rates.
//
//   build/bench/eval_bench [--benchmark_repetitions=N ...]
#include "RateReporter.h"
#include "parser/FormulaParser.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <muParser.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct TFormula {
  const char* Ours;
  const char* Mu; // the same formula in muparser's spelling
};

const TFormula kFormulas[] = {
    {"Price*Qty*(1+Tax/100)", "Price*Qty*(1+Tax/100)"},
    {"SQRT(X^2+Y^2)", "sqrt(X^2+Y^2)"},
    {"INPUT*Rate/12+Fee", "INPUT*Rate/12+Fee"},
    {"ROUND(INPUT*(1+Tax/100)*100)/100", "round(INPUT*(1+Tax/100)*100)/100"},
    {"ATAN(Y/X)*180/(ATAN(1)*4)", "atan(Y/X)*180/(atan(1)*4)"},
    {"Principal*EXP(-Rate*Time)", "Principal*exp(-Rate*Time)"},
    {"LN(Principal/INPUT)/LN(1+Rate/12)", "ln(Principal/INPUT)/ln(1+Rate/12)"},
    {"SIN(Angle)^2+COS(Angle)^2", "sin(Angle)^2+cos(Angle)^2"},
    {"ABS(X-Y)/(ABS(X)+ABS(Y))", "abs(X-Y)/(abs(X)+abs(Y))"},
    {"((X+1)*(Y-2)-(X-3)*(Y+4))/(X*Y+0.5)", "((X+1)*(Y-2)-(X-3)*(Y+4))/(X*Y+0.5)"},
    {"TRUNC(INPUT/7)*7+SQR(X-Y)", "trunc(INPUT/7)*7+sqr(X-Y)"},
    {"Principal*Rate/12/(1-(1+Rate/12)^-(Time*12))",
     "Principal*Rate/12/(1-(1+Rate/12)^-(Time*12))"},
    {"2.5E-3*Principal+0.125*Qty", "2.5E-3*Principal+0.125*Qty"},
};

// The solver's variables table, and a formula row's input.
struct TVariable {
  const char* Name;
  double Value;
};
TVariable kVariables[] = {
    {"Price", 19.99},     {"Qty", 12},     {"Tax", 8.25},     {"X", 3.5},
    {"Y", 4.25},          {"Rate", 0.045}, {"Fee", 2.5},      {"Time", 7},
    {"Principal", 15000}, {"Angle", 0.7},  {"INPUT", 1234.5},
};

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

vx::TGetVarEvent Lookup() {
  return [](vx::TComponent*, std::string_view name, vx::Extended& value, bool& found) {
    for (const TVariable& v : kVariables) {
      if (SameName(v.Name, name)) {
        value = v.Value;
        found = true;
        return;
      }
    }
  };
}

std::unique_ptr<mu::Parser> MakeMuParser() {
  auto parser = std::make_unique<mu::Parser>();
  for (TVariable& v : kVariables)
    parser->DefineVar(v.Name, &v.Value);
  parser->DefineFun("round", static_cast<double (*)(double)>(std::nearbyint));
  parser->DefineFun("trunc", static_cast<double (*)(double)>(std::trunc));
  parser->DefineFun(
      "sqr", +[](double x) { return x * x; });
  return parser;
}

// Fresh std::string copies, as a record read hands the parser a field's text.
std::vector<std::string> Texts(const char* TFormula::*which) {
  std::vector<std::string> texts;
  for (const TFormula& f : kFormulas)
    texts.emplace_back(f.*which);
  return texts;
}

void BM_TFormulaParser(benchmark::State& state) {
  const std::vector<std::string> texts = Texts(&TFormula::Ours);
  vx::TFormulaParser parser;
  parser.SetOnGetVar(Lookup());
  for (auto _ : state) {
    for (const std::string& text : texts) {
      parser.SetParseString(text);
      parser.Parse();
      benchmark::DoNotOptimize(parser.ParseResult());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

void BM_muparser(benchmark::State& state) {
  const std::vector<std::string> texts = Texts(&TFormula::Mu);
  auto parser = MakeMuParser();
  for (auto _ : state) {
    for (const std::string& text : texts) {
      parser->SetExpr(text);
      benchmark::DoNotOptimize(parser->Eval());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

BENCHMARK(BM_TFormulaParser);
BENCHMARK(BM_muparser);

// Both evaluators must agree on every formula, or the comparison means nothing.
bool SameResults() {
  vx::TFormulaParser ours;
  ours.SetOnGetVar(Lookup());
  auto mu = MakeMuParser();
  bool same = true;
  for (const TFormula& f : kFormulas) {
    ours.SetParseString(f.Ours);
    ours.Parse();
    mu->SetExpr(f.Mu);
    const double theirs = mu->Eval();
    const double mine = static_cast<double>(ours.ParseResult());
    if (ours.ParseFailed() || std::fabs(mine - theirs) > 1e-9 * std::fmax(1, std::fabs(theirs))) {
      std::fprintf(stderr, "results differ: %s = %.17g, %s = %.17g\n", f.Ours, mine, f.Mu, theirs);
      same = false;
    }
  }
  return same;
}

} // namespace

int main(int argc, char** argv) {
  if (!SameResults()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vx::bench::TRateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto ours = reporter.Rates.find("BM_TFormulaParser");
  const auto theirs = reporter.Rates.find("BM_muparser");
  if (ours != reporter.Rates.end() && theirs != reporter.Rates.end() && theirs->second > 0)
    std::printf("\nformulas per second: TFormulaParser %.0f, muparser %.0f, ratio %.2fx\n",
                ours->second, theirs->second, ours->second / theirs->second);
  return 0;
}
