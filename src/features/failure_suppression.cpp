/*
 * Counts failures per key in a map the caller owns and tells when a key has reached the shared
 * threshold. A pass asks check_failure_suppressed before trying an executable, records a failed
 * attempt, and clears the entry to start the count afresh. Path functions reduce the path to its
 * normalized form first, while increment_failure_count, remove_failure_count and
 * retain_failure_counts take the key exactly as given. The rest builds the texts for targets that
 * are no longer retried.
 */
#include "features/failure_suppression.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "core/windows_path.h"

namespace quellmark {

namespace {

// Relaxed access is enough: the number stands alone and no other data is published through it.
std::atomic<std::uint8_t> g_threshold{kDefaultFailureSuppressionThreshold};

// The entry of an executable path, normalized only when it is not in that form already.
FailureCountMap::iterator find_normalized(FailureCountMap& map, std::string_view path) {
  // Comparing the path with itself tells whether it already is its own normalized form; then the
  // view is looked up directly and no string is built.
  if (normalized_path_equals(path, path)) return map.find(path);
  const std::string key = normalize_process_path(path);
  return map.find(key);
}

std::string threshold_text(std::uint8_t threshold) {
  return std::to_string(static_cast<unsigned>(threshold));
}

std::string stopped_retrying_feature_text(std::string_view feature_text, std::uint8_t threshold) {
  std::string out = "Stopped retrying ";
  out += feature_text;
  out += " after ";
  out += threshold_text(threshold);
  out += " failed attempts.";
  return out;
}

}  // namespace

std::uint8_t clamp_failure_suppression_threshold(std::uint8_t configured) {
  // A threshold of 0 would suppress every entry, even one with no failures, because no count is
  // below 0.
  if (configured == 0) return 1;
  if (configured > 100) return 100;
  return configured;
}

std::uint8_t failure_suppression_threshold() { return g_threshold.load(std::memory_order_relaxed); }

void set_failure_suppression_threshold(std::uint8_t configured) {
  g_threshold.store(clamp_failure_suppression_threshold(configured), std::memory_order_relaxed);
}

FailureSuppressionCheck check_failure_suppressed(FailureCountMap& map,
                                                 std::string_view executable_path) {
  // The steady case: nothing is failing, and nothing needs normalizing.
  if (map.empty()) return {};
  auto it = find_normalized(map, executable_path);
  // At threshold 3, counts of 1 and 2 still pass and 3 is suppressed. The threshold is read anew
  // at each check, so lowering it from 5 to 3 suppresses an entry with 3 failures at its next
  // check.
  if (it == map.end() || it->second.failures < failure_suppression_threshold()) return {};
  // Read before the flag is set on the next line; in the other order first_time would never be
  // true and nothing would be announced.
  const bool first_time = !it->second.noted;
  it->second.noted = true;
  return {true, first_time};
}

void record_process_failure(FailureCountMap& map, std::string_view path) {
  const std::string key = normalize_process_path(path);
  // A path that normalizes to nothing is dropped, otherwise unrelated processes without a usable
  // path would share one count.
  if (!key.empty()) increment_failure_count(map, key);
}

void record_control_failure(FailureCountMap& map, std::string_view path,
                            const ControlError& error) {
  if (!error.journal_failed() && !error.exited()) record_process_failure(map, path);
}

void increment_failure_count(FailureCountMap& map, std::string_view key) {
  if (key.empty()) return;
  // A new key starts from a zeroed entry, so its first failure gives 1.
  FailureCount& count = map[std::string(key)];
  // Wrapping from 255 to 0 would lift the suppression. The threshold is at most 100, so a full
  // count stays above it.
  if (count.failures < 255) ++count.failures;
}

void clear_process_failures(FailureCountMap& map, std::string_view path) {
  if (map.empty()) return;
  // Erasing drops the noted flag along with the count, so a later run of failures starts at zero
  // and is announced again.
  if (auto it = find_normalized(map, path); it != map.end()) map.erase(it);
}

void remove_failure_count(FailureCountMap& map, std::string_view key) {
  if (auto it = map.find(key); it != map.end()) map.erase(it);
}

bool track_process_name(FailureCountMap& map, std::string_view path) {
  std::string key = normalize_process_path(path);
  if (key.empty()) return false;
  // An existing entry is kept and returned with inserted false; the two assignments below then
  // apply to old and new entries alike.
  auto [it, inserted] = map.try_emplace(std::move(key));
  // Set in advance so the next check returns suppressed without first_time, which keeps the caller
  // from announcing it.
  it->second.noted = true;
  // Overwrites an existing count too: at threshold 3 a count of 7 becomes 3, still enough to
  // suppress.
  it->second.failures = failure_suppression_threshold();
  return inserted;
}

void retain_failure_counts(FailureCountMap& map, const std::set<std::string>& keys) {
  // Keys are compared exactly, so paths in the set must already be normalized. An empty set clears
  // the map.
  std::erase_if(map, [&keys](const auto& item) { return !keys.contains(item.first); });
}

void retain_failure_counts_of_paths(FailureCountMap& map, std::span<const std::string_view> paths) {
  // Few executables fail at a time: each entry is held against the paths, none is normalized.
  std::erase_if(map, [&paths](const auto& item) {
    // The stored key goes first because it is the side already normalized. With no paths none_of
    // is true for each entry, so the map is emptied.
    return std::none_of(paths.begin(), paths.end(), [&item](std::string_view path) {
      return normalized_path_equals(item.first, path);
    });
  });
}

std::string stopped_retrying_named_text(std::string_view name, std::uint8_t threshold) {
  return stopped_retrying_feature_text(name, threshold);
}

std::string app_suspension_stopped_retrying_text(std::string_view name, std::uint8_t threshold) {
  std::string feature_text = "App Suspension ";
  feature_text += name;
  return stopped_retrying_feature_text(feature_text, threshold);
}

std::string failure_suppression_announcement(ActionLogFeature feature, std::uint8_t threshold) {
  // There is no default label, so a compiler that checks enum switches can point out a new feature
  // left without a choice here.
  switch (feature) {
    case ActionLogFeature::app_suspension:
      return stopped_retrying_feature_text("App Suspension", threshold);
    case ActionLogFeature::cpu_sets_soft:
      return stopped_retrying_named_text("CPU Sets (Soft)", threshold);
    case ActionLogFeature::processor_affinity_hard:
      return stopped_retrying_named_text("Processor Affinity (Hard)", threshold);
    case ActionLogFeature::background_efficiency:
      return stopped_retrying_feature_text("Background Efficiency", threshold);
    case ActionLogFeature::cpu_limiter:
      return stopped_retrying_feature_text("CPU Limiter", threshold);
    case ActionLogFeature::adaptive_engine:
      return stopped_retrying_feature_text("Adaptive Engine", threshold);
    case ActionLogFeature::process_priority:
      return stopped_retrying_feature_text("Process Priority", threshold);
    case ActionLogFeature::thread_priority:
      return stopped_retrying_feature_text("Thread Priority", threshold);
    case ActionLogFeature::dynamic_priority_boost:
      return stopped_retrying_feature_text("Dynamic Priority Boost", threshold);
    case ActionLogFeature::io_priority:
      return stopped_retrying_feature_text("I/O Priority", threshold);
    case ActionLogFeature::gpu_priority:
      return stopped_retrying_feature_text("GPU Priority", threshold);
    case ActionLogFeature::memory_priority:
      return stopped_retrying_feature_text("memory priority", threshold);
    case ActionLogFeature::memory_trim:
      return stopped_retrying_feature_text("Memory Trim", threshold);
    // These leave the switch for the empty text below, so a caller can take empty as nothing to
    // announce.
    case ActionLogFeature::by_foreground:
    case ActionLogFeature::by_running_app:
    case ActionLogFeature::by_cpu_load:
    case ActionLogFeature::by_activity:
    case ActionLogFeature::by_time:
    case ActionLogFeature::timer_resolution:
    case ActionLogFeature::home:
      break;
  }
  return {};
}

}  // namespace quellmark
