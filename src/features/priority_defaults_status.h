#pragma once

// What a priority defaults pass reports after each call; the runner publishes it for the
// interface. The paused and disabled results leave the name set, the suppressed list and the
// three counts empty.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quellmark {

struct PriorityDefaultsStatus {
  // Trimmed, ASCII-lower-cased names of the processes the pass's owner holds.
  std::set<std::string> controlled_names;
  // Executables whose failures reached the threshold for the first time in this call.
  std::vector<std::string> suppressed_executables;
  std::string status_text;
  std::optional<std::string> first_failure;
  // The gate's most frequent refusal of a process the pass wanted this cycle.
  std::optional<std::string> refusal;
  std::uint64_t scanned_processes = 0;
  std::uint64_t adjusted_processes = 0;
  std::uint64_t skipped_processes = 0;
  std::uint64_t failed_actions = 0;
  // False only when the master switch or the feature's own switch stopped the pass.
  bool enabled = false;

  friend bool operator==(const PriorityDefaultsStatus&, const PriorityDefaultsStatus&) = default;
};

}  // namespace quellmark
