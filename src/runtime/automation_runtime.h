#pragma once

// The handle through which the program drives the automation runtime: it starts the runner when
// there is work, replaces one that ended or faulted the next time settings are published or a
// command is queued, queues requests, hands out the published results, and shuts everything down
// once, restoring every change.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/result.h"
#include "platform/own_process_power.h"
#include "recovery/self_power.h"
#include "runtime/event_callbacks.h"
#include "runtime/process_command_queue.h"
#include "runtime/runner.h"
#include "runtime/runtime_shared.h"
#include "runtime/visibility_hook.h"
#include "settings/settings_store.h"

namespace quellmark {

// The interface's copy of the published results.
struct RuntimeSnapshot {
  std::optional<std::string> runtime_error;
  std::shared_ptr<const RuntimeStatus> status;
  std::shared_ptr<const PowerPlanStatus> power_plan_status;
  SharedActionLogEntries action_log_entries;
  SharedActionSummaries action_summaries;
  std::uint64_t status_generation = 0;
  std::uint64_t theme_generation = 0;
  // The system lacks a call the process gate needs, so no process will be changed.
  bool gate_calls_missing = false;
};

class AutomationRuntime final : public ProcessCommandQueue {
 public:
  // `self_power` and the services outlive the runtime.
  AutomationRuntime(std::shared_ptr<RuntimeShared> shared, RunnerServices services,
                    SelfPowerCell& self_power, platform::OwnProcessPower& own_power,
                    std::shared_ptr<WindowVisibilityCallback> visibility_hook);
  ~AutomationRuntime();

  AutomationRuntime(const AutomationRuntime&) = delete;
  AutomationRuntime& operator=(const AutomationRuntime&) = delete;

  RuntimeShared& shared() { return *shared_; }

  void ensure_automation_worker(std::shared_ptr<const Settings> settings, bool force);
  // Start, restart or stop the Windows event watcher and the input-hook thread for a snapshot;
  // a thread that does not start becomes the runtime error and is tried again with the next
  // snapshot.
  void start_windows_event_thread(std::shared_ptr<const Settings> settings);
  void start_input_hook_thread(std::shared_ptr<const Settings> settings);
  Result<void, RuntimeRequestError> enqueue_runtime_command(RuntimeCommand command) override;

  // The interface's other requests, each with its own reply channel like the process actions.
  QueuedReply queue_app_suspension_request(std::string_view executable_path, bool freeze);
  QueuedReply queue_memory_trim_now();

  std::optional<RuntimeSnapshot> poll_runtime_snapshot(std::uint64_t seen);
  // No watchdog takes commands, so no change can be made: it could not be started, it ended or
  // missed an acknowledgement and no replacement holds the journal yet, or none could be
  // started. Never waits for the recovery client's lock.
  bool crash_protection_off();
  void request_action_log_clear();
  std::optional<SuppressedExecutables> take_suppressed_executables(std::uint64_t& seen);
  void return_suppressed_executables(SuppressedExecutables lists);
  // Stops everything once, writing a failure to the diagnostics log as one line; every call
  // answers with that failure.
  std::optional<std::string> shutdown_automation_runtime();

  // Re-applies the program's own power with the efficiency request; a failure becomes the
  // runtime error. Does nothing once the shutdown restored the own process.
  void reapply_self_power(bool efficiency);

  // Whether a runner thread is running now (for tests and the entry).
  bool runner_running();

 private:
  struct RunnerOutcome {
    std::atomic<bool> finished{false};
    bool faulted = false;
    std::string fault;
    std::optional<std::string> failure;
  };
  struct RunnerSlot {
    std::thread thread;
    std::shared_ptr<RunnerOutcome> outcome;
  };

  std::shared_ptr<RuntimeShared> shared_;
  RunnerServices services_;
  SelfPowerCell& self_power_;
  platform::OwnProcessPower& own_power_;

  std::mutex supervisor_lock_;
  std::mutex shutdown_mutex_;
  bool shut_down_ = false;
  std::optional<std::string> shutdown_result_;
  std::mutex runner_mutex_;
  std::optional<RunnerSlot> runner_;
  std::mutex visibility_mutex_;
  std::shared_ptr<WindowVisibilityCallback> visibility_hook_;
  std::mutex event_thread_mutex_;
  std::unique_ptr<platform::MessageLoopThread> event_thread_;
  std::mutex input_hooks_mutex_;
  std::unique_ptr<platform::MessageLoopThread> input_hooks_;
  InputHookPair input_hook_pair_;
};

// The settings store published a snapshot: hand it to the runner and re-apply the program's own
// power for it.
void publish_runtime_config(AutomationRuntime& runtime, const PublishedSettings& published);

}  // namespace quellmark
