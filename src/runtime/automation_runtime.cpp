#include "runtime/automation_runtime.h"

#include <exception>
#include <utility>
#include <vector>

#include "core/fault_text.h"
#include "core/windows_path.h"
#include "observation/process_snapshot.h"
#include "recovery/crash_recovery_message.h"
#include "recovery/recovery_helper.h"
#include "runtime/work_predicates.h"

namespace quellmark {

namespace {

bool work_configured(const Settings& settings) {
  return automation_work_configured(settings) ||
         (settings.on_battery && automation_work_configured(*settings.on_battery));
}

}  // namespace

AutomationRuntime::AutomationRuntime(std::shared_ptr<RuntimeShared> shared, RunnerServices services,
                                     SelfPowerCell& self_power,
                                     platform::OwnProcessPower& own_power,
                                     std::shared_ptr<WindowVisibilityCallback> visibility_hook)
    : shared_(std::move(shared)),
      services_(std::move(services)),
      self_power_(self_power),
      own_power_(own_power),
      visibility_hook_(std::move(visibility_hook)) {}

AutomationRuntime::~AutomationRuntime() { (void)shutdown_automation_runtime(); }

bool AutomationRuntime::runner_running() {
  std::lock_guard lock(runner_mutex_);
  return runner_ && !runner_->outcome->finished.load(std::memory_order_acquire);
}

void AutomationRuntime::ensure_automation_worker(std::shared_ptr<const Settings> settings,
                                                 bool force) {
  std::lock_guard supervisor(supervisor_lock_);
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->state.stopped) return;
  }
  std::lock_guard slot(runner_mutex_);
  bool worker_running = false;
  {
    std::lock_guard lock(shared_->mutex);
    worker_running = shared_->state.worker_running;
  }
  if (runner_ && (runner_->outcome->finished.load(std::memory_order_acquire) || !worker_running)) {
    RunnerSlot ended = std::move(*runner_);
    runner_.reset();
    ended.thread.join();
    if (ended.outcome->faulted) {
      shared_->set_runtime_error("Background automation worker panicked unexpectedly: " +
                                 ended.outcome->fault);
    } else if (ended.outcome->failure) {
      shared_->set_runtime_error("Background automation worker exited unexpectedly: " +
                                 *ended.outcome->failure);
    }
    std::lock_guard lock(shared_->mutex);
    shared_->state.worker_running = false;
  }
  if (runner_) return;
  if (!force && !(settings && work_configured(*settings))) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->state.worker_running = true;
  }
  auto outcome = std::make_shared<RunnerOutcome>();
  std::shared_ptr<RuntimeShared> shared = shared_;
  RunnerServices* services = &services_;
  std::thread thread([shared, services, outcome]() {
    try {
      outcome->failure = automation_runner_loop(*shared, *services);
    } catch (...) {
      // Recorded while the fault is fresh; the supervisor reports it at its next call.
      report_current_fault("Background automation worker panicked");
      outcome->faulted = true;
      outcome->fault = current_fault_text();
    }
    outcome->finished.store(true, std::memory_order_release);
  });
  runner_ = RunnerSlot{std::move(thread), std::move(outcome)};
}

void AutomationRuntime::start_windows_event_thread(std::shared_ptr<const Settings> settings) {
  std::lock_guard supervisor(supervisor_lock_);
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->state.stopped) return;
  }
  std::lock_guard slot(event_thread_mutex_);
  const bool needed = settings && windows_event_watcher_needed(*settings);
  if (!needed) {
    event_thread_.reset();
  } else if (!event_thread_ && services_.seams.activity) {
    std::shared_ptr<RuntimeShared> shared = shared_;
    auto callback = std::make_shared<const platform::WindowsEventCallback>(
        [shared](platform::WindowsEventKind kind) { record_windows_event(*shared, kind); });
    platform::MessageLoopStart started =
        services_.seams.activity->message_loops.start_windows_event_watcher(std::move(callback));
    if (started) {
      event_thread_ = std::move(*started);
    } else if (started.error().reported) {
      shared_->set_runtime_error(started.error().text);
    } else {
      shared_->set_runtime_error("Windows event watcher did not start: " + started.error().text);
    }
  }
  std::lock_guard lock(shared_->mutex);
  const bool running = event_thread_ != nullptr;
  if (shared_->state.event_thread_running != running) {
    shared_->state.event_thread_running = running;
    shared_->wake_runner_locked();
  }
}

void AutomationRuntime::start_input_hook_thread(std::shared_ptr<const Settings> settings) {
  std::lock_guard supervisor(supervisor_lock_);
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->state.stopped) return;
  }
  std::lock_guard slot(input_hooks_mutex_);
  if (!settings || !input_hooks_needed(*settings)) {
    input_hooks_.reset();
    input_hook_pair_ = {};
    shared_->reset_input_activity(false, false);
    return;
  }
  const InputHookPair wanted = wanted_input_hooks(*settings);
  if (input_hooks_ && input_hook_pair_ == wanted) return;
  input_hooks_.reset();
  input_hook_pair_ = {};
  shared_->reset_input_activity(false, false);
  if ((!wanted.keyboard && !wanted.mouse) || !services_.seams.activity) return;
  std::shared_ptr<RuntimeShared> shared = shared_;
  platform::KeyState* keys = &services_.seams.activity->keys;
  auto callback = std::make_shared<const platform::RawInputCallback>(
      [shared, keys](const platform::RawInputEvent& event) {
        if (const InputActivityFlags flags = classify_input_event(event, *keys))
          record_input_activity(*shared, flags);
      });
  platform::MessageLoopStart started = services_.seams.activity->message_loops.start_input_hooks(
      wanted.keyboard, wanted.mouse, std::move(callback));
  if (started) {
    input_hooks_ = std::move(*started);
    input_hook_pair_ = wanted;
    shared_->reset_input_activity(wanted.keyboard, wanted.mouse);
  } else if (started.error().reported) {
    shared_->set_runtime_error(started.error().text);
  } else {
    shared_->set_runtime_error("Input hooks did not start: " + started.error().text);
  }
}

Result<void, RuntimeRequestError> AutomationRuntime::enqueue_runtime_command(
    RuntimeCommand command) {
  std::shared_ptr<const Settings> settings;
  {
    std::lock_guard lock(shared_->mutex);
    RuntimeSharedState& record = shared_->state;
    if (record.stopped) return err(RuntimeRequestError::stopped());
    if (record.commands.size() >= kRuntimeCommandQueueLimit)
      return err(RuntimeRequestError::queue_full());
    record.commands.push_back(std::move(command));
    shared_->wake_runner_locked();
    settings = record.settings;
  }
  ensure_automation_worker(std::move(settings), true);
  return {};
}

AutomationRuntime::QueuedReply AutomationRuntime::queue_app_suspension_request(
    std::string_view executable_path, bool freeze) {
  std::string normalized = normalize_process_path(executable_path);
  if (!is_absolute_windows_path(normalized)) {
    return err(RuntimeRequestError::failed("App Suspension requires an absolute executable path."));
  }
  auto [sender, receiver] = make_one_shot<RuntimeCommandReply>();
  return queue(
      RuntimeCommand::app_suspension_request(std::move(normalized), freeze, std::move(sender)),
      std::move(receiver));
}

AutomationRuntime::QueuedReply AutomationRuntime::queue_memory_trim_now() {
  auto [sender, receiver] = make_one_shot<RuntimeCommandReply>();
  return queue(RuntimeCommand::trim_memory_now(std::move(sender)), std::move(receiver));
}

bool AutomationRuntime::crash_protection_off() {
  return recovery_commands_blocked(services_.control.recovery) ||
         crash_recovery_message().has_value();
}

std::optional<RuntimeSnapshot> AutomationRuntime::poll_runtime_snapshot(std::uint64_t seen) {
  if (seen == shared_->status_generation_hint.load(std::memory_order_acquire)) return std::nullopt;
  std::lock_guard lock(shared_->mutex);
  RuntimeSharedState& record = shared_->state;
  if (seen == record.status_generation) return std::nullopt;
  RuntimeSnapshot snapshot;
  snapshot.status = record.status;
  snapshot.power_plan_status = record.power_plan_status;
  snapshot.action_log_entries = record.action_log_entries;
  snapshot.action_summaries = record.action_summaries;
  snapshot.status_generation = record.status_generation;
  snapshot.theme_generation = record.theme_generation;
  snapshot.gate_calls_missing = process_gate_calls_missing();
  // After shutdown the final error stays readable.
  if (record.stopped) {
    snapshot.runtime_error = record.runtime_error;
  } else {
    snapshot.runtime_error = std::exchange(record.runtime_error, std::nullopt);
  }
  return snapshot;
}

void AutomationRuntime::request_action_log_clear() {
  std::lock_guard lock(shared_->mutex);
  RuntimeSharedState& record = shared_->state;
  if (record.stopped) return;
  record.action_log_entries = std::make_shared<const std::vector<ActionLogEntry>>();
  record.action_summaries = std::make_shared<const ActionSummaries>();
  shared_->bump_status_generation_locked();
  record.pending.clear_action_log = true;
  shared_->wake_runner_locked();
}

std::optional<SuppressedExecutables> AutomationRuntime::take_suppressed_executables(
    std::uint64_t& seen) {
  if (seen == shared_->suppressed_generation.load(std::memory_order_acquire)) return std::nullopt;
  std::lock_guard lock(shared_->mutex);
  const std::uint64_t generation = shared_->suppressed_generation.load(std::memory_order_acquire);
  if (seen == generation) return std::nullopt;
  RuntimeSharedState& record = shared_->state;
  if (record.suppressed_retry_after && shared_->clock.now() < *record.suppressed_retry_after)
    return std::nullopt;
  seen = generation;
  record.suppressed_pending_revision.reset();
  record.suppressed_retry_after.reset();
  return std::exchange(record.suppressed, SuppressedExecutables{});
}

void AutomationRuntime::return_suppressed_executables(SuppressedExecutables lists) {
  std::lock_guard lock(shared_->mutex);
  RuntimeSharedState& record = shared_->state;
  if (record.stopped) return;
  for (std::size_t i = 0; i < lists.executables.size(); ++i)
    merge_suppressed_paths(lists.executables[i], record.suppressed.executables[i]);
  record.suppressed.revision = record.persisted_revision;
  record.suppressed_pending_revision = record.persisted_revision;
  record.suppressed_retry_after = shared_->clock.now() + std::chrono::seconds(5);
  shared_->suppressed_generation.fetch_add(1, std::memory_order_acq_rel);
}

std::optional<std::string> AutomationRuntime::shutdown_automation_runtime() {
  std::lock_guard supervisor(supervisor_lock_);
  std::lock_guard result_lock(shutdown_mutex_);
  if (shut_down_) return shutdown_result_;

  std::vector<RuntimeCommand> waiting;
  {
    std::lock_guard lock(shared_->mutex);
    RuntimeSharedState& record = shared_->state;
    if (!record.stopped) {
      record.stopped = true;
      for (RuntimeCommand& command : record.commands)
        waiting.push_back(std::move(command));
      record.commands.clear();
    }
  }
  for (RuntimeCommand& command : waiting)
    reply_runtime_command(std::move(command), RuntimeRequestError::stopped());
  shared_->wake_all_waiters();

  {
    std::lock_guard slot(event_thread_mutex_);
    event_thread_.reset();
  }
  {
    std::lock_guard slot(input_hooks_mutex_);
    input_hooks_.reset();
    input_hook_pair_ = {};
  }

  {
    std::lock_guard lock(visibility_mutex_);
    std::shared_ptr<WindowVisibilityCallback> hook = std::move(visibility_hook_);
    if (hook) clear_window_visibility_hook_if(hook.get());
  }

  std::vector<std::string> texts;
  std::optional<RunnerSlot> runner;
  {
    std::lock_guard slot(runner_mutex_);
    runner = std::move(runner_);
    runner_.reset();
    if (runner) {
      runner->thread.join();
      if (runner->outcome->faulted) {
        texts.push_back("Background automation worker panicked during shutdown: " +
                        runner->outcome->fault);
      } else if (runner->outcome->failure) {
        texts.push_back("Background automation worker shutdown failed: " +
                        *runner->outcome->failure);
      }
    }
  }

  {
    std::lock_guard lock(self_power_.mutex);
    if (!self_power_.closed) {
      self_power_.state.requested_hidden = false;
      self_power_.state.requested_eco = false;
      auto restored = apply_self_power(own_power_, self_power_.state, true, services_.clock.now());
      if (restored) {
        self_power_.closed = true;
      } else {
        texts.push_back("Quellmark self-power restoration failed: " + restored.error().message);
      }
    }
  }

  shut_down_ = true;
  if (texts.empty()) return std::nullopt;
  std::string joined;
  for (const std::string& text : texts) {
    if (!joined.empty()) joined += ' ';
    joined += text;
  }
  shared_->set_runtime_error(joined);
  shutdown_result_ = joined;
  return shutdown_result_;
}

void AutomationRuntime::reapply_self_power(bool efficiency) {
  std::optional<std::string> failure;
  {
    std::lock_guard lock(self_power_.mutex);
    if (self_power_.closed) return;
    self_power_.state.requested_eco = efficiency;
    auto applied = apply_self_power(own_power_, self_power_.state, false, services_.clock.now());
    if (!applied) failure = applied.error().message;
  }
  if (failure) shared_->set_runtime_error(std::move(failure));
}

void publish_runtime_config(AutomationRuntime& runtime, const PublishedSettings& published) {
  RuntimeShared& shared = runtime.shared();
  bool changed = false;
  {
    std::lock_guard lock(shared.mutex);
    RuntimeSharedState& record = shared.state;
    if (record.stopped) return;
    record.persisted_revision = published.persisted_revision;
    if (record.suppressed_pending_revision) {
      record.suppressed_pending_revision = published.persisted_revision;
      record.suppressed.revision = published.persisted_revision;
    }
    if (published.generation != record.settings_generation && published.snapshot) {
      record.settings = published.snapshot;
      record.settings_generation = published.generation;
      record.pending.settings_changed = true;
      shared.wake_runner_locked();
      changed = true;
    }
  }
  if (changed) {
    runtime.ensure_automation_worker(published.snapshot, false);
    runtime.start_windows_event_thread(published.snapshot);
    runtime.start_input_hook_thread(published.snapshot);
  }
  if (!published.snapshot) return;
  const Settings& settings = *published.snapshot;
  runtime.reapply_self_power(settings.adaptive_engine.enabled ||
                             (settings.on_battery && settings.on_battery->adaptive_engine.enabled));
}

}  // namespace quellmark
