/*
 * Runs the automation loop on its own thread: take the shared inputs, run one cycle of scheduled
 * steps, publish what changed, then sleep until the next due time or a wake. A step runs when its
 * gate is on and its due time has come; settings, events and other steps move the due times.
 * RunnerState belongs to the loop alone, while RuntimeShared is exchanged with other threads under
 * its mutex, which is not held while steps run. When the runtime stops, no work is left or an
 * exception escapes, the changes made to processes and power plans are undone before the loop
 * returns.
 */
#include "runtime/runner.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/fault_text.h"
#include "core/text.h"
#include "features/failure_suppression.h"
#include "recovery/crash_recovery_message.h"
#include "recovery/recovery_helper.h"
#include "runtime/cpu_allocation_handoff.h"
#include "runtime/runner_activity.h"
#include "runtime/runner_power.h"
#include "runtime/work_predicates.h"
#ifdef QUELLMARK_SEEDED_ACTION_LOG
#include "runtime/seeded_action_log.h"
#endif

namespace quellmark {

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Step = ScheduledStep;

// The enumerator's value is the index into kStepTable, due, gates and ran alike, so a new step
// needs its table row at the same position.
constexpr std::size_t index_of(Step step) { return static_cast<std::size_t>(step); }

// What makes a step due at once, besides a forced cycle (which makes every step due).
enum Trigger : std::uint32_t {
  // Single bits, so one table row can list several triggers and make_due can test them with one
  // mask.
  kForeground = 1u << 0,
  kWindowCreated = 1u << 1,
  kPower = 1u << 2,
  kSession = 1u << 3,
  kSettingsOrTime = 1u << 4,
  kInputActivity = 1u << 5,
  kNewProcess = 1u << 6,
  kSuspensionInput = 1u << 7,
};

// `forceable` lets a forced cycle open the gate of a step whose pass would keep it closed; it has
// no bearing on the due time, which a forced cycle moves for every step. `triggers` moves the due
// time and leaves the gate alone.
struct StepRow {
  bool forceable;
  std::uint32_t triggers;
};

// Indexed by ScheduledStep.
constexpr std::array<StepRow, kScheduledStepCount> kStepTable = {{
    /* 0 power plan decision */
    {false, kForeground | kPower | kSession | kSettingsOrTime | kInputActivity},
    /* 1 background efficiency */ {true, kForeground | kSession | kNewProcess},
    /* 2 app suspension */ {true, kWindowCreated | kSession},
    /* 3 interaction check */ {false, kForeground | kSession | kSuspensionInput},
    /* 4 cpu sets */ {true, kForeground | kSession | kNewProcess},
    /* 5 processor affinity */ {true, kForeground | kSession | kNewProcess},
    /* 6 cpu limiter */ {true, kForeground | kSession | kNewProcess},
    /* 7 cpu allocation retry */ {false, 0},
    /* 8 by running app */ {true, kNewProcess},
    /* 9 adaptive engine */ {true, kForeground | kSession | kNewProcess},
    /* 10 adaptive load sampling */ {true, 0},
    /* 11 managed plan upkeep */ {true, kForeground | kSession},
    /* 12 process priority */ {true, kForeground | kSession | kNewProcess},
    /* 13 thread priority */ {true, kForeground | kSession | kNewProcess},
    /* 14 dynamic priority boost */ {true, kForeground | kSession | kNewProcess},
    /* 15 io priority */ {true, kForeground | kSession | kNewProcess},
    /* 16 gpu priority */ {true, kForeground | kSession | kNewProcess},
    /* 17 memory priority */ {true, kForeground | kSession | kNewProcess},
    /* 18 memory trim */ {true, kForeground | kSession | kNewProcess},
    /* 19 timer resolution */ {true, kForeground | kSession | kSuspensionInput},
    /* 20 new-process check */ {false, kWindowCreated | kSession},
    /* 21 controller poll */ {false, 0},
}};

// The order of the calls within a cycle; the runtime commands run after Memory Priority.
constexpr std::array<Step, 15> kCycleOrder = {
    Step::BackgroundEfficiency,  Step::AdaptiveEngine,       Step::AdaptiveLoadSampling,
    Step::ManagedPlanUpkeep,     Step::IoPriority,           Step::ProcessPriority,
    Step::ThreadPriority,        Step::DynamicPriorityBoost, Step::GpuPriority,
    Step::MemoryPriority,        Step::AppSuspension,        Step::CpuSetsSoft,
    Step::ProcessorAffinityHard, Step::CpuLimiter,           Step::ByRunningApp,
};
// ByRunningApp also ends kCycleOrder, but there it just marks where the leading steps stop; it
// runs from this list, after the CPU allocation handoffs.
constexpr std::array<Step, 3> kLateOrder = {Step::ByRunningApp, Step::MemoryTrim,
                                            Step::TimerResolution};

// Used twice: run_step adds it to the cycle's time for the next due instant, and earliest_due caps
// the sleep with it. Steps not named here follow the base cadence.
milliseconds step_period(Step step, const RunnerCadence& cadence, const RunnerState& state) {
  switch (step) {
    case Step::CpuLimiter:
      return milliseconds(1000);
    case Step::CpuAllocationRetry:
      return state.retry_backoff;
    case Step::AdaptiveEngine:
      return cadence.reaction;
    case Step::AdaptiveLoadSampling:
      return milliseconds(5000);
    case Step::ManagedPlanUpkeep:
      return milliseconds(500);
    case Step::MemoryTrim:
      return cadence.long_period;
    case Step::NewProcessCheck:
      return cadence.process_check;
    case Step::ControllerPoll:
      return milliseconds(250);
    default:
      return cadence.base;
  }
}

// Null means no pass was supplied for the step; decide_step_gates and run_step then try it as a
// power step, and restore_all skips its release.
FeaturePass* find_pass(RunnerState& state, Step step) {
  for (auto& pass : state.passes)
    if (pass->step() == step) return pass.get();
  return nullptr;
}

// Overwrites the due time of the steps whose row shares a bit with `trigger`. A step whose gate is
// off still does not run. For example, kPower moves step 0 alone, while kWindowCreated moves steps
// 2 and 20.
void make_due(RunnerState& state, std::uint32_t trigger, Instant at) {
  for (std::size_t i = 0; i < kScheduledStepCount; ++i)
    if (kStepTable[i].triggers & trigger) state.due[i] = at;
}

std::string join(const std::vector<std::string>& texts) { return join_texts(texts, "; "); }

bool has_command(const std::vector<RuntimeCommand>& commands, RuntimeCommandKind kind) {
  return std::any_of(commands.begin(), commands.end(),
                     [kind](const RuntimeCommand& command) { return command.kind == kind; });
}

// The new-process check: a new id makes the per-process passes due; an ended one does not.
void check_new_processes(RunnerState& state, RuntimeObservations& observations, Instant t2) {
  // When the list cannot be read, the known ids stay as they were and the next check compares
  // against them.
  auto rows = observations.observe_process_list();
  if (!rows) return;
  // A buffer kept in the state so its memory is reused; after the swap below it holds the previous
  // list, which the next check clears.
  std::vector<std::uint32_t>& ids = state.listed_pids;
  ids.clear();
  for (const ProcessSnapshotEntry& row : **rows)
    if (row.pid != 0) ids.push_back(row.pid);
  // The walk lists each id once, usually in the same order every cycle: sorting is then a check.
  if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
  // std::includes counts repeats, so a doubled id, {4, 4} against a known {4}, would look like a
  // start. Both lists must be sorted and free of repeats.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids == state.known_pids) return;
  // True when some listed id was not known before. With {4, 8, 12} known, {4, 12} is a subset and
  // starts nothing, while {4, 12, 16} counts as a start because of 16.
  const bool started = !std::includes(state.known_pids.begin(), state.known_pids.end(),
                                      ids.begin(), ids.end());
  // The new list is kept after an ending too, so an id that ends and later comes back counts as
  // started.
  std::swap(state.known_pids, ids);
  if (started) make_due(state, kNewProcess, t2);
}

// Records of frozen or journaled processes, and limited groups not yet released.
bool holds_suspensions(const RunnerControls& controls) {
  // A CPU Limiter that was not created, or has no shared part, holds nothing; the same goes for a
  // missing suspension registry.
  if (controls.cpu_limiter && controls.cpu_limiter->shared &&
      cpu_limiter_holds_targets(*controls.cpu_limiter->shared))
    return true;
  return controls.suspension && !controls.suspension->lock()->records.empty();
}

// Whether a control still holds something to restore or retry.
bool controls_hold_work(const RunnerControls& controls) {
  // One non-empty record, claim or retry list is enough to keep the runner cycling even with no
  // feature configured. A control added later needs its lists here, or its retries cannot keep the
  // runner alive.
  const PriorityEfficiencyState& priority = controls.priority_efficiency;
  return !priority.priority_class.records.empty() || !priority.power_throttling_records.empty() ||
         !priority.priority_retry.empty() || !priority.power_throttling_retry.empty() ||
         !priority.priority_claims.empty() || !priority.power_throttling_claims.empty() ||
         !controls.priority_boost.records.empty() || !controls.io_priority.records.empty() ||
         !controls.io_priority.pending_releases.empty() || !controls.gpu_priority.records.empty() ||
         !controls.memory_priority.values.records.empty() ||
         !controls.memory_priority.defaults_claims.empty() ||
         !controls.memory_priority.engine_claims.empty() ||
         !controls.thread_priority.records.empty() ||
         !controls.thread_priority.pending_release.empty() || holds_suspensions(controls) ||
         cpu_allocation_holds_work(controls.cpu_allocation) ||
         power_plan_control_holds_work(controls.power_plan);
}

// Gives the interface new copies of the log and the summaries when the log's revision moved. If
// their contents equal what is already published, the old objects stay and the status generation
// does not move.
void publish_action_log(RunnerState& state, RuntimeShared& shared) {
  if (state.log.revision == state.published_log_revision) return;
  auto entries = std::make_shared<const std::vector<ActionLogEntry>>(action_log_entries(state.log));
  ActionSummaries copied;
  for (const auto& [feature, summary] : state.log.summaries)
    copied.emplace(feature, clone_feature_action_summary(summary));
  auto summaries = std::make_shared<const ActionSummaries>(std::move(copied));
  // Compared outside the lock the interface shares; under it the references are only read and,
  // when the published ones are still those compared, swapped.
  for (;;) {
    // Holding these references keeps the compared objects alive outside the lock. It also keeps
    // their addresses from being reused, so the pointer comparison further down reliably shows
    // whether somebody replaced them.
    SharedActionLogEntries published_entries;
    SharedActionSummaries published_summaries;
    {
      std::lock_guard lock(shared.mutex);
      published_entries = shared.state.action_log_entries;
      published_summaries = shared.state.action_summaries;
    }
    // Nothing published yet counts as different, so the first log goes out even when it is empty.
    const bool same = published_entries && *published_entries == *entries &&
                      published_summaries && *published_summaries == *summaries;
    if (same) break;
    std::lock_guard lock(shared.mutex);
    RuntimeSharedState& record = shared.state;
    // A clear request replaced them meanwhile: compare against what it left.
    if (record.action_log_entries != published_entries ||
        record.action_summaries != published_summaries) {
      continue;
    }
    // The copies are moved from just here, on the way out of the loop; a `continue` above still
    // has them for the next round.
    record.action_log_entries = std::move(entries);
    record.action_summaries = std::move(summaries);
    shared.bump_status_generation_locked();
    break;
  }
  // Also recorded when the contents were equal, so the next cycle leaves at the first line instead
  // of copying the log again.
  state.published_log_revision = state.log.revision;
}

template <class Error>
void add_restore_failure(std::vector<std::string>& failures, std::string_view label,
                         const Error& error) {
  failures.push_back(std::string(label) + " restoration failed: " + error);
}

// "{label} restoration failed for {name} ({detail}): {error}", the line of each retry failure.
std::string retry_failure_line(std::string_view label, std::string_view name,
                               std::string_view detail, std::string_view error) {
  return std::string(label) + " restoration failed for " + std::string(name) + " (" +
         std::string(detail) + "): " + std::string(error);
}

// One step of a restore: a fault in it is reported and counted as its failure (when `failures`
// is given), and the steps after it still run. This also runs while a fault unwinds the runner,
// where a second exception would end the process.
template <class Body>
void restore_step(std::vector<std::string>* failures, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    report_current_fault("Automation restore step panicked");
    if (!failures) return;
    // Building or storing the text can throw as well, for want of memory for instance. It is
    // swallowed, because leaving a noexcept function by an exception ends the process.
    try {
      failures->push_back("Restore step panicked: " + current_fault_text());
    } catch (...) {
    }
  }
}

// The runner's exit step: no runner exists any more; commands still waiting are answered.
void runner_exit_step(RuntimeShared& shared) {
  // Commands are moved out under the lock and answered after it is released, since an answer takes
  // its reply channel's own lock and wakes the thread waiting there.
  std::vector<RuntimeCommand> orphans;
  {
    std::lock_guard lock(shared.mutex);
    if (shared.state.worker_running) {
      shared.state.worker_running = false;
      for (RuntimeCommand& command : shared.state.commands)
        orphans.push_back(std::move(command));
      shared.state.commands.clear();
    }
  }
  for (RuntimeCommand& command : orphans)
    reply_runtime_command(std::move(command), RuntimeRequestError::worker_exited());
  // Done even when no command was waiting, so those waiting for the runner to end look again.
  shared.wake_all_waiters();
}

// Every remaining change undone, then one more silent try of each control's restore for what
// restore_all could not undo; restore_all has reported its failures already.
void teardown_runner_state(std::unique_ptr<RunnerState>& state, RunnerServices& services) {
  // A null pointer means the teardown was done already. The last line resets the pointer, so a
  // second call does nothing.
  if (!state) return;
  // After a normal stop restore_all has run and returns at once on its `restored` flag; while an
  // exception unwinds the loop, this is the call that does the restoring. The null failure list
  // makes every step here silent towards the caller.
  restore_step(nullptr, [&] { (void)restore_all(*state, services); });
  ControlContext& control = services.control;
  RunnerControls& controls = state->controls;
  // The CPU Limiter's worker stops before the registry lets go of what it still holds.
  restore_step(nullptr, [&] {
    if (controls.cpu_limiter) (void)stop_cpu_limiter(*controls.cpu_limiter);
    controls.cpu_limiter.reset();
  });
  restore_step(nullptr, [&] {
    if (controls.suspension) (void)release_all_suspensions(*controls.suspension->lock());
  });
  restore_step(nullptr, [&] {
    (void)restore_all_priority_efficiency(control, controls.priority_efficiency);
  });
  restore_step(nullptr, [&] {
    ThreadControlContext threads{control, services.threads};
    (void)restore_all_thread_priorities(threads, controls.thread_priority);
  });
  restore_step(nullptr,
               [&] { (void)restore_all_priority_boosts(control, controls.priority_boost); });
  restore_step(nullptr, [&] { (void)restore_all_io_priorities(control, controls.io_priority); });
  restore_step(nullptr, [&] { (void)restore_all_gpu_priorities(control, controls.gpu_priority); });
  restore_step(nullptr,
               [&] { (void)restore_all_memory_priorities(control, controls.memory_priority); });
  restore_step(nullptr,
               [&] { (void)restore_all_cpu_allocations(control, controls.cpu_allocation); });
  restore_step(nullptr, [&] { (void)restore_power_plans(*state, services); });
  // Comes last because the restores above work on records that the state owns.
  state.reset();
}

}  // namespace

// A function-local static is built on first use, by one thread even if several arrive together. It
// guards no other data, so the cycle reads it with relaxed ordering and takes a change into
// account at its next start.
std::atomic<bool>& main_window_hidden() {
  static std::atomic<bool> hidden{false};
  return hidden;
}

// The local takes the command over, so whatever the command still owns is let go when this
// returns.
void reply_runtime_command(RuntimeCommand&& command, RuntimeRequestError error) {
  RuntimeCommand dropped = std::move(command);
  dropped.answer(err(std::move(error)));
}

// Takes the same arguments as the runner's call to execute_commands. The empty result tells
// run_leading_steps that there is nothing to publish and no due time to move.
RuntimeCommandResults answer_commands_unavailable(std::vector<RuntimeCommand>& commands,
                                                  PassCall&) {
  for (RuntimeCommand& command : commands)
    reply_runtime_command(
        std::move(command),
        RuntimeRequestError::failed("Process actions are not available in this build."));
  commands.clear();
  return {};
}

// Collects borrowed pointers, null where a seam is absent. The CPU Limiter entry points into the
// optional held by `services`, so the environment must not outlive it.
PassEnvironment pass_environment(RunnerServices& services) {
  PassEnvironment env{services.control, services.clock, services.seams.timer};
  env.cpu_limiter = services.cpu_limiter_machine ? &*services.cpu_limiter_machine : nullptr;
  env.connections = services.seams.connections;
  env.audio = services.seams.audio;
  env.threads = &services.threads;
  env.termination = services.seams.termination;
  env.system = services.seams.system_info;
  env.working_set_trim = services.seams.working_set_trim;
  return env;
}

// Later assignments win. A hidden window alone gives a base of 10 s; with the adaptive engine on
// the base is 60 s, hidden or not. Either one stretches the long period to 15 minutes.
RunnerCadence runner_cadence(const Settings& in_force, bool window_hidden) {
  RunnerCadence cadence;
  if (window_hidden) cadence.base = milliseconds(10000);
  if (in_force.adaptive_engine.enabled) cadence.base = milliseconds(60000);
  if (window_hidden || in_force.adaptive_engine.enabled) cadence.long_period = milliseconds(900000);
  // A configured CPU Limiter holds the check at one second, however far the base was stretched.
  cadence.process_check = cpu_limiter_configured(in_force) ? milliseconds(1000) : cadence.base;
  const auto reaction =
      static_cast<std::int64_t>(in_force.adaptive_engine_process.reaction_time_ms);
  // Keeps the engine's period between 250 ms and 5 s: a setting of 100 becomes 250, and 9000
  // becomes 5000.
  cadence.reaction = milliseconds(std::clamp<std::int64_t>(reaction, 250, 5000));
  return cadence;
}

// The battery settings apply when the line is known to be offline and such settings exist; an
// unknown line keeps the main ones. The result refers into `snapshot`, which must stay alive as
// long as it is used.
const Settings& settings_in_force(const Settings& snapshot,
                                  std::optional<platform::AcLine> ac_line) {
  if (ac_line == platform::AcLine::Offline && snapshot.on_battery) return *snapshot.on_battery;
  return snapshot;
}

RunnerState::RunnerState(Instant start, std::vector<std::unique_ptr<FeaturePass>> feature_passes)
    : passes(std::move(feature_passes)) {
  // Every step starts out due, so the first cycle runs whatever its gates allow instead of waiting
  // a period.
  due.fill(start);
#ifdef QUELLMARK_SEEDED_ACTION_LOG
  seed_action_log(log, QUELLMARK_SEEDED_ACTION_LOG);
#endif
}

// Also called when the loop replaces a state that was already restored. The suspension registry is
// new for each state, while the CPU Limiter's machine stays in `services`.
std::unique_ptr<RunnerState> make_runner_state(RunnerServices& services) {
  auto state = std::make_unique<RunnerState>(services.clock.now(), services.make_passes());
  if (services.seams.suspension) {
    state->controls.suspension = std::make_shared<SharedSuspensionRegistry>(
        make_suspension_context(services.control, *services.seams.suspension, services.clock));
  }
  // The machine is made once and kept, so a second state made from the same services uses the one
  // already there.
  if (services.seams.duty_cycle && !services.cpu_limiter_machine)
    services.cpu_limiter_machine.emplace(
        CpuLimiterMachine{services.threads, *services.seams.duty_cycle});
  return state;
}

// Empties the queue and the pending flags and reads the change counter under one lock. Whatever
// arrives later belongs to the next cycle and shows as a different counter before the runner
// sleeps.
std::optional<CycleInputs> take_cycle_inputs(RuntimeShared& shared) {
  std::lock_guard lock(shared.mutex);
  RuntimeSharedState& record = shared.state;
  // The waiting commands stay in the queue here; runner_exit_step answers them.
  if (record.stopped) return std::nullopt;
  CycleInputs inputs;
  inputs.settings = record.settings;
  inputs.last_keyboard_input = record.last_keyboard_input;
  inputs.last_mouse_input = record.last_mouse_input;
  inputs.change_counter = record.change_counter;
  for (RuntimeCommand& command : record.commands)
    inputs.commands.push_back(std::move(command));
  record.commands.clear();
  // Reading and clearing are one step under the lock, so an event is neither lost nor handled in
  // two cycles.
  inputs.pending = std::exchange(record.pending, PendingFlags{});
  inputs.event_thread_running = record.event_thread_running;
  return inputs;
}

namespace {

// The settings in force, the input instants and the failure threshold for this cycle; a change
// of settings forces every step.
void adopt_cycle_inputs(RunnerState& state, const Settings& in_force, const CycleInputs& inputs,
                        CycleResult& result, Instant t1) {
  // Set before any pass runs, so this cycle's entries are already logged in the chosen mode.
  state.log.mode = in_force.advanced.action_log_mode;
  set_failure_suppression_threshold(in_force.advanced.execution_failure_suppression_threshold);
  state.last_keyboard_input = inputs.last_keyboard_input;
  state.last_mouse_input = inputs.last_mouse_input;

  // Compares the settings in force, not the snapshot. Going from mains to battery with separate
  // battery settings counts as a change although nobody edited anything. The first cycle has no
  // previous settings and is forced too.
  if (!state.previous_settings || !(*state.previous_settings == in_force)) {
    state.previous_settings = in_force;
    state.instance_facts.note_settings_change();
    result.forced = true;
  } else if (inputs.pending.settings_changed || inputs.pending.power_changed) {
    // A reported settings or power change forces the cycle even when the settings compare equal.
    result.forced = true;
  }
  // `forced` does two things: here it makes every step due, and in decide_step_gates it opens the
  // gates of the forceable ones.
  if (result.forced) state.due.fill(t1);
}

// What happened since the last cycle makes the steps that wait on it due at once.
void make_event_steps_due(RunnerState& state, RunnerServices& services, RuntimeShared& shared,
                          const PendingFlags& flags, Instant t1) {
  // Works on this cycle's copy of the flags; the shared ones were cleared when it was taken.
  if (flags.foreground_changed) make_due(state, kForeground, t1);
  if (flags.window_created) make_due(state, kWindowCreated, t1);
  if (flags.power_changed) make_due(state, kPower, t1);
  if (flags.settings_or_time_changed) make_due(state, kSettingsOrTime, t1);
  if (flags.session_changed) make_due(state, kSession, t1);
  if ((flags.session_changed || flags.power_changed) && services.power_plans) {
    // Someone may have picked another plan while the machine slept or the session changed.
    PowerPlanContext plans{*services.power_plans, services.control.recovery};
    // A failed check is reported as the runtime error and the cycle carries on.
    if (auto checked =
            check_active_power_plan(plans, state.controls.power_plan, services.clock.now());
        !checked) {
      shared.set_runtime_error(checked.error().message);
    }
  }
  if (flags.input_activity) make_due(state, kInputActivity, t1);
  if (flags.suspension_shortcut_pressed || flags.suspension_mouse_pressed)
    make_due(state, kSuspensionInput, t1);
}

// Facts gathered before the gates are decided. Either pointer may be null, and the interaction
// check then stays off.
struct GateInputs {
  bool controller_wanted = false;
  bool suspension_command = false;
  SuspensionInteraction* suspension = nullptr;
  ActivityServices* activity = nullptr;
};

// Decides once per cycle which steps may run; due times play no part. The first four branches are
// steps the runner handles itself, then comes a step with a pass, and last the power steps.
void decide_step_gates(RunnerState& state, RunnerServices& services, const Settings& in_force,
                       const GateInputs& inputs, CycleResult& result) {
  SuspensionInteraction* suspension = inputs.suspension;
  for (std::size_t i = 0; i < kScheduledStepCount; ++i) {
    const auto step = static_cast<Step>(i);
    // A step without a pass in this build stays off, forced or not.
    bool gate = false;
    if (step == Step::NewProcessCheck) {
      gate = process_automation_configured(in_force);
    } else if (step == Step::ControllerPoll) {
      gate = inputs.controller_wanted;
    } else if (step == Step::InteractionCheck) {
      // Requiring both pointers here is what lets the cycle dereference them without a check when
      // this step is due.
      gate = suspension && inputs.activity && suspension->in_flight(state.controls);
    } else if (step == Step::CpuAllocationRetry) {
      // A first value; run_cpu_allocation_handoffs sets it again once the passes have added or
      // cleared entries.
      gate = has_deferred_cpu_allocation_handoff(state.controls.cpu_allocation);
    } else if (FeaturePass* pass = find_pass(state, step)) {
      // Example: after a settings change IoPriority runs once even if its own gate says no. In the
      // next unforced cycle the pass's gate decides alone.
      gate = pass->gate(in_force) || (result.forced && kStepTable[i].forceable);
      // A suspend, resume or App Suspension command, and whatever App Suspension still holds,
      // keep its pass running.
      if (step == Step::AppSuspension && !gate)
        gate = inputs.suspension_command || (suspension && suspension->in_flight(state.controls));
    } else if (auto power = power_step_gate(state, services, step, in_force, result.forced)) {
      // No value means the step is not a power step either, and the gate stays off.
      gate = *power;
    }
    result.gates[i] = gate;
  }
}

bool step_due(const RunnerState& state, const CycleResult& result, Step step, Instant now) {
  return result.gates[index_of(step)] && state.due[index_of(step)] <= now;
}

// Has to come before the passes: the due times it sets to t2 are met by the steps of this same
// cycle.
void run_new_process_check(RunnerState& state, RuntimeObservations& observations,
                           const RunnerCadence& cadence, CycleResult& result, Instant t2) {
  if (!result.gates[index_of(Step::NewProcessCheck)]) {
    // Without per-process work nothing is compared; a later start counts every process as new.
    state.known_pids.clear();
    state.due[index_of(Step::NewProcessCheck)] = t2 + cadence.process_check;
  } else if (step_due(state, result, Step::NewProcessCheck, t2)) {
    check_new_processes(state, observations, t2);
    state.due[index_of(Step::NewProcessCheck)] = t2 + cadence.process_check;
    result.ran[index_of(Step::NewProcessCheck)] = true;
  }
}

// What the steps of one cycle share.
struct CycleRun {
  // Refers to locals of run_runner_cycle and lives no longer than the cycle. The steps share one
  // t2, so a due time set to t2 by one step is met by those after it, and a slow step does not
  // pull in others that fall due meanwhile.
  RunnerState& state;
  RunnerServices& services;
  RuntimeShared& shared;
  PassCall& call;
  const RunnerCadence& cadence;
  CycleResult& result;
  Instant t2;
};

// Runs one step if it is due, through its pass or else as a power step. When neither knows the
// step, its due time and `ran` stay untouched.
void run_step(CycleRun& run, Step step) {
  RunnerState& state = run.state;
  FeaturePass* pass = find_pass(state, step);
  if (!step_due(state, run.result, step, run.t2)) return;
  if (pass) {
    pass->run(run.call);
  } else if (!run_power_step(state, run.services, step, run.call, run.shared)) {
    return;
  }
  // Counted from the cycle's t2, not from when the step finished: a CPU Limiter run in a cycle
  // with t2 at 10.0 s is next due at 11.0 s, even if it took 200 ms.
  state.due[index_of(step)] = run.t2 + step_period(step, run.cadence, state);
  run.result.ran[index_of(step)] = true;
}

// The steps up to the per-app ones, with what follows some of them in the same cycle: the
// engine's followers, the interaction check after a freeze, and the commands.
void run_leading_steps(CycleRun& run, std::vector<RuntimeCommand>& commands,
                       SuspensionInteraction* suspension) {
  RunnerState& state = run.state;
  const Instant t2 = run.t2;
  for (Step step : kCycleOrder) {
    // Leaves the rest to kLateOrder, so that the handoffs can run in between.
    if (step == Step::ByRunningApp) break;
    run_step(run, step);
    // Checked whether or not the engine ran just now, so a change noted elsewhere is picked up
    // too. The followers stand after the engine in kCycleOrder; one placed before it would have to
    // wait for the next cycle.
    if (step == Step::AdaptiveEngine && state.controls.adaptive_inputs_changed) {
      // The passes that read the engine's restraint follow it in this same cycle.
      state.controls.adaptive_inputs_changed = false;
      for (Step follower : {Step::ThreadPriority, Step::DynamicPriorityBoost, Step::IoPriority,
                            Step::GpuPriority, Step::ManagedPlanUpkeep})
        state.due[index_of(follower)] = t2;
    }
    if (step == Step::AppSuspension && run.result.ran[index_of(step)] && suspension &&
        suspension->in_flight(state.controls)) {
      // What this run froze is watched for interaction from the next check on.
      state.due[index_of(Step::InteractionCheck)] = t2;
    }
    // Hangs on the position in the order, not on the step having run: waiting commands are
    // executed even when Memory Priority is off or not due.
    if (step == Step::MemoryPriority && !commands.empty()) {
      RuntimeCommandResults produced = run.services.execute_commands(commands, run.call);
      if (produced.app_suspension) {
        run.shared.publish_app_suspension(*produced.app_suspension);
        // A suspension command made App Suspension due at t2, and it comes next in the order. When
        // the command has already produced a result, this puts the step off by one base period so
        // that it does not run again in this cycle.
        state.due[index_of(Step::AppSuspension)] = t2 + run.cadence.base;
      }
      if (produced.memory_trim) {
        run.shared.publish_memory_trim(*produced.memory_trim);
        // The same for Memory Trim, which stands in kLateOrder and would otherwise still run in
        // this cycle.
        state.due[index_of(Step::MemoryTrim)] =
            t2 + step_period(Step::MemoryTrim, run.cadence, state);
      }
    }
  }
}

// Runs between the leading and the late steps, so it sees the handoffs the CPU passes queued in
// this cycle. Without the system information seam it does nothing.
void run_cpu_allocation_handoffs(CycleRun& run, const Settings& in_force,
                                 bool handoffs_deferred_at_start) {
  RunnerState& state = run.state;
  RunnerServices& services = run.services;
  if (!services.seams.system_info) return;
  CpuAllocationContext allocation{services.control, *services.seams.system_info, run.t2};
  CpuAllocationHandoffSchedule schedule{state.due[index_of(Step::CpuAllocationRetry)],
                                        state.retry_backoff, handoffs_deferred_at_start};
  run.result.ran[index_of(Step::CpuAllocationRetry)] = process_cpu_allocation_handoffs(
      allocation, state.controls.cpu_allocation, schedule,
      in_force.general.allow_cross_session_process_control, state.log);
  // Decided again after the run, because entries may have been deferred or settled since the gates
  // were set. earliest_due reads this value, so a fresh deferral already bounds the coming sleep.
  run.result.gates[index_of(Step::CpuAllocationRetry)] =
      has_deferred_cpu_allocation_handoff(state.controls.cpu_allocation);
}

// Retries the releases and rearbitrations earlier cycles left undone; what fails again joins
// `errors`.
void retry_left_undone(RunnerState& state, RunnerServices& services, Instant t3,
                       std::vector<std::string>& errors) {
  // The three controls report failures as data, so trouble in one does not keep the next from
  // being tried.
  ClaimReleaseReport rearbitrated =
      retry_priority_rearbitrations(services.control, state.controls.priority_efficiency, t3);
  for (const ClaimFailure& failure : rearbitrated.failures)
    errors.push_back(retry_failure_line(failure.label, failure.process_name,
                                        std::to_string(failure.process_id), failure.error.text()));
  ThreadControlContext threads{services.control, services.threads};
  ThreadRestoreReport report =
      retry_pending_thread_priority_releases(threads, state.controls.thread_priority, t3);
  for (const ThreadPriorityFailure& failure : report.failures) {
    errors.push_back(retry_failure_line(
        "Thread Priority", failure.process_name,
        std::to_string(failure.process_id) + ", thread " + std::to_string(failure.thread_id),
        failure.error.text()));
  }
  for (const RestoreFailure& failure :
       retry_pending_io_priority_releases(services.control, state.controls.io_priority, t3)) {
    errors.push_back(retry_failure_line("I/O Priority", failure.process_name,
                                        std::to_string(failure.process_id), failure.error.text()));
  }
}

// Earliest due instant over the steps whose gate is on, and the power plan decision's offer.
std::optional<nanoseconds> earliest_due(RunnerState& state, const CycleResult& result,
                                        const RunnerCadence& cadence,
                                        const PlanStepOutcome& plan_step, Instant t3) {
  // No value when no gate is on and the power plan decision offers no time.
  std::optional<nanoseconds> earliest;
  // Starts at 1 because step 0, the power plan decision, gives its time through plan_step.offer.
  for (std::size_t i = 1; i < kScheduledStepCount; ++i) {
    if (!result.gates[i]) continue;
    const auto step = static_cast<Step>(i);
    const nanoseconds left = std::max(nanoseconds(0), state.due[i] - t3);
    // An overdue step gives zero. The period caps the rest: a due time 60 s ahead under a period
    // of 1 s offers 1 s, which matters when the cadence shortened after the due time was set.
    const nanoseconds offer = std::min<nanoseconds>(step_period(step, cadence, state), left);
    if (!earliest || offer < *earliest) earliest = offer;
  }
  if (plan_step.offer && (!earliest || *plan_step.offer < *earliest)) earliest = plan_step.offer;
  // A handoff queued for the next run starts the next cycle at once.
  if (has_immediate_cpu_allocation_handoff(state.controls.cpu_allocation))
    earliest = nanoseconds(0);
  return earliest;
}

// The retry deadlines of what earlier cycles left undone bound the sleep too.
std::optional<nanoseconds> retry_bounded_wait(const RunnerState& state,
                                              std::optional<nanoseconds> earliest, Instant t4) {
  // Takes the smaller of the steps' offer and the retry deadlines: with a step due in 5 s and an
  // I/O Priority retry in 2 s, the runner sleeps 2 s.
  std::optional<nanoseconds> wait = earliest;
  auto offer = [&](std::optional<Instant> deadline) {
    // A retry that is pending without a deadline counts as due now, and so does one whose deadline
    // has passed.
    const nanoseconds left = deadline ? std::max(nanoseconds(0), *deadline - t4) : nanoseconds(0);
    if (!wait || left < *wait) wait = left;
  };
  const PriorityEfficiencyState& priority = state.controls.priority_efficiency;
  if (rearbitration_pending(priority) && priority.retry_deadline) offer(priority.retry_deadline);
  if (!state.controls.thread_priority.pending_release.empty())
    offer(state.controls.thread_priority.retry_due);
  if (!state.controls.io_priority.pending_releases.empty())
    offer(state.controls.io_priority.retry_at);
  if (state.controls.power_plan.cleanup_deadline) offer(state.controls.power_plan.cleanup_deadline);
  return wait;
}

}  // namespace

// One pass over the schedule, with the clock read at set points: t1 when the inputs are adopted,
// t2 once interaction has been handled, t3 after the steps. The order matters: inputs set the due
// times and then the gates, the steps run, retries follow, and the power plan decision closes the
// work before the results are published.
CycleResult run_runner_cycle(RunnerState& state, RunnerServices& services, RuntimeShared& shared,
                             CycleInputs inputs) {
  CycleResult result;
  const Clock& clock = services.clock;
  begin_action_log_batch(state.log);
  // A watchdog that ended is replaced before this cycle journals anything (where no thread of
  // its own waits on it).
  if (auto loss = watch_recovery_watchdog(services.control.recovery)) {
    // A loss that is still being retried shows no notice, but the interface is woken either way.
    if (!loss->retrying) set_watchdog_loss_notice(watchdog_loss_notice(*loss));
    shared.wake_ui();
  }

  const Settings& snapshot = *inputs.settings;
  // Refers into the settings held by `inputs`, which this function owns until the cycle ends.
  const Settings& in_force = settings_in_force(snapshot, services.power.ac_line());

  // Read now, because the queue is handed over and may be emptied when the commands are executed.
  const bool trim_command = has_command(inputs.commands, RuntimeCommandKind::TrimMemoryNow);
  const bool suspension_command =
      has_command(inputs.commands, RuntimeCommandKind::SuspendOrResume) ||
      has_command(inputs.commands, RuntimeCommandKind::AppSuspensionRequest);

  // Cleared before any step runs, so the entries this cycle writes survive the request.
  if (inputs.pending.clear_action_log) clear_action_log(state.log);

  RuntimeObservations observations(services.providers, &state.instance_facts);
  const RunnerCadence cadence =
      runner_cadence(in_force, main_window_hidden().load(std::memory_order_relaxed));
  const Instant t1 = clock.now();
  // Must precede the gates, which depend on `forced`, and the events, which then move single
  // steps.
  adopt_cycle_inputs(state, in_force, inputs, result, t1);
  // Taken before the passes: entries they defer in this cycle wait a second, not the old tick.
  const bool handoffs_deferred_at_start =
      has_deferred_cpu_allocation_handoff(state.controls.cpu_allocation);

  const PendingFlags& flags = inputs.pending;
  make_event_steps_due(state, services, shared, flags, t1);

  ActivityServices* activity = services.seams.activity;
  const bool controller_wanted =
      run_controller_poll(state, in_force, activity ? &activity->controllers : nullptr, t1);
  SuspensionInteraction* suspension = find_suspension_interaction(state);
  // Thawing comes before the gates are decided, so in_flight answers for what is still frozen
  // afterwards. It needs its own environment and call because those of the steps are built later,
  // with t2.
  if (suspension && (flags.suspension_shortcut_pressed || flags.suspension_mouse_pressed)) {
    PassEnvironment early_env = pass_environment(services);
    PassCall early{early_env, state.controls, state.log, in_force, observations, &shared, t1};
    thaw_on_interaction(suspension, flags, early, activity);
  }

  // Read after the thaw and not before t1 on a clock that does not run backwards, so steps made
  // due at t1 are due at t2.
  const Instant t2 = clock.now();
  decide_step_gates(state, services, in_force,
                    GateInputs{controller_wanted, suspension_command, suspension, activity},
                    result);
  // Moves the due time alone; the gate was opened for this command in decide_step_gates.
  if (suspension_command) state.due[index_of(Step::AppSuspension)] = t2;
  if (trim_command) state.due[index_of(Step::MemoryTrim)] = t2;
  run_new_process_check(state, observations, cadence, result, t2);

  PassEnvironment env = pass_environment(services);
  PassCall call{env, state.controls, state.log, in_force, observations, &shared, t2};
  std::optional<LoadServices> load;
  if (services.seams.system_info && services.seams.counters) {
    load.emplace(LoadServices{clock, *services.seams.system_info, *services.seams.counters,
                              services.control.processes});
    // Sampling waits until a pass asks for it. The function refers to `load` and the state, so it
    // must not be kept beyond this cycle; without both seams it is left unset.
    call.cpu_sample = [&] { return cached_cpu_load_sample(state.adaptive_load, *load); };
  }
  if (step_due(state, result, Step::InteractionCheck, t2)) {
    // The gate opens with both pointers set and not otherwise, hence no null checks here.
    run_interaction_check(state, *suspension, call, *activity, services.providers, clock);
    state.due[index_of(Step::InteractionCheck)] = t2 + cadence.base;
    result.ran[index_of(Step::InteractionCheck)] = true;
  }
  CycleRun run{state, services, shared, call, cadence, result, t2};
  run_leading_steps(run, inputs.commands, suspension);
  run_cpu_allocation_handoffs(run, in_force, handoffs_deferred_at_start);
  for (Step step : kLateOrder)
    run_step(run, step);

  std::vector<std::string> errors;
  // A new reading, because the steps may have taken long enough for a retry to fall due.
  const Instant t3 = clock.now();
  retry_left_undone(state, services, t3, errors);
  run_plan_step_cleanup(state, services, in_force, errors);
  // Joined into one text, so a single report carries the failures of both the retries and the plan
  // cleanup.
  if (!errors.empty()) shared.set_runtime_error(join(errors));
  // Comes after the passes, so the decision works on what they have just changed in the state.
  const PlanStepOutcome plan_step = run_power_plan_decision(
      state, services, shared, in_force, observations, inputs.event_thread_running);
  result.ran[index_of(Step::PowerPlanDecision)] = plan_step.decided;

  // Published after the decision, so that entries it logs go out in the same cycle.
  publish_action_log(state, shared);
  publish_power_plan_status(state, shared);

  const std::optional<nanoseconds> earliest = earliest_due(state, result, cadence, plan_step, t3);
  result.earliest_due = earliest;

  // Looks at both sets of settings, not just those in force. A program with rules for battery
  // alone would otherwise end its runner while on mains.
  result.work_left = earliest.has_value() || automation_work_configured(snapshot) ||
                     (snapshot.on_battery && automation_work_configured(*snapshot.on_battery)) ||
                     controls_hold_work(state.controls);
  if (!result.work_left) return result;

  // Taken against a new clock reading, since publishing has used up some of the time. Without work
  // `wait` stays empty; the loop does not sleep on that path.
  result.wait = retry_bounded_wait(state, earliest, clock.now());
  return result;
}

// Undoes changes in the reverse of the order in which a cycle makes them, from Timer Resolution
// back to Background Efficiency, with the power plans last. Failures are collected, not thrown, so
// each step gets its turn. Returns their joined text, or nothing when none was reported.
std::optional<std::string> restore_all(RunnerState& state, RunnerServices& services) {
  if (state.restored) return std::nullopt;
  // Set before the work starts, so the call from teardown_runner_state does not repeat it, even
  // after an exception part of the way through.
  state.restored = true;

  // A copy with automation switched off, so the passes see a disabled program while they release.
  // If no cycle ran there are no previous settings, and the defaults serve.
  Settings settings = state.previous_settings ? *state.previous_settings : default_settings();
  settings.general.enabled = false;
  RuntimeObservations observations(services.providers);
  PassEnvironment env = pass_environment(services);
  // The null pointer stands where a cycle passes the shared state: the passes have no shared
  // record to publish to during a restore.
  PassCall call{env,          state.controls, state.log,           settings,
                observations, nullptr,        services.clock.now()};
  std::vector<std::string> failures;
  // A missing pass is skipped. Both a reported failure and an exception end up in `failures`, and
  // the caller goes on to the next step.
  auto release = [&](Step step) {
    restore_step(&failures, [&] {
      if (FeaturePass* pass = find_pass(state, step)) {
        if (auto failure = pass->release_all(call)) failures.push_back(std::move(*failure));
      }
    });
  };
  ControlContext& control = services.control;
  RunnerControls& controls = state.controls;

  for (Step step : {Step::TimerResolution, Step::ByRunningApp, Step::CpuLimiter})
    release(step);
  // With no pass to release the match, it is dropped here.
  if (!find_pass(state, Step::ByRunningApp)) state.controls.running_app_match.reset();
  // The worker stops before the registry is released, so nothing freezes again behind it.
  restore_step(&failures, [&] {
    if (!controls.cpu_limiter) return;
    if (auto stopped = stop_cpu_limiter(*controls.cpu_limiter); !stopped)
      add_restore_failure(failures, "CPU Limiter", stopped.error().message);
    // Let go even when stopping failed; the failure is already noted.
    controls.cpu_limiter.reset();
  });
  for (Step step : {Step::ProcessorAffinityHard, Step::CpuSetsSoft, Step::AppSuspension})
    release(step);
  restore_step(&failures, [&] {
    if (!controls.suspension) return;
    if (auto failure = release_all_suspensions(*controls.suspension->lock()))
      add_restore_failure(failures, "Suspension", *failure);
  });
  release(Step::MemoryPriority);
  // The pattern from here on: the pass releases first, then the control restores whatever records
  // remain, whoever made them.
  restore_step(&failures, [&] {
    if (auto done = restore_all_memory_priorities(control, controls.memory_priority); !done)
      add_restore_failure(failures, "Memory Priority", done.error().message);
  });
  release(Step::GpuPriority);
  restore_step(&failures, [&] {
    if (auto done = restore_all_gpu_priorities(control, controls.gpu_priority); !done)
      add_restore_failure(failures, "GPU Priority", done.error().message);
  });
  release(Step::DynamicPriorityBoost);
  restore_step(&failures, [&] {
    // Mind the two kinds of result: here a value is the failure text, whereas with `done` the
    // failure is the absence of success.
    if (auto failure = restore_all_priority_boosts(control, controls.priority_boost))
      add_restore_failure(failures, "Dynamic Priority Boost", *failure);
  });
  release(Step::ThreadPriority);
  restore_step(&failures, [&] {
    ThreadControlContext threads{control, services.threads};
    if (auto done = restore_all_thread_priorities(threads, controls.thread_priority); !done)
      add_restore_failure(failures, "Thread Priority", done.error().message);
  });
  // Its control is not restored yet. Process priority and efficiency share one, which waits until
  // the engine and Background Efficiency have released as well.
  release(Step::ProcessPriority);
  release(Step::IoPriority);
  restore_step(&failures, [&] {
    if (auto done = restore_all_io_priorities(control, controls.io_priority); !done)
      add_restore_failure(failures, "I/O Priority", done.error().message);
  });
  release(Step::AdaptiveEngine);
  restore_step(&failures, [&] {
    if (auto done = restore_all_cpu_allocations(control, controls.cpu_allocation); !done)
      add_restore_failure(failures, "CPU allocation", done.error().message);
  });
  release(Step::BackgroundEfficiency);
  restore_step(&failures, [&] {
    if (auto failure = restore_all_priority_efficiency(control, controls.priority_efficiency))
      add_restore_failure(failures, "Process Priority and Efficiency", *failure);
  });
  restore_step(&failures, [&] {
    // This text comes complete, so it gets no label.
    if (auto failure = restore_power_plans(state, services))
      failures.push_back(std::move(*failure));
  });

  if (failures.empty()) return std::nullopt;
  return join(failures);
}

// Turns a wait into whole milliseconds, or into no limit when there is none or it does not fit.
std::optional<std::chrono::milliseconds> wait_milliseconds(std::optional<nanoseconds> wait) {
  if (!wait) return std::nullopt;
  // Rounded up, because rounding down would wake the runner before the step is due: 0.4 ms would
  // become 0 and the loop would spin, while now it becomes 1 ms. Negative waits count as 0.
  const auto rounded = std::chrono::ceil<milliseconds>(std::max(nanoseconds(0), *wait));
  // The longest wait kept is 4294967294 ms, about 49.7 days; a longer one is treated like no
  // deadline.
  if (rounded.count() > std::numeric_limits<std::uint32_t>::max() - 1) return std::nullopt;
  return rounded;
}

// Lives for one run of the worker and returns the restore failures, if there were any.
std::optional<std::string> automation_runner_loop(RuntimeShared& shared, RunnerServices& services) {
  std::unique_ptr<RunnerState> state = make_runner_state(services);
  // A fault leaves through here with every change undone and the supervisor told.
  struct FaultGuard {
    // A reference to the pointer, not to the object, so after a handoff the guard tears down the
    // state then in use. Being declared after `state`, the guard is destroyed first and finds it
    // still alive.
    std::unique_ptr<RunnerState>& state;
    RunnerServices& services;
    RuntimeShared& shared;
    bool armed = true;
    ~FaultGuard() {
      if (!armed) return;
      teardown_runner_state(state, services);
      // An exception leaving a destructor ends the process, so it is reported and held here.
      try {
        runner_exit_step(shared);
      } catch (...) {
        report_current_fault("Automation runner exit step panicked");
      }
    }
  } guard{state, services, shared};

  // Restoring comes first and gives the outcome; the exit step comes last, so the runner is not
  // marked as gone while changes are still in place. The guard is disarmed in between, or it would
  // repeat the exit step on return.
  auto stop_path = [&]() {
    std::optional<std::string> outcome = restore_all(*state, services);
    teardown_runner_state(state, services);
    guard.armed = false;
    runner_exit_step(shared);
    return outcome;
  };

  for (;;) {
    std::optional<CycleInputs> inputs = take_cycle_inputs(shared);
    if (!inputs) return stop_path();
    // Read before `inputs` is moved into the cycle. A different value later means that something
    // arrived while the cycle ran.
    const std::uint64_t counter = inputs->change_counter;
    CycleResult cycle = run_runner_cycle(*state, services, shared, std::move(*inputs));

    if (!cycle.work_left) {
      auto nothing_new = [&]() {
        std::lock_guard lock(shared.mutex);
        return shared.state.stopped || shared.state.change_counter == counter;
      };
      // A cheap look before everything is undone: with new input waiting, the next cycle may well
      // need the changes kept.
      if (!nothing_new()) continue;
      std::optional<std::string> outcome = restore_all(*state, services);
      bool ended = false;
      {
        std::lock_guard lock(shared.mutex);
        // Asked again because restoring ran without the lock. Comparing the counter and clearing
        // worker_running under one lock leaves no gap: a change made under it either shows here or
        // finds the runner marked as gone.
        if (shared.state.stopped || shared.state.change_counter == counter) {
          shared.state.worker_running = false;
          ended = true;
        }
      }
      if (ended) {
        teardown_runner_state(state, services);
        guard.armed = false;
        runner_exit_step(shared);
        return outcome;
      }
      // Work arrived during the restore, so the loop goes on. Its failures cannot be returned then
      // and are reported at once.
      if (outcome) {
        shared.set_runtime_error("Background automation worker handoff cleanup failed: " +
                                 *outcome);
      }
      // The old state counts as restored and would not restore again, so a new one takes over. It
      // is made first, so that if this throws the guard still has the old state; the old one is
      // torn down before the new one changes anything.
      std::unique_ptr<RunnerState> fresh = make_runner_state(services);
      teardown_runner_state(state, services);
      state = std::move(fresh);
      continue;
    }

    // The choice is made under the lock and carried out after it, since stop_path takes the same
    // mutex, which must not be locked twice by one thread.
    enum class Next { Sleep, Cycle, Stop } next = Next::Sleep;
    std::uint32_t word = 0;
    {
      std::lock_guard lock(shared.mutex);
      if (shared.state.stopped) {
        next = Next::Stop;
      } else if (shared.state.change_counter != counter) {
        next = Next::Cycle;
      } else {
        // Read under the same lock as the counter. A wake between here and the wait changes the
        // word, so the wait finds another value than `word` and returns instead of sleeping
        // through it.
        word = shared.wake_word.load(std::memory_order_acquire);
      }
    }
    if (next == Next::Stop) return stop_path();
    if (next == Next::Cycle) continue;
    shared.wake_words.wait(shared.wake_word, word, wait_milliseconds(cycle.wait));
    {
      std::lock_guard lock(shared.mutex);
      // Whatever ended the wait, a time-out, a wake or nothing in particular, a new cycle follows
      // unless the runtime stopped; the due times then decide what runs.
      if (!shared.state.stopped) continue;
    }
    return stop_path();
  }
}

}  // namespace quellmark
