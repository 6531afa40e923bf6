#pragma once

// The main process's ends of the watchdog's life: starting it with its transport, and the orderly
// shutdown that closes the transport and waits a bounded time for the watchdog to finish.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "core/clock.h"
#include "core/result.h"
#include "platform/child_process.h"
#include "recovery/crash_recovery_message.h"
#include "recovery/recovery_client.h"

namespace quellmark {

inline constexpr std::chrono::milliseconds kWatchdogShutdownWait{5000};
inline constexpr std::chrono::milliseconds kWatchdogShutdownPoll{10};

struct ShutdownTiming {
  const Clock* clock = nullptr;                          // the system clock when null
  std::function<void(std::chrono::milliseconds)> sleep;  // a real sleep when empty
  std::chrono::milliseconds wait = kWatchdogShutdownWait;
};

// Ends the watchdog at most once: the first call that takes the client state clears `armed`.
Result<void> shutdown_recovery_helper(RecoveryClient& client, bool& armed,
                                      const ShutdownTiming& timing = {});

// Shared by every caller of the shutdown; dropping the last reference runs it and ignores the
// result.
class WatchdogShutdownGuard {
 public:
  WatchdogShutdownGuard(RecoveryClient& client, bool armed) : client_(client), armed_(armed) {}
  ~WatchdogShutdownGuard();
  WatchdogShutdownGuard(const WatchdogShutdownGuard&) = delete;
  WatchdogShutdownGuard& operator=(const WatchdogShutdownGuard&) = delete;

  Result<void> shutdown(const ShutdownTiming& timing = {});
  bool armed() const { return armed_; }

 private:
  RecoveryClient& client_;
  std::mutex mutex_;
  bool armed_;
};

// How often a watchdog that ended is replaced within the span, failed starts included; a
// watchdog that keeps dying on what it is handed must not make the program start processes
// forever, while a rare stall over weeks of running never uses the budget up.
inline constexpr int kWatchdogRestartLimit = 5;
inline constexpr std::chrono::minutes kWatchdogRestartSpan{10};

// What the program saw of its watchdog: it ended (with its exit code), or it did not answer in
// time, and either a replacement now holds the journal, or a start failed and another is tried,
// or crash protection stays lost (with why).
struct WatchdogLoss {
  std::uint32_t exit_code = 0;
  bool unresponsive = false;
  bool restarted = false;
  // A start failed and another follows within the restart budget.
  bool retrying = false;
  std::size_t handed_entries = 0;
  std::string restart_failure;
};

// The notice the window tells of a final outcome.
WatchdogLossNotice watchdog_loss_notice(const WatchdogLoss& loss);

// Polls the watchdog child without waiting. When it has ended, or missed an acknowledgement:
// starts a replacement, outside the client lock, and hands it every live entry of the journal
// mirror; meanwhile changes are refused and undoes go through unsent. A late watchdog keeps its
// journal until the replacement holds all of it, and is ended only then. A failed start is tried
// again, no sooner than the state's restart pause, while the restart budget lasts; after that
// the client keeps refusing new changes. Returns what this call
// did: none while the watchdog runs, while another call replaces it, after it was lost, without a
// client state, and where the watchdog's own monitor thread replaces it.
std::optional<WatchdogLoss> watch_recovery_watchdog(RecoveryClient& client);

// Starts `executable` as the watchdog child with the watchdog switch, piped standard streams and
// no window, and its "recovery-transport" thread.
Result<LaunchedWatchdog> launch_recovery_watchdog(platform::ChildProcesses& children,
                                                  std::string_view executable);

inline constexpr std::string_view kWatchdogMonitorThreadName = "quellmark-watchdog-monitor";

// Starts `executable` as the watchdog child (with the watchdog switch, piped standard streams and
// no window), starts the "recovery-transport" thread and installs the client state. Where the
// child can be waited on, a "quellmark-watchdog-monitor" thread waits for each watchdog's end and
// replaces it at once, retrying a failed start after the restart pause, and sets the notice of
// the outcome; the runner's cycle then leaves the watchdog to it, so that a start that takes long
// holds up neither the runner nor the window. It ends with the orderly shutdown or once
// protection is lost for good.
// `client` must outlive the process's threads (the process-wide client). The failure
// text is what the program entry reports as "Crash recovery protection is unavailable: {}".
Result<std::shared_ptr<WatchdogShutdownGuard>> start_recovery_watchdog(
    RecoveryClient& client, platform::ChildProcesses& children, std::string_view executable);

}  // namespace quellmark
