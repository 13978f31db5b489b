// Formulas per second: TFormulaParser against two peers, muparser and the Function Parser for
// C++ (fparser), on the same realistic formulas, each given as a fresh text every time (the
// solver evaluates a formula's text on every record read, so nothing can be compiled once
// and reused). muparser sets the expression and evaluates it; fparser parses the text with
// the variable list and evaluates it, without optimising; TFormulaParser sets ParseString
// and parses. All three resolve the same variables. The run ends with the ratio of our rate
// to each peer's.
//
//   build/bench/eval_bench [--benchmark_repetitions=N ...]
//
// On a busy machine, interleave the repetitions so that all three see the same load:
//   build/bench/eval_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
#include "RateReporter.h"
#include "parser/FormulaParser.h"
#include "parser/FormulaVariables.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <fparser.hh>
#include <map>
#include <muParser.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct TFormula {
  const char* Ours;
  const char* Mu; // the same formula in muparser's spelling
  const char* Fp; // and in fparser's (log is the natural logarithm, int rounds)
};

const TFormula kFormulas[] = {
    {"Price*Qty*(1+Tax/100)", "Price*Qty*(1+Tax/100)", "Price*Qty*(1+Tax/100)"},
    {"SQRT(X^2+Y^2)", "sqrt(X^2+Y^2)", "sqrt(X^2+Y^2)"},
    {"INPUT*Rate/12+Fee", "INPUT*Rate/12+Fee", "INPUT*Rate/12+Fee"},
    {"ROUND(INPUT*(1+Tax/100)*100)/100", "round(INPUT*(1+Tax/100)*100)/100",
     "int(INPUT*(1+Tax/100)*100)/100"},
    {"ATAN(Y/X)*180/(ATAN(1)*4)", "atan(Y/X)*180/(atan(1)*4)", "atan(Y/X)*180/(atan(1)*4)"},
    {"Principal*EXP(-Rate*Time)", "Principal*exp(-Rate*Time)", "Principal*exp(-Rate*Time)"},
    {"LN(Principal/INPUT)/LN(1+Rate/12)", "ln(Principal/INPUT)/ln(1+Rate/12)",
     "log(Principal/INPUT)/log(1+Rate/12)"},
    {"SIN(Angle)^2+COS(Angle)^2", "sin(Angle)^2+cos(Angle)^2", "sin(Angle)^2+cos(Angle)^2"},
    {"ABS(X-Y)/(ABS(X)+ABS(Y))", "abs(X-Y)/(abs(X)+abs(Y))", "abs(X-Y)/(abs(X)+abs(Y))"},
    {"((X+1)*(Y-2)-(X-3)*(Y+4))/(X*Y+0.5)", "((X+1)*(Y-2)-(X-3)*(Y+4))/(X*Y+0.5)",
     "((X+1)*(Y-2)-(X-3)*(Y+4))/(X*Y+0.5)"},
    {"TRUNC(INPUT/7)*7+SQR(X-Y)", "trunc(INPUT/7)*7+sqr(X-Y)", "trunc(INPUT/7)*7+sqr(X-Y)"},
    {"Principal*Rate/12/(1-(1+Rate/12)^-(Time*12))", "Principal*Rate/12/(1-(1+Rate/12)^-(Time*12))",
     "Principal*Rate/12/(1-(1+Rate/12)^-(Time*12))"},
    {"2.5E-3*Principal+0.125*Qty", "2.5E-3*Principal+0.125*Qty", "2.5E-3*Principal+0.125*Qty"},
};

// The solver's variables table, and a formula row's input.
struct TVariable {
  std::string_view Name;
  double Value;
};
TVariable kVariables[] = {
    {"Price", 19.99},     {"Qty", 12},     {"Tax", 8.25},     {"X", 3.5},
    {"Y", 4.25},          {"Rate", 0.045}, {"Fee", 2.5},      {"Time", 7},
    {"Principal", 15000}, {"Angle", 0.7},  {"INPUT", 1234.5},
};

// Our variables, found by name without regard to case, as the solver finds them.
const vx::TFormulaVariables& Variables() {
  static const vx::TFormulaVariables variables = [] {
    std::vector<std::pair<std::string, vx::Extended>> list;
    for (const TVariable& v : kVariables)
      list.emplace_back(v.Name, v.Value);
    return vx::TFormulaVariables(std::move(list));
  }();
  return variables;
}

vx::TGetVarEvent Lookup() {
  return Variables().GetVarHandler();
}

std::unique_ptr<mu::Parser> MakeMuParser() {
  auto parser = std::make_unique<mu::Parser>();
  for (TVariable& v : kVariables)
    parser->DefineVar(std::string(v.Name), &v.Value);
  parser->DefineFun("round", static_cast<double (*)(double)>(std::nearbyint));
  parser->DefineFun("trunc", static_cast<double (*)(double)>(std::trunc));
  parser->DefineFun(
      "sqr", +[](double x) { return x * x; });
  return parser;
}

// fparser takes the variables as one comma-separated list of names at every Parse and their
// values as an array in the same order at every Eval.
std::string FpVariableList() {
  std::string names;
  for (const TVariable& v : kVariables)
    names += (names.empty() ? "" : ",") + std::string(v.Name);
  return names;
}

std::vector<double> FpVariableValues() {
  std::vector<double> values;
  for (const TVariable& v : kVariables)
    values.push_back(v.Value);
  return values;
}

std::unique_ptr<FunctionParser> MakeFParser() {
  auto parser = std::make_unique<FunctionParser>();
  parser->AddFunction(
      "sqr", +[](const double* x) { return x[0] * x[0]; }, 1);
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

void BM_fparser(benchmark::State& state) {
  const std::vector<std::string> texts = Texts(&TFormula::Fp);
  const std::string names = FpVariableList();
  const std::vector<double> values = FpVariableValues();
  auto parser = MakeFParser();
  for (auto _ : state) {
    for (const std::string& text : texts) {
      parser->Parse(text, names);
      benchmark::DoNotOptimize(parser->Eval(values.data()));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

BENCHMARK(BM_TFormulaParser);
BENCHMARK(BM_muparser);
BENCHMARK(BM_fparser);

bool Close(double mine, double theirs) {
  return std::fabs(mine - theirs) <= 1e-9 * std::fmax(1, std::fabs(theirs));
}

// The evaluators must agree on every formula, or the comparison means nothing.
bool SameResults() {
  vx::TFormulaParser ours;
  ours.SetOnGetVar(Lookup());
  auto mu = MakeMuParser();
  auto fp = MakeFParser();
  const std::string names = FpVariableList();
  const std::vector<double> values = FpVariableValues();
  bool same = true;
  for (const TFormula& f : kFormulas) {
    ours.SetParseString(f.Ours);
    ours.Parse();
    const double mine = static_cast<double>(ours.ParseResult());
    mu->SetExpr(f.Mu);
    const double byMu = mu->Eval();
    const bool fpParsed = fp->Parse(f.Fp, names) < 0;
    const double byFp = fpParsed ? fp->Eval(values.data()) : NAN;
    if (ours.ParseFailed() || !Close(mine, byMu)) {
      std::fprintf(stderr, "results differ: %s = %.17g, %s = %.17g\n", f.Ours, mine, f.Mu, byMu);
      same = false;
    }
    if (!fpParsed || fp->EvalError() != 0 || !Close(mine, byFp)) {
      std::fprintf(stderr, "results differ: %s = %.17g, %s = %.17g (%s)\n", f.Ours, mine, f.Fp,
                   byFp, fp->ErrorMsg());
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
  if (ours == reporter.Rates.end()) return 0;
  std::printf("\nformulas per second: TFormulaParser %.0f\n", ours->second);
  double fastest = 0;
  for (const char* peer : {"muparser", "fparser"}) {
    const auto theirs = reporter.Rates.find(std::string("BM_") + peer);
    if (theirs == reporter.Rates.end() || theirs->second <= 0) continue;
    std::printf("  %-9s %.0f, ratio %.2fx\n", peer, theirs->second, ours->second / theirs->second);
    fastest = std::max(fastest, theirs->second);
  }
  if (fastest > 0) std::printf("ratio to the faster peer: %.2fx\n", ours->second / fastest);
  return 0;
}
