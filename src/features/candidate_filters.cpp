/*
 * Decides which processes of a snapshot a priority or efficiency pass should touch, and with what
 * value. A filter walks the rows by index; a row first meets the common gates (pid, marks, other
 * owners, session, protected names, creation time, image path), then the choice of the pass picks
 * its tier and level under the user's rules. Per-instance facts, when given, remember paths, name
 * lookups and rule matches between calls, and without them the same answers are worked out afresh.
 * The other functions match rules and windows to executables or pick entries out of the control
 * state.
 */
#include "features/candidate_filters.h"

#include <algorithm>
#include <utility>

#include "core/text.h"
#include "core/windows_path.h"
#include "observation/process_lists.h"
#include "observation/process_path.h"
#include "settings/enums.h"

namespace quellmark {

// The target's pid set is not left null: unobserved windows become an empty set, which matches no
// process.
VisibleWindowTarget visible_window_target_from_apps(VisibleWindowApps apps) {
  VisibleWindowTarget target;
  target.paths = std::move(apps.paths);
  target.pids =
      apps.process_ids ? std::move(apps.process_ids) : std::make_shared<const ProcessIdSet>();
  return target;
}

// Without facts the result carries just what the row says; with them it adds the built-in name
// check, whether the name agrees with the image, and the handle the facts hold.
ObservedInstance observed_instance_of(const ProcessSnapshotEntry& row, InstanceFact* fact) {
  ObservedInstance observed = observed_instance(row);
  if (fact) {
    // The mark is the negation of the lookup: a name found in the list gives false.
    observed.marks.not_built_in = !fact->listed_in(NameList::ImageBuiltInProtected, row.name);
    observed.name_checked = fact->names_image(row.name);
    observed.held = fact->held_handle();
  }
  return observed;
}

void take_claim_key(ProcessClaimKey& key, const InstanceFact& fact) {
  // Shared with the facts, and so with the claims and records made from it: those compares
  // then need no look at the path. A key filled again mostly shares it already.
  const ProcessClaimKey& known = fact.claim_key();
  if (!key.path_key.shares_with(known.path_key)) key.path_key = known.path_key;
  key.creation_time = known.creation_time;
  key.process_id = known.process_id;
}

// Tries the cheapest source first: the facts, then the row, then a read of the process. What is
// found is taught to the facts, so a later call for the instance stops at the first step. A failed
// read teaches nothing and is tried again next time.
std::optional<std::string> known_image_path(InstanceFacts* facts, platform::Processes& processes,
                                            const ProcessSnapshotEntry& row, std::size_t index) {
  InstanceFact* fact = facts ? facts->find(row, index) : nullptr;
  if (fact && fact->path_known()) return fact->image_path();
  std::optional<std::string> path;
  if (row.image_path) {
    path = row.image_path->text;
  } else if (auto read = process_image_path(processes, row)) {
    path = std::move(read->text);
  }
  if (path && fact) InstanceFacts::learn_path(*fact, *path);
  return path;
}

VisibleWindowApps visible_window_apps(InstanceFacts* facts, platform::Processes& processes,
                                      const std::vector<ProcessSnapshotEntry>& rows,
                                      std::shared_ptr<const ProcessIdSet> visible_ids) {
  if (!facts) return collect_visible_window_app_paths(processes, rows, std::move(visible_ids));
  VisibleWindowApps apps;
  // Null visible_ids leave the paths empty and the ids null, which visible_window_target_from_apps
  // turns into an empty set. The set is used here before the next line moves it away.
  if (visible_ids) visible_window_paths(*facts, processes, rows, *visible_ids, apps.paths);
  apps.process_ids = std::move(visible_ids);
  return apps;
}

// Overwrites `paths` from the front so its strings keep their room between cycles. With 5 old
// entries and 3 visible processes whose paths are known, the first three are refilled and the
// resize at the end drops the other two.
void visible_window_paths(InstanceFacts& facts, platform::Processes& processes,
                          const std::vector<ProcessSnapshotEntry>& rows,
                          const ProcessIdSet& visible_ids, std::vector<platform::NativePath>& paths) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (visible_ids.count(rows[i].pid) == 0) continue;
    InstanceFact* fact = facts.find(rows[i], i);
    std::optional<std::string> read;
    // known_image_path also teaches the fact, so after it succeeds the path is normally taken from
    // there below; `read` serves the rows without a fact. A process whose path cannot be read is
    // left out of the paths, though its pid stays in the visible set.
    if (!fact || !fact->path_known()) {
      read = known_image_path(&facts, processes, rows[i], i);
      if (!read) continue;
    }
    if (count == paths.size()) paths.emplace_back();
    platform::NativePath& native = paths[count++];
    native.text.assign(fact && fact->path_known() ? fact->image_path() : *read);
    native.valid_unicode = true;
    // An entry used before may still carry units of another path; they must not stay beside the
    // new text.
    native.units.clear();
  }
  paths.resize(count);
}

// Safe leaves the switch and shares the final return, so a value outside the enumeration also gets
// the Safe list.
NameList efficiency_name_list(EfficiencyAggressiveness aggressiveness) {
  switch (aggressiveness) {
    case EfficiencyAggressiveness::Balanced:
      return NameList::EfficiencyBalanced;
    case EfficiencyAggressiveness::Aggressive:
      return NameList::EfficiencyAggressive;
    case EfficiencyAggressiveness::Safe:
      break;
  }
  return NameList::EfficiencySafe;
}

VisibleWindowTarget empty_visible_window_target() {
  VisibleWindowTarget target;
  target.pids = std::make_shared<const ProcessIdSet>();
  return target;
}

// The pid tests come before the path comparisons because they cost less. The path step widens the
// match: another process of the same executable is included although it owns no visible window
// itself. A blank image path can match by pid but not by path.
bool target_includes_process(platform::PathResolver& paths, const VisibleWindowTarget& target,
                             std::uint32_t pid, std::string_view image_path) {
  if (target.pids && target.pids->count(pid) != 0) return true;
  if (target.pid && *target.pid == pid) return true;
  if (trim_unicode_white_space(image_path).empty()) return false;
  for (const platform::NativePath& path : target.paths) {
    if (process_paths_match(paths, path.text, image_path)) return true;
  }
  return false;
}

// Both sides are trimmed, and blank on either side is no match, so two empty paths do not count as
// the same executable.
bool paths_name_same_executable(platform::PathResolver& paths, std::string_view rule_path,
                                std::string_view image_path) {
  rule_path = trim_unicode_white_space(rule_path);
  image_path = trim_unicode_white_space(image_path);
  if (rule_path.empty() || image_path.empty()) return false;
  return trimmed_paths_match(paths, rule_path, image_path);
}

// Entry i belongs to rule i, blank and disabled rules included, because first_rule_for_executable
// indexes both lists together. The entries are views into the rules' own strings, so the rules
// must outlive them unchanged.
std::vector<std::string_view> trimmed_rule_paths(std::span<const ProcessExclusionRule> rules) {
  std::vector<std::string_view> trimmed;
  trimmed.reserve(rules.size());
  for (const ProcessExclusionRule& rule : rules)
    trimmed.push_back(trim_unicode_white_space(rule.executable_path));
  return trimmed;
}

// Expects an image path that is already trimmed. The first enabled rule in list order wins;
// disabled ones and those with a blank path are passed over, so a later rule for the same
// executable can still match.
const ProcessExclusionRule* first_rule_for_executable(platform::PathResolver& paths,
                                                      const ExclusionRules& rules,
                                                      std::string_view image_path) {
  // An answer found earlier ends the search even when it is null: a set optional holding null
  // means that no rule names the executable, while an empty optional means nobody has looked yet.
  if (rules.found) return *rules.found;
  if (image_path.empty()) return nullptr;
  // The prepared paths are used only when there is one per rule; with any other count they cannot
  // be paired by index and each rule is trimmed here instead.
  const bool trimmed = rules.trimmed_paths.size() == rules.rules.size();
  for (std::size_t i = 0; i < rules.rules.size(); ++i) {
    const ProcessExclusionRule& rule = rules.rules[i];
    if (!rule.enabled) continue;
    const std::string_view rule_path =
        trimmed ? rules.trimmed_paths[i] : trim_unicode_white_space(rule.executable_path);
    if (!rule_path.empty() && trimmed_paths_match(paths, rule_path, image_path)) return &rule;
  }
  return nullptr;
}

namespace {

// The tag of Background Efficiency's custom rules in the instance facts.
constexpr char kEfficiencyRules = 0;

// The path comparison extends the foreground to the other processes of the same executable, so a
// program made of several processes is in focus as a whole.
bool matches_foreground(platform::PathResolver& paths, std::optional<std::uint32_t> foreground_pid,
                        const std::optional<std::string>& foreground_path, std::uint32_t pid,
                        std::string_view image_path) {
  if (foreground_pid && *foreground_pid == pid) return true;
  return foreground_path && paths_name_same_executable(paths, *foreground_path, image_path);
}

bool session_allowed(platform::Processes& processes, const ProcessSnapshotEntry& row,
                     std::uint32_t own_session) {
  // The snapshot's session comes first and the process is asked only when it is missing. If that
  // fails too, the answer is no: an unknown session is not taken for our own.
  std::optional<std::uint32_t> session = row.session_id;
  if (!session) {
    auto read = processes.session_id(row.pid);
    if (read) session = *read;
  }
  return session && *session == own_session;
}

// The row's own path, the foreground path read by the same process id, or one read now into
// `read`.
std::optional<std::string_view> instance_image_path(
    platform::Processes& processes, const ProcessSnapshotEntry& row,
    std::optional<std::uint32_t> foreground_pid, const std::optional<std::string>& foreground_path,
    std::string& read) {
  // The returned view points into the row, the foreground path or `read`, so it lasts no longer
  // than they do, and refilling `read` for another row ends it.
  if (row.image_path) return std::string_view(row.image_path->text);
  // An empty foreground pid does not compare equal to a number, so without a foreground this step
  // is passed over.
  if (foreground_pid == row.pid && foreground_path) return std::string_view(*foreground_path);
  auto image = process_image_path(processes, row);
  if (!image) return std::nullopt;
  read = std::move(image->text);
  return std::string_view(read);
}

// A rule's value for a tier as the lookups answer it: unset is the default level, an explicit
// `default` leaves the process's own value alone; both make the callers skip the process.
template <class Level>
std::uint8_t level_code(const std::optional<Level>& level) {
  // Three cases: an unset level gives 0, an explicit level with code 0 gives
  // kRuleLeavesValueUnchanged, and code 3 stays 3. The marker keeps the second case apart from the
  // first.
  if (!level) return 0;
  const std::uint8_t code = enum_code(*level);
  return code == 0 ? kRuleLeavesValueUnchanged : code;
}

template <class Level>
using RuleLevel = std::optional<Level> ProcessExclusionRule::*;

// Where a rule keeps a property's focus, visible-window and background levels.
template <class Level>
struct RuleLevels {
  RuleLevel<Level> foreground;
  RuleLevel<Level> visible_window;
  RuleLevel<Level> background;
};

template <class Level>
std::uint8_t rule_value(platform::PathResolver& paths, ExclusionRules rules,
                        std::string_view image_path, bool is_focus, bool visible,
                        const RuleLevels<Level>& levels) {
  // The image path is trimmed once for the whole list.
  image_path = trim_unicode_white_space(image_path);
  // No rule at all gives kNoRuleForExecutable, and level_under_rules then falls back to the pass's
  // own level. A rule that matches replaces that level even if it leaves the tier unset.
  const ProcessExclusionRule* match = first_rule_for_executable(paths, rules, image_path);
  if (match == nullptr) return kNoRuleForExecutable;
  if (is_focus) return level_code(match->*levels.foreground);
  // A visible process whose rule has no visible-window level takes the rule's background level:
  // unset and background code 2 give 2. Focus has no such fallback and yields 0 when unset.
  if (visible && (match->*levels.visible_window).has_value())
    return level_code(match->*levels.visible_window);
  return level_code(match->*levels.background);
}

using Rule = ProcessExclusionRule;
// Member pointers let one rule_value serve the six properties. The order within a table is focus,
// visible window, background, and a swapped pair would compile without complaint because the types
// agree.
constexpr RuleLevels<PriorityClass> kProcessPriorityLevels{
    &Rule::process_foreground_priority, &Rule::process_visible_window_priority,
    &Rule::process_background_priority};
constexpr RuleLevels<MemoryPriorityLevel> kMemoryPriorityLevels{
    &Rule::memory_foreground_priority, &Rule::memory_visible_window_priority,
    &Rule::memory_background_priority};
constexpr RuleLevels<IoPriorityLevel> kIoPriorityLevels{
    &Rule::io_foreground_priority, &Rule::io_visible_window_priority,
    &Rule::io_background_priority};
constexpr RuleLevels<TriState> kPriorityBoostLevels{
    &Rule::dynamic_priority_boost_foreground, &Rule::dynamic_priority_boost_visible_window,
    &Rule::dynamic_priority_boost_background};
constexpr RuleLevels<PriorityClass> kGpuPriorityLevels{
    &Rule::gpu_foreground_priority, &Rule::gpu_visible_window_priority,
    &Rule::gpu_background_priority};
constexpr RuleLevels<ThreadPriorityLevel> kThreadPriorityLevels{
    &Rule::thread_foreground_priority, &Rule::thread_visible_window_priority,
    &Rule::thread_background_priority};

}  // namespace

// Focus is tested before windows, so a foreground process that also has a window is Foreground.
// With foreground detection off it can still come out as VisibleWindow, which differs from the
// Background Efficiency choice further down.
WindowScope priority_window_scope(const CandidateScope& scope, bool foreground_detection,
                                  bool visible_window_detection, std::uint32_t pid,
                                  std::string_view image_path) {
  if (foreground_detection && matches_foreground(scope.paths, scope.foreground_pid,
                                                 scope.foreground_path, pid, image_path)) {
    return WindowScope::Foreground;
  }
  if (visible_window_detection &&
      target_includes_process(scope.paths, scope.target, pid, image_path)) {
    return WindowScope::VisibleWindow;
  }
  return WindowScope::Background;
}

bool rule_target_matches_process(platform::PathResolver& paths, ControlOwner owner,
                                 const ProcessSnapshotEntry& row, std::string_view image_path,
                                 std::optional<std::uint32_t> foreground_pid,
                                 std::optional<std::string_view> foreground_path,
                                 const ForegroundProcessTree* tree) {
  // For this owner focus means membership in the tree, not the foreground pid or path. The
  // creation time must agree as well, since pids are reused: an entry for pid 40 created at 1000
  // does not match a row with pid 40 created at 2000.
  if (owner == ControlOwner::AdaptiveEngine) {
    if (tree == nullptr || !row.creation_time.has_value()) return false;
    const auto found = tree->find(row.pid);
    return found != tree->end() && found->second == *row.creation_time;
  }
  if (foreground_pid && *foreground_pid == row.pid) return true;
  return foreground_path && paths_name_same_executable(paths, *foreground_path, image_path);
}

namespace {

// The table is a template argument, so each property gets a plain function of its own without
// captures, and its address fits the PriorityRuleValue pointers below.
template <const auto& Levels>
std::uint8_t rule_value_of(platform::PathResolver& paths, ExclusionRules rules,
                           std::string_view image_path, bool is_focus, bool visible) {
  return rule_value(paths, rules, image_path, is_focus, visible, Levels);
}

}  // namespace

// constinit has these pointers ready before dynamic initialization runs, so other globals can use
// them. Besides being called, a pointer goes into rule_list_tag, which keeps the remembered
// matches of one property apart from another's.
constinit const PriorityRuleValue process_priority_rule_value =
    &rule_value_of<kProcessPriorityLevels>;
constinit const PriorityRuleValue memory_priority_rule_value =
    &rule_value_of<kMemoryPriorityLevels>;
constinit const PriorityRuleValue io_priority_rule_value =
    &rule_value_of<kIoPriorityLevels>;
constinit const PriorityRuleValue priority_boost_rule_value =
    &rule_value_of<kPriorityBoostLevels>;
constinit const PriorityRuleValue gpu_priority_rule_value =
    &rule_value_of<kGpuPriorityLevels>;
constinit const PriorityRuleValue thread_priority_rule_value =
    &rule_value_of<kThreadPriorityLevels>;

bool exclusion_rule_matches(platform::PathResolver& paths, ExclusionRules rules,
                            std::string_view image_path) {
  return first_rule_for_executable(paths, rules, trim_unicode_white_space(image_path)) != nullptr;
}

bool app_suspension_rule_matches(platform::PathResolver& paths,
                                 std::span<const AppSuspensionRule> rules,
                                 std::string_view image_path) {
  for (const AppSuspensionRule& rule : rules) {
    // Only enabled rules count here, unlike in cpu_allocation_rule_names_executable below.
    if (rule.enabled && paths_name_same_executable(paths, rule.executable_path, image_path)) {
      return true;
    }
  }
  return false;
}

// Asks whether a rule names the executable at all: a disabled rule counts too, and so does one
// whose core masks are zero.
bool cpu_allocation_rule_names_executable(platform::PathResolver& paths,
                                          std::span<const CpuAllocationRule> rules,
                                          std::string_view image_path) {
  for (const CpuAllocationRule& rule : rules) {
    if (paths_name_same_executable(paths, rule.executable_path, image_path)) return true;
  }
  return false;
}

std::set<std::string> build_lowercase_name_set(std::span<const std::string> texts) {
  std::set<std::string> names;
  // Goes through the assigning form so both ways of building a set trim, fold case and drop
  // repeats alike.
  assign_lowercase_name_set(names, {texts.begin(), texts.end()});
  return names;
}

// Makes `names` the trimmed, lower-cased, distinct texts, with blank ones dropped: " Foo.exe",
// "foo.EXE" and "" leave just "foo.exe". The texts must not be views of strings held in `names`,
// because the set is cleared before the texts are copied into it.
void assign_lowercase_name_set(std::set<std::string>& names, std::vector<std::string_view> texts) {
  for (std::string_view& text : texts)
    text = trim_unicode_white_space(text);
  std::erase_if(texts, [](std::string_view text) { return text.empty(); });
  // In the set's order of the lower-cased texts, bytes compared unsigned as std::string does.
  // Names held by the control layer are lower-cased already; those sort as they are.
  const bool lower_case = std::none_of(texts.begin(), texts.end(), [](std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  });
  if (lower_case) {
    std::sort(texts.begin(), texts.end());
  } else {
    std::sort(texts.begin(), texts.end(), [](std::string_view a, std::string_view b) {
      return std::lexicographical_compare(
          a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return static_cast<unsigned char>(ascii_lower(x)) <
                   static_cast<unsigned char>(ascii_lower(y));
          });
    });
  }
  // Equal names stand side by side after the sort, so comparing neighbours without regard to ASCII
  // case is enough to remove the repeats.
  texts.erase(std::unique(texts.begin(), texts.end(), ascii_iequals), texts.end());
  // Both sequences are in the same order by now and can be compared pairwise. When they agree the
  // set is left alone, and the usual case of unchanged settings allocates no strings.
  const bool unchanged =
      texts.size() == names.size() &&
      std::equal(names.begin(), names.end(), texts.begin(), [](const std::string& name,
                                                               std::string_view text) {
        return ascii_iequals(name, text);
      });
  if (unchanged) return;
  names.clear();
  for (std::string_view text : texts)
    names.insert(names.end(), ascii_lowercase(text));
}

// Lists the soft section's paths before the hard section's. A path that has a usable rule in both,
// or two in one section, appears more than once.
std::vector<std::string> next_explicit_allocation_path(
    const CpuAllocationSettings& cpu_sets_soft,
    const CpuAllocationSettings& processor_affinity_hard) {
  std::vector<std::string> result;
  for (const CpuAllocationSettings* section : {&cpu_sets_soft, &processor_affinity_hard}) {
    if (!section->enabled) continue;
    for (const CpuAllocationRule& rule : section->rules) {
      if (!rule.enabled) continue;
      // A rule with no core in any of the three masks assigns nothing, so its path is not
      // explicit. One non-zero mask is enough to keep it.
      if (rule.focus_core_mask == 0 && rule.visible_window_core_mask == 0 &&
          rule.background_core_mask == 0) {
        continue;
      }
      if (!is_absolute_windows_path(trim_unicode_white_space(rule.executable_path))) continue;
      // The check above ran on the trimmed path, but the stored text is returned as the rule has
      // it, with surrounding white space.
      result.push_back(rule.executable_path);
    }
  }
  return result;
}

// A claim of either kind is enough, so a process held only for its throttling is kept from the
// caller as well. The set merges a pid claimed by several owners or in both maps.
std::set<std::uint32_t> pids_held_by_other_priority_owners(std::span<const ControlOwner> owners,
                                                           const PriorityEfficiencyState& state) {
  std::set<std::uint32_t> pids;
  for (const ControlOwner owner : owners) {
    if (auto found = state.priority_claims.find(owner); found != state.priority_claims.end()) {
      for (const auto& [key, claim] : found->second)
        pids.insert(key.process_id);
    }
    if (auto found = state.power_throttling_claims.find(owner);
        found != state.power_throttling_claims.end()) {
      for (const auto& [key, claim] : found->second)
        pids.insert(key.process_id);
    }
  }
  return pids;
}

// A process with both a class record and a throttling record gives two entries, the class records
// first. The pointers go into the state, so collect them before changing its records and do not
// use one after its record is erased.
std::vector<const AppliedRecordEntry*> next_process_claimed_by_owner(
    const PriorityEfficiencyState& state, ControlOwner owner) {
  std::vector<const AppliedRecordEntry*> result;
  for (const AppliedRecords* records :
       {&state.priority_class.records, &state.power_throttling_records}) {
    for (const AppliedRecordEntry& entry : *records) {
      if (entry.second.owner == owner) result.push_back(&entry);
    }
  }
  return result;
}

// Records of the ProcessList owner are left out whether wanted or not; of the rest, those whose
// key is absent from `wanted` are stale. The pointers refer to the state's own records and end
// with them.
std::vector<const AppliedRecordEntry*> next_stale_priority_boost_claim(
    const PriorityBoostState& state, const std::set<ProcessClaimKey>& wanted) {
  std::vector<const AppliedRecordEntry*> result;
  for (const AppliedRecordEntry& entry : state.records) {
    if (entry.second.owner == ControlOwner::ProcessList) continue;
    if (wanted.count(claim_key_of(entry.first)) != 0) continue;
    result.push_back(&entry);
  }
  return result;
}


ProcessTarget process_target_of(const ProcessPriorityCandidate& candidate) {
  ProcessTarget target;
  target.name = candidate.name;
  target.executable_path = candidate.executable_path;
  target.creation_time = candidate.creation_time;
  target.process_id = candidate.pid;
  return target;
}

namespace {

// A row that passed the gates, with its image path and its instance's facts (null without).
struct GatedRow {
  // Row, path view and fact are borrowed. The path may lie in the `read` buffer of
  // next_gated_candidate, so a GatedRow must be used up before the next row is drawn.
  const ProcessSnapshotEntry* row;
  std::string_view image_path;
  std::uint64_t creation_time;
  InstanceFact* fact;
  // The gate's text when the row's marks refuse it: the pass still sees whether it wanted the
  // process, to count the refusal.
  std::optional<std::string_view> refused = std::nullopt;
};

enum class GateOrder : std::uint8_t { SessionThenList, ListThenSession };

// The gates cheapest first; the process is opened for its image path only at the end, and only
// when neither the row nor the instance's facts carry it already. A path read without facts is
// kept in `read`.
std::optional<GatedRow> pass_common_gates(const CandidateScope& scope,
                                          const ProcessSnapshotEntry& row, std::size_t index,
                                          const std::set<std::uint32_t>* other_owner_pids,
                                          const ProcessNameSet& protected_names,
                                          std::optional<NameList> list, GateOrder order,
                                          bool thread_rows, std::string& read) {
  // Pid 0 is the Windows idle process, and the program does not manage itself.
  if (row.pid == 0 || row.pid == scope.own_pid) return std::nullopt;
  std::optional<std::string_view> refused = snapshot_row_refusal(row, !thread_rows);
  // From here on a refused row exists only when scope.refusals is set. next_gated_candidate relies
  // on that when it reports the refusal without testing the pointer again.
  if (refused && !scope.refusals) return std::nullopt;
  if (other_owner_pids && other_owner_pids->count(row.pid) != 0) return std::nullopt;
  InstanceFact* fact = scope.facts ? scope.facts->find(row, index) : nullptr;
  // A built-in name is the gate's first refusal; counted, like the others, only when wanted.
  if (scope.refusals && (fact ? fact->listed_in(NameList::BuiltInProtected, row.name)
                              : built_in_protected_names().contains(row.name))) {
    refused = kBuiltInProcessRefusal;
  }
  const auto session_ok = [&] {
    if (scope.allow_cross_session) return true;
    // Thread Priority knows the session only from the snapshot.
    if (thread_rows) return row.session_id && *row.session_id == scope.own_session;
    return session_allowed(scope.processes, row, scope.own_session);
  };
  const auto listed = [&] {
    // A built-in process would normally be on the protected list and vanish here. Answering no
    // lets it go on to `decide`, so that it can be counted as a refusal if the pass wanted it.
    if (refused == kBuiltInProcessRefusal) return false;
    return fact && list ? fact->listed_in(*list, row.name) : protected_names.contains(row.name);
  };
  // A row needs both answers in either order, so the order changes the work and not the result:
  // with the list first, a listed process is dropped before its session might have to be read.
  if (order == GateOrder::SessionThenList) {
    if (!session_ok() || listed()) return std::nullopt;
  } else {
    if (listed() || !session_ok()) return std::nullopt;
  }
  // Without a creation time the pid alone would stand for the instance, and a reused pid could be
  // taken for the old process. Such a row is dropped.
  if (!row.creation_time.has_value()) return std::nullopt;
  const std::uint64_t creation_time = *row.creation_time;
  if (fact && fact->path_known())
    return GatedRow{&row, fact->image_path(), creation_time, fact, refused};
  auto path =
      instance_image_path(scope.processes, row, scope.foreground_pid, scope.foreground_path, read);
  if (!path) return std::nullopt;
  if (!fact) return GatedRow{&row, *path, creation_time, nullptr, refused};
  // Once learned, the path is taken from the fact rather than from `read`, so the view does not
  // hang on a buffer that the next row may overwrite.
  InstanceFacts::learn_path(*fact, *path);
  return GatedRow{&row, fact->image_path(), creation_time, fact, refused};
}

// What a candidate carries for its apply: its claim key and what the cycle saw of its instance.
// The candidate's strings are assigned, so one filled again keeps their room.
template <class Candidate>
void fill_candidate_instance(Candidate& candidate, const ProcessSnapshotEntry& row,
                             const GatedRow& gated) {
  // Name, path and key are copied or shared into the candidate, so it stays valid after the
  // borrowed GatedRow is gone.
  candidate.name = row.name;
  candidate.executable_path.assign(gated.image_path);
  candidate.creation_time = gated.creation_time;
  candidate.pid = row.pid;
  if (gated.fact) {
    take_claim_key(candidate.key, *gated.fact);
  } else {
    // Built from the candidate's own path, which therefore has to be assigned first.
    candidate.key.path_key = process_path_key(candidate.executable_path);
    candidate.key.creation_time = gated.creation_time;
    candidate.key.process_id = row.pid;
  }
  candidate.observed = observed_instance_of(row, gated.fact);
}

// The gates a filter applies to every row; `list` names `protected_names` for the facts.
struct RowGates {
  const std::set<std::uint32_t>* other_owner_pids = nullptr;
  const ProcessNameSet& protected_names;
  std::optional<NameList> list;
  GateOrder order = GateOrder::SessionThenList;
  bool thread_rows = false;
};

// Draws rows from `index` on until one passes the gates and `decide` (the row, what the gates
// found, the candidate to fill) makes it a candidate, which then gets the instance the row
// describes. `into` is filled in place.
template <class Candidate, class Decide>
bool next_gated_candidate(const CandidateScope& scope, SnapshotRows rows, std::size_t& index,
                          const RowGates& gates, Candidate& into, Decide&& decide) {
  // Declared outside the loop so the buffer keeps its room from row to row. A path view into it
  // holds for the current row only.
  std::string read;
  while (index < rows.size()) {
    // The index moves on before the row is judged, so a later call continues behind this row
    // whether it was taken or not.
    const std::size_t at = index++;
    const ProcessSnapshotEntry& row = rows[at];
    auto gated = pass_common_gates(scope, row, at, gates.other_owner_pids, gates.protected_names,
                                   gates.list, gates.order, gates.thread_rows, read);
    // `decide` runs before the refusal is looked at, because a refusal counts only for a process
    // the pass wanted. It may thus have written into `into` for a row that is then refused; when
    // false comes back, those contents mean nothing.
    if (!gated || !decide(row, *gated, into)) continue;
    if (gated->refused) {
      scope.refusals->refuse(row, gated->image_path,
                             gate_row_refusal(scope.processes, row, *gated->refused));
      continue;
    }
    fill_candidate_instance(into, row, *gated);
    return true;
  }
  return false;
}

// The rule the tagged list names the instance with, from its facts while the settings stand;
// none (look it up) without facts.
std::optional<const ProcessExclusionRule*> remembered_rule(const CandidateScope& scope,
                                                           const GatedRow& gated,
                                                           const ExclusionRules& rules,
                                                           RuleListTag tag) {
  // The result has three forms: empty means look it up, null means no rule names the executable,
  // and a pointer is the matching rule. ExclusionRules::found takes it over unchanged.
  if (!scope.facts || !gated.fact) return std::nullopt;
  const auto index = scope.facts->rule_index(*gated.fact, tag, [&]() -> std::optional<std::size_t> {
    const ProcessExclusionRule* rule =
        first_rule_for_executable(scope.paths, rules, gated.fact->trimmed_image_path());
    if (!rule) return std::nullopt;
    // The position is remembered instead of the address: the difference between the match and the
    // first rule. It is turned back into a pointer below, from the list passed in this time.
    return static_cast<std::size_t>(rule - rules.rules.data());
  });
  return index ? &rules.rules[*index] : nullptr;
}

// The rules with the lookup's answer for the row's instance, when its facts know it.
ExclusionRules rules_for_instance(const CandidateScope& scope, const GatedRow& gated,
                                  ExclusionRules rules, PriorityRuleValue rule_value,
                                  ControlOwner owner) {
  // The tag joins property and owner, so passes with different rule lists do not read each other's
  // remembered position. An empty answer leaves the normal search to the rule lookup.
  rules.found = remembered_rule(scope, gated, rules, rule_list_tag(rule_value, owner));
  return rules;
}

bool mode_for_tier(const BackgroundEfficiencySettings& settings, WindowScope tier) {
  switch (tier) {
    case WindowScope::Foreground:
      return settings.foreground_efficiency_mode;
    case WindowScope::VisibleWindow:
      return settings.visible_window_efficiency_mode;
    case WindowScope::Background:
      break;
  }
  return settings.background_efficiency_mode;
}

TriState rule_mode_for_tier(const BackgroundEfficiencyRule& rule, WindowScope tier) {
  switch (tier) {
    case WindowScope::Foreground:
      return rule.focus_efficiency_mode;
    case WindowScope::VisibleWindow:
      return rule.visible_window_efficiency_mode;
    case WindowScope::Background:
      break;
  }
  return rule.background_efficiency_mode;
}

template <class Level>
Level level_for_tier(WindowScope tier, Level foreground, Level visible_window, Level background) {
  switch (tier) {
    case WindowScope::Foreground:
      return foreground;
    case WindowScope::VisibleWindow:
      return visible_window;
    case WindowScope::Background:
      break;
  }
  return background;
}

// The tier's levels of a pass as codes of the setting's enumeration.
struct TierLevels {
  std::uint8_t foreground = 0;
  std::uint8_t visible_window = 0;
  std::uint8_t background = 0;
};

template <class Section>
TierLevels tier_levels_of(const Section& section) {
  return {enum_code(section.foreground_priority), enum_code(section.visible_window_priority),
          enum_code(section.background_priority)};
}

// The tier's level, or the first matching rule's instead (from the instance's facts where they
// know it); none when that rule leaves the process's own value alone.
std::optional<std::uint8_t> level_under_rules(const CandidateScope& scope, const GatedRow& gated,
                                              WindowScope tier, const TierLevels& levels,
                                              std::span<const ProcessExclusionRule> exclusions,
                                              std::span<const std::string_view> rule_paths,
                                              PriorityRuleValue rule_value, ControlOwner owner) {
  // With a background level of 2, a background process gets 2 when no rule names it, 4 when its
  // rule says 4, and none when its rule is explicitly default. A rule that leaves the tier unset
  // gives 0, which the choices below turn into no candidate.
  const ExclusionRules rules = rules_for_instance(
      scope, gated, ExclusionRules(exclusions, rule_paths), rule_value, owner);
  const std::uint8_t rule =
      rule_value(scope.paths, rules, gated.image_path, tier == WindowScope::Foreground,
                 tier == WindowScope::VisibleWindow);
  if (rule == kRuleLeavesValueUnchanged) return std::nullopt;
  if (rule != kNoRuleForExecutable) return rule;
  return level_for_tier(tier, levels.foreground, levels.visible_window, levels.background);
}

// The tier of a section with both detections and its level under the section's rules.
struct TierLevel {
  WindowScope tier = WindowScope::Background;
  std::optional<std::uint8_t> level;
};

template <class Section>
TierLevel section_tier_level(const CandidateScope& scope, const ProcessSnapshotEntry& row,
                             const GatedRow& gated, const Section& section,
                             std::span<const std::string_view> rule_paths,
                             PriorityRuleValue rule_value, ControlOwner owner) {
  // The tier is settled before the rules, since it selects both the section's level and the field
  // of the rule that may replace it.
  const WindowScope tier =
      priority_window_scope(scope, section.foreground_detection_enabled,
                            section.visible_window_detection_enabled, row.pid, gated.image_path);
  return {tier, level_under_rules(scope, gated, tier, tier_levels_of(section), section.exclusions,
                                  rule_paths, rule_value, owner)};
}

RowGates row_gates_of(const MemoryPriorityChoice&) {
  return {nullptr, built_in_protected_names(), NameList::BuiltInProtected};
}

bool choose(const MemoryPriorityChoice& choice, const CandidateScope& scope,
            const ProcessSnapshotEntry& row, const GatedRow& gated,
            MemoryPriorityCandidate& candidate) {
  const MemoryPrioritySettings& s = choice.settings;
  const TierLevel chosen = section_tier_level(scope, row, gated, s, choice.rule_paths,
                                              memory_priority_rule_value,
                                              ControlOwner::MemoryPriority);
  const std::optional<std::uint8_t>& level = chosen.level;
  // Default means the process keeps its own value, and a code above Normal has no memory priority
  // to stand for. Both are refused before the subtraction below.
  if (!level || *level == enum_code(MemoryPriorityLevel::Default) ||
      *level > enum_code(MemoryPriorityLevel::Normal)) {
    return false;
  }
  candidate.in_focus = chosen.tier == WindowScope::Foreground;
  candidate.in_visible_window = chosen.tier == WindowScope::VisibleWindow;
  candidate.preserve_foreground_priority = s.preserve_foreground_priority;
  candidate.preserve_visible_window_priority = s.preserve_visible_window_priority;
  candidate.preserve_background_priority = s.preserve_background_priority;
  // very_low .. normal are codes 1 to 5.
  candidate.memory_priority = static_cast<std::uint8_t>(*level - 1);
  return true;
}

RowGates row_gates_of(const ProcessPriorityChoice& choice) {
  // The only choice here that passes other owners' pids, so a process another owner already holds
  // is dropped before its session or path is looked at.
  return {&choice.other_owner_pids, built_in_protected_names(), NameList::BuiltInProtected};
}

bool choose(const ProcessPriorityChoice& choice, const CandidateScope& scope,
            const ProcessSnapshotEntry& row, const GatedRow& gated,
            ProcessPriorityCandidate& candidate) {
  const TierLevel chosen =
      section_tier_level(scope, row, gated, choice.settings, choice.rule_paths,
                         process_priority_rule_value, ControlOwner::ProcessPriority);
  if (!chosen.level) return false;
  // The code may come from the section or from a rule. One without a class index, as when the
  // value should be left alone, makes no candidate.
  const auto index = priority_class_index_from_setting(static_cast<PriorityClass>(*chosen.level));
  if (!index) return false;
  candidate.tier = chosen.tier;
  candidate.priority_class = *index;
  return true;
}

RowGates row_gates_of(const PriorityDefaultsChoice& choice) {
  // thread_rows changes two gates: the snapshot refusal is asked for differently, and the session
  // has to be in the row because it is not read from the process.
  return {nullptr, built_in_protected_names(), NameList::BuiltInProtected,
          GateOrder::SessionThenList, choice.selection.thread_rows};
}

bool choose(const PriorityDefaultsChoice& choice, const CandidateScope& scope,
            const ProcessSnapshotEntry& row, const GatedRow& gated,
            PriorityDefaultsCandidate& candidate) {
  const PriorityDefaultsSelection& s = choice.selection;
  const std::string_view path = gated.image_path;
  WindowScope tier = WindowScope::Background;
  // Uses the owner's own meaning of focus, the tree for AdaptiveEngine and pid or path otherwise,
  // where the other level choices use priority_window_scope.
  if (s.foreground_detection &&
      rule_target_matches_process(
          scope.paths, s.owner, row, path, scope.foreground_pid,
          scope.foreground_path ? std::optional<std::string_view>(*scope.foreground_path)
                                : std::nullopt,
          s.tree)) {
    tier = WindowScope::Foreground;
  } else if (s.visible_window_detection &&
             target_includes_process(scope.paths, scope.target, row.pid, path)) {
    tier = WindowScope::VisibleWindow;
  }
  const auto level = level_under_rules(
      scope, gated, tier, {s.foreground_level, s.visible_window_level, s.background_level},
      s.exclusions.rules, choice.rule_paths, s.rule_value, s.owner);
  // Code 0 is the default level, from the selection or from a rule that leaves the tier unset;
  // there is nothing to write for it.
  if (!level || *level == 0) return false;
  candidate.tier = tier;
  candidate.level = *level;
  return true;
}

RowGates row_gates_of(const BackgroundEfficiencyChoice& choice) {
  const EfficiencyAggressiveness aggressiveness = choice.settings.aggressiveness;
  return {nullptr, background_efficiency_protected_names(aggressiveness),
          efficiency_name_list(aggressiveness), GateOrder::ListThenSession};
}

bool choose(const BackgroundEfficiencyChoice& choice, const CandidateScope& scope,
            const ProcessSnapshotEntry& row, const GatedRow& gated,
            BackgroundEfficiencyCandidate& candidate) {
  const BackgroundEfficiencySettings& settings = choice.settings;
  const std::string_view path = gated.image_path;
  // The foreground app is never judged by its windows: with foreground detection off it is
  // simply background.
  WindowScope tier = WindowScope::Background;
  // Tested even with foreground detection off, because a match also keeps the process out of the
  // window test in the next branch.
  if (matches_foreground(scope.paths, scope.foreground_pid, scope.foreground_path, row.pid,
                         path)) {
    if (settings.foreground_detection_enabled) tier = WindowScope::Foreground;
  } else if (settings.visible_window_detection_enabled &&
             target_includes_process(scope.paths, scope.target, row.pid, path)) {
    tier = WindowScope::VisibleWindow;
  }
  bool mode = mode_for_tier(settings, tier);
  const std::span<const BackgroundEfficiencyRule> rules = settings.custom_rules;
  const auto first_match = [&]() -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < rules.size(); ++i) {
      if (rules[i].enabled &&
          paths_name_same_executable(scope.paths, rules[i].executable_path, path)) {
        return i;
      }
    }
    return std::nullopt;
  };
  // The address of kEfficiencyRules serves as the tag, so its value does not matter. With facts,
  // first_match runs when they hold no answer for this instance; without them the rules are
  // searched at each call.
  const std::optional<std::size_t> match =
      scope.facts && gated.fact
          ? scope.facts->rule_index(
                *gated.fact,
                {reinterpret_cast<std::uintptr_t>(&kEfficiencyRules),
                 static_cast<std::uint8_t>(ControlOwner::BackgroundEfficiency)},
                first_match)
          : first_match();
  if (match) {
    const TriState rule_mode = rule_mode_for_tier(rules[*match], tier);
    // A rule overrides the section in both directions: with background mode off, a rule saying
    // Enabled still makes the process a candidate. A value that is neither Enabled nor Disabled
    // keeps the section's mode.
    if (rule_mode == TriState::Enabled) mode = true;
    if (rule_mode == TriState::Disabled) mode = false;
  }
  if (!mode) return false;
  // Silence has to be observed: an unknown audio list (null) gives false, and so does a pid found
  // in the list. The test goes by this pid alone, so sound from another process of the same
  // program does not count.
  candidate.silent = choice.audio_pids != nullptr && choice.audio_pids->count(row.pid) == 0;
  return true;
}

}  // namespace

ProcessPriorityCandidate process_target_from_snapshot_row(const ProcessSnapshotEntry& row,
                                                          const platform::NativePath& image_path,
                                                          std::uint64_t creation_time,
                                                          WindowScope tier,
                                                          PriorityClassIndex priority_class) {
  ProcessPriorityCandidate candidate;
  // The null fact makes the claim key be computed from the path. The temporary row only borrows
  // that path, and the candidate has its own copy when this statement ends.
  fill_candidate_instance(candidate, row, GatedRow{&row, image_path.text, creation_time, nullptr});
  candidate.tier = tier;
  candidate.priority_class = priority_class;
  return candidate;
}

// rule_paths are views into the exclusions of the settings passed in, so those settings must
// outlive the choice and keep their rules unchanged.
MemoryPriorityChoice::MemoryPriorityChoice(const MemoryPrioritySettings& settings)
    : settings(settings), rule_paths(trimmed_rule_paths(settings.exclusions)) {}

ProcessPriorityChoice::ProcessPriorityChoice(const std::set<std::uint32_t>& other_owner_pids,
                                             const ProcessPrioritySettings& settings)
    : other_owner_pids(other_owner_pids),
      settings(settings),
      rule_paths(trimmed_rule_paths(settings.exclusions)) {}

// The same bond holds here through a span: the rule strings belong to whoever supplied the
// selection's exclusions.
PriorityDefaultsChoice::PriorityDefaultsChoice(const PriorityDefaultsSelection& selection)
    : selection(selection), rule_paths(trimmed_rule_paths(selection.exclusions.rules)) {}

// The type of the choice selects the matching row_gates_of and choose overloads, so a new kind of
// filter needs both. The position is kept in index_, and a filter that has reached the end keeps
// answering false.
template <class Choice>
bool CandidateFilter<Choice>::next(Candidate& into) {
  return next_gated_candidate(scope_, rows_, index_, row_gates_of(choice_), into,
                              [&](const ProcessSnapshotEntry& row, const GatedRow& gated,
                                  Candidate& candidate) {
                                return choose(choice_, scope_, row, gated, candidate);
                              });
}

// The body of next lives in this source file, so a further choice type needs its own line here or
// its users fail to link.
template class CandidateFilter<MemoryPriorityChoice>;
template class CandidateFilter<ProcessPriorityChoice>;
template class CandidateFilter<BackgroundEfficiencyChoice>;
template class CandidateFilter<PriorityDefaultsChoice>;

RunningAppCandidates::RunningAppCandidates(platform::Processes& processes, SnapshotRows rows,
                                           std::uint32_t own_pid, std::uint32_t own_session)
    : processes_(processes), rows_(rows), own_pid_(own_pid), own_session_(own_session) {}

// Returns the next row to offer as a running app, or null at the end. The pointer goes into the
// caller's rows and is good as long as they are.
const ProcessSnapshotEntry* RunningAppCandidates::next() {
  while (index_ < rows_.size()) {
    const ProcessSnapshotEntry& row = rows_[index_++];
    // A row must be marked as not critical; a mark other than kMarkNo, including one that could
    // not be determined, keeps it out.
    if (row.pid == 0 || row.critical != kMarkNo || row.pid == own_pid_) continue;
    if (default_excluded_names().contains(row.name)) continue;
    // Last of the tests because it may have to ask the system for the session. There is no
    // cross-session switch here, so apps of other sessions are left out.
    if (!session_allowed(processes_, row, own_session_)) continue;
    return &row;
  }
  return nullptr;
}

}  // namespace quellmark
