/*
 * Copies and compares settings values, and hands out writable pointers to the features' on/off
 * switches. The copy and compare functions rest on the types' own copy constructors and ==, so a
 * field added to a record is covered here without an edit. The only mutable state is a per-thread
 * counter that clone_settings raises. The switch lookup goes from a page id through a table of
 * accessors to a bool inside the caller's Settings, so a write through it changes that object
 * directly.
 */
#include "settings/settings_compare.h"

namespace quellmark {

// Every record is plain data with a defaulted comparison that covers each field in order, and
// OwnedOptional compares battery profiles by value, so the defaulted forms give exact equality.

namespace {
// Each thread counts its own copies, so no lock is needed and clones on other threads do not
// disturb a test. The count is never reset here; measure a path by the difference between two
// readings.
thread_local std::uint64_t clones_made = 0;
}  // namespace

Settings clone_settings(const Settings& settings) {
  ++clones_made;
  return settings;
}
std::uint64_t settings_clone_count() { return clones_made; }
bool settings_eq(const Settings& a, const Settings& b) { return a == b; }

ByTimeRule clone_by_time_rule(const ByTimeRule& rule) { return rule; }
ByCpuLoadRule clone_by_cpu_load_rule(const ByCpuLoadRule& rule) { return rule; }
AdaptiveEngineProcessSettings clone_adaptive_engine_process_settings(
    const AdaptiveEngineProcessSettings& settings) {
  return settings;
}
std::vector<AdaptiveEnginePreset> clone_adaptive_engine_presets(
    const std::vector<AdaptiveEnginePreset>& presets) {
  return presets;
}

// Vector equality compares the sizes and then the elements pairwise, so {A, B} and {B, A} differ
// although they hold the same rules. The other list comparisons below behave alike.
bool by_cpu_load_rules_eq(const std::vector<ByCpuLoadRule>& a,
                          const std::vector<ByCpuLoadRule>& b) {
  return a == b;
}
bool adaptive_engine_preset_eq(const AdaptiveEnginePreset& a, const AdaptiveEnginePreset& b) {
  return a == b;
}
bool adaptive_engine_process_settings_eq(const AdaptiveEngineProcessSettings& a,
                                         const AdaptiveEngineProcessSettings& b) {
  return a == b;
}
bool priority_settings_eq(const ProcessPrioritySettings& a, const ProcessPrioritySettings& b) {
  return a == b;
}
bool priority_settings_eq(const ThreadPrioritySettings& a, const ThreadPrioritySettings& b) {
  return a == b;
}
bool priority_settings_eq(const IoPrioritySettings& a, const IoPrioritySettings& b) {
  return a == b;
}
bool priority_settings_eq(const GpuPrioritySettings& a, const GpuPrioritySettings& b) {
  return a == b;
}
bool priority_settings_eq(const MemoryPrioritySettings& a, const MemoryPrioritySettings& b) {
  return a == b;
}
bool priority_settings_eq(const DynamicPriorityBoostSettings& a,
                          const DynamicPriorityBoostSettings& b) {
  return a == b;
}
bool exclusion_rules_eq(const std::vector<ProcessExclusionRule>& a,
                        const std::vector<ProcessExclusionRule>& b) {
  return a == b;
}
bool app_suspension_rules_eq(const std::vector<AppSuspensionRule>& a,
                             const std::vector<AppSuspensionRule>& b) {
  return a == b;
}
bool background_efficiency_rules_eq(const std::vector<BackgroundEfficiencyRule>& a,
                                    const std::vector<BackgroundEfficiencyRule>& b) {
  return a == b;
}

void clone_adaptive_engine_presets_from(std::vector<AdaptiveEnginePreset>& target,
                                        const std::vector<AdaptiveEnginePreset>& source) {
  // The standard forbids assign from iterators into the vector itself, so a self-copy is skipped.
  // Otherwise the vector reallocates only when the source holds more elements than the target has
  // capacity for.
  if (&target != &source) target.assign(source.begin(), source.end());
}
void clone_cpu_allocation_presets_from(std::vector<CpuAllocationPreset>& target,
                                       const std::vector<CpuAllocationPreset>& source) {
  if (&target != &source) target.assign(source.begin(), source.end());
}
void clone_tuning_presets_from(std::vector<AdvancedPowerPlanTuningPreset>& target,
                               const std::vector<AdvancedPowerPlanTuningPreset>& source) {
  if (&target != &source) target.assign(source.begin(), source.end());
}

// Entry i belongs to page i + 7, so page 16 is entry 9. Keep an explicit nullptr for a page
// without a switch: dropping one shifts every later page to a wrong feature, and the array still
// compiles with its tail filled by nullptr. The `-> bool&` is needed because a lambda otherwise
// returns a copy, which does not fit the accessor type.
const std::array<FeatureEnabledAccessor, 25> FEATURE_ENABLED_FLAGS = {
    [](Settings& s) -> bool& { return s.by_activity.enabled; },              // 7
    [](Settings& s) -> bool& { return s.by_cpu_load.enabled; },              // 8
    nullptr,                                                                 // 9 tuning
    [](Settings& s) -> bool& { return s.process_priority.enabled; },         // 10
    [](Settings& s) -> bool& { return s.thread_priority.enabled; },          // 11
    [](Settings& s) -> bool& { return s.dynamic_priority_boost.enabled; },   // 12
    [](Settings& s) -> bool& { return s.cpu_limiter.enabled; },              // 13
    [](Settings& s) -> bool& { return s.cpu_sets_soft.enabled; },            // 14
    nullptr,                                                                 // 15 process list
    [](Settings& s) -> bool& { return s.adaptive_engine.enabled; },          // 16
    [](Settings& s) -> bool& { return s.background_efficiency.enabled; },    // 17
    [](Settings& s) -> bool& { return s.app_suspension.enabled; },           // 18
    [](Settings& s) -> bool& { return s.by_running_app.enabled; },           // 19
    [](Settings& s) -> bool& { return s.io_priority.enabled; },              // 20
    [](Settings& s) -> bool& { return s.gpu_priority.enabled; },             // 21
    [](Settings& s) -> bool& { return s.memory_priority.enabled; },          // 22
    [](Settings& s) -> bool& { return s.memory_trim.enabled; },              // 23
    [](Settings& s) -> bool& { return s.processor_affinity_hard.enabled; },  // 24
    [](Settings& s) -> bool& { return s.by_foreground.enabled; },            // 25
    [](Settings& s) -> bool& { return s.by_time.enabled; },                  // 26
    nullptr,                                                                 // 27 action log
    nullptr,                                                                 // 28
    nullptr,                                                                 // 29
    nullptr,                                                                 // 30
    [](Settings& s) -> bool& { return s.timer_resolution.enabled; },         // 31
};

bool* feature_enabled_flag(Settings& settings, std::size_t page_id) {
  if (page_id < kFeatureEnabledFlagsFirstPage) return nullptr;
  // The subtraction is unsigned and would wrap for a page below 7, hence the test before it. Page
  // 31 gives 24, the last entry; page 32 gives 25 and fails the size test, which must run before
  // the entry is read.
  const std::size_t index = page_id - kFeatureEnabledFlagsFirstPage;
  if (index >= FEATURE_ENABLED_FLAGS.size() || FEATURE_ENABLED_FLAGS[index] == nullptr) {
    return nullptr;
  }
  // The pointer leads into `settings` and is usable only as long as that object lives.
  return &FEATURE_ENABLED_FLAGS[index](settings);
}

}  // namespace quellmark
