#pragma once

// The watchdog child: holds a copy of the journal the program announces over its standard input
// and, once that input ends, puts back every change still journaled wherever the target still
// holds the value the program wrote.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/child_process.h"
#include "platform/machine_marks.h"
#include "platform/path_resolver.h"
#include "platform/power_api.h"
#include "platform/recovery_restore.h"
#include "platform/self_process.h"
#include "recovery/journal_records.h"

namespace quellmark {

inline constexpr std::string_view kWatchdogArgument = "--quellmark-recovery-watchdog";
inline constexpr int kWatchdogRestoreAttempts = 3;
inline constexpr std::chrono::milliseconds kWatchdogAttemptPause{100};
inline constexpr int kWatchdogFailureExitCode = 2;
// How long the watchdog waits for its own program to give up the mark of its managed plan.
inline constexpr std::chrono::milliseconds kWatchdogOwnPlanMarkWait{3000};

struct WatchdogServices {
  platform::StandardStreams streams;
  platform::RecoveryRestore& restore;
  platform::PathResolver& paths;
  platform::PowerApi& power;
  // Waits between restoration attempts (a real sleep when empty); tests pass a recorder.
  std::function<void(std::chrono::milliseconds)> pause;
  // Tells a managed plan of a live program from one left behind; none: every one is left behind.
  platform::MachineMarks* marks = nullptr;
};

class RecoveryWatchdog {
 public:
  explicit RecoveryWatchdog(WatchdogServices& services);
  ~RecoveryWatchdog();

  // Handles one input line (terminator included); returns the reply without its line feed.
  std::string handle_line(std::string_view line);
  // Reads and answers commands until the input ends or a reply cannot be written.
  void listen();
  // Up to three attempts over everything journaled or pending; the last attempt's failure text.
  Result<void> restore();

  const std::vector<RecoveryEntry>& journal() const { return journal_; }
  std::size_t pending_count() const { return pending_.size(); }
  bool holds_job(const std::string& name) const { return jobs_.count(name) > 0; }

 private:
  Result<void> dispatch(const RecoveryCommand& command);
  void remove_key(const std::string& key);
  void release_job_if_unused(const std::string& name);
  Result<void> restore_attempt(const std::vector<RecoveryEntry>& entries, std::size_t committed);
  Result<void> restore_entry(const std::vector<RecoveryEntry>& entries, std::size_t committed,
                             std::size_t index);

  WatchdogServices& services_;
  std::vector<std::pair<std::uint64_t, RecoveryEntry>> pending_;
  std::vector<RecoveryEntry> journal_;
  std::map<std::string, std::unique_ptr<platform::RestoreJob>> jobs_;
};

// Opens the process instance the identity names: null when it ended or its id now belongs to
// another instance.
Result<std::unique_ptr<platform::RestoreProcess>> open_identified_process(
    platform::RecoveryRestore& restore, platform::PathResolver& paths,
    const ProcessIdentity& identity, std::uint32_t access);

// Listens, restores and logs: 0 after a successful restoration, 2 after three failed attempts
// (with the log and standard error lines written).
int run_watchdog_session(WatchdogServices& services);

// The watchdog role of the executable. False at once when the first argument after the program
// path is not the watchdog switch. Otherwise starts the "quellmark-recovery" log, runs the
// session and returns true after a successful restoration; after three failed attempts it ends
// the process with exit code 2 and does not return.
bool run_recovery_watchdog(const std::vector<std::string>& arguments,
                           const platform::SelfProcess& self, WatchdogServices& services);

}  // namespace quellmark
