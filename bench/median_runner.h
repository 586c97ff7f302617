#pragma once

// Runs the registered benchmarks as repetitions in random interleaving (so
// the two sides of a comparison alternate), reports medians only, and
// hands the medians (real time, milliseconds) and counters back to the
// program for its comparison lines. Command-line flags still apply.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench_medians {

struct Median {
  double ms = 0;
  std::map<std::string, double> counters;
};

class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name != "median") continue;
      Median& median = medians[run.run_name.function_name];
      median.ms = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                  benchmark::GetTimeUnitMultiplier(run.time_unit);
      for (const auto& [name, counter] : run.counters) median.counters[name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, Median> medians;
};

inline std::map<std::string, Median> run(int argc, char** argv, int repetitions = 7) {
  std::vector<std::string> defaults{"--benchmark_repetitions=" + std::to_string(repetitions),
                                    "--benchmark_enable_random_interleaving=true",
                                    "--benchmark_report_aggregates_only=true"};
  std::vector<char*> args{argv[0]};
  for (std::string& flag : defaults) args.push_back(flag.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  return collector.medians;
}

}  // namespace bench_medians
