// The benchmark executable's entry: runs what the command line selects and prints one table, the
// counters of each benchmark on its own row. A benchmark that fails its own checks (a budget, a
// write in a steady state) makes the exit status non-zero.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_checks.h"

namespace {

// Picks the format by magnitude: 0.004 gives 4.00e-03, 12.5 gives 12.50 and 1600 gives 1600. Zero
// skips the exponent form and prints as 0.00.
std::string format_number(double value) {
  char text[64];
  const double magnitude = value < 0 ? -value : value;
  if (magnitude != 0 && magnitude < 0.01) {
    std::snprintf(text, sizeof text, "%.2e", value);
  } else if (magnitude < 100) {
    std::snprintf(text, sizeof text, "%.2f", value);
  } else {
    std::snprintf(text, sizeof text, "%.0f", value);
  }
  return text;
}

std::string format_time(double value, benchmark::TimeUnit unit) {
  return format_number(value) + " " + benchmark::GetTimeUnitString(unit);
}

// Rows are collected as benchmarks finish and printed only at the end, because the column widths
// depend on all of them.
class TableReporter final : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override {
    std::printf("%d CPUs at %.0f MHz; the figures below come from this build and this machine\n",
                context.cpu_info.num_cpus, context.cpu_info.cycles_per_second / 1e6);
    // Returning false here would keep the library from running the benchmarks.
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      Row row;
      row.name = run.benchmark_name();
      // A benchmark's label carries what it shows or its goals.
      if (!run.report_label.empty()) row.name += " [" + run.report_label + "]";
      if (run.error_occurred) {
        row.failure = run.error_message;
        ++failures;
      }
      // Queued check failures join the run's own error: an error x with checks a and b reads "x;
      // a; b" and adds 3 to failures.
      for (std::string& failure : quellmark::bench::pending_check_failures()) {
        if (!row.failure.empty()) row.failure += "; ";
        row.failure += failure;
        ++failures;
      }
      // Without this, the next row would report the same failures again.
      quellmark::bench::pending_check_failures().clear();
      row.wall = format_time(run.GetAdjustedRealTime(), run.time_unit);
      row.cpu = format_time(run.GetAdjustedCPUTime(), run.time_unit);
      row.iterations = std::to_string(run.iterations);
      for (const auto& [name, counter] : run.counters) {
        // The library has already applied the rate and average flags, so the value is printed as
        // it stands.
        if (!row.counters.empty()) row.counters += "  ";
        row.counters += name + "=" + format_number(counter.value);
      }
      rows_.push_back(std::move(row));
    }
  }

  void Finalize() override {
    Row header{"benchmark", "wall", "cpu", "iterations", "counters", ""};
    // Starting from the titles keeps a column at least as wide as its heading. The counters come
    // last and need no width.
    std::size_t widths[4] = {header.name.size(), header.wall.size(), header.cpu.size(),
                             header.iterations.size()};
    for (const Row& row : rows_) {
      widths[0] = std::max(widths[0], row.name.size());
      widths[1] = std::max(widths[1], row.wall.size());
      widths[2] = std::max(widths[2], row.cpu.size());
      widths[3] = std::max(widths[3], row.iterations.size());
    }
    auto print = [&](const Row& row) {
      // The * width takes an int, hence the casts. Names are aligned left, the figures right.
      std::printf("%-*s  %*s  %*s  %*s  %s\n", static_cast<int>(widths[0]), row.name.c_str(),
                  static_cast<int>(widths[1]), row.wall.c_str(), static_cast<int>(widths[2]),
                  row.cpu.c_str(), static_cast<int>(widths[3]), row.iterations.c_str(),
                  row.counters.c_str());
      if (!row.failure.empty()) std::printf("  FAILED: %s\n", row.failure.c_str());
    };
    print(header);
    for (const Row& row : rows_)
      print(row);
    // Flushed so that the table is out before main writes its summary to stderr.
    std::fflush(stdout);
  }

  // Counts failure messages over the whole run; main turns any value but zero into exit status 1.
  int failures = 0;

 private:
  struct Row {
    std::string name, wall, cpu, iterations, counters, failure;
  };
  std::vector<Row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  // Removes the library's own flags from argv, so whatever is left is unknown and ends the program
  // before a benchmark runs.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableReporter table;
  benchmark::RunSpecifiedBenchmarks(&table);
  benchmark::Shutdown();
  if (table.failures != 0) {
    std::fprintf(stderr, "%d benchmark(s) failed their checks\n", table.failures);
    return 1;
  }
  return 0;
}
