#pragma once

// A benchmark that misses its own budget reports it here and keeps its counters, so the table
// shows the figures that failed; the entry point prints the failure under the benchmark's row
// and exits non-zero.

#include <string>
#include <utility>
#include <vector>

namespace quellmark::bench {

// Failures of the benchmark that is running, taken by the reporter after each benchmark.
inline std::vector<std::string>& pending_check_failures() {
  static std::vector<std::string> failures;
  return failures;
}

inline void fail_check(std::string message) {
  pending_check_failures().push_back(std::move(message));
}

}  // namespace quellmark::bench
