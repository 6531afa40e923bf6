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

// How often a watchdog that ended is replaced in one run; a watchdog that keeps dying on what it
// is handed must not make the program start processes forever.
inline constexpr int kWatchdogRestartLimit = 5;

// What the program saw of its watchdog: it ended (with its exit code), and either a replacement
// now holds the journal or crash protection stays lost (with why).
struct WatchdogLoss {
  std::uint32_t exit_code = 0;
  bool restarted = false;
  std::size_t handed_entries = 0;
  std::string restart_failure;
};

// Polls the watchdog child without waiting. When it has ended: starts a replacement and hands it
// every live entry of the journal mirror, or, when that fails, leaves the client refusing new
// changes while undoes go through unsent. Logs the loss once and returns it; none while the
// watchdog runs, after it was lost, or without a client state.
std::optional<WatchdogLoss> watch_recovery_watchdog(RecoveryClient& client);

// Whether the watchdog ended and no replacement holds the journal: crash protection stays off for
// the rest of the run.
bool crash_protection_lost(RecoveryClient& client);

// Starts `executable` as the watchdog child with the watchdog switch, piped standard streams and
// no window, and its "recovery-transport" thread.
Result<LaunchedWatchdog> launch_recovery_watchdog(platform::ChildProcesses& children,
                                                  std::string_view executable);

inline constexpr std::string_view kWatchdogMonitorThreadName = "quellmark-watchdog-monitor";

// Starts `executable` as the watchdog child (with the watchdog switch, piped standard streams and
// no window), starts the "recovery-transport" thread and installs the client state. Where the
// child can be waited on, a "quellmark-watchdog-monitor" thread waits for each watchdog's end and
// replaces it at once (watch_recovery_watchdog, with its notice set), whether or not a cycle of
// the runner is due; it ends with the orderly shutdown or once protection is lost for good.
// `client` must outlive the process's threads (the process-wide client). The failure
// text is what the program entry reports as "Crash recovery protection is unavailable: {}".
Result<std::shared_ptr<WatchdogShutdownGuard>> start_recovery_watchdog(
    RecoveryClient& client, platform::ChildProcesses& children, std::string_view executable);

}  // namespace quellmark
