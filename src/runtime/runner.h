#pragma once

// The runner: the body of the automation worker thread. Each cycle takes what other threads left
// in the shared record, chooses the settings in force, decides which steps are due, runs the
// passes in their fixed order, publishes the action log and sleeps until the earliest due instant
// or a wake. It restores every change before it ends, whichever way it ends.

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "adaptive/adaptive_load.h"
#include "control/cpu_limiter.h"
#include "platform/audio_sessions.h"
#include "platform/connection_tables.h"
#include "platform/duty_cycle_timer.h"
#include "platform/machine_marks.h"
#include "platform/power_api.h"
#include "platform/process_termination.h"
#include "platform/working_set_trim.h"
#include "platform/power_source.h"
#include "platform/suspension_control.h"
#include "platform/system_timer.h"
#include "platform/thread_control.h"
#include "platform/time_zone.h"
#include "features/feature_pass.h"
#include "features/running_app_match.h"
#include "power/adaptive_plan_upkeep.h"
#include "power/power_plan_decision.h"
#include "runtime/optional_seams.h"
#include "runtime/runtime_command.h"
#include "runtime/runtime_shared.h"

namespace quellmark {

// Set while the main window is hidden to the notification area; the runner relaxes its cadence.
std::atomic<bool>& main_window_hidden();

using PassFactory = std::function<std::vector<std::unique_ptr<FeaturePass>>()>;
// Executes the commands a cycle took; each is answered exactly once.
using CommandExecutor =
    std::function<RuntimeCommandResults(std::vector<RuntimeCommand>& commands, PassCall& call)>;

// What a runner reaches the machine through.
struct RunnerServices {
  ControlContext& control;
  platform::ThreadControl& threads;
  platform::PowerSource& power;
  const Clock& clock;
  ObservationProviders providers;
  PassFactory make_passes;
  CommandExecutor execute_commands;
  OptionalSeams seams{};
  // The power plan calls; without them the runner leaves the active plan alone.
  platform::PowerApi* power_plans = nullptr;
  // What the CPU Limiter's worker runs on, made once with the first runner state: the worker may
  // outlive a pass call but never these services.
  std::optional<CpuLimiterMachine> cpu_limiter_machine{};
  // Marks the managed plan as in use for other sessions; without them no managed plan is made.
  platform::MachineMarks* marks = nullptr;
};

// The seams the passes of one call reach.
PassEnvironment pass_environment(RunnerServices& services);

// Answers a command with a failure and drops it with its targets.
void reply_runtime_command(RuntimeCommand&& command, RuntimeRequestError error);

// The passes of quellmark.exe, in cycle order.
std::vector<std::unique_ptr<FeaturePass>> default_feature_passes();
// Answers every command as unavailable (runners without the process actions).
RuntimeCommandResults answer_commands_unavailable(std::vector<RuntimeCommand>& commands,
                                                  PassCall& call);

// The values that set the schedule, recomputed every cycle.
struct RunnerCadence {
  std::chrono::milliseconds base{3000};
  std::chrono::milliseconds long_period{3000};
  std::chrono::milliseconds process_check{3000};
  std::chrono::milliseconds reaction{250};
};
RunnerCadence runner_cadence(const Settings& in_force, bool window_hidden);

// The settings the cycle works with: the battery profile while the machine runs on battery.
const Settings& settings_in_force(const Settings& snapshot,
                                  std::optional<platform::AcLine> ac_line);

// The runner's memory between cycles.
struct RunnerState {
  explicit RunnerState(Instant start, std::vector<std::unique_ptr<FeaturePass>> feature_passes);

  RunnerControls controls;
  // What each process instance's own facts are, kept from cycle to cycle for the passes.
  InstanceFacts instance_facts;
  std::vector<std::unique_ptr<FeaturePass>> passes;  // in cycle order
  ActionLog log;
  std::uint64_t published_log_revision = 0;
  std::optional<Settings> previous_settings;
  std::optional<Instant> last_keyboard_input;
  std::optional<Instant> last_mouse_input;
  std::vector<std::uint32_t> known_pids;  // sorted, unique
  std::vector<std::uint32_t> listed_pids;  // the check's buffer, kept to spare an allocation
  // The newest controller input, and since when the controller poll runs (the power plan decision
  // counts idle time from there until a controller is seen).
  std::optional<Instant> controller_activity;
  std::optional<Instant> controller_polling_since;
  // When the interaction check last thawed everything for a mouse button held over the shell.
  std::optional<Instant> last_polled_thaw;
  std::array<Instant, kScheduledStepCount> due{};
  std::chrono::milliseconds retry_backoff{1000};
  bool restored = false;
  // The load figures the adaptive steps and the plan decision share (one CPU sample a second).
  AdaptiveLoadSampler adaptive_load;
  // The load sampling step last published an active block.
  bool adaptive_load_active = false;
  AdaptivePlanUpkeep plan_upkeep;
  PowerPlanDecisionState plan_decision;
  // Whether power-plan automation was configured in the previous cycle.
  bool plan_automation_configured = false;
  // The last decision asked to run again after a delay (the due instant of step 0).
  bool plan_decision_timed = false;
};

// A fresh state with its passes, and the suspension registry when the machine can freeze.
std::unique_ptr<RunnerState> make_runner_state(RunnerServices& services);

// What one cycle took from the shared record.
struct CycleInputs {
  std::shared_ptr<const Settings> settings;
  std::optional<Instant> last_keyboard_input;
  std::optional<Instant> last_mouse_input;
  std::uint64_t change_counter = 0;
  std::vector<RuntimeCommand> commands;
  PendingFlags pending;
  bool event_thread_running = false;
};

struct CycleResult {
  bool forced = false;
  std::array<bool, kScheduledStepCount> gates{};
  std::array<bool, kScheduledStepCount> ran{};
  std::optional<std::chrono::nanoseconds> earliest_due;
  bool work_left = false;
  // The bound of the sleep that follows (absent: no limit).
  std::optional<std::chrono::nanoseconds> wait;
};

// One cycle, from the settings in force to the end-of-cycle decision.
CycleResult run_runner_cycle(RunnerState& state, RunnerServices& services, RuntimeShared& shared,
                             CycleInputs inputs);

// Undoes every change of every feature; once per runner state. Failures joined with "; ".
std::optional<std::string> restore_all(RunnerState& state, RunnerServices& services);

// Takes the cycle's inputs; none when the runtime is stopped.
std::optional<CycleInputs> take_cycle_inputs(RuntimeShared& shared);

// The thread body: cycles until stopped or idle; returns the last restore's failure text.
std::optional<std::string> automation_runner_loop(RuntimeShared& shared, RunnerServices& services);

// Milliseconds rounded up; absent for no limit or a bound too large for 32 bits.
std::optional<std::chrono::milliseconds> wait_milliseconds(
    std::optional<std::chrono::nanoseconds> wait);

}  // namespace quellmark
