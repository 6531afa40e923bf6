#include "features/thread_priority_pass.h"

#include <optional>
#include <tuple>

#include "features/priority_pass_steps.h"

namespace quellmark {

namespace {

constexpr ActionLogFeature kFeature = ActionLogFeature::thread_priority;

ApplyBound thread_bound(const ThreadPrioritySettings& section, WindowScope tier) {
  switch (preserve_bound(section, tier)) {
    case BoundMode::RaiseOnly:
      return ApplyBound::RaiseOnly;
    case BoundMode::LowerOnly:
      return ApplyBound::LowerOnly;
    default:
      return ApplyBound::Exact;
  }
}

ThreadPriorityStatus released_status(std::string text, bool enabled,
                                     const FailureSummary& summary) {
  ThreadPriorityStatus status;
  static_cast<PriorityDefaultsStatus&>(status) =
      released_priority_status(std::move(text), enabled, summary);
  return status;
}

// The apply step of the pass; one system-wide thread snapshot serves every apply of the call.
struct ThreadApplyStep {
  ThreadControlContext& context;
  FailureCountMap& failures;
  ThreadPriorityState& control;
  const ThreadPrioritySettings& section;
  ControlOwner owner;
  bool cross_session;
  ActionLog& log;
  ThreadPriorityStatus& status;
  ThreadSnapshotCache cache = {};
  std::optional<ThreadPriorityRequest> request = std::nullopt;
  std::uint64_t changed = 0;

  ControlResult<ThreadPriorityOutcome> apply(PriorityDefaultsCandidate* candidate) {
    request = ThreadPriorityRequest{
        ProcessTarget{std::move(candidate->name), std::move(candidate->executable_path),
                      candidate->creation_time, candidate->pid},
        thread_bound(section, candidate->tier),
        static_cast<ThreadPriorityLevel>(candidate->level), owner};
    if (owner != ControlOwner::ThreadPriority && owner != ControlOwner::AdaptiveEngine)
      return err(ControlError::failed("This owner cannot control Thread Priority policy."));
    return apply_thread_priority(context, control, cache, *request, cross_session);
  }
  const ProcessTarget& target() const { return request->target; }

  void applied(const ProcessTarget& target, const ThreadPriorityOutcome& outcome,
               PriorityPassTally&) {
    clear_process_failures(failures, target.executable_path);
    changed += outcome.changed;
    if (outcome.skipped != 0 && outcome.changed == 0 && outcome.unchanged == 0)
      ++status.skipped_processes;
  }

  FailureTaken take_failure(const ProcessTarget& target, const ControlError& error,
                            PriorityPassTally& tally) {
    if (cache.failure) {
      // Without the snapshot no further process can be applied in this call.
      ++tally.summary.count;
      tally.summary.first_message = cache.failure->text();
      return FailureTaken::StopCall;
    }
    if (error.kind != ControlError::Kind::AccessDenied) return FailureTaken::No;
    skip_refused_process(failures, log, kFeature, target.process_id, target.name,
                         target.executable_path, error.text(), status.skipped_processes);
    return FailureTaken::Settled;
  }

  void record_failure(FailureSummary& summary, const ProcessTarget& target,
                      const ControlError& error) {
    record_thread_priority_failure(summary, "Apply", target.process_id, target.name,
                                   error.text(), log);
  }
};

}  // namespace

EffectiveSection<ThreadPrioritySettings> effective_thread_priority(
    const Settings& settings, bool cpu_pressure_restraint_active) {
  const AdaptiveEngineProcessSettings& engine = settings.adaptive_engine_process;
  return take_over_section(
      ControlOwner::ThreadPriority, settings.thread_priority,
      cpu_pressure_restraint_active && settings.adaptive_engine.enabled &&
          engine.cpu_pressure_restraint_enabled && engine.thread_priority.enabled,
      engine.thread_priority, engine.custom_rules);
}

ThreadPriorityStatus evaluate_thread_priority(
    PassEnvironment& env, platform::ThreadControl& threads, FailureCountMap& failures,
    ThreadPriorityState& control, const EffectiveSection<ThreadPrioritySettings>& effective,
    const GeneralSettings& general, RuntimeObservations& observations, ActionLog& log,
    GateRefusals* refusals) {
  ThreadControlContext context{env.control, threads};
  const ThreadPrioritySettings& section = effective.section;
  auto release = [&](std::string_view reason, std::string text, bool enabled) {
    const ThreadRestoreReport report =
        release_all_thread_priority_targets(context, control, env.clock.now());
    const FailureSummary summary = log_thread_priority_restore_report(report, log, reason);
    if (!enabled) failures.clear();
    return released_status(std::move(text), enabled, summary);
  };
  if (!general.enabled) return release("automation disabled", "Automation disabled.", false);
  if (!section.enabled)
    return release("Thread Priority disabled", "Thread Priority disabled.", false);
  const bool cross_session = general.allow_cross_session_process_control;
  PriorityDefaultsSelection selection =
      priority_selection_of(effective.owner, section, thread_priority_rule_value);
  selection.thread_rows = true;
  selection.refusals = refusals;
  auto wanted = gather_priority_defaults(env.control, observations, failures, selection,
                                         {cross_session, !cross_session});
  if (!wanted) return release(wanted.error().reason, wanted.error().status_text, true);

  const ThreadRestoreReport released = release_unwanted_thread_priority_targets(
      context, control, ClaimKeySet(wanted->keys), env.clock.now());
  PriorityPassTally tally{log_thread_priority_restore_report(
      released, log, "process is excluded or no longer matches Thread Priority defaults")};

  ThreadPriorityStatus status;
  const std::vector<PriorityDefaultsCandidate*> requests =
      take_unsuppressed_candidates(failures, wanted->candidates, kFeature, log, status);
  ThreadApplyStep step{context, failures, control, section, effective.owner, cross_session, log,
                       status};
  apply_priority_candidates(failures, requests, status.skipped_processes, tally, step);
  report_applied(refusals, log, kFeature, status, step.changed, [](std::uint64_t changed) {
    return "Priority updated for " + std::to_string(changed) + " thread(s).";
  });

  // Records order by process id and creation time first, so an instance's records lie together.
  std::vector<std::string_view> names;
  std::optional<std::tuple<std::uint32_t, std::uint64_t>> last_instance;
  for (const auto& [key, record] : control.records) {
    if (record.owner == ControlOwner::ProcessList) continue;
    ++status.adjusted_threads;
    const std::tuple<std::uint32_t, std::uint64_t> instance{key.process.process_id,
                                                           key.process.creation_time};
    if (last_instance == instance) continue;
    last_instance = instance;
    names.push_back(key.process.name);
    ++status.adjusted_processes;
  }
  assign_lowercase_name_set(status.controlled_names, std::move(names));
  finish_priority_status(status, "Thread Priority active.", tally.summary, wanted->rows->size());
  return status;
}

}  // namespace quellmark
