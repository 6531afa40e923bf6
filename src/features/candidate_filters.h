#pragma once

// Which running processes a feature pass may act on, in which tier, and with which value of the
// per-executable rules. The filters draw one candidate at a time and open a process for its image
// path only after the cheap gates passed, so a pass that stops early pays for nothing more.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/control_error.h"
#include "control/priority_boost_control.h"
#include "control/priority_class_control.h"
#include "control/process_target.h"
#include "control/property_control.h"
#include "observation/process_lookup.h"
#include "observation/process_snapshot.h"
#include "platform/path_resolver.h"
#include "platform/processes.h"
#include "features/gate_refusals.h"
#include "features/instance_facts.h"
#include "features/observations.h"
#include "settings/process_feature_settings.h"

namespace quellmark {

enum class WindowScope : std::uint8_t { Foreground = 0, VisibleWindow = 1, Background = 2 };

// What the passes know of the processes owning visible windows.
struct VisibleWindowTarget {
  std::vector<platform::NativePath> paths;
  std::optional<std::uint32_t> pid;  // a pinned process; none from the window observation
  std::shared_ptr<const ProcessIdSet> pids;
};

VisibleWindowTarget visible_window_target_from_apps(VisibleWindowApps apps);
// No paths, no pid, and an empty (not absent) pid set.
VisibleWindowTarget empty_visible_window_target();

// Everything the filters share about the cycle. The references must outlive the filters.
struct CandidateScope {
  platform::Processes& processes;
  platform::PathResolver& paths;
  std::uint32_t own_pid = 0;
  std::uint32_t own_session = 0;
  bool allow_cross_session = false;
  std::optional<std::uint32_t> foreground_pid;
  std::optional<std::string> foreground_path;
  const VisibleWindowTarget& target;
  // The runner's facts of the instances, which spare the filters their paths, keys, name
  // checks and rule lookups; without them everything is read and looked up afresh.
  InstanceFacts* facts = nullptr;
  // Where the processes the gate refuses are counted; without it they are passed over unseen.
  GateRefusals* refusals = nullptr;
};

// What an apply of the row's instance may take as seen this cycle, with what the instance's fact
// knows (the built-in check of its image, its name checked, its place for a held handle).
ObservedInstance observed_instance_of(const ProcessSnapshotEntry& row, InstanceFact* fact);
// Makes `key` the fact's claim key, sharing its path key.
void take_claim_key(ProcessClaimKey& key, const InstanceFact& fact);

// The image path of a row's instance: what its facts keep, else the row's own, else read from the
// process (and kept by its facts). `index` is the row's place in its list.
std::optional<std::string> known_image_path(InstanceFacts* facts, platform::Processes& processes,
                                            const ProcessSnapshotEntry& row, std::size_t index);

// collect_visible_window_app_paths with the paths the instance facts keep.
VisibleWindowApps visible_window_apps(InstanceFacts* facts, platform::Processes& processes,
                                      const std::vector<ProcessSnapshotEntry>& rows,
                                      std::shared_ptr<const ProcessIdSet> visible_ids);
// Their paths alone, written into `paths`: the entries of an earlier call keep their room.
void visible_window_paths(InstanceFacts& facts, platform::Processes& processes,
                          const std::vector<ProcessSnapshotEntry>& rows,
                          const ProcessIdSet& visible_ids, std::vector<platform::NativePath>& paths);

// Both sides trimmed and non-empty: a blank path names nothing.
bool paths_name_same_executable(platform::PathResolver& paths, std::string_view rule_path,
                                std::string_view image_path);

// The first enabled rule naming the executable at `image_path`, which is trimmed already, or
// null: the image path is trimmed once for the whole list, not once for each rule.
struct ExclusionRules;
const ProcessExclusionRule* first_rule_for_executable(platform::PathResolver& paths,
                                                      const ExclusionRules& rules,
                                                      std::string_view image_path);

// The pid is in the target's set, equals its pinned pid, or the image path matches one of its
// paths.
bool target_includes_process(platform::PathResolver& paths, const VisibleWindowTarget& target,
                             std::uint32_t pid, std::string_view image_path);

// The tier of the priority defaults filters: focus (the foreground pid, else every instance of
// the foreground executable), then the visible-window tier, else background.
WindowScope priority_window_scope(const CandidateScope& scope, bool foreground_detection,
                                  bool visible_window_detection, std::uint32_t pid,
                                  std::string_view image_path);

// The focus test of the per-process priority engines. Under AdaptiveEngine the whole foreground
// process group is in focus (`tree` holds the row's pid with the row's own creation time); for
// every other owner the foreground pid, else the foreground executable.
bool rule_target_matches_process(platform::PathResolver& paths, ControlOwner owner,
                                 const ProcessSnapshotEntry& row, std::string_view image_path,
                                 std::optional<std::uint32_t> foreground_pid,
                                 std::optional<std::string_view> foreground_path,
                                 const ForegroundProcessTree* tree);

// Rule lookups: the first enabled rule naming the executable decides.
inline constexpr std::uint8_t kNoRuleForExecutable = 254;
inline constexpr std::uint8_t kRuleLeavesValueUnchanged = 255;

// An exclusion list as the rule lookups read it. Made from the list alone, a lookup trims each
// rule's path as it compares it; a filter that looks up every process of a cycle passes the
// paths trimmed once (trimmed_rule_paths), which the lookups compare as they are.
struct ExclusionRules {
  ExclusionRules() = default;
  ExclusionRules(std::span<const ProcessExclusionRule> list) : rules(list) {}  // NOLINT: implicit
  ExclusionRules(const std::vector<ProcessExclusionRule>& list)  // NOLINT: implicit
      : rules(list) {}
  ExclusionRules(std::span<const ProcessExclusionRule> list,
                 std::span<const std::string_view> trimmed)
      : rules(list), trimmed_paths(trimmed) {}

  std::span<const ProcessExclusionRule> rules;
  std::span<const std::string_view> trimmed_paths;  // one for each rule, or none
  // The lookup's answer (a rule, or null for none) when it is known already.
  std::optional<const ProcessExclusionRule*> found;
};

// The rules' executable paths, trimmed, in the rules' order.
std::vector<std::string_view> trimmed_rule_paths(std::span<const ProcessExclusionRule> rules);

// `visible` is true only when visible-window detection is on and the process owns a visible
// window. The result is kNoRuleForExecutable, kRuleLeavesValueUnchanged (the rule says `default`),
// or the level code of the setting's enumeration (0 when the rule leaves the tier unset).
using PriorityRuleValue = std::uint8_t (*)(platform::PathResolver&, ExclusionRules,
                                           std::string_view image_path, bool is_focus,
                                           bool visible);
extern const PriorityRuleValue process_priority_rule_value;
extern const PriorityRuleValue memory_priority_rule_value;
extern const PriorityRuleValue io_priority_rule_value;
extern const PriorityRuleValue priority_boost_rule_value;
extern const PriorityRuleValue gpu_priority_rule_value;
extern const PriorityRuleValue thread_priority_rule_value;

// The instance facts' name for the list of a property's rules read for an owner.
inline RuleListTag rule_list_tag(PriorityRuleValue rule_value, ControlOwner owner) {
  return {reinterpret_cast<std::uintptr_t>(rule_value), static_cast<std::uint8_t>(owner)};
}

// The facts' name of the list Background Efficiency protects at a level.
NameList efficiency_name_list(EfficiencyAggressiveness aggressiveness);

bool exclusion_rule_matches(platform::PathResolver& paths, ExclusionRules rules,
                            std::string_view image_path);
bool app_suspension_rule_matches(platform::PathResolver& paths,
                                 std::span<const AppSuspensionRule> rules,
                                 std::string_view image_path);
// Disabled rules count too.
bool cpu_allocation_rule_names_executable(platform::PathResolver& paths,
                                          std::span<const CpuAllocationRule> rules,
                                          std::string_view image_path);

// Trimmed, non-empty, ASCII lower-cased; duplicates once.
std::set<std::string> build_lowercase_name_set(std::span<const std::string> texts);
// The same set made in place: a set that already holds exactly these names is left as it is,
// so a status whose names did not change costs no allocation.
void assign_lowercase_name_set(std::set<std::string>& names, std::vector<std::string_view> texts);

// The executable paths of the enabled rules with a core mask and an absolute path, soft section
// first; a disabled section contributes nothing.
std::vector<std::string> next_explicit_allocation_path(
    const CpuAllocationSettings& cpu_sets_soft,
    const CpuAllocationSettings& processor_affinity_hard);

// Every pid that a listed owner holds a priority-class or power-throttling claim on.
std::set<std::uint32_t> pids_held_by_other_priority_owners(std::span<const ControlOwner> owners,
                                                           const PriorityEfficiencyState& state);

using AppliedRecordEntry = AppliedRecords::value_type;

// The priority-class records, then the power-throttling records, that `owner` holds.
std::vector<const AppliedRecordEntry*> next_process_claimed_by_owner(
    const PriorityEfficiencyState& state, ControlOwner owner);

// Dynamic Priority Boost records of the passes whose process is no longer wanted; manual ones
// (ProcessList) are never stale.
std::vector<const AppliedRecordEntry*> next_stale_priority_boost_claim(
    const PriorityBoostState& state, const std::set<ProcessClaimKey>& wanted);

// Candidates.

struct MemoryPriorityCandidate {
  std::string name;
  std::string executable_path;
  std::uint64_t creation_time = 0;
  std::uint32_t pid = 0;
  // Computed once for the call: the claim key, and what the cycle saw of the instance.
  ProcessClaimKey key;
  ObservedInstance observed;
  bool in_focus = false;
  bool in_visible_window = false;
  bool preserve_foreground_priority = true;
  bool preserve_visible_window_priority = true;
  bool preserve_background_priority = true;
  std::uint8_t memory_priority = 4;  // 0 very low .. 4 normal

  friend bool operator==(const MemoryPriorityCandidate&, const MemoryPriorityCandidate&) = default;
};

struct ProcessPriorityCandidate {
  std::string name;
  std::string executable_path;
  std::uint64_t creation_time = 0;
  std::uint32_t pid = 0;
  // Computed once for the call: the claim key, and what the cycle saw of the instance.
  ProcessClaimKey key;
  ObservedInstance observed;
  WindowScope tier = WindowScope::Background;
  PriorityClassIndex priority_class = PriorityClassIndex::Normal;

  friend bool operator==(const ProcessPriorityCandidate&,
                         const ProcessPriorityCandidate&) = default;
};

struct BackgroundEfficiencyCandidate {
  std::string name;
  std::string executable_path;
  std::uint64_t creation_time = 0;
  std::uint32_t pid = 0;
  // Computed once for the call: the claim key, and what the cycle saw of the instance.
  ProcessClaimKey key;
  ObservedInstance observed;
  bool silent = false;  // the audio sessions are known and the process has none

  friend bool operator==(const BackgroundEfficiencyCandidate&,
                         const BackgroundEfficiencyCandidate&) = default;
};

ProcessPriorityCandidate process_target_from_snapshot_row(const ProcessSnapshotEntry& row,
                                                          const platform::NativePath& image_path,
                                                          std::uint64_t creation_time,
                                                          WindowScope tier,
                                                          PriorityClassIndex priority_class);
ProcessTarget process_target_of(const ProcessPriorityCandidate& candidate);

// The hints of a candidate's apply in the call that drew it.
template <class Candidate>
ApplyHints apply_hints_of(const Candidate& candidate) {
  return {&candidate.key, &candidate.observed};
}

using SnapshotRows = std::span<const ProcessSnapshotEntry>;

// A process a priority defaults pass wants, with its tier and the level of the setting's
// enumeration (never its default).
struct PriorityDefaultsCandidate {
  std::string name;
  std::string executable_path;
  std::uint64_t creation_time = 0;
  std::uint32_t pid = 0;
  ProcessClaimKey key;
  ObservedInstance observed;
  WindowScope tier = WindowScope::Background;
  std::uint8_t level = 0;

  friend bool operator==(const PriorityDefaultsCandidate&,
                         const PriorityDefaultsCandidate&) = default;
};

// The effective settings of one priority defaults pass, as levels of its enumeration.
struct PriorityDefaultsSelection {
  ControlOwner owner = ControlOwner::ProcessList;
  bool foreground_detection = false;
  bool visible_window_detection = false;
  std::uint8_t foreground_level = 0;
  std::uint8_t visible_window_level = 0;
  std::uint8_t background_level = 0;
  ExclusionRules exclusions;
  PriorityRuleValue rule_value = nullptr;
  // Thread Priority: the row's can-set mark is not needed, and the session is the snapshot's.
  bool thread_rows = false;
  // The foreground process group, the focus tier of the adaptive engine.
  const ForegroundProcessTree* tree = nullptr;
  // Where the pass counts the processes it wanted and the gate refused.
  GateRefusals* refusals = nullptr;
};


// Which rows a pass wants and what it fills in for them, beside the gates every pass shares.
// The choices keep references to their inputs; the settings and sets must outlive them.
struct MemoryPriorityChoice {
  using Candidate = MemoryPriorityCandidate;
  explicit MemoryPriorityChoice(const MemoryPrioritySettings& settings);
  const MemoryPrioritySettings& settings;
  const std::vector<std::string_view> rule_paths;
};

struct ProcessPriorityChoice {
  using Candidate = ProcessPriorityCandidate;
  ProcessPriorityChoice(const std::set<std::uint32_t>& other_owner_pids,
                        const ProcessPrioritySettings& settings);
  const std::set<std::uint32_t>& other_owner_pids;
  const ProcessPrioritySettings& settings;
  const std::vector<std::string_view> rule_paths;
};

struct BackgroundEfficiencyChoice {
  using Candidate = BackgroundEfficiencyCandidate;
  // `audio_pids` null: the audio sessions are unknown, so no process counts as silent.
  BackgroundEfficiencyChoice(const BackgroundEfficiencySettings& settings,
                             const ProcessIdSet* audio_pids)
      : settings(settings), audio_pids(audio_pids) {}
  const BackgroundEfficiencySettings& settings;
  const ProcessIdSet* audio_pids;
};

struct PriorityDefaultsChoice {
  using Candidate = PriorityDefaultsCandidate;
  explicit PriorityDefaultsChoice(const PriorityDefaultsSelection& selection);
  const PriorityDefaultsSelection& selection;
  const std::vector<std::string_view> rule_paths;
};

// Draws a pass's candidates from the rows one at a time: the gates every pass shares, then the
// pass's `Choice`, whose inputs follow the scope and the rows in the constructor. The rows must
// outlive the filter.
template <class Choice>
class CandidateFilter {
 public:
  using Candidate = typename Choice::Candidate;

  template <class... Inputs>
  CandidateFilter(const CandidateScope& scope, SnapshotRows rows, Inputs&&... inputs)
      : scope_(scope), rows_(rows), choice_(std::forward<Inputs>(inputs)...) {}

  std::optional<Candidate> next() {
    Candidate candidate;
    if (!next(candidate)) return std::nullopt;
    return candidate;
  }
  // The same, filling `into` in place: a candidate filled again keeps the room of its strings.
  bool next(Candidate& into);

 private:
  CandidateScope scope_;
  SnapshotRows rows_;
  Choice choice_;
  std::size_t index_ = 0;
};

extern template class CandidateFilter<MemoryPriorityChoice>;
extern template class CandidateFilter<ProcessPriorityChoice>;
extern template class CandidateFilter<BackgroundEfficiencyChoice>;
extern template class CandidateFilter<PriorityDefaultsChoice>;

using MemoryPriorityCandidates = CandidateFilter<MemoryPriorityChoice>;
using ProcessPriorityCandidates = CandidateFilter<ProcessPriorityChoice>;
using BackgroundEfficiencyCandidates = CandidateFilter<BackgroundEfficiencyChoice>;
using PriorityDefaultsCandidates = CandidateFilter<PriorityDefaultsChoice>;

// By Running App sees only the own session, whatever cross-session control allows.
class RunningAppCandidates {
 public:
  RunningAppCandidates(platform::Processes& processes, SnapshotRows rows, std::uint32_t own_pid,
                       std::uint32_t own_session);
  // Named after next_running_app_candidate; null at the end.
  const ProcessSnapshotEntry* next();

 private:
  platform::Processes& processes_;
  SnapshotRows rows_;
  std::uint32_t own_pid_;
  std::uint32_t own_session_;
  std::size_t index_ = 0;
};

}  // namespace quellmark
