#include "runtime/runtime_shared.h"

#include "core/diagnostics_log.h"
#include "core/text.h"
#include "core/windows_path.h"
#include "features/feature_pass.h"
#include "features/running_app_match.h"
#ifdef QUELLMARK_SEEDED_ACTION_LOG
#include "runtime/seeded_action_log.h"
#endif

namespace quellmark {

RuntimeShared::RuntimeShared(RuntimeSharedStart start, platform::WakeWords& words,
                             const Clock& time)
    : wake_words(words), clock(time) {
  state.status = std::make_shared<const RuntimeStatus>(initial_runtime_status());
  state.power_plan_status = std::make_shared<const PowerPlanStatus>();
  state.action_log_entries = std::make_shared<const std::vector<ActionLogEntry>>();
  state.action_summaries = std::make_shared<const ActionSummaries>();
#ifdef QUELLMARK_SEEDED_ACTION_LOG
  // Shown before the runner's first cycle, which may never come while automation is off.
  {
    ActionLog seeded(time);
    seed_action_log(seeded, QUELLMARK_SEEDED_ACTION_LOG);
    state.action_log_entries =
        std::make_shared<const std::vector<ActionLogEntry>>(action_log_entries(seeded));
    ActionSummaries copied;
    for (const auto& [feature, summary] : seeded.summaries)
      copied.emplace(feature, clone_feature_action_summary(summary));
    state.action_summaries = std::make_shared<const ActionSummaries>(std::move(copied));
  }
#endif
  state.settings = std::move(start.settings);
  if (!state.settings) state.settings = std::make_shared<const Settings>(default_settings());
  state.settings_generation = start.settings_generation;
  state.persisted_revision = start.persisted_revision;
}

void RuntimeShared::bump_status_generation_locked() {
  ++state.status_generation;
  status_generation_hint.store(state.status_generation, std::memory_order_release);
}

void RuntimeShared::wake_runner_locked() {
  ++state.change_counter;
  wake_word.fetch_add(1, std::memory_order_acq_rel);
  wake_words.wake_one(wake_word);
}

void RuntimeShared::wake_all_waiters() {
  wake_word.fetch_add(1, std::memory_order_acq_rel);
  wake_words.wake_all(wake_word);
}

void RuntimeShared::set_runtime_error(std::optional<std::string> text) {
  std::lock_guard lock(mutex);
  // A failure that went away and comes back is logged again, even after a poll took it.
  if (!text) state.logged_runtime_error.reset();
  if (!text && !state.runtime_error) return;
  if (text && state.runtime_error && *text == *state.runtime_error) return;
  if (text) {
    if (text != state.logged_runtime_error) {
      // Handing the record to the diagnostics writer's queue never blocks.
      write_diagnostics_line(log_level::error, *text);
      state.logged_runtime_error = *text;
    }
    state.runtime_error = std::move(text);
  } else {
    state.runtime_error.reset();
  }
  bump_status_generation_locked();
}

void RuntimeShared::reset_input_activity(bool keyboard, bool mouse) {
  std::lock_guard lock(mutex);
  const Instant now = clock.now();
  state.last_keyboard_input = keyboard ? std::optional<Instant>(now) : std::nullopt;
  state.last_mouse_input = mouse ? std::optional<Instant>(now) : std::nullopt;
  state.pending.input_activity = true;
  wake_runner_locked();
}

void RuntimeShared::set_ui_waker(std::function<void()> waker) {
  std::lock_guard lock(ui_waker_mutex_);
  ui_waker_ = std::move(waker);
}

void RuntimeShared::wake_ui() {
  std::lock_guard lock(ui_waker_mutex_);
  if (ui_waker_) ui_waker_();
}

void RuntimeShared::publish_priority_defaults(ScheduledStep step,
                                              const PriorityDefaultsStatus& status) {
  switch (step) {
    case ScheduledStep::ProcessPriority:
      return publish_pass_result(&RuntimeStatus::process_priority,
                                 ReportedExecutableList::ProcessPriority, status,
                                 status.suppressed_executables);
    case ScheduledStep::IoPriority:
      return publish_pass_result(&RuntimeStatus::io_priority, ReportedExecutableList::IoPriority,
                                 status, status.suppressed_executables);
    case ScheduledStep::DynamicPriorityBoost:
      return publish_pass_result(&RuntimeStatus::dynamic_priority_boost,
                                 ReportedExecutableList::DynamicPriorityBoost, status,
                                 status.suppressed_executables);
    default:
      // No other step has a priority defaults block.
      return;
  }
}

void RuntimeShared::publish_adaptive_engine(const AdaptiveEngineStatus& status) {
  publish_pass_result(&RuntimeStatus::adaptive_engine, ReportedExecutableList::AdaptiveEngine,
                      status, status.name_list);
}

void RuntimeShared::publish_app_suspension(const AppSuspensionStatus& status) {
  publish_pass_result(&RuntimeStatus::app_suspension, ReportedExecutableList::AppSuspension, status,
                      status.suppressed_executables);
}

void RuntimeShared::publish_cpu_limiter(const CpuLimiterStatus& status) {
  publish_pass_result(&RuntimeStatus::cpu_limiter, ReportedExecutableList::CpuLimiter, status,
                      status.suppressed_executables);
}

void RuntimeShared::publish_running_app(const RunningAppMatch* match) {
  RunningAppStatus texts;
  if (match) {
    texts.label = match->label;
    texts.process_name = match->process_name;
    texts.power_plan_guid = match->power_plan_guid;
  }
  publish_pass_result(&RuntimeStatus::by_running_app, std::nullopt, texts, {});
}

void RuntimeShared::publish_timer_resolution(const TimerResolutionStatus& status) {
  publish_pass_result(&RuntimeStatus::timer_resolution, std::nullopt, status, {});
}

void RuntimeShared::publish_thread_priority(const ThreadPriorityStatus& status) {
  publish_pass_result(&RuntimeStatus::thread_priority, ReportedExecutableList::ThreadPriority,
                      status, status.suppressed_executables);
}

void RuntimeShared::publish_gpu_priority(const GpuPriorityStatus& status) {
  publish_pass_result(&RuntimeStatus::gpu_priority, ReportedExecutableList::GpuPriority, status,
                      status.defaults.suppressed_executables);
}

void RuntimeShared::publish_background_efficiency(const BackgroundEfficiencyStatus& status) {
  publish_pass_result(&RuntimeStatus::background_efficiency, std::nullopt, status, {});
}

void RuntimeShared::publish_memory_priority(const MemoryPriorityStatus& status) {
  publish_pass_result(&RuntimeStatus::memory_priority, ReportedExecutableList::MemoryPriority,
                      status, status.suppressed_executables);
}

void RuntimeShared::publish_memory_trim(const MemoryTrimStatus& status) {
  publish_pass_result(&RuntimeStatus::memory_trim, ReportedExecutableList::MemoryTrim, status,
                      status.reported_executables);
}

void RuntimeShared::publish_cpu_allocation(ScheduledStep step, const CpuAllocationStatus& status) {
  switch (step) {
    case ScheduledStep::CpuSetsSoft:
      return publish_pass_result(&RuntimeStatus::cpu_sets_soft, ReportedExecutableList::CpuSetsSoft,
                                 status, status.suppressed_executables);
    case ScheduledStep::ProcessorAffinityHard:
      return publish_pass_result(&RuntimeStatus::processor_affinity_hard,
                                 ReportedExecutableList::ProcessorAffinityHard, status,
                                 status.suppressed_executables);
    default:
      // No other step has a CPU allocation block.
      return;
  }
}

void RuntimeShared::merge_reported_locked(ReportedExecutableList list,
                                          const std::vector<std::string>& reported) {
  if (reported.empty()) return;
  auto& target = state.suppressed.executables[static_cast<std::size_t>(list)];
  if (!merge_suppressed_paths(reported, target)) return;
  if (!state.suppressed_pending_revision)
    state.suppressed_pending_revision = state.persisted_revision;
  state.suppressed.revision = *state.suppressed_pending_revision;
  suppressed_generation.fetch_add(1, std::memory_order_acq_rel);
  std::lock_guard waker_lock(ui_waker_mutex_);
  if (ui_waker_) ui_waker_();
}

bool merge_suppressed_paths(const std::vector<std::string>& reported,
                            std::vector<std::string>& list) {
  const std::size_t before = list.size();
  for (const std::string& path : reported) {
    std::string normalized = normalize_process_path(path);
    if (!is_absolute_windows_path(normalized)) continue;
    bool present = false;
    for (const std::string& existing : list) {
      if (ascii_iequals(normalize_process_path(existing), normalized)) {
        present = true;
        break;
      }
    }
    if (!present) list.push_back(std::move(normalized));
  }
  return list.size() != before;
}

}  // namespace quellmark
