#pragma once

// The CPU Limiter keeps each limited app group running for only its share of every 100 ms. The
// control (run on the runner thread) turns the wanted targets into entries of a table it shares
// with the duty-cycle worker on "quellmark-cpu-limiter"; the worker freezes and thaws each group
// at its switches, through the group's job in the suspension registry or, for a process Windows
// keeps in another job object or whose job it cannot freeze, thread by thread. Every suspension is
// journaled with the watchdog before it is made; a failing group is released and reported, never
// left frozen.
//
// Lock order on every thread: the limiter's shared state, the suspension registry, the recovery
// client.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "control/process_control_error.h"
#include "control/suspension.h"
#include "platform/duty_cycle_timer.h"
#include "platform/thread_control.h"
#include "recovery/recovery_client.h"

namespace quellmark {

struct CpuLimiterError {
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  // A failure and the failure of the rollback that followed it.
  struct RollbackFailed {
    std::shared_ptr<const CpuLimiterError> error;
    std::shared_ptr<const CpuLimiterError> rollback;
    friend bool operator==(const RollbackFailed& a, const RollbackFailed& b);
  };
  using Variant =
      std::variant<SuspensionError, ControlError, ProcessControlError, Text, RollbackFailed>;
  Variant value;

  static CpuLimiterError text(std::string text) { return {Text{std::move(text)}}; }
  static CpuLimiterError rollback_failed(CpuLimiterError error, CpuLimiterError rollback);

  friend bool operator==(const CpuLimiterError&, const CpuLimiterError&) = default;
};

template <class T>
using CpuLimiterResult = Result<T, CpuLimiterError>;

std::string fmt_cpu_limiter_error(const CpuLimiterError& error);
// RollbackFailed (first, second) when there is a first failure, else the second alone.
CpuLimiterError chain_rollback_failure(std::optional<CpuLimiterError> first,
                                       CpuLimiterError second);

// One thread of a fallback target.
struct ThreadSuspensionEntry : JournaledThread {
  std::uint16_t original_suspend_count = 0;  // before any suspension by this program
  std::unique_ptr<platform::SuspendThreadHandle> handle;
  bool suspended = false;  // this program's suspension is in force
};

// (thread id, thread creation time)
using ThreadSetKey = std::pair<std::uint32_t, std::uint64_t>;

// The per-thread fallback of one limited process.
struct ThreadSuspensionSet {
  std::uint32_t process_id = 0;
  std::uint64_t process_creation_time = 0;
  std::unique_ptr<platform::ProcessHandle> process;  // read for the journal's identity
  std::map<ThreadSetKey, ThreadSuspensionEntry> threads;
  bool frozen = false;
};

// Suspends the listed threads, journaling each thread's first suspension; on a failure the
// threads this call suspended are resumed in reverse order.
CpuLimiterResult<void> suspend_fallback_threads(SuspensionContext& context,
                                                ThreadSuspensionSet& set,
                                                const std::vector<ThreadSetKey>& keys);
// Resumes every suspended thread, keeping the journal entries for the next frozen part.
CpuLimiterResult<void> resume_fallback_threads(SuspensionContext& context,
                                               ThreadSuspensionSet& set);
CpuLimiterResult<void> prune_exited_fallback_threads(SuspensionContext& context,
                                                     ThreadSuspensionSet& set);
// True when the thread had exited and left the set.
CpuLimiterResult<bool> drop_exited_thread(SuspensionContext& context, ThreadSuspensionSet& set,
                                          const ThreadSetKey& key);
CpuLimiterResult<void> resume_suspended_thread(SuspensionContext& context,
                                               std::uint64_t process_creation_time,
                                               std::uint32_t process_id,
                                               ThreadSuspensionEntry& entry, bool withdraw);

// One wanted limit, as the CPU Limiter pass builds it.
struct CpuLimiterTarget {
  std::string name;
  std::string executable_path;
  std::uint64_t creation_time = 0;
  std::uint32_t process_id = 0;
  std::uint8_t service_account = 0;
  std::vector<std::uint32_t> ancestor_pids;  // parent first
  bool allow_other_session = false;
  std::uint8_t allowed_cpu_time_percent = 0;
};

ProcessClaimKey cpu_limiter_key(const CpuLimiterTarget& target);

// The fallback set of a target: its process opened for queries and every thread it has now.
CpuLimiterResult<ThreadSuspensionSet> build_thread_suspension_set(SuspensionContext& context,
                                                                  const CpuLimiterTarget& target);

inline constexpr std::chrono::milliseconds kCpuLimiterPeriod{100};

// One limited app group in the worker's table.
struct CpuLimiterEntry {
  CpuLimiterTarget target;
  std::optional<ThreadSuspensionSet> thread_fallback;  // absent: the job path
  Instant period_start{};
  std::chrono::milliseconds running_time{0};
  Instant next_switch{};
  bool in_frozen_part = false;
  bool frozen_applied = false;
  bool released = false;  // no longer cycled; only the release is finished
};

// Ends the limiting of one entry on either path; true when nothing is left to retry.
CpuLimiterResult<bool> release_cpu_limiter_target(CpuLimiterEntry& entry,
                                                  SuspensionRegistry& registry,
                                                  bool ignore_backoff);

struct CpuLimiterReport {
  CpuLimiterError error;
  std::string name;
  std::string executable_path;
  std::uint64_t creation_time = 0;
  std::uint32_t process_id = 0;
  std::uint8_t service_account = 0;
};

// The state shared between the control and the worker, behind one lock.
struct CpuLimiterShared {
  std::mutex mutex;
  std::deque<CpuLimiterReport> reports;
  std::optional<std::string> fatal_error;  // while set no target is accepted
  std::map<ProcessClaimKey, CpuLimiterEntry> targets;
  // A member process started inside a limited ancestor's job, to that ancestor.
  std::map<ProcessClaimKey, ProcessClaimKey> covered_members;
  // Targets whose job Windows would not freeze: limited thread by thread while they stay wanted.
  std::set<ProcessClaimKey> freeze_unsupported;
  bool stop_requested = false;
};

// What the worker reaches the machine through besides the registry.
struct CpuLimiterMachine {
  platform::ThreadControl& threads;  // the re-enumeration of new threads
  platform::DutyCycleTimers& timers;
};

struct CpuLimiterCycle {
  bool stopped = false;
  std::optional<Instant> earliest_switch;
};

// One cycle of the worker with both locks held: due switches, new threads, removals, reports.
CpuLimiterCycle run_cpu_limiter_cycle(CpuLimiterShared& shared, SharedSuspensionRegistry& registry,
                                      platform::ThreadControl& threads);
// Cycles until stopped; a fatal failure's text otherwise.
std::optional<std::string> run_cpu_limiter_worker(CpuLimiterShared& shared,
                                                  SharedSuspensionRegistry& registry,
                                                  platform::WakeEvent& wake,
                                                  CpuLimiterMachine& machine);
// Releases every entry once and keeps the text as the worker's fatal error.
void fail_cpu_limiter_worker(CpuLimiterShared& shared, SharedSuspensionRegistry& registry,
                             const std::string& text);

// The body of "quellmark-cpu-limiter": runs the worker, catches a fault that ends it, releases
// every group after a fatal end, and drops its references (the last one to the registry releases
// every suspension). `panicked` is set when a fault ended it.
void run_cpu_limiter_thread(std::shared_ptr<CpuLimiterShared> shared,
                            std::shared_ptr<SharedSuspensionRegistry> registry,
                            std::shared_ptr<platform::WakeEvent> wake,
                            std::shared_ptr<std::atomic<bool>> panicked,
                            CpuLimiterMachine& machine);

// Held by the runner state while the feature runs. Dropping it stops and joins the worker.
struct CpuLimiterHandle {
  CpuLimiterHandle() = default;
  CpuLimiterHandle(CpuLimiterHandle&&) noexcept = default;
  CpuLimiterHandle& operator=(CpuLimiterHandle&&) noexcept;
  CpuLimiterHandle(const CpuLimiterHandle&) = delete;
  CpuLimiterHandle& operator=(const CpuLimiterHandle&) = delete;
  ~CpuLimiterHandle();

  std::shared_ptr<SharedSuspensionRegistry> suspension;
  std::shared_ptr<CpuLimiterShared> shared;
  std::shared_ptr<platform::WakeEvent> wake_event;
  std::thread worker;
  std::shared_ptr<std::atomic<bool>> worker_panicked;
};

// Creates the shared state and the wake event and starts "quellmark-cpu-limiter".
Result<CpuLimiterHandle> start_cpu_limiter(std::shared_ptr<SharedSuspensionRegistry> suspension,
                                           CpuLimiterMachine& machine);

// The pass's one call per cycle with every target it wants limited; problems of single targets
// become reports.
Result<void> update_cpu_limiter_targets(CpuLimiterHandle& handle,
                                        const std::vector<CpuLimiterTarget>& targets);
Result<std::vector<CpuLimiterReport>> take_cpu_limiter_worker_reports(CpuLimiterShared& shared);
// Every key in the table, and the members covered by a job-path entry.
Result<std::set<ProcessClaimKey>> snapshot_cpu_limiter_targets(CpuLimiterShared& shared);
Result<std::set<ProcessClaimKey>> cpu_limiter_thread_fallback_targets(CpuLimiterShared& shared);
// Whether anything is left to release.
bool cpu_limiter_holds_targets(CpuLimiterShared& shared);
// Releases every entry, stops and joins the worker; the failures joined with a space.
Result<void> stop_cpu_limiter(CpuLimiterHandle& handle);

}  // namespace quellmark
