#pragma once

// The program's half of the crash-recovery journal: every change to another process, thread, job
// or the power plan is announced to the watchdog before it is made, confirmed after it succeeded
// and withdrawn once the program has undone it itself.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "platform/child_process.h"
#include "platform/processes.h"
#include "recovery/journal_records.h"
#include "recovery/recovery_transport.h"

namespace quellmark {

inline constexpr std::string_view kRecoveryNotInitializedText =
    "The external recovery watchdog was not initialized; the change was blocked.";
inline constexpr std::string_view kRecoveryUnavailableText =
    "The external recovery watchdog is unavailable.";

// The fields of recovery_entry_key, as they are: two entries describe the same target and
// property exactly when their keys are equal.
struct RecoveryEntryKey {
  std::size_t kind = 0;  // the entry's alternative
  std::uint32_t process_id = 0;
  std::uint64_t creation_time = 0;
  std::uint64_t detail = 0;  // the process property, or the thread id
  std::uint64_t thread_creation_time = 0;
  std::string job_name;

  friend bool operator==(const RecoveryEntryKey&, const RecoveryEntryKey&) = default;
};

RecoveryEntryKey recovery_entry_key_fields(const RecoveryEntry& entry);

struct RecoveryEntryKeyHash {
  std::size_t operator()(const RecoveryEntryKey& key) const;
};

// The program's copy of the watchdog's committed journal, in order of first commit, indexed by
// key: a commit finds the newest entry of its key and a forget removes its entries without
// walking or shifting the others, so N processes journaled and exiting cost N, not N^2.
class JournalMirror {
 public:
  using const_iterator = std::list<RecoveryEntry>::const_iterator;

  JournalMirror() = default;
  JournalMirror(JournalMirror&&) noexcept = default;
  JournalMirror& operator=(JournalMirror&&) noexcept = default;
  JournalMirror(const JournalMirror&) = delete;
  JournalMirror& operator=(const JournalMirror&) = delete;

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // The entries in order, as a plain list.
  operator std::vector<RecoveryEntry>() const { return {entries_.begin(), entries_.end()}; }

  // Appends without merging.
  void push_back(RecoveryEntry entry);
  // merge_recovery_entry over the mirror.
  void merge(RecoveryEntry entry);
  // Removes every entry of the key.
  void forget(const RecoveryEntryKey& key);
  bool holds(const RecoveryEntryKey& key) const { return by_key_.count(key) > 0; }
  // Whether merging `entry` would take its key's newest entry back to where it started: the
  // entry undoes a change the mirror holds.
  bool undone_by(const RecoveryEntry& entry) const;

 private:
  std::list<RecoveryEntry> entries_;
  // The entries of each key, oldest first.
  std::unordered_map<RecoveryEntryKey, std::vector<std::list<RecoveryEntry>::iterator>,
                     RecoveryEntryKeyHash>
      by_key_;
};

// A started watchdog child and the sending end of its transport thread's queue.
struct LaunchedWatchdog {
  std::unique_ptr<platform::ChildProcess> child;
  RecoveryRequestSender sender;
};
using WatchdogLauncher = std::function<Result<LaunchedWatchdog>()>;

// How a watchdog that is being replaced ended.
struct WatchdogEnd {
  std::uint32_t exit_code = 0;
  // It missed an acknowledgement.
  bool unresponsive = false;
  // The program ended it, so the exit code is the program's own.
  bool by_program = false;
};

inline constexpr std::chrono::milliseconds kWatchdogRestartPause{1000};
// The exit code of a watchdog the program ended because it did not answer in time.
inline constexpr std::uint32_t kUnresponsiveWatchdogExitCode = 1;

// A watchdog that could not be ended once a replacement held its journal. Its input stays open,
// so it restores nothing while the program runs; it only restores when the program ends.
struct ParkedWatchdog {
  std::unique_ptr<platform::ChildProcess> child;
  std::optional<RecoveryRequestSender> input;
};

// Present while the watchdog runs.
struct RecoveryClientState {
  std::unique_ptr<platform::ChildProcess> watchdog;
  RecoveryTransport transport;
  JournalMirror journal_mirror;
  std::uint64_t next_intent_id = 1;
  // Starts a replacement when the watchdog has ended; empty: none is started.
  WatchdogLauncher relaunch;
  // When each replacement within the restart span was started, oldest first.
  std::deque<std::chrono::steady_clock::time_point> restarts;
  // The time of restarts and pauses; the system clock when null.
  const Clock* clock = nullptr;
  // Set from the moment the watchdog's end is seen until a replacement holds the journal.
  std::optional<WatchdogEnd> ended;
  // The running watchdog missed an acknowledgement. It lives on with its journal, and nothing
  // more is sent to it, until a replacement holds the whole journal; only then is it ended.
  bool late = false;
  // A replacement is being handed the journal: a missed acknowledgement there ends the
  // replacement, while the late watchdog beside it still holds everything.
  bool handing_over = false;
  // A replacement is being started, outside the lock, by one caller.
  bool replacing = false;
  // After a failed start the next one waits this long.
  std::chrono::milliseconds restart_pause = kWatchdogRestartPause;
  std::chrono::steady_clock::time_point next_start{};
  // A thread waits on the watchdog's end and replaces it; the runner's cycle leaves it to it.
  bool monitored = false;
  // Which monitor thread is the current one: the one that waits on a late watchdog's end is
  // left behind by the one that replaces it.
  std::uint64_t monitor_generation = 0;
  // Called, under the lock, when a monitored watchdog turns late: starts what replaces it.
  std::function<void(RecoveryClientState&)> on_late;
  // The watchdog ended and no replacement holds the journal, for the rest of the run.
  bool watchdog_lost = false;
  std::vector<ParkedWatchdog> parked;
};

// The state's clock.
const Clock& recovery_clock(const RecoveryClientState& state);

// The id of the next begin; after the largest id comes 1 again.
std::uint64_t take_intent_id(RecoveryClientState& state);

// One per process. The lock is not re-entrant: a thread holding an open intent commits or drops
// it before it journals anything else.
struct RecoveryClient {
  std::mutex mutex;
  std::optional<RecoveryClientState> state;
  // No watchdog takes commands, so no change can be made: written under the lock, read without it
  // (the window asks on every tick and must not wait for a command or a replacement).
  std::atomic<bool> commands_blocked{false};
};

// Whether changes are blocked because no watchdog takes commands; never waits.
inline bool recovery_commands_blocked(const RecoveryClient& client) {
  return client.commands_blocked.load(std::memory_order_acquire);
}

// Sends one command to the watchdog (the caller holds the client lock). A command whose outcome
// is unknown leaves the watchdog unable to take more: it is marked late here, and replaced with
// the program's journal while it still holds its own.
Result<void> send_to_watchdog(RecoveryClient& client, RecoveryClientState& state,
                              const RecoveryCommand& command);

// The process-wide client.
RecoveryClient& recovery_client();

// The guard of one journaled change. Dropping it uncommitted cancels it.
class RecoveryIntent {
 public:
  // A change that needs no journal (the prior and the new value are equal).
  RecoveryIntent() = default;
  // `sent` false: an undo made while no watchdog answers; commit and drop send nothing.
  RecoveryIntent(RecoveryClient& client, std::unique_lock<std::mutex> lock, RecoveryEntry entry,
                 std::uint64_t id, bool sent = true);
  RecoveryIntent(RecoveryIntent&&) noexcept = default;
  RecoveryIntent& operator=(RecoveryIntent&& other) noexcept;
  RecoveryIntent(const RecoveryIntent&) = delete;
  RecoveryIntent& operator=(const RecoveryIntent&) = delete;
  ~RecoveryIntent();

  bool journaled() const { return lock_.owns_lock(); }
  std::uint64_t id() const { return id_; }

 private:
  friend Result<void> commit_recovery_intent(RecoveryIntent intent);
  void cancel();

  RecoveryClient* client_ = nullptr;
  std::unique_lock<std::mutex> lock_;
  std::optional<RecoveryEntry> entry_;
  std::uint64_t id_ = 0;
  bool sent_ = true;
};

// Once the watchdog's process has ended, an entry that takes a journaled target back to its
// original is let through unsent (an undo needs no undo); every other change stays refused.
Result<RecoveryIntent> begin_recovery_intent(RecoveryClient& client, RecoveryEntry entry);

// Reads the identity of the process about to be changed (the control layer's open handle).
using ProcessIdentityReader = std::function<Result<ProcessIdentity>()>;

// The full Win32 image path of an open process (one read with a 32,768-unit buffer).
Result<std::string> read_process_image_path(platform::Processes& processes,
                                            platform::ProcessHandle& process);
// Process id, creation time and image path of an open process.
Result<ProcessIdentity> read_process_identity(platform::Processes& processes,
                                              platform::ProcessHandle& process);
// A reader of that identity, for begin_process_recovery_intent.
ProcessIdentityReader process_identity_reader(platform::Processes& processes,
                                              platform::ProcessHandle& process);

Result<RecoveryIntent> begin_process_recovery_intent(RecoveryClient& client,
                                                     const ProcessIdentityReader& read_identity,
                                                     const ProcessValue& prior,
                                                     const ProcessValue& next);

Result<void> commit_recovery_intent(RecoveryIntent intent);

// A commit the watchdog refused ("error:") leaves the intent begun there and its entry merged
// into the mirror. Re-opens it under the lock with that merge taken back out of the mirror, so
// the caller can commit it again, or drop it, which cancels that intent alone and leaves the
// earlier entries of its key as they were.
Result<RecoveryIntent> reopen_refused_intent(RecoveryClient& client, std::uint64_t id,
                                             RecoveryEntry entry);

// Withdraws one intent whose commit failed and whose change was undone: the watchdog drops it
// while it is still pending, so it cannot stop a later walk over the same key; earlier entries
// of that key stay. A commit that did arrive stays too.
Result<void> withdraw_recovery_intent(RecoveryClient& client, std::uint64_t id);

// Withdraws the entries of one process property; only the kind of `value` selects them.
Result<void> forget_process_recovery(RecoveryClient& client, std::uint32_t process_id,
                                     std::uint64_t creation_time, const ProcessValue& value);

Result<void> forget_priority_class_recovery(RecoveryClient& client, std::uint64_t creation_time,
                                            std::uint32_t process_id);
Result<void> forget_power_throttling_recovery(RecoveryClient& client, std::uint64_t creation_time,
                                              std::uint32_t process_id);
Result<void> forget_affinity_recovery(RecoveryClient& client, std::uint64_t creation_time,
                                      std::uint32_t process_id);
Result<void> forget_cpu_sets_recovery(RecoveryClient& client, std::uint64_t creation_time,
                                      std::uint32_t process_id);
Result<void> forget_priority_boost_recovery(RecoveryClient& client, std::uint64_t creation_time,
                                            std::uint32_t process_id);
Result<void> forget_io_priority_recovery(RecoveryClient& client, std::uint64_t creation_time,
                                         std::uint32_t process_id);
Result<void> forget_gpu_priority_recovery(RecoveryClient& client, std::uint64_t creation_time,
                                          std::uint32_t process_id);
Result<void> forget_memory_priority_recovery(RecoveryClient& client, std::uint64_t creation_time,
                                             std::uint32_t process_id);

// The four numbers that name one thread of one process instance.
struct ThreadRecoveryKey {
  std::uint32_t process_id = 0;
  std::uint64_t process_creation_time = 0;
  std::uint32_t thread_id = 0;
  std::uint64_t thread_creation_time = 0;
};

Result<void> forget_thread_priority_recovery(RecoveryClient& client, const ThreadRecoveryKey& key);

// A suspended thread as the suspension layer records it.
struct JournaledThread {
  std::uint32_t thread_id = 0;
  std::uint64_t thread_creation_time = 0;
  bool journaled = false;
};

// Sends nothing for a thread that was never journaled; clears the mark once withdrawn.
Result<void> forget_thread_suspension_recovery(RecoveryClient& client,
                                               std::uint64_t process_creation_time,
                                               std::uint32_t process_id, JournaledThread& thread);

// Withdraws a job's entries; a record without a job name sends nothing.
Result<void> forget_job_recovery(RecoveryClient& client, const std::optional<std::string>& name);

// The journal key: two entries with the same key describe the same target and property.
std::string recovery_entry_key(const RecoveryEntry& entry);

// Merges a committed entry into a journal: chains collapse, a chain back to its start vanishes.
void merge_recovery_entry(std::vector<RecoveryEntry>& journal, RecoveryEntry entry);

// Power plan GUID texts name the same plan when they name the same GUID, whatever their form.
bool same_power_plan(std::string_view a, std::string_view b);

}  // namespace quellmark
