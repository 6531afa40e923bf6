#include "features/action_log.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace quellmark {

namespace {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_increment(std::uint64_t value) {
  return value == kMaxU64 ? value : value + 1;
}

bool is_success(ActionResult result) {
  return result == ActionResult::Apply || result == ActionResult::Restore;
}

// A retained Skip with the same key, younger than the window, makes the new one a repeat.
bool is_repeated_skip(const ActionLog& log, ActionLogFeature feature,
                      const std::optional<std::uint32_t>& process_id, std::string_view process_name,
                      std::string_view reason, std::uint64_t stamp) {
  for (std::size_t i = log.entries.size(); i > 0; --i) {
    const ActionLogEntry& old = log.entries[i - 1];
    if (old.result != ActionResult::Skip || old.feature != feature ||
        old.process_id != process_id || old.process_name.size() != process_name.size() ||
        old.reason.size() != reason.size()) {
      continue;
    }
    std::uint64_t age = old.timestamp_ms > stamp ? 0 : stamp - old.timestamp_ms;
    if (age >= kActionLogSkipRepeatWindowMs) continue;
    if (old.process_name == process_name && old.reason == reason) return true;
  }
  return false;
}

}  // namespace

std::string_view action_result_verb(ActionResult result) {
  switch (result) {
    case ActionResult::Apply:
      return "Apply";
    case ActionResult::Restore:
      return "Restore";
    case ActionResult::Skip:
      return "Skip";
    case ActionResult::Fail:
      return "Fail";
  }
  return "Fail";
}

std::string_view action_result_past_form(ActionResult result) {
  switch (result) {
    case ActionResult::Apply:
      return "Applied";
    case ActionResult::Restore:
      return "Restored";
    case ActionResult::Skip:
      return "Skipped";
    case ActionResult::Fail:
      return "Failed";
  }
  return "Failed";
}

std::string_view action_log_feature_name(ActionLogFeature feature) {
  switch (feature) {
    case ActionLogFeature::app_suspension:
      return "app_suspension";
    case ActionLogFeature::cpu_sets_soft:
      return "cpu_sets_soft";
    case ActionLogFeature::processor_affinity_hard:
      return "processor_affinity_hard";
    case ActionLogFeature::background_efficiency:
      return "background_efficiency";
    case ActionLogFeature::cpu_limiter:
      return "cpu_limiter";
    case ActionLogFeature::by_foreground:
      return "by_foreground";
    case ActionLogFeature::by_running_app:
      return "by_running_app";
    case ActionLogFeature::by_cpu_load:
      return "by_cpu_load";
    case ActionLogFeature::by_activity:
      return "by_activity";
    case ActionLogFeature::by_time:
      return "by_time";
    case ActionLogFeature::adaptive_engine:
      return "adaptive_engine";
    case ActionLogFeature::process_priority:
      return "process_priority";
    case ActionLogFeature::thread_priority:
      return "thread_priority";
    case ActionLogFeature::dynamic_priority_boost:
      return "dynamic_priority_boost";
    case ActionLogFeature::io_priority:
      return "io_priority";
    case ActionLogFeature::gpu_priority:
      return "gpu_priority";
    case ActionLogFeature::memory_priority:
      return "memory_priority";
    case ActionLogFeature::memory_trim:
      return "memory_trim";
    case ActionLogFeature::timer_resolution:
      return "timer_resolution";
    case ActionLogFeature::home:
      return "home";
  }
  return "home";
}

std::string_view action_log_feature_nav_key(ActionLogFeature feature) {
  switch (feature) {
    case ActionLogFeature::app_suspension:
      return "nav.app_suspension";
    case ActionLogFeature::cpu_sets_soft:
      return "nav.cpu_sets_soft";
    case ActionLogFeature::processor_affinity_hard:
      return "nav.processor_affinity_hard";
    case ActionLogFeature::background_efficiency:
      return "nav.background_efficiency";
    case ActionLogFeature::cpu_limiter:
      return "nav.cpu_limiter";
    case ActionLogFeature::by_foreground:
      return "nav.by_foreground";
    case ActionLogFeature::by_running_app:
      return "nav.by_running_app";
    case ActionLogFeature::by_cpu_load:
      return "nav.by_cpu_load";
    case ActionLogFeature::by_activity:
      return "nav.by_activity";
    case ActionLogFeature::by_time:
      return "nav.by_time";
    case ActionLogFeature::adaptive_engine:
      return "nav.adaptive_engine";
    case ActionLogFeature::process_priority:
      return "nav.process_priority";
    case ActionLogFeature::thread_priority:
      return "nav.thread_priority";
    case ActionLogFeature::dynamic_priority_boost:
      return "nav.dynamic_priority_boost";
    case ActionLogFeature::io_priority:
      return "nav.io_priority";
    case ActionLogFeature::gpu_priority:
      return "nav.gpu_priority";
    case ActionLogFeature::memory_priority:
      return "nav.memory_priority";
    case ActionLogFeature::memory_trim:
      return "nav.memory_trim";
    case ActionLogFeature::timer_resolution:
      return "nav.timer_resolution";
    case ActionLogFeature::home:
      return "nav.home";
  }
  return "nav.home";
}

bool action_log_mode_admits(ActionLogMode mode, ActionResult result) {
  switch (mode) {
    case ActionLogMode::Off:
      return false;
    case ActionLogMode::Error:
      return result == ActionResult::Fail;
    case ActionLogMode::Warning:
      return result == ActionResult::Skip || result == ActionResult::Fail;
    case ActionLogMode::Full:
      return true;
  }
  return true;
}

FeatureActionSummary clone_feature_action_summary(const FeatureActionSummary& summary) {
  return summary;
}

ActionLogRing::ActionLogRing(std::size_t reserved) { slots_.reserve(reserved); }

const ActionLogEntry& ActionLogRing::operator[](std::size_t index) const {
  return slots_[(head_ + index) % slots_.size()];
}

void ActionLogRing::push_back(ActionLogEntry entry) {
  if (size_ < slots_.size()) {
    slots_[(head_ + size_) % slots_.size()] = std::move(entry);
  } else {
    // Every slot is in use: lay the ring out oldest first so a new slot can go at the end.
    // Within the reserved room this happens only before the ring has wrapped (head_ == 0).
    if (head_ != 0) {
      std::rotate(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(head_),
                  slots_.end());
      head_ = 0;
    }
    slots_.push_back(std::move(entry));
  }
  ++size_;
}

void ActionLogRing::pop_front() {
  if (size_ == 0) return;
  slots_[head_] = ActionLogEntry{};  // release the texts now
  head_ = (head_ + 1) % slots_.size();
  --size_;
  if (size_ == 0) head_ = 0;
}

void ActionLogRing::clear() {
  slots_.clear();  // keeps the reserved room
  head_ = 0;
  size_ = 0;
}

ActionLog::ActionLog(const Clock& clock) : clock(&clock) {}

std::uint64_t action_log_timestamp_ms(WallTime time) {
  // Whole 100-ns units first, as the system's own file time counts, then whole milliseconds.
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
  const std::int64_t ticks = std::chrono::floor<Ticks>(time.time_since_epoch()).count();
  if (ticks < 0) return 0;
  return static_cast<std::uint64_t>(ticks) / 10'000;
}

void record_action(ActionLog& log, ActionLogFeature feature,
                   std::optional<std::uint32_t> process_id, std::string process_name,
                   ActionResult result, std::string reason) {
  const std::uint64_t stamp = action_log_timestamp_ms(log.clock->wall_now());
  const bool admitted = action_log_mode_admits(log.mode, result);

  if (result == ActionResult::Skip) {
    if (!admitted) return;
    if (is_repeated_skip(log, feature, process_id, process_name, reason, stamp)) return;
  }

  ActionLogEntry entry;
  entry.timestamp_ms = stamp;
  entry.process_id = process_id;
  entry.sequence = log.next_sequence;
  entry.batch = log.batch.value_or(entry.sequence);
  entry.result = result;
  entry.feature = feature;
  entry.process_name = std::move(process_name);
  entry.reason = std::move(reason);
  log.next_sequence = saturating_increment(log.next_sequence);

  if (result != ActionResult::Skip) {
    FeatureActionSummary& summary = log.summaries[feature];
    if (is_success(result)) {
      summary.success_count = saturating_increment(summary.success_count);
      summary.last_success = entry;
    } else {
      summary.failure_count = saturating_increment(summary.failure_count);
      summary.last_failure = entry;
    }
  }

  ++log.revision;
  if (!admitted) return;

  while (log.max_entries > 0 && log.entries.size() >= log.max_entries)
    log.entries.pop_front();
  if (log.max_entries == 0) return;
  log.entries.push_back(std::move(entry));
}

void record_action_for_pid(ActionLog& log, ActionLogFeature feature, std::uint32_t process_id,
                           std::string process_name, ActionResult result, std::string_view reason) {
  record_action(log, feature, process_id, std::move(process_name), result, std::string(reason));
}

void record_action_without_pid(ActionLog& log, ActionLogFeature feature,
                               std::string_view process_name, ActionResult result,
                               std::string reason) {
  record_action(log, feature, std::nullopt, std::string(process_name), result, std::move(reason));
}

void begin_action_log_batch(ActionLog& log) { log.batch = log.next_sequence; }

void clear_action_log(ActionLog& log) {
  log.entries.clear();
  log.summaries.clear();
  ++log.revision;
}

std::vector<ActionLogEntry> action_log_entries(const ActionLog& log) {
  std::vector<ActionLogEntry> out;
  out.reserve(log.entries.size());
  for (std::size_t i = 0; i < log.entries.size(); ++i)
    out.push_back(log.entries[i]);
  return out;
}

}  // namespace quellmark
