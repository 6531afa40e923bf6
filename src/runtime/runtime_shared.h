#pragma once

// The one record through which the interface, the runner and the callbacks talk: requests towards
// the runner (commands, the newest settings, event flags, the stop flag), results towards the
// interface (status, action log, runtime error, executables that kept failing), and the word the
// runner sleeps on. Under its lock nothing waits, joins, writes a file or asks the system.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "platform/wake_word.h"
#include "features/action_log.h"
#include "features/pass_publisher.h"
#include "power/power_plan_records.h"
#include "runtime/runtime_command.h"
#include "runtime/runtime_status.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace quellmark {

// Twelve lists of executables that reached the failure threshold, and the persisted revision
// they are meant for.
using SuppressedExecutables = SuppressedExecutablesPatch;

inline constexpr std::size_t kRuntimeCommandQueueLimit = 32;

using SharedActionLogEntries = std::shared_ptr<const std::vector<ActionLogEntry>>;
using SharedActionSummaries = std::shared_ptr<const ActionSummaries>;

// Events that happened since the runner last looked; set by their writers, cleared by the runner.
struct PendingFlags {
  bool settings_changed = false;
  bool foreground_changed = false;
  bool window_created = false;
  bool power_changed = false;
  bool session_changed = false;
  bool settings_or_time_changed = false;
  bool theme_changed = false;
  bool input_activity = false;
  bool suspension_shortcut_pressed = false;
  bool suspension_mouse_pressed = false;
  bool clear_action_log = false;
};

// The members behind the record's lock.
struct RuntimeSharedState {
  std::optional<std::uint64_t> suppressed_pending_revision;
  SuppressedExecutables suppressed;
  std::deque<RuntimeCommand> commands;
  std::optional<std::string> runtime_error;
  // The text last written to the diagnostics log. The interface's poll takes the shown error, so
  // a failure that repeats on every attempt would otherwise be logged after every poll.
  std::optional<std::string> logged_runtime_error;
  std::shared_ptr<const RuntimeStatus> status;
  std::shared_ptr<const PowerPlanStatus> power_plan_status;
  SharedActionLogEntries action_log_entries;
  SharedActionSummaries action_summaries;
  std::uint64_t status_generation = 1;
  std::uint64_t theme_generation = 0;
  std::optional<Instant> suppressed_retry_after;
  std::optional<Instant> last_keyboard_input;
  std::optional<Instant> last_mouse_input;
  std::shared_ptr<const Settings> settings;
  std::uint64_t settings_generation = 0;
  std::uint64_t persisted_revision = 0;
  std::uint64_t change_counter = 0;
  PendingFlags pending;
  bool event_thread_running = false;
  bool worker_running = false;
  bool stopped = false;
};

// The first published settings: the snapshot, its generation and the persisted revision.
struct RuntimeSharedStart {
  std::shared_ptr<const Settings> settings;
  std::uint64_t settings_generation = 0;
  std::uint64_t persisted_revision = 0;
};

class RuntimeShared final : public PassPublisher {
 public:
  RuntimeShared(RuntimeSharedStart start, platform::WakeWords& wake_words, const Clock& clock);

  RuntimeShared(const RuntimeShared&) = delete;
  RuntimeShared& operator=(const RuntimeShared&) = delete;

  // Stores or clears the runtime error; a text other than the one logged last is also written to
  // the diagnostics log. Clearing forgets the logged text too.
  void set_runtime_error(std::optional<std::string> text);
  // Restarts the input instants when the input hooks start, change or stop.
  void reset_input_activity(bool keyboard, bool mouse);
  void set_ui_waker(std::function<void()> waker);
  // Asks the interface to collect what was left for it.
  void wake_ui();

  // Merges a pass's reported executables into its mailbox list and replaces its status block
  // when the block changed. `list` absent: the feature reports nothing to the interface. The
  // block is compared, and the new record built, outside the lock the interface shares: under
  // it only the published reference is read and, when it changed, swapped.
  template <class Block>
  void publish_pass_result(Block RuntimeStatus::*block, std::optional<ReportedExecutableList> list,
                           const Block& value, const std::vector<std::string>& reported) {
    if (list && !reported.empty()) {
      std::lock_guard lock(mutex);
      merge_reported_locked(*list, reported);
    }
    for (;;) {
      std::shared_ptr<const RuntimeStatus> published;
      {
        std::lock_guard lock(mutex);
        published = state.status;
      }
      if (published && (*published).*block == value) return;
      auto next = std::make_shared<RuntimeStatus>(published ? *published : RuntimeStatus{});
      (*next).*block = value;
      std::lock_guard lock(mutex);
      // Another block was published meanwhile: compare again against that record.
      if (state.status != published) continue;
      state.status = std::move(next);
      bump_status_generation_locked();
      return;
    }
  }

  // Each priority defaults pass has its own status block and reported list.
  void publish_priority_defaults(ScheduledStep step, const PriorityDefaultsStatus& status) override;
  void publish_adaptive_engine(const AdaptiveEngineStatus& status) override;
  void publish_app_suspension(const AppSuspensionStatus& status) override;
  void publish_cpu_limiter(const CpuLimiterStatus& status) override;
  void publish_running_app(const RunningAppMatch* match) override;
  // Timer Resolution reports no executables.
  void publish_timer_resolution(const TimerResolutionStatus& status) override;
  void publish_thread_priority(const ThreadPriorityStatus& status) override;
  void publish_gpu_priority(const GpuPriorityStatus& status) override;
  void publish_memory_priority(const MemoryPriorityStatus& status) override;
  void publish_memory_trim(const MemoryTrimStatus& status) override;
  // Background Efficiency reports no executables.
  void publish_background_efficiency(const BackgroundEfficiencyStatus& status) override;
  // Each CPU allocation mode has its own status block and reported list.
  void publish_cpu_allocation(ScheduledStep step, const CpuAllocationStatus& status) override;

  // The steps every writer of runner inputs performs while holding the lock.
  void wake_runner_locked();
  void bump_status_generation_locked();
  // Wakes every thread waiting on the wake word (the runner's exit, the shutdown).
  void wake_all_waiters();

  std::mutex mutex;
  RuntimeSharedState state;  // guarded by `mutex`

  std::atomic<std::uint64_t> status_generation_hint{1};
  std::atomic<std::uint64_t> suppressed_generation{0};
  std::atomic<std::uint32_t> wake_word{0};

  platform::WakeWords& wake_words;
  const Clock& clock;

 private:
  void merge_reported_locked(ReportedExecutableList list, const std::vector<std::string>& reported);

  std::mutex ui_waker_mutex_;
  std::function<void()> ui_waker_;
};

// Adds the reported executables that are absolute and not yet listed; true when the list grew.
// The comparison is textual (normalized, ASCII case-insensitive): it runs under the record's lock.
bool merge_suppressed_paths(const std::vector<std::string>& reported,
                            std::vector<std::string>& list);

}  // namespace quellmark
