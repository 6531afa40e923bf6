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

// The current watchdog's wait; none when there is no watchdog or it cannot be waited on.
std::unique_ptr<platform::ChildExitWait> current_watchdog_wait(RecoveryClient& client) {
  std::lock_guard lock(client.mutex);
  if (!client.state || !client.state->watchdog || client.state->watchdog_lost) return nullptr;
  return client.state->watchdog->exit_wait();
}

// A crash soon after the watchdog's death must still find a watchdog holding the journal: the
// replacement cannot wait for the runner's next cycle, which may be seconds away.
void start_watchdog_monitor(RecoveryClient& client) {
  std::unique_ptr<platform::ChildExitWait> first = current_watchdog_wait(client);
  if (!first) return;
  try {
    std::thread([&client, wait = std::move(first)]() mutable {
      platform::name_current_thread(kWatchdogMonitorThreadName);
      try {
        while (wait && wait->wait()) {
          // None: the shutdown took the state, or the runner replaced the watchdog first.
          if (auto loss = watch_recovery_watchdog(client)) {
            set_watchdog_loss_notice({loss->exit_code, loss->restarted});
            if (!loss->restarted) return;
          }
          wait = current_watchdog_wait(client);
        }
      } catch (...) {
        // The runner's cycle still watches the watchdog.
      }
    }).detach();
  } catch (const std::exception&) {
    // Without the thread the runner's cycle sees the end, as before.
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
  }
  start_watchdog_monitor(client);
  return std::make_shared<WatchdogShutdownGuard>(client, true);
}

namespace {

// Begins and commits each live entry at the new watchdog, oldest first: merged in that order its
// journal ends up equal to the mirror.
Result<void> hand_over_journal(RecoveryClientState& state) {
  for (const RecoveryEntry& entry : state.journal_mirror) {
    const std::uint64_t id = take_intent_id(state);
    auto begun =
        send_recovery_command(state.transport, RecoveryCommand{RecoveryCommand::Begin{id, entry}});
    if (!begun) return begun;
    auto committed =
        send_recovery_command(state.transport, RecoveryCommand{RecoveryCommand::Commit{id}});
    if (!committed) return committed;
  }
  return {};
}

}  // namespace

bool crash_protection_lost(RecoveryClient& client) {
  std::lock_guard lock(client.mutex);
  return client.state && client.state->watchdog_lost;
}

std::optional<WatchdogLoss> watch_recovery_watchdog(RecoveryClient& client) {
  std::lock_guard lock(client.mutex);
  if (!client.state || !client.state->watchdog || client.state->watchdog_lost) return std::nullopt;
  RecoveryClientState& state = *client.state;
  auto exit = state.watchdog->poll_exit();
  // A wait that fails tells nothing; the next cycle asks again.
  if (!exit || !*exit) return std::nullopt;

  WatchdogLoss loss;
  loss.exit_code = **exit;
  write_diagnostics_line(log_level::error,
                         "The recovery watchdog exited with status code " +
                             std::to_string(loss.exit_code) + "; crash protection was lost.");
  std::uint32_t old_id = state.watchdog->process_id();
  watchdog_process_id().compare_exchange_strong(old_id, 0);
  // Its transport thread ends; nothing more can reach the ended child.
  state.transport.transport.reset();

  if (!state.relaunch) {
    loss.restart_failure = "No replacement watchdog can be started.";
  } else if (state.restarts >= kWatchdogRestartLimit) {
    loss.restart_failure = "The recovery watchdog was restarted " +
                           std::to_string(kWatchdogRestartLimit) + " times already.";
  } else {
    ++state.restarts;
    auto launched = state.relaunch();
    if (!launched) {
      loss.restart_failure = launched.error().message;
    } else {
      state.watchdog = std::move(launched->child);
      state.transport.transport.emplace(std::move(launched->sender));
      state.transport.sticky_failure.reset();
      auto handed = hand_over_journal(state);
      if (handed) {
        loss.restarted = true;
        loss.handed_entries = state.journal_mirror.size();
      } else {
        // The sticky failure stays: the replacement holds part of the journal at best.
        loss.restart_failure = handed.error().message;
      }
    }
  }

  if (loss.restarted) {
    write_diagnostics_line(log_level::info,
                           "Crash protection is back: a new recovery watchdog holds " +
                               std::to_string(loss.handed_entries) + " journaled changes.");
    return loss;
  }
  state.watchdog_lost = true;
  if (!state.transport.sticky_failure) {
    state.transport.sticky_failure =
        "The recovery watchdog has ended; the change was blocked.";
  }
  write_diagnostics_line(log_level::error,
                         "The recovery watchdog could not be restarted: " + loss.restart_failure);
  return loss;
}

}  // namespace quellmark
