/*
 * Sets the GPU scheduling priority of wanted processes, restores those no longer wanted, and
 * reports both in a status and the action log. evaluate_gpu_priority builds a GpuPriorityPass for
 * one call and hands it to run_priority_defaults_pass, which drives its steps. The pass holds what
 * belongs to the call: the result, the request being applied and the new skips. GpuPassState
 * outlives the call and carries the failure counts, the waiting executables and the log totals not
 * yet written. When a gate closes, release_gpu_priority_defaults gives everything back and clears
 * the waiting set and the totals.
 */
#include "features/gpu_priority_pass.h"

#include "core/windows_path.h"
#include "features/priority_pass_steps.h"

namespace quellmark {

namespace {

constexpr ActionLogFeature kFeature = ActionLogFeature::gpu_priority;

// Due at once when nothing was logged before. After a line at 0 s, 29 s is too early and 30 s is
// due.
bool summary_due(const std::optional<Instant>& last, Instant now) {
  return !last || now - *last >= kGpuSummarySpacing;
}

// Callers pass at least one count above zero. With 2 waiting and 3 denied the text gives the total
// of 5, then the 2 and the 3.
std::string skipped_summary_text(std::uint64_t waiting, std::uint64_t denied) {
  if (denied == 0) {
    return "Skipped GPU priority for " + format_process_count(waiting) +
           ": waiting for GPU scheduling context.";
  }
  if (waiting == 0) {
    return "Skipped GPU priority for " + format_process_count(denied) + ": Windows denied access.";
  }
  return "Skipped GPU priority for " + format_process_count(waiting + denied) + ": " +
         format_process_count(waiting) + " waiting for GPU scheduling context, " +
         format_process_count(denied) + " denied access.";
}

}  // namespace

// An earlier test hides the later ones: with 1 denied and 4 pending processes, the text speaks
// only of the skipped protected ones.
std::string gpu_priority_status_text(const GpuPriorityStatus& status) {
  if (status.defaults.failed_actions != 0) return "GPU priority defaults active with failures.";
  if (status.denied_processes != 0)
    return "GPU priority defaults active; some protected processes were skipped.";
  if (status.suppressed_processes != 0)
    return "GPU priority defaults active; repeated failures are being suppressed.";
  if (status.pending_processes != 0)
    return "GPU priority defaults active; waiting for GPU scheduling contexts.";
  return "GPU priority defaults active.";
}

// The returned summary takes in only failures that are neither Unavailable nor AccessDenied. Those
// two are logged as skips, yet they still enter the failure counts, because record_control_failure
// runs before the kinds are told apart.
FailureSummary log_gpu_priority_restores(FailureCountMap& failures, const RestoreReport& outcome,
                                         ActionLog& log, std::string_view reason) {
  FailureSummary summary;
  for (const RestoreFailure& failure : outcome.failures) {
    const ControlError& error = failure.error;
    // A process that went away has nothing left to restore.
    if (error.exited()) continue;
    record_control_failure(failures, failure.executable_path, failure.error);
    if (error.kind == ControlError::Kind::Unavailable) {
      record_action_for_pid(log, kFeature, failure.process_id, failure.process_name,
                            ActionResult::Skip,
                            "Skipped restoring previous GPU priority because GPU scheduling "
                            "priority is unavailable: " + std::string(reason) + ".");
    } else if (error.kind == ControlError::Kind::AccessDenied) {
      record_action_for_pid(log, kFeature, failure.process_id, failure.process_name,
                            ActionResult::Skip,
                            "Skipped restoring previous GPU priority because Windows denied "
                            "access: " + std::string(reason) + ".");
    } else {
      record_gpu_priority_failure(summary, "Restore", failure.process_id, failure.process_name,
                                  error, log);
    }
  }
  // Successful restores share one line with their number, where failed ones are logged by process.
  if (outcome.restored != 0) {
    record_action_without_pid(log, kFeature, "", ActionResult::Restore,
                              "Restored previous GPU priority for " +
                                  format_process_count(outcome.restored) + ": " +
                                  std::string(reason) + ".");
  }
  return summary;
}

// The set holds normalized paths, so the path given is normalized before the search. The empty
// check spares that work when nothing waits.
void forget_gpu_waiting_executable(GpuPassState& state, std::string_view executable_path) {
  if (state.waiting.empty()) return;
  if (auto found = state.waiting.find(normalize_process_path(executable_path));
      found != state.waiting.end()) {
    state.waiting.erase(found);
  }
}

FailureSummary release_gpu_priority_defaults(PassEnvironment& env, GpuPassState& state,
                                             GpuPriorityState& control, ActionLog& log,
                                             std::string_view reason) {
  // The empty set means that no target is wanted any more, so whatever is still held is released.
  const RestoreReport outcome = release_unwanted_gpu_priority_targets(env.control, control, {});
  FailureSummary summary = log_gpu_priority_restores(state.failure_counts, outcome, log, reason);
  // Totals not yet logged are dropped here, not written. With both times reset, the first updates
  // and skips after the defaults come back are logged without the 30 second wait.
  state.waiting.clear();
  state.pending_updated = state.pending_waiting = state.pending_denied = 0;
  state.last_updated_summary.reset();
  state.last_skipped_summary.reset();
  return summary;
}

EffectiveSection<GpuPrioritySettings> effective_gpu_priority(const Settings& settings,
                                                             bool cpu_pressure_restraint_active) {
  const AdaptiveEngineProcessSettings& engine = settings.adaptive_engine_process;
  // The engine's section is put forward only while pressure restraint is active and all three
  // switches are on: the engine, its CPU pressure restraint and its GPU priority.
  return take_over_section(ControlOwner::GpuPriority, settings.gpu_priority,
                           cpu_pressure_restraint_active && settings.adaptive_engine.enabled &&
                               engine.cpu_pressure_restraint_enabled && engine.gpu_priority.enabled,
                           engine.gpu_priority, engine.custom_rules);
}

namespace {

// The pass's steps on the family's skeleton. Its updated and skipped lines wait in the state
// until a summary is due.
struct GpuPriorityPass : PriorityPassInputs<GpuPriorityState, GpuPrioritySettings> {
  GpuPassState& state;
  GpuPriorityStatus result = {};
  // Filled by apply and overwritten by the next one. target() returns a reference into it, so it
  // may be called only after apply, and its result must not be kept past the following apply.
  std::optional<GpuPriorityRequest> request = std::nullopt;
  // These two count only what is new in this call and feed the log; the result's counters include
  // repeats and feed the status.
  std::uint64_t new_waiting = 0;
  std::uint64_t new_denied = 0;

  PriorityDefaultsStatus& status() { return result.defaults; }

  Result<PriorityWanted, PriorityGateClosed> gates() {
    // The refusals go in by pointer, so that the gate's refusals are there for summarize to
    // report. The callback releases all held targets with the closing gate's reason in the log.
    return pass_priority_defaults_gates(
        env.control, observations, failures, general, effective,
        gpu_priority_rule_value, &state.refusals, {"GPU priority defaults disabled"},
        [&](std::string_view reason) {
          return release_gpu_priority_defaults(env, state, control, log, reason);
        });
  }

  // Only the defaults are replaced; the pending, denied and suppressed counts keep the zeros they
  // started with.
  void closed(const PriorityGateClosed& gate) {
    result.defaults = released_priority_status(gate.status_text, gate.enabled, gate.summary);
  }

  // Only the wanted executables stay waiting.
  void wanted(const PriorityWanted& wanted) {
    // An executable dropped from the set counts as newly waiting if it is wanted again and still
    // has no context.
    if (state.waiting.empty()) return;
    std::set<std::string, std::less<>> still_wanted;
    for (const PriorityDefaultsCandidate& candidate : wanted.candidates) {
      std::string path = normalize_process_path(candidate.executable_path);
      if (state.waiting.count(path) != 0) still_wanted.insert(std::move(path));
    }
    state.waiting = std::move(still_wanted);
  }

  // This must run before the first apply: take_failure adds waiting and denied processes to the
  // same skipped counter, and they would then pass for suppressed ones.
  FailureSummary release_unwanted(const PriorityWanted& wanted) {
    // Every process skipped before the release is a suppressed one.
    result.suppressed_processes = result.defaults.skipped_processes;
    const RestoreReport released =
        release_unwanted_gpu_priority_targets(env.control, control, ClaimKeySet(wanted.keys));
    return log_gpu_priority_restores(
        failures, released, log,
        "process is excluded or no longer matches GPU priority defaults");
  }

  ControlResult<ApplyOutcome> apply(PriorityDefaultsCandidate* candidate) {
    // The class's index: realtime 0 .. idle 5.
    request = priority_family_request<GpuPriorityRequest>(*candidate, effective.section,
                                                           effective.owner);
    auto outcome = apply_gpu_priority_policy(env.control, control, *request,
                                             general.allow_cross_session_process_control);
    // Any answer but Unavailable, even another error, shows that the missing context is no longer
    // what holds the process back. On Unavailable the entry stays, or take_failure would insert it
    // afresh and count it as new in each cycle.
    if (outcome || outcome.error().kind != ControlError::Kind::Unavailable) {
      forget_gpu_waiting_executable(state, request->target.executable_path);
    }
    return outcome;
  }
  const ProcessTarget& target() const { return request->target; }

  void applied(const ProcessTarget& target, ApplyOutcome outcome, PriorityPassTally& tally) {
    count_applied(failures, target.executable_path, outcome, tally.updated,
                  result.defaults.skipped_processes);
  }

  // Settled keeps an expected refusal out of record_failure's summary; No leaves the error to the
  // skeleton as a real failure.
  FailureTaken take_failure(const ProcessTarget& target, const ControlError& error,
                            PriorityPassTally&) {
    if (error.kind == ControlError::Kind::Unavailable) {
      // No scheduling context yet: the process waits, and it is no failure.
      ++result.defaults.skipped_processes;
      ++result.pending_processes;
      // The status counts processes and the log counts executables: two waiting processes of one
      // new executable add 2 to pending_processes but 1 to new_waiting.
      if (state.waiting.insert(normalize_process_path(target.executable_path)).second)
        ++new_waiting;
      return FailureTaken::Settled;
    }
    if (error.kind == ControlError::Kind::AccessDenied) {
      ++result.defaults.skipped_processes;
      ++result.denied_processes;
      // The denial counts as new only when the executable was not marked before, so a repeated one
      // shows in the status without adding to the log's total.
      if (mark_process_suppressed(failures, target.executable_path)) ++new_denied;
      return FailureTaken::Settled;
    }
    return FailureTaken::No;
  }

  void record_failure(FailureSummary& summary, const ProcessTarget& target,
                      const ControlError& error) {
    record_gpu_priority_failure(summary, "Apply", target.process_id, target.name, error, log);
  }

  void summarize(const PriorityWanted& wanted, const PriorityPassTally& tally) {
    // Starts at zero because report_gate_refusals adds to it. The gate's refusals then join the
    // denied and skipped counts, which must happen before the status text is chosen from them.
    std::uint64_t refused = 0;
    report_gate_refusals(state.refusals, log, kFeature, refused, result.defaults.refusal);
    result.denied_processes += refused;
    result.defaults.skipped_processes += refused;
    log_due_summaries(tally.updated);

    PriorityPassMemory held;
    report_held_records(control.records, held);
    result.defaults.controlled_names = std::move(held.status.controlled_names);
    result.defaults.adjusted_processes = held.status.adjusted_processes;
    finish_priority_status(result.defaults, "", tally.summary, wanted.rows->size());
    // Comes last: it replaces the empty text given to finish_priority_status and reads the counts
    // completed above.
    result.defaults.status_text = gpu_priority_status_text(result);
  }

  // The lines of this call wait with the earlier ones until their summary is due.
  void log_due_summaries(std::uint64_t updated) {
    const Instant now = env.clock.now();
    // Say 3 updates at 0 s are logged at once. Then 2 at 10 s wait, and 4 more at 31 s make one
    // line for 6.
    state.pending_updated += updated;
    state.pending_waiting += new_waiting;
    state.pending_denied += new_denied;
    // The time moves on only when a line is written, so a quiet spell leaves the next update due
    // at once.
    if (state.pending_updated != 0 && summary_due(state.last_updated_summary, now)) {
      record_action_without_pid(
          log, kFeature, "", ActionResult::Apply,
          "GPU priority updated for " + format_process_count(state.pending_updated) + ".");
      state.pending_updated = 0;
      state.last_updated_summary = now;
    }
    // Waiting and denied processes share one line and one time, so both totals are cleared
    // together even when one of them was zero.
    if ((state.pending_waiting != 0 || state.pending_denied != 0) &&
        summary_due(state.last_skipped_summary, now)) {
      record_action_without_pid(log, kFeature, "", ActionResult::Skip,
                                skipped_summary_text(state.pending_waiting, state.pending_denied));
      state.pending_waiting = state.pending_denied = 0;
      state.last_skipped_summary = now;
    }
  }
};

}  // namespace

GpuPriorityStatus evaluate_gpu_priority(PassEnvironment& env, GpuPassState& state,
                                        GpuPriorityState& control,
                                        const EffectiveSection<GpuPrioritySettings>& effective,
                                        const GeneralSettings& general,
                                        RuntimeObservations& observations, ActionLog& log) {
  // The inner braces fill the inherited inputs, which come before the pass's own state. The order
  // must follow the members of PriorityPassInputs.
  GpuPriorityPass pass{{env, state.failure_counts, control, effective, general, observations, log},
                       state};
  run_priority_defaults_pass(pass, state.failure_counts, kFeature, log);
  // A member of a local is not moved on return by itself, so without the move the status would be
  // copied.
  return std::move(pass.result);
}

}  // namespace quellmark
