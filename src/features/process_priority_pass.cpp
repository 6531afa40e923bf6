#include "features/process_priority_pass.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <set>
#include <utility>
#include <vector>

#include "core/windows_path.h"
#include "observation/process_lookup.h"
#include "features/candidate_filters.h"
#include "features/priority_family.h"
#include "features/priority_pass_steps.h"
#include "features/priority_pass_view.h"

namespace quellmark {

namespace {

constexpr ActionLogFeature kFeature = ActionLogFeature::process_priority;
constexpr ControlOwner kOwner = ControlOwner::ProcessPriority;

constexpr std::string_view kAutomationDisabled = "automation disabled";
constexpr std::string_view kFeatureDisabled = "Process priority defaults disabled";
constexpr std::string_view kNoLongerMatches =
    "process is excluded or no longer matches Process Priority defaults";

// Their claims win over the defaults, so the pass leaves their processes to them.
constexpr std::array<ControlOwner, 3> kOtherPriorityOwners = {
    ControlOwner::BackgroundEfficiency, ControlOwner::AdaptiveEngine,
    ControlOwner::AdaptiveEngineProcessFocusPriority};

constexpr std::size_t kClaimsAhead = 8;

// Reads the slot only when it is still in the owner's claims as they stand.
void prefetch_claim_path(const PriorityEfficiencyState& control, const ClaimPosition& position) {
  if (!position) return;
  auto held = control.priority_claims.find(kOwner);
  if (held == control.priority_claims.end() || position->claims != &held->second ||
      position->layout != held->second.layout()) {
    return;
  }
  __builtin_prefetch((*position)->second.target.executable_path.data());
}

FailureSummary release_all_claims(PassEnvironment& env, FailureCountMap& failures,
                                  PriorityEfficiencyState& control, ActionLog& log,
                                  std::string_view reason) {
  const ClaimReleaseReport outcome =
      release_priority_claims_of_owner(env.control, control, kOwner, {}, env.clock.now());
  FailureSummary summary;
  log_process_priority_restores(failures, outcome, log, reason, summary);
  return summary;
}

}  // namespace

void log_process_priority_restores(FailureCountMap& failures, const ClaimReleaseReport& outcome,
                                   ActionLog& log, std::string_view reason,
                                   FailureSummary& summary) {
  if (outcome.released != 0) {
    record_action_without_pid(log, kFeature, "", ActionResult::Restore,
                              "Restored process priority for " + std::to_string(outcome.released) +
                                  " process(es): " + std::string(reason) + ".");
  }
  for (const ClaimFailure& failure : outcome.failures) {
    record_control_failure(failures, failure.executable_path, failure.error);
    record_process_priority_failure(summary, "Restore " + failure.label, failure.process_id,
                                    failure.process_name, failure.error, log);
  }
}

PriorityDefaultsStatus pause_process_priority_defaults(PassEnvironment& env,
                                                       FailureCountMap& failures,
                                                       PriorityEfficiencyState& control,
                                                       ActionLog& log, std::string_view reason,
                                                       std::string status_text) {
  const FailureSummary summary = release_all_claims(env, failures, control, log, reason);
  return released_priority_status(std::move(status_text), true, summary);
}

PriorityDefaultsStatus stop_process_priority_defaults(PassEnvironment& env,
                                                      FailureCountMap& failures,
                                                      PriorityEfficiencyState& control,
                                                      ActionLog& log, std::string_view reason) {
  const FailureSummary summary = release_all_claims(env, failures, control, log, reason);
  failures.clear();
  return released_priority_status(reason == kAutomationDisabled ? "Automation disabled."
                                                       : "Process priority defaults disabled.",
                         false, summary);
}

namespace {

// The pass in named steps, its apply step on the family's loop. The status, the candidates and
// the claim are the memory's, filled in place: a cycle that changes nothing builds nothing.
struct ProcessPriorityPass {
  PassEnvironment& env;
  FailureCountMap& failures;
  PriorityEfficiencyState& control;
  ActionLog& log;
  const Settings& settings;
  RuntimeObservations& observations;
  PriorityPassMemory& memory;
  std::span<ProcessPriorityCandidate> candidates = {};
  // The candidates' keys in key order, with their index.
  std::vector<std::pair<ClaimKeyView, std::size_t>> keyed = {};
  OwnerClaimsFound claims = {};
  std::vector<RecordHint> records = {};
  // The index of the candidate being applied.
  std::size_t at = 0;

  const ProcessPrioritySettings& section() const { return settings.process_priority; }
  bool cross_session() const { return settings.general.allow_cross_session_process_control; }

  // The switches, the foreground and the view; a closed gate releases every claim and leaves
  // the status it reports.
  std::optional<PriorityPassView> gates(std::optional<std::uint32_t> foreground_pid) {
    const ProcessPrioritySettings& s = section();
    PriorityPassViewRequest request;
    request.visible_window_detection = s.visible_window_detection_enabled;
    if (s.foreground_detection_enabled) request.foreground_pid = foreground_pid;
    auto view = priority_view_gates(
        env.control, observations, settings.general, s.enabled, {kFeatureDisabled},
        s.foreground_detection_enabled && s.foreground_priority != s.background_priority,
        request);
    if (view) return std::move(*view);
    const PriorityGateClosed& closed = view.error();
    memory.held_revision.reset();
    memory.status =
        closed.enabled ? pause_process_priority_defaults(env, failures, control, log,
                                                         closed.reason, closed.status_text)
                       : stop_process_priority_defaults(env, failures, control, log,
                                                        closed.reason);
    return std::nullopt;
  }

  // Filled in place over the last call's candidates; those after the drawn ones are left over.
  void draw_candidates(const PriorityPassView& view, std::optional<std::uint32_t> foreground_pid) {
    const std::set<std::uint32_t> other_owner_pids =
        pids_held_by_other_priority_owners(kOtherPriorityOwners, control);
    const CandidateScope scope{env.control.processes, env.control.paths,
                               env.control.own_process_id, view.own_session,
                               cross_session(), foreground_pid,
                               view.foreground_path, view.target,
                               view.facts, &memory.refusals};
    memory.refusals.begin();
    std::vector<ProcessPriorityCandidate>& drawn = memory.candidates;
    std::size_t count = 0;
    ProcessPriorityCandidates filter(scope, *view.rows, other_owner_pids, section());
    for (;;) {
      if (count == drawn.size()) drawn.emplace_back();
      if (!filter.next(drawn[count])) break;
      ++count;
    }
    candidates = std::span<ProcessPriorityCandidate>(drawn.data(), count);
  }

  // Processes that are no longer wanted give their claims back before anything new is written.
  // The owner's claims are walked once, in key order, to find each candidate's; the release
  // has work only when the owner holds claims on something else.
  FailureSummary release_unwanted() {
    keyed.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i)
      keyed.emplace_back(claim_key_view(candidates[i].key), i);
    // Already in key order when the walk lists processes by id: one look at each is cheaper
    // than a sort.
    const auto key_less = [](const auto& a, const auto& b) {
      return ProcessKeyLess{}(a.first, b.first);
    };
    if (!std::is_sorted(keyed.begin(), keyed.end(), key_less))
      std::sort(keyed.begin(), keyed.end(), key_less);
    claims = find_owner_claims(control, kOwner, keyed, candidates.size());
    retain_failures_of_candidates(failures, candidates);
    FailureSummary summary;
    if (claims.others) {
      std::vector<ClaimKeyView> wanted_keys;
      wanted_keys.reserve(keyed.size());
      for (const auto& [key, index] : keyed)
        wanted_keys.push_back(key);
      sort_claim_keys(wanted_keys);
      const ClaimReleaseReport released = release_priority_claims_of_owner(
          env.control, control, kOwner, ClaimKeySet(wanted_keys), env.clock.now());
      log_process_priority_restores(failures, released, log, kNoLongerMatches, summary);
    }
    // After the release, which may give records up: where each candidate's record is.
    records = find_records_of(control.priority_class.records, keyed, candidates.size());
    return summary;
  }

  bool set_aside(ProcessPriorityCandidate& candidate) {
    at = static_cast<std::size_t>(&candidate - candidates.data());
    // Each submission compares the held claim's path with the candidate's; asked for a few
    // candidates ahead, those far-apart reads overlap instead of waiting one by one.
    if (at + kClaimsAhead < candidates.size())
      prefetch_claim_path(control, claims.positions[at + kClaimsAhead]);
    PriorityDefaultsStatus& status = memory.status;
    return set_aside_suppressed(failures, candidate, log, kFeature, kFeature,
                                &status.suppressed_executables, status.skipped_processes);
  }

  ControlResult<ApplyOutcome> apply(ProcessPriorityCandidate& candidate) {
    PriorityClassRequest& claim = memory.claim;
    claim.target.name.assign(candidate.name);
    claim.target.executable_path.assign(candidate.executable_path);
    claim.target.creation_time = candidate.creation_time;
    claim.target.process_id = candidate.pid;
    claim.priority_class = candidate.priority_class;
    claim.mode = preserve_bound(section(), candidate.tier);
    claim.owner = kOwner;
    ApplyHints hints = apply_hints_of(candidate);
    hints.record = &records[at];
    return submit_automatic_priority_claim(env.control, control, claim, cross_session(), hints,
                                           claims.positions[at]);
  }
  const ProcessTarget& target() const { return memory.claim.target; }

  void applied(const ProcessTarget& process, ApplyOutcome outcome, PriorityPassTally& tally) {
    count_applied(failures, process.executable_path, outcome, tally.updated,
                  memory.status.skipped_processes);
  }

  FailureTaken take_failure(const ProcessTarget& process, const ControlError& error,
                            PriorityPassTally&) {
    if (error.kind != ControlError::Kind::AccessDenied) return FailureTaken::No;
    // A refusal does not go away by retrying: the executable is left alone from now on.
    track_process_name(failures, process.executable_path);
    record_action_for_pid(log, kFeature, process.process_id, process.name, ActionResult::Skip,
                          error.text());
    ++memory.status.skipped_processes;
    return FailureTaken::Settled;
  }

  void record_failure(FailureSummary& summary, const ProcessTarget& process,
                      const ControlError& error) {
    record_process_priority_failure(summary, "Apply", process.process_id, process.name, error,
                                    log);
  }

  void summarize(std::uint64_t scanned, const PriorityPassTally& tally) {
    PriorityDefaultsStatus& status = memory.status;
    report_applied(&memory.refusals, log, kFeature, status, tally.updated,
                   [](std::uint64_t updated) {
                     return "Priority updated for " + std::to_string(updated) + " process(es).";
                   });
    // Unchanged records hold what they held: a steady cycle does not walk them again.
    const auto revision = holding_revision(control);
    if (memory.held_revision != revision) {
      const OwnerHolding holding = owner_holding(control, kOwner);
      memory.set_held_names(holding.names);
      status.adjusted_processes = holding.processes;
      memory.held_revision = revision;
    }
    finish_priority_status(status, "Process priority defaults active.", tally.summary, scanned);
  }
};

}  // namespace

const PriorityDefaultsStatus& run_process_priority_pass(PassEnvironment& env,
                                                        FailureCountMap& failures,
                                                        PriorityEfficiencyState& control,
                                                        ActionLog& log, const Settings& settings,
                                                        RuntimeObservations& observations,
                                                        PriorityPassMemory& memory) {
  ProcessPriorityPass pass{env, failures, control, log, settings, observations, memory};
  const std::optional<std::uint32_t> foreground_pid = observations.observe_foreground_process_id();
  const std::optional<PriorityPassView> view = pass.gates(foreground_pid);
  if (!view) return memory.status;
  pass.draw_candidates(*view, foreground_pid);
  PriorityPassTally tally{pass.release_unwanted()};
  memory.status.suppressed_executables.clear();
  memory.status.skipped_processes = 0;
  apply_priority_candidates(failures, pass.candidates, memory.status.skipped_processes, tally,
                            pass);
  pass.summarize(view->rows->size(), tally);
  return memory.status;
}

PriorityDefaultsStatus run_process_priority_pass(PassEnvironment& env, FailureCountMap& failures,
                                                 PriorityEfficiencyState& control, ActionLog& log,
                                                 const Settings& settings,
                                                 RuntimeObservations& observations) {
  PriorityPassMemory memory;
  run_process_priority_pass(env, failures, control, log, settings, observations, memory);
  return std::move(memory.status);
}

}  // namespace quellmark
