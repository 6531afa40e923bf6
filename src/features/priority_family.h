#pragma once

// The shape the priority defaults passes share: the adaptive engine's take-over of a section,
// the gates before the processes are walked, the wanted processes in pid order with their keys,
// the suppressed executables set aside, and what the records held after the call report. Each
// pass adds only what its property does differently.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/process_target.h"
#include "control/property_control.h"
#include "core/result.h"
#include "features/action_log.h"
#include "features/candidate_filters.h"
#include "features/failure_summary.h"
#include "features/failure_suppression.h"
#include "features/observations.h"
#include "features/pass_environment.h"
#include "features/priority_defaults_status.h"
#include "features/priority_pass_view.h"
#include "settings/settings.h"

namespace quellmark {

template <class Section>
struct EffectiveSection {
  ControlOwner owner;
  Section section;
};

// Under the take-over the engine's embedded section governs with everything switched on and the
// engine's custom rules after the section's own.
template <class Section>
EffectiveSection<Section> take_over_section(ControlOwner own_owner, const Section& own,
                                            bool take_over, const Section& engine,
                                            const std::vector<ProcessExclusionRule>& custom_rules) {
  if (!take_over) return {own_owner, own};
  EffectiveSection<Section> effective{ControlOwner::AdaptiveEngine, engine};
  Section& section = effective.section;
  section.enabled = true;
  section.foreground_detection_enabled = true;
  section.visible_window_detection_enabled = true;
  section.preserve_foreground_priority = true;
  section.preserve_visible_window_priority = true;
  section.preserve_background_priority = true;
  section.exclusions.insert(section.exclusions.end(), custom_rules.begin(), custom_rules.end());
  return effective;
}

// Every defaults section names its switches and exclusions alike; its levels it names its own way.
template <class Section, class Level>
PriorityDefaultsSelection priority_selection_with_levels(ControlOwner owner, const Section& section,
                                                         PriorityRuleValue rule_value,
                                                         Level foreground, Level visible_window,
                                                         Level background) {
  PriorityDefaultsSelection selection;
  selection.owner = owner;
  selection.foreground_detection = section.foreground_detection_enabled;
  selection.visible_window_detection = section.visible_window_detection_enabled;
  selection.foreground_level = enum_code(foreground);
  selection.visible_window_level = enum_code(visible_window);
  selection.background_level = enum_code(background);
  selection.exclusions = section.exclusions;
  selection.rule_value = rule_value;
  return selection;
}

template <class Section>
PriorityDefaultsSelection priority_selection_of(ControlOwner owner, const Section& section,
                                                PriorityRuleValue rule_value) {
  return priority_selection_with_levels(owner, section, rule_value, section.foreground_priority,
                                        section.visible_window_priority,
                                        section.background_priority);
}

// Dynamic Priority Boost's section has its boost switches for levels and no preserve switches.
PriorityDefaultsSelection priority_selection_of(ControlOwner owner,
                                                const DynamicPriorityBoostSettings& section,
                                                PriorityRuleValue rule_value);

// The preserve switches as bounds: focus and visible window only raise, background only lowers.
template <class Section>
BoundMode preserve_bound(const Section& section, WindowScope tier) {
  switch (tier) {
    case WindowScope::Foreground:
      return section.preserve_foreground_priority ? BoundMode::RaiseOnly : BoundMode::Exact;
    case WindowScope::VisibleWindow:
      return section.preserve_visible_window_priority ? BoundMode::RaiseOnly : BoundMode::Exact;
    case WindowScope::Background:
      return section.preserve_background_priority ? BoundMode::LowerOnly : BoundMode::Exact;
  }
  return BoundMode::Exact;
}

// The request of a property with a bound and a level index (the setting's level minus one).
template <class Request, class Section>
Request priority_family_request(PriorityDefaultsCandidate& candidate, const Section& section,
                                ControlOwner owner) {
  return Request{ProcessTarget{std::move(candidate.name), std::move(candidate.executable_path),
                               candidate.creation_time, candidate.pid},
                 preserve_bound(section, candidate.tier),
                 static_cast<std::uint8_t>(candidate.level - 1), owner, apply_hints_of(candidate)};
}

// A successful apply: the executable's failures cleared, a write counted as an update and a
// value the bound kept as a skip.
void count_applied(FailureCountMap& failures, std::string_view executable_path,
                   ApplyOutcome outcome, std::uint64_t& updated, std::uint64_t& skipped);

PriorityDefaultsStatus released_priority_status(std::string status_text, bool enabled,
                                                const FailureSummary& summary);

struct PriorityWanted {
  std::shared_ptr<const std::vector<ProcessSnapshotEntry>> rows;
  // Ascending pid; of rows sharing a pid the last one stands.
  std::vector<PriorityDefaultsCandidate> candidates;
  // Sorted, for ClaimKeySet; they refer to the candidates' keys.
  std::vector<ClaimKeyView> keys;
};

struct PriorityGatherOptions {
  bool allow_cross_session = false;
  // Thread Priority asks for its own session only when it compares sessions.
  bool own_session_needed = true;
};

// Gates 3 to 6 of the family (foreground unknown, own session, process list, visible windows),
// then the wanted processes. The failure counts keep only the wanted executables.
Result<PriorityWanted, PriorityPassPause> gather_priority_defaults(
    ControlContext& context, RuntimeObservations& observations, FailureCountMap& failures,
    PriorityDefaultsSelection selection, const PriorityGatherOptions& options);

// Why a pass stopped before its processes: its status text, whether the feature stays on, and
// what the release of its records left failed.
struct PriorityGateClosed {
  std::string reason;
  std::string status_text;
  bool enabled = false;
  FailureSummary summary;
};

// The pass's own switch when it is off: the reason of the restore entries, and the status text
// (empty: the reason with a full stop).
struct PassSwitchOff {
  std::string_view reason;
  std::string_view status_text = {};
};

// Every gate in front of a priority defaults pass, in order: the master switch, the section's
// own switch, then gates 3 to 6 and the wanted processes. Not called directly: see
// pass_priority_defaults_gates.
Result<PriorityWanted, PriorityGateClosed> priority_defaults_gates(
    ControlContext& context, RuntimeObservations& observations, FailureCountMap& failures,
    const GeneralSettings& general, bool section_enabled, PassSwitchOff switch_off,
    PriorityDefaultsSelection selection);

// The gates over the effective section's choices, the gate's refusals counted in `refusals`
// (null: passed over unseen), and at a closed one the release: `release` (a reason) gives back
// every record of the pass and returns what failed; with the feature off its failure counts are
// forgotten too.
template <class Section, class Release>
Result<PriorityWanted, PriorityGateClosed> pass_priority_defaults_gates(
    ControlContext& context, RuntimeObservations& observations, FailureCountMap& failures,
    const GeneralSettings& general, const EffectiveSection<Section>& effective,
    PriorityRuleValue rule_value, GateRefusals* refusals, PassSwitchOff switch_off,
    Release&& release) {
  PriorityDefaultsSelection selection =
      priority_selection_of(effective.owner, effective.section, rule_value);
  selection.refusals = refusals;
  auto gated = priority_defaults_gates(context, observations, failures, general,
                                       effective.section.enabled, switch_off,
                                       std::move(selection));
  if (gated) return gated;
  PriorityGateClosed closed = gated.error();
  closed.summary = release(std::string_view(closed.reason));
  if (!closed.enabled) failures.clear();
  return err(std::move(closed));
}

// Sets the suppressed candidates aside: each is counted skipped, and the first time announced
// with a Skip entry and listed in `suppressed_executables`. Returns the others.
std::vector<PriorityDefaultsCandidate*> take_unsuppressed_candidates(
    FailureCountMap& failures, std::vector<PriorityDefaultsCandidate>& candidates,
    ActionLogFeature feature, ActionLog& log, PriorityDefaultsStatus& status);

// What one call of a pass gathers as it applies: its failures (the release's first) and the
// processes it wrote to.
struct PriorityPassTally {
  FailureSummary summary;
  std::uint64_t updated = 0;
};

// How a pass's own step took a failed apply: settled, or stopping the call; else the loop's
// shared ends decide.
enum class FailureTaken : std::uint8_t { No, Settled, StopCall };

// The one apply loop of the priority passes. The pass's `step` gives
//   apply(candidate)                  its write, a ControlResult; target() names the process;
//   applied(target, outcome, tally)   a success, counted as the pass counts it;
//   record_failure(summary, target, error)   the Fail entry of a failure;
// and, where the pass needs them,
//   set_aside(candidate) -> bool      a candidate passed over before its apply;
//   take_failure(target, error, tally) -> FailureTaken   the kinds the pass treats its own way.
// A process that ended is skipped; any other failure counts against its executable.
template <class Candidates, class Step>
void apply_priority_candidates(FailureCountMap& failures, Candidates& candidates,
                               std::uint64_t& skipped, PriorityPassTally& tally, Step& step) {
  for (auto& candidate : candidates) {
    if constexpr (requires { step.set_aside(candidate); }) {
      if (step.set_aside(candidate)) continue;
    }
    const auto outcome = step.apply(candidate);
    const auto& target = step.target();
    if (outcome) {
      step.applied(target, *outcome, tally);
      continue;
    }
    const ControlError& error = outcome.error();
    if constexpr (requires { step.take_failure(target, error, tally); }) {
      const FailureTaken taken = step.take_failure(target, error, tally);
      if (taken == FailureTaken::StopCall) break;
      if (taken == FailureTaken::Settled) continue;
    }
    if (error.exited()) {
      ++skipped;
      continue;
    }
    record_control_failure(failures, target.executable_path, error);
    step.record_failure(tally.summary, target, error);
  }
}

// The status of a call that applied: the pass's text, its failures and the rows it saw.
void finish_priority_status(PriorityDefaultsStatus& status, std::string_view status_text,
                            const FailureSummary& summary, std::uint64_t scanned_processes);

// A priority defaults pass from its gates to its summary. The pass gives, beside its apply
// step (see apply_priority_candidates),
//   status()                          the status it fills;
//   gates()                           pass_priority_defaults_gates over its section;
//   closed(gate)                      the status of a call a gate stopped;
//   wanted(wanted)                    what the pass keeps of the wanted processes (optional);
//   release_unwanted(wanted) -> FailureSummary   the records of processes no longer wanted;
//   summarize(wanted, tally)          its log lines and the status of the call.
// Suppressed processes are still wanted, so whatever they hold stays until they leave.
template <class Pass>
void run_priority_defaults_pass(Pass& pass, FailureCountMap& failures, ActionLogFeature feature,
                                ActionLog& log) {
  auto wanted = pass.gates();
  if (!wanted) {
    pass.closed(wanted.error());
    return;
  }
  if constexpr (requires { pass.wanted(*wanted); }) pass.wanted(*wanted);
  PriorityDefaultsStatus& status = pass.status();
  status.suppressed_executables.clear();
  status.skipped_processes = 0;
  std::vector<PriorityDefaultsCandidate*> requests =
      take_unsuppressed_candidates(failures, wanted->candidates, feature, log, status);
  PriorityPassTally tally{pass.release_unwanted(*wanted)};
  apply_priority_candidates(failures, requests, status.skipped_processes, tally, pass);
  pass.summarize(*wanted, tally);
}

// Fail entries first (each counted against its executable), then "{prefix}{count}: {reason}.".
using RestoreFailureRecorder = void (*)(FailureSummary&, std::string_view verb, std::uint32_t pid,
                                        std::string_view name, const ControlError&, ActionLog&);
FailureSummary log_priority_family_restores(FailureCountMap& failures, const RestoreReport& outcome,
                                            ActionLog& log, ActionLogFeature feature,
                                            RestoreFailureRecorder record,
                                            std::string_view summary_prefix,
                                            std::string_view reason);

// The names and the number of processes of the records the passes hold (manual ones aside).
void report_held_records(const AppliedRecords& records, PriorityPassMemory& memory);

}  // namespace quellmark
