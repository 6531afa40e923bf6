#pragma once

// Freezing whole processes through a job object of their own. Every process instance that gets
// frozen is put into a named job of this program; freezing the job stops every thread of the
// process, present and future. The suspension registry keeps one record per instance with a job:
// what App Suspension and the CPU Limiter each want of it (their holds), what was last done to the
// job (its phase), whether a journal entry stands for the freeze, and a retry backoff.
//
// A freeze that leaves a process frozen is journaled before the job is frozen and committed
// afterwards, so the watchdog thaws the job if the program dies; the entry is withdrawn when the
// job is thawed for good.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "control/process_target.h"
#include "core/clock.h"
#include "core/result.h"
#include "platform/suspension_control.h"

namespace quellmark {

struct SuspensionError {
  enum class Kind : std::uint8_t {
    AccessDenied = 0,
    ProcessExited = 1,
    Unsupported = 2,        // the process cannot join the program's job (it is in another)
    FreezeUnsupported = 3,  // this Windows rejects the job freeze
    RepeatedFailure = 4,    // no new attempt: an earlier failure, a backoff, or a clean-up notice
    Failed = 5,
    Journal = 6,  // the crash-recovery journal could not take the freeze or its withdrawal
  };
  Kind kind = Kind::Failed;
  std::string carried;  // RepeatedFailure, Failed and Journal only

  static SuspensionError access_denied() { return {Kind::AccessDenied, {}}; }
  static SuspensionError process_exited() { return {Kind::ProcessExited, {}}; }
  static SuspensionError unsupported() { return {Kind::Unsupported, {}}; }
  static SuspensionError freeze_unsupported() { return {Kind::FreezeUnsupported, {}}; }
  static SuspensionError repeated(std::string text) {
    return {Kind::RepeatedFailure, std::move(text)};
  }
  static SuspensionError failed(std::string text) { return {Kind::Failed, std::move(text)}; }
  static SuspensionError journal(std::string text) { return {Kind::Journal, std::move(text)}; }

  std::string text() const;
  friend bool operator==(const SuspensionError&, const SuspensionError&) = default;
};

template <class T>
using SuspensionResult = Result<T, SuspensionError>;

std::string suspension_error_to_string(const SuspensionError& error);
SuspensionError suspension_error_from_control_error(const ControlError& error);

// One process instance to freeze, with the snapshot's service-account mark: anything but 0 keeps
// the process from being frozen.
struct SuspensionRequest {
  ProcessTarget target;
  std::uint8_t service_account = 0;
};

inline constexpr std::uint64_t kUnreadablePathHash = 0x5f3f2a4e13a559f0;

// 64-bit FNV-1a over the UTF-16 units of the program's own path, two bytes each, low byte first.
std::uint64_t executable_path_hash(const std::optional<std::u16string>& path);
// "Local\Quellmark.Suspend.{hash:016x}.{pid}.{creation time}": one job per process instance and
// per installed copy of the program, which the watchdog opens again by this name.
std::string suspension_job_name(std::uint64_t path_hash, std::uint32_t process_id,
                                std::uint64_t creation_time);

// What the job layer reaches the machine through.
struct SuspensionContext {
  ControlContext& control;
  platform::SuspensionControl& jobs;
  const Clock& clock;
  std::uint64_t executable_hash = kUnreadablePathHash;
};

// Reads the program's own path once for the job names.
SuspensionContext make_suspension_context(ControlContext& control,
                                          platform::SuspensionControl& jobs, const Clock& clock);

// The refusals of a freeze and the open with job-assignment rights: freeze-protected names,
// service accounts, session 0 or an unknown session, system accounts.
SuspensionResult<OpenedProcessTarget> open_process_for_suspension(
    SuspensionContext& context, const SuspensionRequest& request, bool allow_other_session);

struct SuspensionJob {
  OpenedProcessKey target;
  std::unique_ptr<platform::JobHandle> job;
  std::unique_ptr<platform::ProcessHandle> process;
  std::string job_name;
};

// Creates the instance's job and puts the process into it, or finds the job an earlier
// transaction made.
SuspensionResult<SuspensionJob> open_suspension_job(SuspensionContext& context,
                                                    const SuspensionRequest& request,
                                                    bool allow_other_session);

// Freezes or thaws a job; an absent job is a process that is gone.
SuspensionResult<void> set_job_freeze(SuspensionContext& context, platform::JobHandle* job,
                                      bool freeze);

enum class HoldState : std::uint8_t { WantsThawed = 0, WantsFrozen = 1, NoHold = 2 };

enum class FreezePhase : std::uint8_t {
  ThawPending = 0,  // thawed; the journal entry is still to be withdrawn; the record stays
  Releasing = 1,    // thawed; the entry is still to be withdrawn, then the record goes
  Thawed = 2,
  Frozen = 3,
  Unsettled = 4,  // a failed commit whose compensating thaw failed too: may still be frozen
};

struct SuspensionFailure {
  std::string text;
  Instant retry_at{};
  std::chrono::milliseconds retry_delay{0};
};

struct SuspensionRecord {
  std::unique_ptr<platform::JobHandle> job;
  std::unique_ptr<platform::ProcessHandle> process;  // read for the journal's identity
  std::optional<std::string> job_name;
  OpenedProcessKey target;
  std::optional<SuspensionFailure> failure;
  bool journaled = false;  // a committed suspended_job entry stands for this job
  HoldState app_hold = HoldState::NoHold;
  HoldState limiter_hold = HoldState::NoHold;
  FreezePhase phase = FreezePhase::Thawed;
};

// Withdraws the watchdog's entries of a record's job; a record without a job name is a process
// that is gone.
SuspensionResult<void> forget_job_recovery(RecoveryClient& client, const SuspensionRecord& record);

struct SuspensionRegistry {
  explicit SuspensionRegistry(SuspensionContext context) : context(context) {}
  SuspensionContext context;
  std::map<ProcessClaimKey, SuspensionRecord> records;
};

// The records of one process id, in key order (the map orders by pid first): [first, last).
template <class Registry>
auto records_of_pid(Registry& registry, std::uint32_t process_id) {
  auto first = registry.records.lower_bound(ProcessClaimKey{{}, 0, process_id});
  auto last = first;
  while (last != registry.records.end() && last->first.process_id == process_id)
    ++last;
  return std::pair{first, last};
}

// The registry shared by the runner and the CPU Limiter's worker, behind one lock. The lock is
// taken for whole operations only, with their job, thread and journal calls; when the last
// reference goes every suspension is released.
class SharedSuspensionRegistry {
 public:
  explicit SharedSuspensionRegistry(SuspensionContext context) : registry_(context) {}
  ~SharedSuspensionRegistry();
  SharedSuspensionRegistry(const SharedSuspensionRegistry&) = delete;
  SharedSuspensionRegistry& operator=(const SharedSuspensionRegistry&) = delete;

  class Lock {
   public:
    explicit Lock(SharedSuspensionRegistry& shared);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    SuspensionRegistry& operator*() const { return shared_.registry_; }
    SuspensionRegistry* operator->() const { return &shared_.registry_; }

   private:
    SharedSuspensionRegistry& shared_;
    std::unique_lock<std::mutex> lock_;
  };

  Lock lock() { return Lock(*this); }
  // Set once at construction, so it is read without the lock.
  const SuspensionContext& context() const { return registry_.context; }

  // Test hook: true while the calling thread holds the lock, so simulated system queries can
  // prove that nothing but job, thread and journal calls run under it.
  bool held_by_current_thread() const { return owner_.load() == std::this_thread::get_id(); }

 private:
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  SuspensionRegistry registry_;
};

// The operations below run with the registry's lock held by the caller.

// Freezes the instance for App Suspension; true when it was frozen already.
SuspensionResult<bool> freeze_process_with_job(SuspensionRegistry& registry,
                                               const SuspensionRequest& request,
                                               bool allow_other_session);
// True when nothing was thawed.
SuspensionResult<bool> thaw_suspended_process(SuspensionRegistry& registry,
                                              const ProcessClaimKey& key, bool ignore_backoff);
// App Suspension lets go of the instance: its hold is cleared, and the job is thawed for good
// and the record dropped only when the CPU Limiter holds nothing either; otherwise the job
// follows the CPU Limiter's cycle.
SuspensionResult<void> release_suspended_process(SuspensionRegistry& registry,
                                                 const ProcessClaimKey& key, bool ignore_backoff);
// Withdraws the journal entry of a thawed record; a record the CPU Limiter still holds stays.
SuspensionResult<void> finish_suspension_release(SuspensionRegistry& registry,
                                                 const ProcessClaimKey& key, bool ignore_backoff);
SuspensionResult<bool> thaw_suspended_pid(SuspensionRegistry& registry, std::uint32_t process_id,
                                          bool ignore_backoff);
// False when the pid had no record.
SuspensionResult<bool> resume_suspended_pid(SuspensionRegistry& registry, std::uint32_t process_id,
                                            bool ignore_backoff);
// Releases every record whoever holds it ("PID {}: {}" per failure, joined with a space); the
// restore step calls it after the CPU Limiter has stopped.
std::optional<std::string> release_all_suspensions(SuspensionRegistry& registry);

// The CPU Limiter's switch of its job path. A CPU Limiter freeze never makes the process count as
// suspended by App Suspension; a thaw of a process without a record creates its job unfrozen.
SuspensionResult<void> set_cpu_limiter_job_frozen(SuspensionRegistry& registry,
                                                  const SuspensionRequest& request, bool frozen,
                                                  bool allow_other_session);
// The CPU Limiter lets go of the instance: its hold is cleared; App Suspension's hold decides
// what happens to the job.
SuspensionResult<void> release_cpu_limiter_hold(SuspensionRegistry& registry,
                                                const ProcessClaimKey& key, bool ignore_backoff);

bool is_process_instance_suspended(const SuspensionRegistry& registry, const ProcessTarget& target);
bool has_suspension_record_for_pid(const SuspensionRegistry& registry, std::uint32_t process_id);
bool is_pid_frozen_or_unsettled(const SuspensionRegistry& registry, std::uint32_t process_id);

// Refuses (without any system call) while the record's retry delay runs.
SuspensionResult<void> check_suspension_backoff(SuspensionRegistry& registry,
                                                const ProcessClaimKey& key, bool ignore_backoff);
// Files the failure on the record and returns it: RepeatedFailure when the record had failed
// before, Failed otherwise.
SuspensionError note_suspension_failure(SuspensionRegistry& registry, const ProcessClaimKey& key,
                                        std::string text, bool had_failure);
// 1 s after a success, then doubled up to 60 s.
void suspension_retry_delay(SuspensionRecord& record, std::string text, Instant now);

}  // namespace quellmark
