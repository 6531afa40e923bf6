/*
 * Empties the working sets of large processes, either on demand or once they have been idle long
 * enough under memory pressure. run_memory_trim builds the call from the settings, and
 * evaluate_memory_trim passes it through its gates, filters the process list into candidates, then
 * measures, tests and trims each one. Idle time is tracked across calls in state.samples, keyed by
 * pid, so automatic trimming depends on repeated calls with the same state. A manual call skips
 * the load gate and the idle test but keeps the exclusions and the size threshold. Failure counts
 * are kept per executable path and can suppress it.
 */
#include "features/memory_trim_pass.h"

#include <algorithm>
#include <limits>
#include <set>

#include "control/control_error.h"
#include "core/windows_path.h"
#include "features/candidate_filters.h"
#include "features/feature_pass.h"
#include "features/memory_trim_support.h"
#include "observation/process_lists.h"
#include "observation/process_lookup.h"
#include "observation/process_path.h"
#include "platform/working_set_trim.h"

namespace quellmark {

namespace {

constexpr ActionLogFeature kFeature = ActionLogFeature::memory_trim;
constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// A process that passed the filters, copied out of the snapshot row. The creation time goes with
// the pid to tell this process from a later one that reuses the number.
struct Candidate {
  std::string name;
  std::string executable_path;
  std::uint64_t creation_time = 0;
};

MemoryTrimStatus stopped(MemoryTrimStatusKind kind, bool enabled) {
  MemoryTrimStatus status;
  status.kind = kind;
  status.enabled = enabled;
  return status;
}

// Reports a condition that stopped the pass while the feature itself is still enabled.
MemoryTrimStatus message_status(std::string text, std::optional<std::uint8_t> load) {
  MemoryTrimStatus status = stopped(MemoryTrimStatusKind::Message, true);
  status.message = std::move(text);
  status.memory_load = load;
  return status;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // Tests against the room left below the maximum, since adding first would already have wrapped
  // round.
  return a > kMaxU64 - b ? kMaxU64 : a + b;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  // The test for b != 0 guards the division; a product with zero is simply zero.
  return b != 0 && a > kMaxU64 / b ? kMaxU64 : a * b;
}

// The freed-memory estimate, unknown when the second read fails.
ControlResult<std::optional<std::uint64_t>> trim_working_set(ControlContext& context,
                                                              platform::WorkingSetTrim& trim,
                                                              const ProcessTarget& target,
                                                              bool allow_other_session) {
  auto opened = open_memory_trim_target(context, target, allow_other_session);
  if (!opened) return err(opened.error());
  platform::ProcessHandle& handle = *opened->handle;
  auto before = process_working_set_bytes(context.processes, handle);
  if (!before) return err(settle_ended(handle, before.error()));
  if (auto emptied = trim.empty_working_set(handle); !emptied) {
    return err(
        settle_ended(handle, control_error_from_os("SetProcessWorkingSetSize", emptied.error())));
  }
  auto after = process_working_set_bytes(context.processes, handle);
  // The trim has already happened, so a failed second read gives an unknown amount and not an
  // error.
  if (!after) return std::optional<std::uint64_t>{};
  // The working set can grow again before the second read, and unsigned subtraction would then
  // wrap. 300 MB before and 120 MB after gives 180 MB, while 120 before and 130 after gives 0.
  return std::optional<std::uint64_t>{*before > *after ? *before - *after : 0};
}

// Kernel plus user time, and the working set, read through one open.
struct Measurement {
  std::uint64_t working_set = 0;
  std::uint64_t cpu_time = 0;
  Instant at{};
};

// Reads the working set, and the CPU times only when the idle test will need them. Without
// with_times, cpu_time and at keep their defaults and must not be fed to idle_test.
ControlResult<Measurement> measure(PassEnvironment& env, const ProcessTarget& target,
                                   bool allow_other_session, bool with_times) {
  auto opened = open_memory_trim_target(env.control, target, allow_other_session);
  if (!opened) return err(opened.error());
  Measurement measured;
  auto bytes = process_working_set_bytes(env.control.processes, *opened->handle);
  if (!bytes) return err(bytes.error());
  measured.working_set = *bytes;
  if (with_times) {
    auto times = env.control.processes.times(*opened->handle);
    if (!times) return err(control_error_from_os("GetProcessTimes", times.error()));
    measured.cpu_time = saturating_add(times->kernel, times->user);
    // Taken right after the CPU times, so that the elapsed time between two samples covers the
    // same span as the CPU time used.
    measured.at = env.clock.now();
  }
  return measured;
}

enum class Due : std::uint8_t { NotDue, Trim };

// The idle bookkeeping of an automatic call; the sample already belongs to this process.
Due idle_test(MemoryTrimSample& sample, const Measurement& measured, Instant now,
              std::uint32_t logical_processors, std::uint64_t idle_seconds) {
  const bool first = !sample.last_sample_at;
  const auto elapsed =
      first ? std::chrono::nanoseconds(0) : measured.at - *sample.last_sample_at;
  // Process times count in units of 100 ns, so the elapsed nanoseconds are divided by 100 to
  // match. A clock that stood still or went back gives 0.
  const std::uint64_t elapsed_100ns =
      elapsed.count() <= 0 ? 0 : static_cast<std::uint64_t>(elapsed.count() / 100);
  // No usage can be worked out from a first sample, a zero interval or a CPU time that went down,
  // so the values just become the new baseline. A process is therefore never due on its first
  // sample, even with idle_seconds at 0.
  if (first || elapsed_100ns == 0 || measured.cpu_time < sample.last_cpu_time) {
    sample.last_cpu_time = measured.cpu_time;
    sample.last_sample_at = measured.at;
    return Due::NotDue;
  }
  const double used = static_cast<double>(measured.cpu_time - sample.last_cpu_time);
  // The share is of all processors together: 400,000 units used in one second (10,000,000 units)
  // on 4 processors is 1 percent. The cap at 100 absorbs small timing mismatches.
  const double usage = std::min(
      100.0, used / (static_cast<double>(logical_processors) * static_cast<double>(elapsed_100ns)) *
                 100.0);
  // The baseline moves at each sample, so usage covers the latest interval and not the whole life
  // of the process.
  sample.last_cpu_time = measured.cpu_time;
  sample.last_sample_at = measured.at;
  if (usage > CPU_IDLE_PERCENT_LIMIT) {
    // Activity restarts the idle period and lifts the trimmed mark, so the process can be trimmed
    // again after its next idle stretch.
    sample.idle_since.reset();
    sample.trimmed = false;
    return Due::NotDue;
  }
  // One trim per idle stretch: while the sample lives and the process stays idle, it is not
  // trimmed again.
  if (sample.trimmed) return Due::NotDue;
  // Idle time counts from the first interval found idle, not from the baseline sample before it.
  if (!sample.idle_since) sample.idle_since = now;
  const auto idle = std::chrono::duration_cast<std::chrono::seconds>(now - *sample.idle_since);
  if (idle.count() >= 0 && static_cast<std::uint64_t>(idle.count()) >= idle_seconds)
    return Due::Trim;
  return Due::NotDue;
}

}  // namespace

// Message is the kind whose text was built elsewhere; it leaves the switch and returns the stored
// message.
std::string memory_trim_status_line(const MemoryTrimStatus& status) {
  switch (status.kind) {
    case MemoryTrimStatusKind::AutomationDisabled:
      return "Automation disabled.";
    case MemoryTrimStatusKind::Disabled:
      return "Memory Trim disabled.";
    case MemoryTrimStatusKind::ForegroundUnknown:
      return "Paused: foreground app is unknown.";
    case MemoryTrimStatusKind::Waiting:
      return "Memory Trim waiting for system memory load >= " +
             std::to_string(status.waiting_threshold) + "%.";
    case MemoryTrimStatusKind::Active:
      return "Memory Trim active.";
    case MemoryTrimStatusKind::ManualCompleted:
      return "Manual Memory Trim pass completed.";
    case MemoryTrimStatusKind::Message:
      break;
  }
  return status.message;
}

// The gates run in a fixed order and the first that closes decides the status. Each of them clears
// the samples, so idle time has to build up again from a new baseline after a gap.
MemoryTrimStatus evaluate_memory_trim(PassEnvironment& env, MemoryTrimState& state,
                                      const MemoryTrimCall& call,
                                      RuntimeObservations& observations, ActionLog& log) {
  if (!call.master_enabled || !call.section.enabled) {
    state.samples.clear();
    // Only switching off forgets the failures; the other gates keep them, so a suppressed
    // executable stays suppressed through a pause.
    state.failures.clear();
    return stopped(call.master_enabled ? MemoryTrimStatusKind::Disabled
                                       : MemoryTrimStatusKind::AutomationDisabled,
                   false);
  }
  // Without a foreground pid the program in use could not be spared, so even a manual call stops
  // here.
  if (!call.foreground_pid) {
    state.samples.clear();
    return stopped(MemoryTrimStatusKind::ForegroundUnknown, true);
  }
  if (!env.working_set_trim) {
    state.samples.clear();
    return message_status("Memory Trim is not available on this system.", std::nullopt);
  }
  auto load_read = env.working_set_trim->memory_load();
  if (!load_read) {
    state.samples.clear();
    MemoryTrimStatus status = message_status(
        "GlobalMemoryStatusEx failed with error " + std::to_string(load_read.error().code) + ".",
        std::nullopt);
    status.first_failure = status.message;
    return status;
  }
  // Capped before the cast, so the value fits in 8 bits.
  const auto load = static_cast<std::uint8_t>(std::min<std::uint32_t>(*load_read, 100));
  // Capped as well, because a setting of 120 could never be reached; it acts as 100.
  const auto threshold = std::min<std::uint8_t>(call.section.system_memory_load_threshold_percent,
                                                100);
  if (!call.manual && load < threshold) {
    state.samples.clear();
    MemoryTrimStatus status = stopped(MemoryTrimStatusKind::Waiting, true);
    status.waiting_threshold = threshold;
    status.memory_load = load;
    return status;
  }
  auto rows = observations.observe_process_list();
  if (!rows) {
    state.samples.clear();
    return message_status(rows.error().message, load);
  }

  ControlContext& context = env.control;
  platform::Processes& processes = context.processes;
  // Other processes of the foreground executable are spared too, by path. If that path cannot be
  // read, just the foreground pid itself is left out below.
  std::optional<std::string> foreground_path;
  for (const ProcessSnapshotEntry& row : **rows) {
    if (row.pid != *call.foreground_pid) continue;
    if (auto path = process_image_path(processes, row)) foreground_path = path->text;
    break;
  }
  std::map<std::uint32_t, Candidate> candidates;
  state.refusals.begin();
  for (const ProcessSnapshotEntry& row : **rows) {
    if (row.pid == 0 || row.pid == context.own_process_id || row.pid == *call.foreground_pid)
      continue;
    if (name_in_list(row.name, DEFAULT_EXCLUDED_PROCESSES)) continue;
    // Without a creation time the process could not be told from a later one with the same pid, so
    // it is left out.
    if (!row.creation_time) continue;
    auto path = process_image_path(processes, row);
    if (!path) continue;
    if (foreground_path && process_paths_match(context.paths, path->text, *foreground_path))
      continue;
    if (exclusion_rule_matches(context.paths, call.section.exclusions, path->text)) continue;
    // Checked last, so that refusals are noted only for processes the earlier filters would have
    // let through.
    if (const auto refused = snapshot_row_refusal(row, false)) {
      state.refusals.refuse(row, path->text, *refused);
      continue;
    }
    candidates.emplace(row.pid, Candidate{row.name, path->text, *row.creation_time});
  }
  // Drops the samples of processes that are no longer candidates. One that comes to the foreground
  // loses its idle time this way and starts over afterwards.
  std::erase_if(state.samples, [&](const auto& entry) { return !candidates.contains(entry.first); });
  std::set<std::string> kept;
  // Counts are kept per normalized path, so several processes of one executable share one entry.
  for (const auto& [pid, candidate] : candidates)
    kept.insert(normalize_process_path(candidate.executable_path));
  retain_failure_counts(state.failures, kept);

  MemoryTrimStatus status;
  std::set<std::string> trimmed_names;
  std::set<std::string> reported;
  const Instant now = env.clock.now();
  // Megabytes to bytes: 64 becomes 67,108,864. A huge setting saturates at the maximum and does
  // not wrap to a small threshold that would trim nearly everything.
  const std::uint64_t threshold_bytes =
      saturating_mul(call.section.process_working_set_threshold_mb, 1024 * 1024);
  std::uint32_t logical_processors = env.system ? env.system->logical_processor_count() : 1;
  // Zero processors would make idle_test divide by zero.
  if (logical_processors == 0) logical_processors = 1;

  for (const auto& [pid, candidate] : candidates) {
    const std::string& path = candidate.executable_path;
    const FailureSuppressionCheck check = check_failure_suppressed(state.failures, path);
    if (check.suppressed) {
      if (check.first_time) {
        reported.insert(path);
        record_action(log, kFeature, pid, candidate.name, ActionResult::Skip,
                      failure_suppression_announcement(kFeature, failure_suppression_threshold()));
      }
      ++status.skipped_processes;
      continue;
    }
    const ProcessTarget target{candidate.name, path, candidate.creation_time, pid};
    // The outcome of this candidate: a trim estimate, not due, below the threshold, or an error.
    enum class Outcome : std::uint8_t { Trimmed, NotDue, BelowThreshold };
    // Measures, then tests size and idleness, then trims; any error on the way ends it. The order
    // keeps small processes from gathering idle time.
    auto evaluate = [&]() -> ControlResult<std::pair<Outcome, std::optional<std::uint64_t>>> {
      auto measured = measure(env, target, call.allow_other_session, !call.manual);
      if (!measured) return err(measured.error());
      if (measured->working_set < threshold_bytes) {
        // Falling below the threshold ends the idle tracking, including the trimmed mark, so a
        // process that grows back starts with a new baseline.
        state.samples.erase(pid);
        return std::pair{Outcome::BelowThreshold, std::optional<std::uint64_t>{}};
      }
      if (!call.manual) {
        auto found = state.samples.find(pid);
        // The pid may have been reused since the last call. A sample with another creation time or
        // path belongs to another process, and its CPU time and idle start must not carry over.
        if (found != state.samples.end() &&
            (found->second.creation_time != candidate.creation_time ||
             !process_paths_match(context.paths, found->second.executable_path, path))) {
          state.samples.erase(found);
          found = state.samples.end();
        }
        if (found == state.samples.end())
          found = state.samples.emplace(pid, MemoryTrimSample{path, std::nullopt, 0, std::nullopt,
                                                              candidate.creation_time, false})
                      .first;
        if (idle_test(found->second, *measured, now, logical_processors,
                      call.section.process_idle_seconds) == Due::NotDue) {
          return std::pair{Outcome::NotDue, std::optional<std::uint64_t>{}};
        }
      }
      auto freed = trim_working_set(context, *env.working_set_trim, target, call.allow_other_session);
      if (!freed) return err(freed.error());
      // Set only after the trim succeeded. After a failure the idle start remains, so a later call
      // that finds the process still idle can try again at once.
      if (!call.manual) state.samples[pid].trimmed = true;
      return std::pair{Outcome::Trimmed, *freed};
    };
    auto outcome = evaluate();
    if (outcome) {
      // Any outcome without an error clears the count, also when nothing was trimmed, so only
      // consecutive errors add up.
      clear_process_failures(state.failures, path);
      if (outcome->first == Outcome::BelowThreshold) continue;
      // Counts processes that are large enough, whether due or not; those below the threshold are
      // left out.
      ++status.candidate_processes;
      if (outcome->first == Outcome::Trimmed) {
        ++status.trimmed_processes;
        trimmed_names.insert(candidate.name);
        record_action_for_pid(log, kFeature, pid, candidate.name, ActionResult::Apply,
                              memory_trim_result_text(call.manual, outcome->second));
      }
      continue;
    }
    const ControlError& error = outcome.error();
    switch (error.kind) {
      case ControlError::Kind::AccessDenied:
        mark_process_suppressed(state.failures, path);
        record_action_for_pid(log, kFeature, pid, candidate.name, ActionResult::Skip,
                              "Access denied when opening process.");
        ++status.skipped_processes;
        break;
      case ControlError::Kind::ProcessExited:
        // The pid is free for reuse, so the sample goes at once and does not wait for the next
        // call's cleanup.
        state.samples.erase(pid);
        ++status.skipped_processes;
        break;
      default:
        record_process_failure(state.failures, path);
        record_action_for_pid(log, kFeature, pid, candidate.name, ActionResult::Fail,
                              error.text());
        // Only the first failure is kept as text; later ones just raise failed_actions.
        if (!status.first_failure) {
          status.first_failure =
              "Trim " + candidate.name + " (" + std::to_string(pid) + "): " + error.text();
        }
        ++status.failed_actions;
        break;
    }
  }

  report_gate_refusals(state.refusals, log, kFeature, status.skipped_processes, status.refusal);
  status.kind = call.manual ? MemoryTrimStatusKind::ManualCompleted : MemoryTrimStatusKind::Active;
  status.enabled = true;
  status.memory_load = load;
  status.scanned_processes = (*rows)->size();
  status.trimmed_names.assign(trimmed_names.begin(), trimmed_names.end());
  status.reported_executables.assign(reported.begin(), reported.end());
  return status;
}

// The foreground pid is observed here once and passed on, so the whole pass compares against the
// same process.
MemoryTrimStatus run_memory_trim(PassCall& call, bool manual) {
  const GeneralSettings& general = call.settings.general;
  const MemoryTrimCall trim{call.settings.memory_trim, general.enabled,
                            general.allow_cross_session_process_control,
                            call.observations.observe_foreground_process_id(), manual};
  return evaluate_memory_trim(call.env, call.controls.memory_trim, trim, call.observations,
                              call.log);
}

}  // namespace quellmark
