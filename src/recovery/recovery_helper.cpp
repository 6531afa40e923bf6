#include "recovery/recovery_helper.h"

#include <thread>

#include "core/diagnostics_log.h"
#include "platform/thread.h"
#include "recovery/crash_recovery_message.h"
#include "recovery/recovery_watchdog.h"
#include "recovery/watchdog_process.h"

namespace quellmark {

std::atomic<std::uint32_t>& watchdog_process_id() {
  static std::atomic<std::uint32_t> id{0};
  return id;
}

Result<void> shutdown_recovery_helper(RecoveryClient& client, bool& armed,
                                      const ShutdownTiming& timing) {
  if (!armed) return {};
  std::optional<RecoveryClientState> state;
  {
    std::lock_guard lock(client.mutex);
    state = std::move(client.state);
    client.state.reset();
  }
  armed = false;
  if (!state) return {};
  if (state->watchdog) {
    // No change can be journaled from here on, and the id may soon belong to another process.
    std::uint32_t id = state->watchdog->process_id();
    watchdog_process_id().compare_exchange_strong(id, 0);
  }

  // Closing the queue ends the transport thread, which closes the watchdog's input: the
  // watchdog's signal to restore and exit.
  state->transport.transport.reset();
  state->transport.sticky_failure.reset();
  std::unique_ptr<platform::ChildProcess> watchdog = std::move(state->watchdog);
  // A watchdog the program ended itself has the exit code the program gave it, and its end was
  // told when it was seen: there is nothing to wait for and nothing to report.
  const bool ended_on_purpose = state->ended && state->ended->by_program;
  state.reset();  // the journal mirror is discarded unsent
  if (!watchdog || ended_on_purpose) return {};

  const Clock& clock = timing.clock ? *timing.clock : system_clock();
  const Instant deadline = clock.now() + timing.wait;
  while (true) {
    auto exit = watchdog->poll_exit();
    if (!exit) return fail("Failed to wait for crash recovery helper: " + failure_text(exit));
    if (*exit) {
      if (**exit == 0) return {};
      return fail("Crash recovery helper exited unexpectedly with status code " +
                  std::to_string(**exit) + ".");
    }
    if (clock.now() >= deadline)
      return fail(
          "Crash recovery helper shutdown timed out; recovery is unconfirmed. The helper has been "
          "left running with its recovery journal.");
    if (timing.sleep)
      timing.sleep(kWatchdogShutdownPoll);
    else
      std::this_thread::sleep_for(kWatchdogShutdownPoll);
  }
}

WatchdogShutdownGuard::~WatchdogShutdownGuard() {
  try {
    (void)shutdown_recovery_helper(client_, armed_);
  } catch (...) {
    // A destructor must not throw; the watchdog still restores when its input closes.
  }
}

Result<void> WatchdogShutdownGuard::shutdown(const ShutdownTiming& timing) {
  std::lock_guard lock(mutex_);
  return shutdown_recovery_helper(client_, armed_, timing);
}

Result<LaunchedWatchdog> launch_recovery_watchdog(platform::ChildProcesses& children,
                                                  std::string_view executable) {
  auto child = children.start_piped(executable, {std::string(kWatchdogArgument)});
  if (!child) return fail("Failed to start the recovery watchdog: " + child.error().message);

  // Refused by the open check from its first moment; a start that fails below lets the child go
  // (closing its pipes ends it) and gives the id back.
  const std::uint32_t previous_id = watchdog_process_id().exchange((*child)->process_id());
  auto abandon = [&](std::string text) {
    watchdog_process_id().store(previous_id);
    return fail(std::move(text));
  };
  std::unique_ptr<platform::ByteWriter> input = (*child)->take_input();
  if (!input) return abandon("The recovery watchdog stdin pipe is unavailable.");
  std::unique_ptr<platform::ByteReader> output = (*child)->take_output();
  if (!output) return abandon("The recovery watchdog stdout pipe is unavailable.");

  RecoveryRequestQueue queue = make_recovery_request_queue();
  try {
    std::thread([receiver = std::move(queue.receiver), input = std::move(input),
                 output = std::move(output)]() mutable {
      platform::name_current_thread(kRecoveryTransportThreadName);
      try {
        run_recovery_transport(std::move(receiver), std::move(input), std::move(output));
      } catch (...) {
        // Dropping the pipe ends closes the watchdog's input, so it restores; callers see the
        // transport gone.
      }
    }).detach();
  } catch (const std::exception& e) {
    return abandon(std::string("Failed to start recovery transport: ") + e.what());
  }
  return LaunchedWatchdog{std::move(*child), std::move(queue.sender)};
}

namespace {

// Begins and commits each live entry at the new watchdog, oldest first: merged in that order its
// journal ends up equal to the mirror. An entry it refuses is one it could not restore either
// (its target cannot be opened); the others are still handed on. Fails when an acknowledgement
// did not arrive, which has ended the new watchdog too.
Result<void> hand_over_journal(RecoveryClient& client, RecoveryClientState& state) {
  for (const RecoveryEntry& entry : state.journal_mirror) {
    const std::uint64_t id = take_intent_id(state);
    auto begun = send_to_watchdog(client, state, RecoveryCommand{RecoveryCommand::Begin{id, entry}});
    if (!begun && state.transport.sticky_failure) return begun;
    if (!begun) {
      write_diagnostics_line(log_level::error,
                             "The new recovery watchdog refused a journaled change (" +
                                 recovery_entry_key(entry) + "): " + begun.error().message);
      continue;
    }
    auto committed =
        send_to_watchdog(client, state, RecoveryCommand{RecoveryCommand::Commit{id}});
    if (!committed && state.transport.sticky_failure) return committed;
  }
  return {};
}

void log_watchdog_end(const WatchdogEnd& end) {
  write_diagnostics_line(
      log_level::error,
      end.unresponsive
          ? "The recovery watchdog, late to answer, ended with status code " +
                std::to_string(end.exit_code) +
                " before a replacement held the journal; crash protection was lost."
          : "The recovery watchdog exited with status code " + std::to_string(end.exit_code) +
                "; crash protection was lost.");
}

// The watchdog has ended: nothing more can reach it, its id may soon be another process's, and
// every change waits for a replacement.
void note_watchdog_end(RecoveryClient& client, RecoveryClientState& state,
                       std::uint32_t process_id, WatchdogEnd end) {
  state.ended = end;
  state.late = false;
  client.commands_blocked.store(true, std::memory_order_release);
  log_watchdog_end(*state.ended);
  watchdog_process_id().compare_exchange_strong(process_id, 0);
  // Its transport thread ends.
  state.transport.transport.reset();
  if (!state.transport.sticky_failure)
    state.transport.sticky_failure = "The recovery watchdog has ended; the change was blocked.";
}

WatchdogLoss loss_of(const WatchdogEnd& end) {
  WatchdogLoss loss;
  loss.exit_code = end.exit_code;
  loss.unresponsive = end.unresponsive;
  return loss;
}

WatchdogLoss lose_for_good(RecoveryClientState& state, WatchdogLoss loss) {
  state.watchdog_lost = true;
  write_diagnostics_line(log_level::error,
                         "The recovery watchdog could not be restarted: " + loss.restart_failure);
  return loss;
}

// The replacements started within the span; older ones no longer count.
std::size_t restarts_in_span(RecoveryClientState& state) {
  const Instant now = recovery_clock(state).now();
  while (!state.restarts.empty() && now - state.restarts.front() >= kWatchdogRestartSpan)
    state.restarts.pop_front();
  return state.restarts.size();
}

std::string restart_budget_text() {
  return std::to_string(kWatchdogRestartLimit) + " times within " +
         std::to_string(kWatchdogRestartSpan.count()) + " minutes";
}

// Ends a watchdog the program is done with and lets go of its input. One that cannot be ended is
// parked with its input open: it restores nothing while the program runs, only when it ends.
void end_on_purpose(RecoveryClientState& state, std::unique_ptr<platform::ChildProcess>& child,
                    std::optional<RecoveryRequestSender>& input, std::string_view what) {
  if (!child) return;
  auto exit = child->poll_exit();
  if (!exit || !*exit) {
    auto ended = child->terminate(kUnresponsiveWatchdogExitCode);
    if (!ended) {
      write_diagnostics_line(log_level::error,
                             std::string(what) + " could not be ended: " + ended.error().message +
                                 " Its input stays open, so it restores nothing while Quellmark "
                                 "runs.");
      state.parked.push_back({std::move(child), std::move(input)});
      return;
    }
  }
  input.reset();  // its transport thread ends
}

// Installs a started replacement and hands it the journal; the number of entries handed on. A
// late watchdog steps aside meanwhile, its input open and its journal whole, and is ended only
// once the replacement holds everything: at no moment does a crash find nobody holding the
// journal. A replacement that fails its hand-over goes, and the late one stays as it was.
Result<std::size_t> install_replacement(RecoveryClient& client, RecoveryClientState& state,
                                        LaunchedWatchdog launched) {
  std::unique_ptr<platform::ChildProcess> late;
  std::optional<RecoveryRequestSender> late_input;
  std::optional<std::string> late_failure;
  if (state.late) {
    late = std::move(state.watchdog);
    late_input = std::move(state.transport.transport);
    late_failure = std::move(state.transport.sticky_failure);
  }
  state.watchdog = std::move(launched.child);
  state.transport.transport.emplace(std::move(launched.sender));
  state.transport.sticky_failure.reset();
  state.handing_over = true;
  auto handed = hand_over_journal(client, state);
  state.handing_over = false;
  if (!handed) {
    // It died, or missed an acknowledgement: it holds part of the journal at best.
    const std::uint32_t partial_id = state.watchdog->process_id();
    auto exit = state.watchdog->poll_exit();
    const bool alive = !exit || !*exit;
    WatchdogEnd end = alive ? WatchdogEnd{kUnresponsiveWatchdogExitCode, true, true}
                            : WatchdogEnd{**exit, false, false};
    end_on_purpose(state, state.watchdog, state.transport.transport,
                   "A replacement watchdog that failed its hand-over");
    if (!state.watchdog) end.by_program = false;  // parked, still running
    if (late) {
      state.watchdog = std::move(late);
      state.transport.transport = std::move(late_input);
      state.transport.sticky_failure = std::move(late_failure);
      watchdog_process_id().store(state.watchdog->process_id());
    } else {
      note_watchdog_end(client, state, partial_id, end);
    }
    return Err<Failure>{handed.error()};
  }
  if (late) {
    end_on_purpose(state, late, late_input, "The late recovery watchdog");
    state.late = false;
  }
  state.ended.reset();
  client.commands_blocked.store(false, std::memory_order_release);
  return state.journal_mirror.size();
}

// A replacement started while the shutdown took the state: its input closes as the sender goes,
// and with nothing journaled it only exits.
void let_go(LaunchedWatchdog launched) {
  std::uint32_t id = launched.child->process_id();
  watchdog_process_id().compare_exchange_strong(id, 0);
}

// One step of the replacement, from any caller.
std::optional<WatchdogLoss> replace_ended_watchdog(RecoveryClient& client) {
  WatchdogLauncher relaunch;
  WatchdogLoss loss;
  {
    std::lock_guard lock(client.mutex);
    if (!client.state || client.state->watchdog_lost || client.state->replacing)
      return std::nullopt;
    RecoveryClientState& state = *client.state;
    const Instant now = recovery_clock(state).now();
    if (!state.ended) {
      if (!state.watchdog) return std::nullopt;
      auto exit = state.watchdog->poll_exit();
      if (exit && *exit) {
        note_watchdog_end(client, state, state.watchdog->process_id(),
                          {**exit, state.late, false});
      } else if (!state.late || now < state.next_start) {
        // It runs (a wait that fails tells nothing; the next look asks again), or it is late
        // and the last start failed: the next one after the pause.
        return std::nullopt;
      }
    } else if (now < state.next_start) {
      return std::nullopt;
    }
    loss = state.ended ? loss_of(*state.ended)
                       : WatchdogLoss{kUnresponsiveWatchdogExitCode, true, false, false, 0, {}};
    if (!state.relaunch) {
      loss.restart_failure = "No replacement watchdog can be started.";
      return lose_for_good(state, std::move(loss));
    }
    if (restarts_in_span(state) >= static_cast<std::size_t>(kWatchdogRestartLimit)) {
      loss.restart_failure =
          "The recovery watchdog was restarted " + restart_budget_text() + " already.";
      return lose_for_good(state, std::move(loss));
    }
    state.restarts.push_back(now);
    state.replacing = true;
    relaunch = state.relaunch;
  }

  // Outside the lock: a launcher that takes seconds holds up no command (each is refused at once
  // meanwhile) and no reader of the protection state. A late watchdog still holds the journal.
  Result<LaunchedWatchdog> launched = relaunch();

  std::lock_guard lock(client.mutex);
  if (!client.state) {
    if (launched) let_go(std::move(*launched));
    return std::nullopt;
  }
  RecoveryClientState& state = *client.state;
  state.replacing = false;
  if (launched) {
    auto handed = install_replacement(client, state, std::move(*launched));
    if (handed) {
      loss.restarted = true;
      loss.handed_entries = *handed;
      write_diagnostics_line(log_level::info,
                             "Crash protection is back: a new recovery watchdog holds " +
                                 std::to_string(loss.handed_entries) + " journaled changes.");
      return loss;
    }
    loss.restart_failure = handed.error().message;
  } else {
    loss.restart_failure = launched.error().message;
  }
  if (restarts_in_span(state) >= static_cast<std::size_t>(kWatchdogRestartLimit))
    return lose_for_good(state, std::move(loss));
  loss.retrying = true;
  state.next_start = recovery_clock(state).now() + state.restart_pause;
  write_diagnostics_line(log_level::error, "The recovery watchdog could not be restarted: " +
                                               loss.restart_failure + " Trying again (" +
                                               std::to_string(state.restarts.size()) + " of " +
                                               restart_budget_text() + " used).");
  return loss;
}

// What the monitor does next.
struct MonitorStep {
  enum class Kind { Stop, Wait, Replace };
  Kind kind = Kind::Stop;
  std::unique_ptr<platform::ChildExitWait> wait;
  std::chrono::steady_clock::duration after{};
};

// While another caller starts a replacement, the monitor looks again this much later.
constexpr std::chrono::milliseconds kReplacingRecheck{50};

MonitorStep next_monitor_step(RecoveryClient& client, std::uint64_t generation) {
  std::lock_guard lock(client.mutex);
  if (!client.state || client.state->watchdog_lost) return {};
  RecoveryClientState& state = *client.state;
  if (state.monitor_generation != generation) return {};  // a newer monitor took over
  if (state.replacing) return {MonitorStep::Kind::Replace, nullptr, kReplacingRecheck};
  if (state.ended || state.late) {
    // A start failed: the next one after the pause. A late watchdog is replaced at once.
    const Instant now = recovery_clock(state).now();
    return {MonitorStep::Kind::Replace, nullptr,
            state.next_start > now ? state.next_start - now : std::chrono::milliseconds(0)};
  }
  if (!state.watchdog) return {};
  auto wait = state.watchdog->exit_wait();
  if (!wait) {
    state.monitored = false;  // the runner's cycle watches
    return {};
  }
  return {MonitorStep::Kind::Wait, std::move(wait), {}};
}

void stop_monitoring(RecoveryClient& client, std::uint64_t generation) {
  std::lock_guard lock(client.mutex);
  if (client.state && client.state->monitor_generation == generation)
    client.state->monitored = false;
}

bool is_current_monitor(RecoveryClient& client, std::uint64_t generation) {
  std::lock_guard lock(client.mutex);
  return client.state && client.state->monitor_generation == generation;
}

// Runs the monitor's steps on a thread of its own from `first`; false when no thread started.
bool run_monitor(RecoveryClient& client, std::uint64_t generation, MonitorStep first) {
  try {
    std::thread([&client, generation, step = std::move(first)]() mutable {
      platform::name_current_thread(kWatchdogMonitorThreadName);
      try {
        while (step.kind != MonitorStep::Kind::Stop) {
          if (step.kind == MonitorStep::Kind::Wait && !step.wait->wait()) break;
          if (step.kind == MonitorStep::Kind::Replace) std::this_thread::sleep_for(step.after);
          // Left waiting on a late watchdog's end, it finds a newer monitor in charge.
          if (!is_current_monitor(client, generation)) break;
          if (auto loss = replace_ended_watchdog(client); loss && !loss->retrying)
            set_watchdog_loss_notice(watchdog_loss_notice(*loss));
          step = next_monitor_step(client, generation);
        }
      } catch (...) {
        // The runner's cycle still watches the watchdog.
      }
      stop_monitoring(client, generation);
    }).detach();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// A crash soon after the watchdog's death must still find a watchdog holding the journal: the
// replacement cannot wait for the runner's next cycle, which may be seconds away, and a start
// that takes long must not stop the runner. A watchdog that turns late is replaced by a new
// monitor at once, while the old one still waits for the late one's end.
void start_watchdog_monitor(RecoveryClient& client) {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(client.mutex);
    if (!client.state || !client.state->watchdog) return;
    RecoveryClientState& state = *client.state;
    state.monitored = true;
    generation = ++state.monitor_generation;
    state.on_late = [&client](RecoveryClientState& late) {
      const std::uint64_t next = ++late.monitor_generation;
      // Without a thread the runner's cycle replaces the late watchdog.
      if (!run_monitor(client, next, {MonitorStep::Kind::Replace, nullptr, {}}))
        late.monitored = false;
    };
  }
  MonitorStep first = next_monitor_step(client, generation);
  if (first.kind != MonitorStep::Kind::Wait) return;
  // Without the thread the runner's cycle sees the end, as before.
  if (!run_monitor(client, generation, std::move(first))) stop_monitoring(client, generation);
}

}  // namespace

Result<std::shared_ptr<WatchdogShutdownGuard>> start_recovery_watchdog(
    RecoveryClient& client, platform::ChildProcesses& children, std::string_view executable) {
  auto launched = launch_recovery_watchdog(children, executable);
  if (!launched) return Err<Failure>{launched.error()};
  {
    std::lock_guard lock(client.mutex);
    RecoveryClientState state;
    state.watchdog = std::move(launched->child);
    state.transport.transport.emplace(std::move(launched->sender));
    state.relaunch = [&children, path = std::string(executable)] {
      return launch_recovery_watchdog(children, path);
    };
    client.state = std::move(state);
    client.commands_blocked.store(false, std::memory_order_release);
  }
  start_watchdog_monitor(client);
  return std::make_shared<WatchdogShutdownGuard>(client, true);
}

WatchdogLossNotice watchdog_loss_notice(const WatchdogLoss& loss) {
  return {loss.exit_code, loss.restarted, loss.unresponsive};
}

std::optional<WatchdogLoss> watch_recovery_watchdog(RecoveryClient& client) {
  {
    std::lock_guard lock(client.mutex);
    if (!client.state || client.state->monitored) return std::nullopt;
  }
  return replace_ended_watchdog(client);
}

}  // namespace quellmark
