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
  state.reset();  // the journal mirror is discarded unsent
  if (!watchdog) return {};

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
          ? std::string("The recovery watchdog was ended because it did not answer in time; "
                        "crash protection was lost.")
          : "The recovery watchdog exited with status code " + std::to_string(end.exit_code) +
                "; crash protection was lost.");
}

// The watchdog has ended: nothing more can reach it, its id may soon be another process's, and
// every change waits for a replacement.
void note_watchdog_end(RecoveryClient& client, RecoveryClientState& state,
                       std::uint32_t exit_code) {
  state.ended = WatchdogEnd{exit_code, state.ended_by_program};
  state.ended_by_program = false;
  client.commands_blocked.store(true, std::memory_order_release);
  log_watchdog_end(*state.ended);
  std::uint32_t old_id = state.watchdog->process_id();
  watchdog_process_id().compare_exchange_strong(old_id, 0);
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

// Installs a started replacement and hands it the journal; the number of entries handed on.
Result<std::size_t> install_replacement(RecoveryClient& client, RecoveryClientState& state,
                                        LaunchedWatchdog launched) {
  state.watchdog = std::move(launched.child);
  state.transport.transport.emplace(std::move(launched.sender));
  state.transport.sticky_failure.reset();
  auto handed = hand_over_journal(client, state);
  if (!handed) {
    // It died, or missed an acknowledgement and was ended: it holds part of the journal at best.
    if (!state.watchdog_lost) {
      auto exit = state.watchdog->poll_exit();
      note_watchdog_end(client, state,
                        exit && *exit ? **exit : kUnresponsiveWatchdogExitCode);
    }
    return Err<Failure>{handed.error()};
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
    if (!state.ended) {
      if (!state.watchdog) return std::nullopt;
      auto exit = state.watchdog->poll_exit();
      // A wait that fails tells nothing; the next look asks again.
      if (!exit || !*exit) return std::nullopt;
      note_watchdog_end(client, state, **exit);
    } else if (std::chrono::steady_clock::now() < state.next_start) {
      return std::nullopt;
    }
    loss = loss_of(*state.ended);
    if (!state.relaunch) {
      loss.restart_failure = "No replacement watchdog can be started.";
      return lose_for_good(state, std::move(loss));
    }
    if (state.restarts >= kWatchdogRestartLimit) {
      loss.restart_failure = "The recovery watchdog was restarted " +
                             std::to_string(kWatchdogRestartLimit) + " times already.";
      return lose_for_good(state, std::move(loss));
    }
    ++state.restarts;
    state.replacing = true;
    relaunch = state.relaunch;
  }

  // Outside the lock: a launcher that takes seconds holds up no command (each is refused at once
  // meanwhile) and no reader of the protection state.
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
    if (state.watchdog_lost) return loss;
  } else {
    loss.restart_failure = launched.error().message;
  }
  if (state.restarts >= kWatchdogRestartLimit) return lose_for_good(state, std::move(loss));
  loss.retrying = true;
  state.next_start = std::chrono::steady_clock::now() + state.restart_pause;
  write_diagnostics_line(log_level::error, "The recovery watchdog could not be restarted: " +
                                               loss.restart_failure + " Trying again (" +
                                               std::to_string(state.restarts) + " of " +
                                               std::to_string(kWatchdogRestartLimit) +
                                               " restarts used).");
  return loss;
}

// What the monitor does next.
struct MonitorStep {
  enum class Kind { Stop, Wait, Replace };
  Kind kind = Kind::Stop;
  std::unique_ptr<platform::ChildExitWait> wait;
  std::chrono::steady_clock::duration after{};
};

MonitorStep next_monitor_step(RecoveryClient& client) {
  std::lock_guard lock(client.mutex);
  if (!client.state || client.state->watchdog_lost) return {};
  RecoveryClientState& state = *client.state;
  if (state.ended) {
    // A start failed: the next one after the pause.
    const auto now = std::chrono::steady_clock::now();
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

void stop_monitoring(RecoveryClient& client) {
  std::lock_guard lock(client.mutex);
  if (client.state) client.state->monitored = false;
}

// A crash soon after the watchdog's death must still find a watchdog holding the journal: the
// replacement cannot wait for the runner's next cycle, which may be seconds away, and a start
// that takes long must not stop the runner.
void start_watchdog_monitor(RecoveryClient& client) {
  {
    std::lock_guard lock(client.mutex);
    if (!client.state || !client.state->watchdog) return;
    client.state->monitored = true;
  }
  MonitorStep first = next_monitor_step(client);
  if (first.kind != MonitorStep::Kind::Wait) return;
  try {
    std::thread([&client, step = std::move(first)]() mutable {
      platform::name_current_thread(kWatchdogMonitorThreadName);
      try {
        while (step.kind != MonitorStep::Kind::Stop) {
          if (step.kind == MonitorStep::Kind::Wait && !step.wait->wait()) break;
          if (step.kind == MonitorStep::Kind::Replace)
            std::this_thread::sleep_for(step.after);
          if (auto loss = replace_ended_watchdog(client); loss && !loss->retrying)
            set_watchdog_loss_notice(watchdog_loss_notice(*loss));
          step = next_monitor_step(client);
        }
      } catch (...) {
        // The runner's cycle still watches the watchdog.
      }
      stop_monitoring(client);
    }).detach();
  } catch (const std::exception&) {
    // Without the thread the runner's cycle sees the end, as before.
    stop_monitoring(client);
  }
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
