#pragma once

// The runner's record of what the automation did. Only the runner thread writes it; the interface
// sees immutable copies the runner publishes when `revision` moved.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "settings/enums.h"

namespace quellmark {

enum class ActionResult : std::uint8_t { Apply = 0, Restore = 1, Skip = 2, Fail = 3 };

// "Apply", "Restore", "Skip", "Fail" (the export's action column).
std::string_view action_result_verb(ActionResult result);
// "Applied", "Restored", "Skipped", "Failed" (the export's result column and the page).
std::string_view action_result_past_form(ActionResult result);

enum class ActionLogFeature : std::uint8_t {
  app_suspension = 0,
  cpu_sets_soft,
  processor_affinity_hard,
  background_efficiency,
  cpu_limiter,
  by_foreground,
  by_running_app,
  by_cpu_load,
  by_activity,
  by_time,
  adaptive_engine,
  process_priority,
  thread_priority,
  dynamic_priority_boost,
  io_priority,
  gpu_priority,
  memory_priority,
  memory_trim,
  timer_resolution,
  home,
};

inline constexpr std::size_t kActionLogFeatureCount = 20;

// Every feature id in ascending order.
inline constexpr std::array<ActionLogFeature, kActionLogFeatureCount> kAllActionLogFeatures = {
    ActionLogFeature::app_suspension,
    ActionLogFeature::cpu_sets_soft,
    ActionLogFeature::processor_affinity_hard,
    ActionLogFeature::background_efficiency,
    ActionLogFeature::cpu_limiter,
    ActionLogFeature::by_foreground,
    ActionLogFeature::by_running_app,
    ActionLogFeature::by_cpu_load,
    ActionLogFeature::by_activity,
    ActionLogFeature::by_time,
    ActionLogFeature::adaptive_engine,
    ActionLogFeature::process_priority,
    ActionLogFeature::thread_priority,
    ActionLogFeature::dynamic_priority_boost,
    ActionLogFeature::io_priority,
    ActionLogFeature::gpu_priority,
    ActionLogFeature::memory_priority,
    ActionLogFeature::memory_trim,
    ActionLogFeature::timer_resolution,
    ActionLogFeature::home,
};

// The snake_case id name ("process_priority").
std::string_view action_log_feature_name(ActionLogFeature feature);
// The navigation key of the page a feature is shown under ("nav.process_priority").
std::string_view action_log_feature_nav_key(ActionLogFeature feature);

// Whether a mode lets entries of this result into the list.
bool action_log_mode_admits(ActionLogMode mode, ActionResult result);

struct ActionLogEntry {
  // Milliseconds since 1970-01-01 UTC; 0 for a clock set before 1970.
  std::uint64_t timestamp_ms = 0;
  std::string process_name;
  std::string reason;
  std::optional<std::uint32_t> process_id;
  std::uint64_t sequence = 0;
  std::uint64_t batch = 0;
  ActionResult result = ActionResult::Apply;
  ActionLogFeature feature = ActionLogFeature::home;

  friend bool operator==(const ActionLogEntry&, const ActionLogEntry&) = default;
};

struct FeatureActionSummary {
  std::optional<ActionLogEntry> last_success;
  std::optional<ActionLogEntry> last_failure;
  std::uint64_t success_count = 0;
  std::uint64_t failure_count = 0;

  friend bool operator==(const FeatureActionSummary&, const FeatureActionSummary&) = default;
};

FeatureActionSummary clone_feature_action_summary(const FeatureActionSummary& summary);

using ActionSummaries = std::map<ActionLogFeature, FeatureActionSummary>;

// Fixed-room ring of entries, oldest first. Room is reserved up front so appending never
// reallocates while the log stays within it, and dropping the oldest entry is O(1).
class ActionLogRing {
 public:
  explicit ActionLogRing(std::size_t reserved);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return slots_.capacity(); }

  // Index 0 is the oldest entry.
  const ActionLogEntry& operator[](std::size_t index) const;
  const ActionLogEntry& front() const { return (*this)[0]; }
  const ActionLogEntry& back() const { return (*this)[size_ - 1]; }

  void push_back(ActionLogEntry entry);
  void pop_front();
  void clear();

 private:
  std::vector<ActionLogEntry> slots_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

inline constexpr std::uint64_t kActionLogMaxEntries = 512;
// A Skip equal to one retained younger than this is a repeat and is dropped.
inline constexpr std::uint64_t kActionLogSkipRepeatWindowMs = 30'000;

struct ActionLog {
  explicit ActionLog(const Clock& clock = system_clock());

  const Clock* clock;
  std::optional<std::uint64_t> batch;
  ActionLogRing entries{kActionLogMaxEntries};
  std::uint64_t next_sequence = 1;
  std::uint64_t revision = 0;
  std::uint64_t max_entries = kActionLogMaxEntries;
  ActionSummaries summaries;
  ActionLogMode mode = ActionLogMode::Full;
};

// Milliseconds since 1970 of a wall time, 0 before 1970.
std::uint64_t action_log_timestamp_ms(WallTime time);

// The one way anything is written to the log. Cannot fail.
void record_action(ActionLog& log, ActionLogFeature feature,
                   std::optional<std::uint32_t> process_id, std::string process_name,
                   ActionResult result, std::string reason);
void record_action_for_pid(ActionLog& log, ActionLogFeature feature, std::uint32_t process_id,
                           std::string process_name, ActionResult result, std::string_view reason);
void record_action_without_pid(ActionLog& log, ActionLogFeature feature,
                               std::string_view process_name, ActionResult result,
                               std::string reason);

// Start of a runner cycle: every entry until the next call shares this batch number.
void begin_action_log_batch(ActionLog& log);
// Drops every entry and summary; numbering and the batch go on.
void clear_action_log(ActionLog& log);
// Copies of the retained entries, oldest first.
std::vector<ActionLogEntry> action_log_entries(const ActionLog& log);

}  // namespace quellmark
