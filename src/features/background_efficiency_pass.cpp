/*
 * Puts background processes into Efficiency Mode and gives them back when they stop qualifying.
 * One evaluation reads the foreground, passes the gates, draws the candidates, releases claims no
 * candidate wants and then applies the rest through the priority passes' shared loop, which calls
 * back into the pass object. The claims and records in the control state outlive the cycle, as do
 * the failure counts; the pass object and its status belong to one evaluation. A closed gate
 * releases the owner's claims and ends the evaluation with the status it produced.
 */
#include "features/background_efficiency_pass.h"

#include <vector>

#include "features/candidate_filters.h"
#include "features/priority_family.h"
#include "features/priority_pass_steps.h"
#include "features/priority_pass_view.h"

namespace quellmark {

namespace {

constexpr ActionLogFeature kFeature = ActionLogFeature::background_efficiency;
constexpr ControlOwner kOwner = ControlOwner::BackgroundEfficiency;
// The value Win32 calls IDLE_PRIORITY_CLASS. It is what gets written to the process, while the
// claim names the same class as PriorityClassIndex::Idle, so the two have to change together.
constexpr std::uint32_t kIdlePriorityClass = 0x40;

void record_efficiency_failure(FailureSummary& summary, std::string_view action,
                               std::uint32_t pid, std::string_view name, const ControlError& error,
                               ActionLog& log) {
  record_priority_failure(summary, kFeature, action, pid, name, error.text(), log);
}

// The way out when the pass may not run: the release gets no set of wanted keys, so it covers the
// owner's claims as a whole. Failed restores still reach the status as first_failure and
// failed_actions.
BackgroundEfficiencyStatus released(PassEnvironment& env, FailureCountMap& failures,
                                    PriorityEfficiencyState& control, ActionLog& log,
                                    std::string_view reason, std::string text, bool enabled) {
  FailureSummary summary;
  BackgroundEfficiencyStatus status;
  const ClaimReleaseReport outcome =
      release_background_efficiency_claims(env.control, control, env.clock.now());
  log_background_efficiency_restores(failures, outcome, log, reason, summary,
                                     status.throttling_unavailable);
  // This comes after the restores are logged, so counts they just added go too. A pause (enabled
  // is true) keeps the counts, and suppression carries on where it was when the pass resumes.
  if (!enabled) failures.clear();
  status.status_text = std::move(text);
  status.enabled = enabled;
  status.first_failure = summary.first_message;
  status.failed_actions = summary.count;
  return status;
}

// Opens, purges and reads the process, then writes what differs; the claims are in place.
ControlResult<ApplyOutcome> apply_candidate(ControlContext& context,
                                            PriorityEfficiencyState& control,
                                            const BackgroundEfficiencyCandidate& candidate,
                                            const ProcessTarget& target, bool cross_session) {
  // The steps below return at their first error, so nothing is written unless the open, both
  // purges and both reads have succeeded.
  auto opened = open_process_for_control(context, target, cross_session,
                                         AccessProfile::PropertyWrite, &candidate.observed);
  if (!opened) return err(opened.error());
  const OpenedProcessKey key = opened->key;
  if (auto purged = purge_stale_priority_class_records(context, control, key); !purged)
    return err(purged.error());
  if (auto purged = purge_stale_power_throttling_records(context, control, key); !purged)
    return err(purged.error());
  auto current_class = get_priority_class(context.control, *opened->handle);
  if (!current_class) return err(current_class.error());
  auto current_throttling = get_power_throttling(context.control, *opened->handle);
  if (!current_throttling) return err(current_throttling.error());
  // Compared with the values just read, and before the base is looked up: a throttling record
  // forgotten here must not supply an outdated original below.
  if (auto forgot = forget_priority_class_if_changed(context, control, key, *current_class);
      !forgot) {
    return err(forgot.error());
  }
  if (auto forgot =
          forget_power_throttling_if_changed(context, control, key, *current_throttling);
      !forgot) {
    return err(forgot.error());
  }
  // The base is the process's own state from before our first change.
  PowerThrottlingState base = *current_throttling;
  // The current reading may already hold our own throttling from an earlier cycle. Building on it
  // would make our change look like the process's own state, so a record's stored original takes
  // its place; without a record the reading is the base.
  if (auto record = control.power_throttling_records.find(key);
      record != control.power_throttling_records.end()) {
    base = unpack_power_throttling(record->second.original);
  }
  const PowerThrottlingState wanted = wanted_power_throttling(base, candidate.silent);
  return apply_efficiency_mode(context, control, std::move(*opened), *current_class,
                               *current_throttling, kIdlePriorityClass, wanted, kOwner);
}

}  // namespace

void log_background_efficiency_restores(FailureCountMap& failures,
                                        const ClaimReleaseReport& outcome, ActionLog& log,
                                        std::string_view reason, FailureSummary& summary,
                                        bool& unavailable) {
  // One line stands for the whole batch: 12 released claims give a single Restore entry with
  // pid-less text, and none released gives no entry.
  if (outcome.released != 0) {
    record_action_without_pid(log, kFeature, "", ActionResult::Restore,
                              "Restored Background Efficiency for " +
                                  std::to_string(outcome.released) + " process(es): " +
                                  std::string(reason) + ".");
  }
  for (const ClaimFailure& failure : outcome.failures) {
    record_control_failure(failures, failure.executable_path, failure.error);
    // The flag is set here but not reset, so a caller may pass the same one through several
    // batches.
    if (failure.error.kind == ControlError::Kind::Unavailable) unavailable = true;
    record_efficiency_failure(summary, "Restore " + failure.label, failure.process_id,
                              failure.process_name, failure.error, log);
  }
}

namespace {

// The pass in named steps, its apply step on the priority passes' loop.
struct BackgroundEfficiencyPass {
  // evaluate_background_efficiency fills these by position, so their order is part of that call;
  // the members from status on start from their defaults.
  PassEnvironment& env;
  FailureCountMap& failures;
  PriorityEfficiencyState& control;
  const Settings& settings;
  RuntimeObservations& observations;
  ActionLog& log;
  // Null when the caller does not count refusals; rows the gate refuses are then dropped without a
  // trace in the status.
  GateRefusals* refusals;
  BackgroundEfficiencyStatus status = {};
  // Set by apply and read by take_failure for the claim key. It points into the candidate vector,
  // which must not grow or move while the loop runs.
  const BackgroundEfficiencyCandidate* current = nullptr;
  std::optional<ProcessTarget> process = std::nullopt;

  const BackgroundEfficiencySettings& section() const { return settings.background_efficiency; }
  bool cross_session() const { return settings.general.allow_cross_session_process_control; }

  // The switches, the foreground and the view; a closed gate releases every claim and leaves
  // the status it reports.
  std::optional<PriorityPassView> gates(std::optional<std::uint32_t> foreground_pid) {
    PriorityPassViewRequest request;
    // The view is asked for once and serves both the gates and the later candidate draw.
    request.details = true;
    request.visible_window_detection = section().visible_window_detection_enabled;
    request.foreground_pid = foreground_pid;
    // Here missing visible windows pause the pass before the own session and the process list
    // are asked for: with both switches on and the foreground known, they are the next gate.
    const bool windows_next = settings.general.enabled && section().enabled &&
                              (foreground_pid || !section().foreground_detection_enabled);
    // With foreground detection on and no foreground pid, windows_next is false and
    // priority_view_gates reports the closed gate instead, so the status names the earlier cause.
    if (windows_next && request.visible_window_detection &&
        !observations.observe_visible_windows()) {
      status = released(env, failures, control, log, "visible windows are unavailable",
                        "Paused: visible windows are unavailable.", true);
      return std::nullopt;
    }
    auto view = priority_view_gates(env.control, observations, settings.general,
                                    section().enabled, {"Background Efficiency disabled"},
                                    section().foreground_detection_enabled, request);
    if (view) return std::move(*view);
    const PriorityGateClosed& closed = view.error();
    status = released(env, failures, control, log, closed.reason, closed.status_text,
                      closed.enabled);
    return std::nullopt;
  }

  std::vector<BackgroundEfficiencyCandidate> draw_candidates(
      const PriorityPassView& view, std::optional<std::uint32_t> foreground_pid) {
    // May be null when the sessions could not be observed; the filter then treats no candidate as
    // silent. This pointer keeps the set alive while the filter uses the raw one.
    const std::shared_ptr<const ProcessIdSet> audio = observations.observe_audio_sessions();
    const CandidateScope scope{env.control.processes, env.control.paths,
                               env.control.own_process_id, view.own_session,
                               cross_session(), foreground_pid,
                               view.foreground_path, view.target,
                               view.facts, refusals};
    // Must come before the first next(), which adds the refusals of this cycle.
    if (refusals) refusals->begin();
    std::vector<BackgroundEfficiencyCandidate> candidates;
    // A row yields at most one candidate, so this room is enough for the whole draw.
    candidates.reserve(view.rows->size());
    BackgroundEfficiencyCandidates filter(scope, *view.rows, section(), audio.get());
    while (auto candidate = filter.next())
      candidates.push_back(std::move(*candidate));
    return candidates;
  }

  FailureSummary release_unwanted(const std::vector<BackgroundEfficiencyCandidate>& candidates) {
    const std::vector<ClaimKeyView> wanted = sorted_claim_keys_of(candidates);
    // Old counts are pruned before the release. A restore that fails below belongs to a process
    // that is no longer a candidate, and its new count would be lost if the pruning came second.
    retain_failures_of_candidates(failures, candidates);
    FailureSummary summary;
    const ClaimReleaseReport outcome = release_background_efficiency_claims(
        env.control, control, env.clock.now(), ClaimKeySet(wanted));
    log_background_efficiency_restores(failures, outcome, log,
                                       "process no longer matches Background Efficiency", summary,
                                       status.throttling_unavailable);
    return summary;
  }

  bool set_aside(const BackgroundEfficiencyCandidate& candidate) {
    return set_aside_suppressed(failures, candidate, log, kFeature, kFeature, nullptr,
                                status.skipped_processes);
  }

  // Both claims are registered before the process is opened, since apply_candidate works on claims
  // that are in place. If it fails, take_failure withdraws them by the same key.
  ControlResult<ApplyOutcome> apply(const BackgroundEfficiencyCandidate& candidate) {
    current = &candidate;
    process = ProcessTarget{candidate.name, candidate.executable_path, candidate.creation_time,
                            candidate.pid};
    set_owner_claim(control.priority_claims, kOwner, candidate.key,
                    PriorityClassRequest{*process, PriorityClassIndex::Idle, BoundMode::Exact,
                                         kOwner});
    set_owner_claim(control.power_throttling_claims, kOwner, candidate.key,
                    PowerThrottlingRequest{*process,
                                           candidate.silent ? std::uint8_t{1} : std::uint8_t{0},
                                           kOwner});
    return apply_candidate(env.control, control, candidate, *process, cross_session());
  }
  // Valid only after apply has set the process in this evaluation; before that the optional is
  // empty.
  const ProcessTarget& target() const { return *process; }

  // Reaching the wanted state clears the failure counts even when nothing had to be written. Only
  // a real change is logged, so a process that stays in Efficiency Mode does not add a line per
  // cycle.
  void applied(const ProcessTarget& target, ApplyOutcome outcome, PriorityPassTally&) {
    clear_process_failures(failures, target.executable_path);
    if (outcome == ApplyOutcome::Applied) {
      record_action_for_pid(log, kFeature, target.process_id, target.name, ActionResult::Apply,
                            "EcoQoS enabled; process priority lowered.");
    }
  }

  FailureTaken take_failure(const ProcessTarget& target, const ControlError& error,
                            PriorityPassTally&) {
    // A failing process holds no claim; a record it kept from earlier cycles is released once
    // it stops being wanted.
    set_owner_claim(control.priority_claims, kOwner, current->key, std::nullopt);
    set_owner_claim(control.power_throttling_claims, kOwner, current->key, std::nullopt);
    // A denied or unavailable process is settled as a skip and does not count as a failed action.
    // Other errors return No and are left to the caller.
    if (error.kind != ControlError::Kind::AccessDenied &&
        error.kind != ControlError::Kind::Unavailable) {
      return FailureTaken::No;
    }
    skip_refused_process(failures, log, kFeature, target.process_id, target.name,
                         target.executable_path, error.text(), status.skipped_processes);
    if (error.kind == ControlError::Kind::AccessDenied) ++status.access_denied_processes;
    if (error.kind == ControlError::Kind::Unavailable) status.throttling_unavailable = true;
    return FailureTaken::Settled;
  }

  void record_failure(FailureSummary& summary, const ProcessTarget& target,
                      const ControlError& error) {
    record_efficiency_failure(summary, "Apply", target.process_id, target.name, error, log);
  }

  void summarize(std::uint64_t scanned, const FailureSummary& summary) {
    // A refusal counts as both skipped and denied: 3 refused processes raise each total by 3, on
    // top of what the loop added.
    if (refusals) {
      std::uint64_t refused = 0;
      report_gate_refusals(*refusals, log, kFeature, refused, status.refusal);
      status.skipped_processes += refused;
      status.access_denied_processes += refused;
    }
    status.status_text = "Background Efficiency active.";
    status.enabled = true;
    status.scanned_processes = scanned;
    // Taken from what the owner holds now and not from this cycle's writes, so a process left
    // unchanged since an earlier cycle still counts as applied.
    status.applied_processes = owner_holding(control, kOwner).processes;
    status.throttled_processes =
        count_background_ignore_timer_claims(control.power_throttling_claims);
    status.first_failure = summary.first_message;
    status.failed_actions = summary.count;
  }
};

}  // namespace

BackgroundEfficiencyStatus evaluate_background_efficiency(PassEnvironment& env,
                                                          FailureCountMap& failures,
                                                          PriorityEfficiencyState& control,
                                                          const Settings& settings,
                                                          RuntimeObservations& observations,
                                                          ActionLog& log,
                                                          GateRefusals* refusals) {
  BackgroundEfficiencyPass pass{env, failures, control, settings, observations, log, refusals};
  // Observed once and handed to both the gates and the candidate draw, so the two judge by the
  // same foreground process.
  const std::optional<std::uint32_t> foreground_pid = observations.observe_foreground_process_id();
  const std::optional<PriorityPassView> view = pass.gates(foreground_pid);
  // status is a member, which a return does not move by itself; the pass object is finished here,
  // so its strings can be taken.
  if (!view) return std::move(pass.status);
  std::vector<BackgroundEfficiencyCandidate> candidates =
      pass.draw_candidates(*view, foreground_pid);
  // Releasing comes before applying, and its summary starts the tally: a failed restore can
  // therefore be the first_failure of a pass whose applies went well.
  PriorityPassTally tally{pass.release_unwanted(candidates)};
  // The same counter that set_aside and take_failure raise through the pass, so the loop's own
  // skips add to theirs.
  std::uint64_t& skipped = pass.status.skipped_processes;
  apply_priority_candidates(failures, candidates, skipped, tally, pass);
  // Scanned means the rows of the process list, not the candidates drawn from it.
  pass.summarize(view->rows->size(), tally.summary);
  return std::move(pass.status);
}

}  // namespace quellmark
