#pragma once

// The watchdog child: holds a copy of the journal the program announces over its standard input
// and, once that input ends, puts back every change still journaled wherever the target still
// holds the value the program wrote.

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <variant>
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

// The journal's kinds, in the order of RecoveryEntry's alternatives.
inline constexpr std::size_t kRecoveryKindCount = std::variant_size_v<RecoveryEntry::Variant>;
inline constexpr std::size_t kPowerPlanKind = 3;
// "process", "thread priority", "thread suspension", "power plan" or "suspended job".
std::string_view recovery_kind_label(std::size_t kind);

// What the restoration did for one kind: the entries restored (or found needing nothing), and
// the failures of its last attempt.
struct KindReport {
  std::size_t restored = 0;
  std::vector<std::string> failures;
};

struct WatchdogReport {
  std::array<KindReport, kRecoveryKindCount> kinds;

  bool restored_everything() const;
  // Every failure, kind by kind, separated by spaces.
  std::string failure_text() const;
};

class RecoveryWatchdog {
 public:
  explicit RecoveryWatchdog(WatchdogServices& services);
  ~RecoveryWatchdog();

  // Handles one input line (terminator included); returns the reply without its line feed.
  std::string handle_line(std::string_view line);
  // Reads and answers commands until the input ends or a reply cannot be written.
  void listen();
  // Up to three attempts over everything journaled or pending, each retrying only what failed;
  // the last attempt's failure text.
  Result<void> restore();
  // The last restore's account, kind by kind.
  const WatchdogReport& report() const { return report_; }

  const std::vector<RecoveryEntry>& journal() const { return journal_; }
  std::size_t pending_count() const { return pending_.size(); }
  bool holds_job(const std::string& name) const { return jobs_.count(name) > 0; }

 private:
  Result<void> dispatch(const RecoveryCommand& command);
  void remove_key(const std::string& key);
  void release_job_if_unused(const std::string& name);
  void restore_attempt(const std::vector<RecoveryEntry>& entries, std::size_t committed,
                       std::set<std::string>& done, bool& plans_done, WatchdogReport& report);
  Result<void> restore_entry(const std::vector<RecoveryEntry>& entries, std::size_t committed,
                             std::size_t index);

  WatchdogServices& services_;
  std::vector<std::pair<std::uint64_t, RecoveryEntry>> pending_;
  std::vector<RecoveryEntry> journal_;
  std::map<std::string, std::unique_ptr<platform::RestoreJob>> jobs_;
  WatchdogReport report_;
};

// Opens the process instance the identity names: null when it ended or its id now belongs to
// another instance.
Result<std::unique_ptr<platform::RestoreProcess>> open_identified_process(
    platform::RecoveryRestore& restore, platform::PathResolver& paths,
    const ProcessIdentity& identity, std::uint32_t access);

// Listens, restores and logs kind by kind what was restored and what failed: 0 when every
// journaled entry was restored, 2 when something still failed after three attempts (with the
// log and standard error lines written).
int run_watchdog_session(WatchdogServices& services);

// The watchdog role of the executable. False at once when the first argument after the program
// path is not the watchdog switch. Otherwise starts the "quellmark-recovery" log, runs the
// session and returns true after a successful restoration; after three failed attempts it ends
// the process with exit code 2 and does not return.
bool run_recovery_watchdog(const std::vector<std::string>& arguments,
                           const platform::SelfProcess& self, WatchdogServices& services);

}  // namespace quellmark
