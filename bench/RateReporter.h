// The console reporter the peer benchmarks share: it shows the runs as usual and keeps each
// benchmark's items per second (the median when repeated) so that main can print the ratio
// of ours to the peer's.
#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vx::bench {

class TRateReporter : public benchmark::ConsoleReporter {
public:
  // Items per second by benchmark function name.
  std::map<std::string, double> Rates;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto rate = run.counters.find("items_per_second");
      if (rate == run.counters.end() || run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      // A median, once reported, wins over the single runs it summarises.
      if (median || (run.run_type == Run::RT_Iteration && !medians_.contains(name)))
        Rates[name] = rate->second.value;
      if (median) medians_.insert(name);
    }
  }

private:
  std::set<std::string> medians_;
};

} // namespace vx::bench
