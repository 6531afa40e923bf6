#pragma once

// Steps the priority passes share around their apply loop: the gates of a pass that draws its
// own candidates, the inputs of a pass on the family's skeleton, the skip of a process Windows
// refuses, and the lines after the loop.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/priority_family.h"

namespace quellmark {

// The master switch and the pass's own: the closed gate when either is off.
std::optional<PriorityGateClosed> priority_switch_gates(const GeneralSettings& general,
                                                        bool section_enabled,
                                                        PassSwitchOff switch_off);

// The gates of a pass that draws its own candidates: the switches, an unknown foreground where
// it decides a tier (`foreground_matters`), then the cycle's view. A closed gate releases
// nothing: that is the pass's.
Result<PriorityPassView, PriorityGateClosed> priority_view_gates(
    ControlContext& context, RuntimeObservations& observations, const GeneralSettings& general,
    bool section_enabled, PassSwitchOff switch_off, bool foreground_matters,
    const PriorityPassViewRequest& request);

// A candidate whose executable's failures reached the threshold is passed over: counted skipped,
// and the first time announced (in the words of `announced`) and listed in `suppressed` where
// the pass lists them.
template <class Candidate>
bool set_aside_suppressed(FailureCountMap& failures, const Candidate& candidate, ActionLog& log,
                          ActionLogFeature feature, ActionLogFeature announced,
                          std::vector<std::string>* suppressed, std::uint64_t& skipped) {
  const FailureSuppressionCheck check =
      check_failure_suppressed(failures, candidate.executable_path);
  if (!check.suppressed) return false;
  ++skipped;
  if (check.first_time) {
    if (suppressed) suppressed->push_back(candidate.executable_path);
    record_action(log, feature, candidate.pid, candidate.name, ActionResult::Skip,
                  failure_suppression_announcement(announced, failure_suppression_threshold()));
  }
  return true;
}

// The candidates' claim keys, sorted for ClaimKeySet; they refer to the candidates' keys.
template <class Candidates>
std::vector<ClaimKeyView> sorted_claim_keys_of(const Candidates& candidates) {
  std::vector<ClaimKeyView> keys;
  keys.reserve(std::size(candidates));
  for (const auto& candidate : candidates)
    keys.push_back(claim_key_view(candidate.key));
  sort_claim_keys(keys);
  return keys;
}

// The failure counts keep only the executables of the wanted candidates.
template <class Candidates>
void retain_failures_of_candidates(FailureCountMap& failures, const Candidates& candidates) {
  if (failures.empty()) return;
  std::vector<std::string_view> paths;
  paths.reserve(std::size(candidates));
  for (const auto& candidate : candidates)
    paths.push_back(candidate.executable_path);
  retain_failure_counts_of_paths(failures, paths);
}

// What a pass on the family's skeleton works with, for its own control state and section.
template <class Control, class Section>
struct PriorityPassInputs {
  PassEnvironment& env;
  FailureCountMap& failures;
  Control& control;
  const EffectiveSection<Section>& effective;
  const GeneralSettings& general;
  RuntimeObservations& observations;
  ActionLog& log;
};

// A refusal does not go away by retrying: the executable is left alone from now on, the Skip
// entry says why, and the process counts as skipped.
void skip_refused_process(FailureCountMap& failures, ActionLog& log, ActionLogFeature feature,
                          std::uint32_t pid, std::string_view name,
                          std::string_view executable_path, std::string_view text,
                          std::uint64_t& skipped);

// After the loop: the gate's refusals (when the pass counts them) and, when something was
// written, the Apply line `line(updated)` makes.
template <class Line>
void report_applied(GateRefusals* refusals, ActionLog& log, ActionLogFeature feature,
                    PriorityDefaultsStatus& status, std::uint64_t updated, Line&& line) {
  if (refusals)
    report_gate_refusals(*refusals, log, feature, status.skipped_processes, status.refusal);
  if (updated != 0) record_action_without_pid(log, feature, "", ActionResult::Apply, line(updated));
}

}  // namespace quellmark
