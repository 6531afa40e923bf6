#include "control/cpu_limiter.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "core/fault_text.h"
#include "core/text.h"
#include "platform/thread.h"
#include "platform/thread_suspension.h"

namespace quellmark {

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using PE = ProcessControlError;

constexpr std::string_view kPanicText = "CPU Limiter worker panicked.";

SuspensionRequest request_of(const CpuLimiterTarget& target) {
  return {{target.name, target.executable_path, target.creation_time, target.process_id},
          target.service_account};
}

CpuLimiterReport report_of(const CpuLimiterTarget& target, CpuLimiterError error) {
  return {std::move(error),     target.name,      target.executable_path,
          target.creation_time, target.process_id, target.service_account};
}

std::string set_event_failure(const platform::OsError& error) {
  return "SetEvent for CPU Limiter failed with error " + std::to_string(error.code) + ".";
}

// Marks the entry released and releases it; true when it can leave the table.
CpuLimiterResult<bool> release_entry(CpuLimiterEntry& entry, SuspensionRegistry& registry) {
  entry.released = true;
  return release_cpu_limiter_target(entry, registry, true);
}

// Releases every entry; the completed ones leave the table, the failures are returned.
std::vector<std::string> release_every_entry(CpuLimiterShared& shared,
                                             SuspensionRegistry& registry) {
  std::vector<std::string> failures;
  for (auto it = shared.targets.begin(); it != shared.targets.end();) {
    auto released = release_entry(it->second, registry);
    if (!released) failures.push_back(fmt_cpu_limiter_error(released.error()));
    it = released && *released ? shared.targets.erase(it) : std::next(it);
  }
  return failures;
}

// The thread ids of each listed process, or the failure of the walk.
Result<std::map<std::uint32_t, std::set<std::uint32_t>>, PE> threads_by_process(
    platform::ThreadControl& threads, const std::set<std::uint32_t>& process_ids) {
  platform::ThreadWalk walk = threads.walk_threads();
  const auto failure = [&walk](std::string_view operation) {
    const platform::OsError error = walk.error.value_or(platform::OsError{});
    if (error.kind == platform::OsErrorKind::AccessDenied) return PE{PE::AccessDenied{}};
    return PE{PE::Failed{operation, std::nullopt, error.code}};
  };
  if (!walk.created) return err(failure("CreateToolhelp32Snapshot"));
  if (walk.error) return err(failure("Thread enumeration"));
  std::map<std::uint32_t, std::set<std::uint32_t>> owned;
  for (const platform::ToolhelpThread& thread : walk.entries)
    if (process_ids.contains(thread.owner_pid)) owned[thread.owner_pid].insert(thread.thread_id);
  return owned;
}

// Threads the process started since its table was built join the table and are suspended.
CpuLimiterResult<void> add_new_threads(SuspensionContext& context, CpuLimiterEntry& entry,
                                       const std::set<std::uint32_t>& found) {
  ThreadSuspensionSet& set = *entry.thread_fallback;
  if (auto pruned = prune_exited_fallback_threads(context, set); !pruned) return pruned;
  std::vector<std::uint32_t> fresh;
  for (std::uint32_t id : found) {
    const bool known = std::any_of(set.threads.begin(), set.threads.end(),
                                   [id](const auto& thread) { return thread.first.first == id; });
    if (!known) fresh.push_back(id);
  }
  if (fresh.empty()) return {};
  auto counts = platform::snapshot_thread_suspend_counts(context.jobs, *set.process);
  if (!counts) return err(CpuLimiterError{counts.error()});
  std::vector<std::pair<ThreadSetKey, ThreadSuspensionEntry>> opened;
  for (std::uint32_t id : fresh) {
    auto row = std::find_if(counts->begin(), counts->end(),
                            [id](const platform::ThreadSuspendCount& c) { return c.thread_id == id; });
    // Ended between the walk and the snapshot.
    if (row == counts->end()) return err(CpuLimiterError{PE{PE::ThreadExited{id}}});
    auto thread =
        platform::open_thread_verified(context.jobs, set.process_id, row->thread_creation_time, id);
    if (!thread) return err(CpuLimiterError{thread.error()});
    ThreadSuspensionEntry added;
    added.thread_id = id;
    added.thread_creation_time = row->thread_creation_time;
    added.original_suspend_count = row->suspend_count;
    added.handle = std::move(*thread);
    opened.emplace_back(ThreadSetKey{id, row->thread_creation_time}, std::move(added));
  }
  std::vector<ThreadSetKey> keys;
  for (auto& [key, added] : opened) {
    keys.push_back(key);
    set.threads.insert_or_assign(key, std::move(added));
  }
  return suspend_fallback_threads(context, set, keys);
}

// Moves the entry's phase to the one `now` belongs to, on its 100 ms grid.
void catch_up(CpuLimiterEntry& entry, Instant now) {
  while (entry.next_switch <= now) {
    if (!entry.in_frozen_part) {
      entry.in_frozen_part = true;
      entry.next_switch = entry.period_start + kCpuLimiterPeriod;
    } else {
      entry.in_frozen_part = false;
      entry.period_start += kCpuLimiterPeriod;
      entry.next_switch = entry.period_start + entry.running_time;
    }
  }
}

std::vector<ThreadSetKey> keys_of(const ThreadSuspensionSet& set) {
  std::vector<ThreadSetKey> keys;
  for (const auto& [key, thread] : set.threads)
    keys.push_back(key);
  return keys;
}

// Applies the entry's phase; true when a fallback freeze needs the threads enumerated again.
CpuLimiterResult<bool> apply_phase(SuspensionRegistry& registry, const ProcessClaimKey& key,
                                   CpuLimiterEntry& entry,
                                   std::set<ProcessClaimKey>& freeze_unsupported) {
  SuspensionContext& context = registry.context;
  const bool freeze = entry.in_frozen_part;
  if (!entry.thread_fallback) {
    auto applied = set_cpu_limiter_job_frozen(registry, request_of(entry.target), freeze,
                                              entry.target.allow_other_session);
    if (applied) {
      entry.frozen_applied = freeze;
      return false;
    }
    if (!freeze || applied.error().kind != SuspensionError::Kind::FreezeUnsupported)
      return err(CpuLimiterError{applied.error()});
    // The process sits in its job but this Windows cannot freeze jobs: its threads are suspended
    // instead, from this frozen part on, for as long as it stays limited.
    freeze_unsupported.insert(key);
    if (auto released = release_cpu_limiter_hold(registry, key, true); !released)
      return err(CpuLimiterError{released.error()});
    auto fallback = build_thread_suspension_set(context, entry.target);
    if (!fallback) return err(std::move(fallback).error());
    entry.thread_fallback = std::move(*fallback);
  }
  ThreadSuspensionSet& set = *entry.thread_fallback;
  if (!freeze) {
    if (auto resumed = resume_fallback_threads(context, set); !resumed) return err(resumed.error());
    entry.frozen_applied = false;
    return false;
  }
  if (auto pruned = prune_exited_fallback_threads(context, set); !pruned)
    return err(pruned.error());
  if (auto suspended = suspend_fallback_threads(context, set, keys_of(set)); !suspended)
    return err(suspended.error());
  entry.frozen_applied = true;
  return true;
}

void reenumerate(SuspensionRegistry& registry, CpuLimiterShared& shared,
                 platform::ThreadControl& threads,
                 const std::vector<std::pair<ProcessClaimKey, std::uint32_t>>& listed,
                 std::vector<std::pair<ProcessClaimKey, CpuLimiterError>>& reports) {
  std::set<std::uint32_t> process_ids;
  for (const auto& [key, pid] : listed)
    process_ids.insert(pid);
  auto owned = threads_by_process(threads, process_ids);
  if (!owned) {
    for (const auto& [key, pid] : listed)
      reports.emplace_back(key, CpuLimiterError{owned.error()});
    return;
  }
  for (const auto& [key, pid] : listed) {
    auto found = shared.targets.find(key);
    if (found == shared.targets.end() || !found->second.thread_fallback) continue;
    static const std::set<std::uint32_t> kNone;
    auto threads_of = owned->find(pid);
    auto added = add_new_threads(registry.context, found->second,
                                 threads_of == owned->end() ? kNone : threads_of->second);
    if (!added) reports.emplace_back(key, std::move(added).error());
  }
}

}  // namespace

bool operator==(const CpuLimiterError::RollbackFailed& a, const CpuLimiterError::RollbackFailed& b) {
  const auto same = [](const auto& x, const auto& y) { return x == y || (x && y && *x == *y); };
  return same(a.error, b.error) && same(a.rollback, b.rollback);
}

CpuLimiterError CpuLimiterError::rollback_failed(CpuLimiterError error, CpuLimiterError rollback) {
  return {RollbackFailed{std::make_shared<const CpuLimiterError>(std::move(error)),
                         std::make_shared<const CpuLimiterError>(std::move(rollback))}};
}

std::string fmt_cpu_limiter_error(const CpuLimiterError& error) {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, SuspensionError>) {
          return e.text();
        } else if constexpr (std::is_same_v<E, ControlError>) {
          return e.text();
        } else if constexpr (std::is_same_v<E, ProcessControlError>) {
          return fmt_process_control_error_debug(e);
        } else if constexpr (std::is_same_v<E, CpuLimiterError::Text>) {
          return e.text;
        } else {
          return fmt_cpu_limiter_error(*e.error) + " Rollback failed: " +
                 fmt_cpu_limiter_error(*e.rollback);
        }
      },
      error.value);
}

CpuLimiterError chain_rollback_failure(std::optional<CpuLimiterError> first,
                                       CpuLimiterError second) {
  if (!first) return second;
  return CpuLimiterError::rollback_failed(std::move(*first), std::move(second));
}

CpuLimiterCycle run_cpu_limiter_cycle(CpuLimiterShared& shared, SharedSuspensionRegistry& registry,
                                      platform::ThreadControl& threads) {
  std::lock_guard shared_lock(shared.mutex);
  if (shared.stop_requested) return {true, std::nullopt};
  auto locked = registry.lock();
  SuspensionRegistry& suspension = *locked;
  const Instant now = suspension.context.clock.now();
  const Instant retry_at = now + kCpuLimiterPeriod;

  std::vector<ProcessClaimKey> removals;
  std::vector<std::pair<ProcessClaimKey, CpuLimiterError>> reports;
  std::vector<std::pair<ProcessClaimKey, std::uint32_t>> listed;
  for (auto& [key, entry] : shared.targets) {
    if (now < entry.next_switch) continue;
    if (entry.released) {
      auto released = release_cpu_limiter_target(entry, suspension, false);
      if (released && *released) {
        removals.push_back(key);
      } else {
        entry.next_switch = retry_at;  // tried again; the failure was reported before
      }
      continue;
    }
    catch_up(entry, now);
    if (entry.in_frozen_part == entry.frozen_applied) continue;
    auto applied = apply_phase(suspension, key, entry, shared.freeze_unsupported);
    if (!applied) {
      reports.emplace_back(key, std::move(applied).error());
    } else if (*applied) {
      listed.emplace_back(key, entry.target.process_id);
    }
  }
  if (!listed.empty()) reenumerate(suspension, shared, threads, listed, reports);
  for (const ProcessClaimKey& key : removals)
    shared.targets.erase(key);

  for (auto& [key, error] : reports) {
    auto found = shared.targets.find(key);
    if (found == shared.targets.end()) continue;
    CpuLimiterEntry& entry = found->second;
    auto released = release_entry(entry, suspension);
    CpuLimiterReport report = report_of(entry.target, std::move(error));
    if (!released) {
      entry.next_switch = retry_at;
      report.error =
          CpuLimiterError::rollback_failed(std::move(report.error), std::move(released).error());
    } else if (*released) {
      shared.targets.erase(found);
    } else {
      entry.next_switch = retry_at;
    }
    shared.reports.push_back(std::move(report));
  }

  CpuLimiterCycle cycle;
  for (const auto& [key, entry] : shared.targets)
    if (!cycle.earliest_switch || entry.next_switch < *cycle.earliest_switch)
      cycle.earliest_switch = entry.next_switch;
  return cycle;
}

std::optional<std::string> run_cpu_limiter_worker(CpuLimiterShared& shared,
                                                  SharedSuspensionRegistry& registry,
                                                  platform::WakeEvent& wake,
                                                  CpuLimiterMachine& machine) {
  const auto code_text = [](std::string_view call, std::uint32_t code) {
    return std::string(call) + " for CPU Limiter failed with error " + std::to_string(code) + ".";
  };
  auto created = machine.timers.create_timer();
  if (!created) return code_text("CreateWaitableTimerExW", created.error().code);
  platform::DutyCycleTimer& timer = **created;
  const Clock& clock = registry.context().clock;
  bool timer_armed = false;
  for (;;) {
    const CpuLimiterCycle cycle = run_cpu_limiter_cycle(shared, registry, machine.threads);
    if (cycle.stopped) return std::nullopt;
    if (cycle.earliest_switch) {
      const nanoseconds delay = std::max(nanoseconds(0), *cycle.earliest_switch - clock.now());
      const std::int64_t due = std::max<std::int64_t>(delay.count() / 100, 1);
      if (auto armed = timer.arm(due); !armed)
        return code_text("SetWaitableTimer", armed.error().code);
      timer_armed = true;
    } else if (timer_armed) {
      // Nothing to switch: only the wake event ends the wait.
      if (auto cancelled = timer.cancel(); !cancelled)
        return code_text("CancelWaitableTimer", cancelled.error().code);
      timer_armed = false;
    }
    const platform::TimerWait woke = timer.wait(wake);
    switch (woke.kind) {
      case platform::TimerWait::Kind::Woken:
        if (auto reset = wake.reset(); !reset) return code_text("ResetEvent", reset.error().code);
        break;
      case platform::TimerWait::Kind::TimerDue:
        break;
      case platform::TimerWait::Kind::Failed:
        return code_text("WaitForMultipleObjects", woke.value);
      case platform::TimerWait::Kind::Other:
        return "WaitForMultipleObjects for CPU Limiter returned " + std::to_string(woke.value) +
               ".";
    }
  }
}

void fail_cpu_limiter_worker(CpuLimiterShared& shared, SharedSuspensionRegistry& registry,
                             const std::string& text) {
  std::lock_guard shared_lock(shared.mutex);
  auto locked = registry.lock();
  (void)release_every_entry(shared, *locked);
  shared.fatal_error = text;
}

CpuLimiterHandle& CpuLimiterHandle::operator=(CpuLimiterHandle&& other) noexcept {
  if (this != &other) {
    if (worker.joinable()) (void)stop_cpu_limiter(*this);
    suspension = std::move(other.suspension);
    shared = std::move(other.shared);
    wake_event = std::move(other.wake_event);
    worker = std::move(other.worker);
    worker_panicked = std::move(other.worker_panicked);
  }
  return *this;
}

CpuLimiterHandle::~CpuLimiterHandle() {
  if (worker.joinable()) (void)stop_cpu_limiter(*this);
}

void run_cpu_limiter_thread(std::shared_ptr<CpuLimiterShared> shared,
                            std::shared_ptr<SharedSuspensionRegistry> registry,
                            std::shared_ptr<platform::WakeEvent> wake,
                            std::shared_ptr<std::atomic<bool>> panicked,
                            CpuLimiterMachine& machine) {
  platform::name_current_thread("quellmark-cpu-limiter");
  std::optional<std::string> fatal;
  try {
    fatal = run_cpu_limiter_worker(*shared, *registry, *wake, machine);
  } catch (...) {
    report_current_fault("CPU Limiter worker panicked");
    panicked->store(true);
    fatal = std::string(kPanicText);
  }
  if (fatal) {
    try {
      fail_cpu_limiter_worker(*shared, *registry, *fatal);
    } catch (...) {
      // Whatever stayed frozen stays journaled; the watchdog thaws it when the program ends.
      report_current_fault("CPU Limiter release after its worker failed panicked");
      panicked->store(true);
    }
  }
  // The last reference to the registry releases every suspension on the way out.
  registry.reset();
}

Result<CpuLimiterHandle> start_cpu_limiter(std::shared_ptr<SharedSuspensionRegistry> suspension,
                                           CpuLimiterMachine& machine) {
  auto event = machine.timers.create_wake_event();
  if (!event) {
    return fail("CreateEventW for CPU Limiter failed with error " +
                std::to_string(event.error().code) + ".");
  }
  CpuLimiterHandle handle;
  handle.suspension = std::move(suspension);
  handle.shared = std::make_shared<CpuLimiterShared>();
  handle.wake_event = std::shared_ptr<platform::WakeEvent>(std::move(*event));
  handle.worker_panicked = std::make_shared<std::atomic<bool>>(false);
  try {
    handle.worker = std::thread(run_cpu_limiter_thread, handle.shared, handle.suspension,
                                handle.wake_event, handle.worker_panicked, std::ref(machine));
  } catch (const std::exception& error) {
    return fail(std::string("Failed to start CPU Limiter worker: ") + error.what());
  }
  return handle;
}

Result<void> update_cpu_limiter_targets(CpuLimiterHandle& handle,
                                        const std::vector<CpuLimiterTarget>& targets) {
  CpuLimiterShared& shared = *handle.shared;
  {
    std::lock_guard shared_lock(shared.mutex);
    auto locked = handle.suspension->lock();
    SuspensionRegistry& registry = *locked;
    const Instant start = registry.context.clock.now();
    std::set<ProcessClaimKey> wanted;
    for (const CpuLimiterTarget& target : targets)
      wanted.insert(cpu_limiter_key(target));

    if (shared.fatal_error) {
      (void)release_every_entry(shared, registry);
      return fail(*shared.fatal_error);
    }

    const auto report = [&](const CpuLimiterTarget& target, CpuLimiterError error) {
      shared.reports.push_back(report_of(target, std::move(error)));
    };
    for (auto it = shared.targets.begin(); it != shared.targets.end();) {
      if (wanted.contains(it->first)) {
        ++it;
        continue;
      }
      auto released = release_entry(it->second, registry);
      if (!released) report(it->second.target, std::move(released).error());
      it = released && *released ? shared.targets.erase(it) : std::next(it);
    }

    std::erase_if(shared.freeze_unsupported,
                  [&](const ProcessClaimKey& key) { return !wanted.contains(key); });

    const auto on_job_path = [&](const ProcessClaimKey& key) {
      auto found = shared.targets.find(key);
      return found != shared.targets.end() && !found->second.thread_fallback;
    };
    // A member this update does not want has exited or is no longer limited: it is looked up
    // again if it comes back, so short-lived children leave nothing behind.
    std::erase_if(shared.covered_members, [&](const auto& pair) {
      return !wanted.contains(pair.first) || !on_job_path(pair.second);
    });

    for (const CpuLimiterTarget& target : targets) {
      const ProcessClaimKey key = cpu_limiter_key(target);
      if (auto covered = shared.covered_members.find(key);
          covered != shared.covered_members.end() && on_job_path(covered->second))
        continue;

      // A child started inside a limited ancestor's job belongs to that group.
      std::optional<ProcessClaimKey> ancestor;
      std::optional<CpuLimiterError> refusal;
      for (const auto& [entry_key, entry] : shared.targets) {
        if (entry.released || entry.thread_fallback) continue;
        if (std::find(target.ancestor_pids.begin(), target.ancestor_pids.end(),
                      entry.target.process_id) == target.ancestor_pids.end())
          continue;
        auto record = registry.records.find(entry_key);
        if (record == registry.records.end() || record->second.phase == FreezePhase::Releasing)
          continue;
        auto opened = open_process_for_suspension(registry.context, request_of(target),
                                                  target.allow_other_session);
        if (!opened) {
          refusal = CpuLimiterError{opened.error()};
          break;
        }
        if (!record->second.job) {
          refusal = CpuLimiterError{SuspensionError::process_exited()};
          break;
        }
        auto member =
            registry.context.jobs.is_process_in_job(*opened->handle, record->second.job.get());
        if (!member) {
          refusal = CpuLimiterError{
              SuspensionError::failed("Could not query suspension job membership.")};
          break;
        }
        if (*member) {
          ancestor = entry_key;
          break;
        }
      }
      if (refusal) {
        report(target, std::move(*refusal));
        continue;
      }
      if (ancestor) {
        shared.covered_members.insert_or_assign(key, *ancestor);
        continue;
      }
      shared.covered_members.erase(key);

      if (auto existing = shared.targets.find(key); existing != shared.targets.end()) {
        CpuLimiterEntry& entry = existing->second;
        if (!entry.released &&
            entry.target.allowed_cpu_time_percent == target.allowed_cpu_time_percent &&
            entry.target.allow_other_session == target.allow_other_session)
          continue;
        auto released = release_entry(entry, registry);
        if (!released) {
          report(entry.target, std::move(released).error());
          continue;
        }
        if (!*released) continue;
        shared.targets.erase(existing);
      }

      if (target.allowed_cpu_time_percent < 1 || target.allowed_cpu_time_percent > 99) {
        report(target, CpuLimiterError::text("Allowed CPU Time must be from 1% to 99%."));
        continue;
      }
      CpuLimiterEntry entry;
      entry.target = target;
      entry.period_start = start;
      entry.running_time = milliseconds(target.allowed_cpu_time_percent);
      entry.next_switch = start + entry.running_time;
      bool on_threads = shared.freeze_unsupported.contains(key);
      if (!on_threads) {
        auto placed = set_cpu_limiter_job_frozen(registry, request_of(target), false,
                                                 target.allow_other_session);
        if (!placed && placed.error().kind != SuspensionError::Kind::Unsupported) {
          report(target, CpuLimiterError{placed.error()});
          continue;
        }
        // Windows keeps the process in another job object: thread by thread instead.
        on_threads = !placed;
      }
      if (on_threads) {
        auto fallback = build_thread_suspension_set(registry.context, target);
        if (!fallback) {
          report(target, std::move(fallback).error());
          continue;
        }
        entry.thread_fallback = std::move(*fallback);
      }
      shared.targets.insert_or_assign(key, std::move(entry));
    }
  }
  if (auto woken = handle.wake_event->set(); !woken) return fail(set_event_failure(woken.error()));
  return {};
}

Result<std::vector<CpuLimiterReport>> take_cpu_limiter_worker_reports(CpuLimiterShared& shared) {
  std::lock_guard lock(shared.mutex);
  if (shared.fatal_error) return fail(*shared.fatal_error);
  std::vector<CpuLimiterReport> reports(std::make_move_iterator(shared.reports.begin()),
                                        std::make_move_iterator(shared.reports.end()));
  shared.reports.clear();
  return reports;
}

Result<std::set<ProcessClaimKey>> snapshot_cpu_limiter_targets(CpuLimiterShared& shared) {
  std::lock_guard lock(shared.mutex);
  std::set<ProcessClaimKey> held;
  for (const auto& [key, entry] : shared.targets)
    held.insert(key);
  for (const auto& [member, ancestor] : shared.covered_members) {
    auto found = shared.targets.find(ancestor);
    if (found != shared.targets.end() && !found->second.thread_fallback) held.insert(member);
  }
  return held;
}

Result<std::set<ProcessClaimKey>> cpu_limiter_thread_fallback_targets(CpuLimiterShared& shared) {
  std::lock_guard lock(shared.mutex);
  std::set<ProcessClaimKey> fallback;
  for (const auto& [key, entry] : shared.targets)
    if (entry.thread_fallback && !entry.released) fallback.insert(key);
  return fallback;
}

bool cpu_limiter_holds_targets(CpuLimiterShared& shared) {
  std::lock_guard lock(shared.mutex);
  return !shared.targets.empty();
}

Result<void> stop_cpu_limiter(CpuLimiterHandle& handle) {
  std::vector<std::string> notes;
  if (handle.shared) {
    std::lock_guard shared_lock(handle.shared->mutex);
    if (!handle.shared->stop_requested) {
      auto locked = handle.suspension->lock();
      notes = release_every_entry(*handle.shared, *locked);
    }
    handle.shared->stop_requested = true;
  }
  if (handle.wake_event) {
    if (auto woken = handle.wake_event->set(); !woken) notes.push_back(set_event_failure(woken.error()));
  }
  if (handle.worker.joinable()) {
    handle.worker.join();
    if (handle.worker_panicked && handle.worker_panicked->load())
      notes.push_back(std::string(kPanicText));
  }
  if (notes.empty()) return {};
  return fail(join_texts(notes, " "));
}

}  // namespace quellmark
