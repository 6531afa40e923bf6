#pragma once

// Consecutive-failure counting per executable (or per other key, such as a power plan GUID), so a
// pass that keeps failing on the same target stops retrying it. Each pass owns one map inside
// the runner's state; only the runner thread touches it.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "control/control_error.h"
#include "features/action_log.h"

namespace quellmark {

struct FailureCount {
  bool noted = false;         // the suppression has been announced
  std::uint8_t failures = 0;  // consecutive failures, saturating at 255

  friend bool operator==(const FailureCount&, const FailureCount&) = default;
};

// Searched with views as well, so a path already in normalized form is looked up as it is.
using FailureCountMap = std::map<std::string, FailureCount, std::less<>>;

inline constexpr std::uint8_t kDefaultFailureSuppressionThreshold = 3;

// The process-wide threshold the runner sets at the start of every cycle; 3 until then.
std::uint8_t failure_suppression_threshold();
// Stores the configured value clamped to 1..100.
void set_failure_suppression_threshold(std::uint8_t configured);
// The clamp alone: 0 becomes 1, anything above 100 becomes 100.
std::uint8_t clamp_failure_suppression_threshold(std::uint8_t configured);

struct FailureSuppressionCheck {
  bool suppressed = false;
  bool first_time = false;  // the caller announces and reports exactly when this is true

  friend bool operator==(const FailureSuppressionCheck&, const FailureSuppressionCheck&) = default;
};

// Suppressed when the executable's failures reached the threshold; the first such check marks it
// noted.
FailureSuppressionCheck check_failure_suppressed(FailureCountMap& map,
                                                 std::string_view executable_path);
void record_process_failure(FailureCountMap& map, std::string_view path);
// record_process_failure for a failed change, unless the failure says nothing about the rule: the
// crash-recovery journal's own failures (the program's machinery) count no more than a process
// that ended.
void record_control_failure(FailureCountMap& map, std::string_view path,
                            const ControlError& error);
void increment_failure_count(FailureCountMap& map, std::string_view key);
void clear_process_failures(FailureCountMap& map, std::string_view path);
void remove_failure_count(FailureCountMap& map, std::string_view key);
// Suppresses at once without an announcement (for failures that will not go away); true when the
// executable had no entry before.
bool track_process_name(FailureCountMap& map, std::string_view path);
// The same operation under the name the feature passes use.
inline bool mark_process_suppressed(FailureCountMap& map, std::string_view path) {
  return track_process_name(map, path);
}
// Keeps only the entries whose key is in the set.
void retain_failure_counts(FailureCountMap& map, const std::set<std::string>& keys);
// Keeps only the entries of executables among `paths` (compared in normalized form).
void retain_failure_counts_of_paths(FailureCountMap& map, std::span<const std::string_view> paths);

// "Stopped retrying {} after {} failed attempts." with a feature or target label.
std::string stopped_retrying_named_text(std::string_view name, std::uint8_t threshold);
// "Stopped retrying App Suspension {} after {} failed attempts." for one app of a suspension
// rule or one activity detection.
std::string app_suspension_stopped_retrying_text(std::string_view name, std::uint8_t threshold);
// The feature's announcement of a newly suppressed executable. CPU Sets (Soft) and Processor
// Affinity (Hard) get the named form with their labels; features that never suppress executables
// (the power plan rules, Timer Resolution, home) give an empty text.
std::string failure_suppression_announcement(ActionLogFeature feature, std::uint8_t threshold);

}  // namespace quellmark
